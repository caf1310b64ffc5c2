// `stuntline --capture cars` / `--capture tracks`: the capture tool (game/capture/capture_car_frame.h) run from
// the command line in the real home scene's garage.
//
//   cars    the car series: every catalogue car shown in the garage in turn and written as
//           "<index>_<frame name>.png"
//   tracks  every level photographed from the level itself: "Track_1.png" ... "Track_20.png" for the Track
//           levels (the names the garage's A key writes), then "VizuRivoz_1.png" ... for the VizuRivoz levels
//
// into <data folder>/Art/Sprites/Tracks/, each with a transparent background, one line per file on `out`
// ("capture: <path>") and a last line with the count. The first picture that cannot be made or written
// stops the run with a message naming it (exit status 1); without a renderer (no OpenGL context) nothing can be
// drawn and the run says so at once.
//
// Use it from the game's frame loop beside the GameRun that boots the home scene: AfterFrame() after every
// engine frame, until finished().
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "engine/core/object.h"

namespace game {

class CaptureCarFrame;

enum class CaptureKind { Cars, Tracks };
std::optional<CaptureKind> ParseCaptureKind(const std::string& text);

class CaptureRun {
public:
    CaptureRun(CaptureKind kind, std::string contentDir, std::FILE* out = stdout);

    void AfterFrame();
    bool finished() const { return finished_; }
    int exitCode() const { return failed_ ? 1 : 0; }
    const std::string& error() const { return error_; }

private:
    void Begin();
    void TracksStep();
    void Finish(bool ok, const std::string& error = {});
    void Report(size_t from);

    CaptureKind kind_;
    std::string contentDir_;
    std::FILE* out_;
    engine::Ref<CaptureCarFrame> tool_;
    bool started_ = false, finished_ = false, failed_ = false;
    int frames_ = 0;
    int trackIndex_ = 0;  // the next level of the tracks run, Track levels first
    size_t reported_ = 0;
    std::string error_;
};

}  // namespace game
