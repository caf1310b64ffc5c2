// CaptureCarFrame: the authoring tool that writes the car and track pictures as PNG files with a transparent
// background, for designers. It runs in the garage (the home scene of a developer build, or
// `stuntline --capture`); players never reach it.
//
//   Space (each frame, when `listenToKeys`)  the car series: for each car of the garage's catalogue in order,
//        show it (GarageController::ShowSelectedCar), wait `settleSeconds` of game time so the car and the strip
//        settle, and write "<index>_<object name of the garage's current car frame>.png"
//   A    one track picture "Track_<trackID>.png" of level `trackID` (made by `trackPicture`), then trackID + 1
//
// Pictures are made by the picture maker (picture_maker.h) with `shot` as the capture camera: the garage's shown
// display car, as the player sees it, on a transparent background. Files go to `folder` (by default the data
// folder's Art/Sprites/Tracks/, made when missing); an existing file is replaced. A capture that fails (no
// renderer, a folder that cannot be made, a failed write) is written to the error log naming the picture, and
// ends the series there; nothing is retried.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "game/capture/picture_maker.h"

namespace engine {
class Texture2D;
}

namespace game {

// Developer builds put the capture keys in the garage: every build without NDEBUG (debug, asan), and any build
// configured with -DCMAKE_CXX_FLAGS=-DSTL_DEVELOPER_TOOLS=1. The release build players get has none.
#if defined(STL_DEVELOPER_TOOLS) || !defined(NDEBUG)
inline constexpr bool kDeveloperBuild = true;
#else
inline constexpr bool kDeveloperBuild = false;
#endif

class GarageController;

class CaptureCarFrame : public engine::Component {
    STL_COMPONENT(CaptureCarFrame)
public:
    engine::Ref<GarageController> garageController;
    PictureShot shot = CarPictureShot();  // the capture camera
    int trackID = 1;                      // number of the next track picture
    float settleSeconds = 0.2f;
    bool listenToKeys = true;
    std::filesystem::path folder;  // empty: <data folder>/Art/Sprites/Tracks
    // Makes the picture of track level `trackId` (1-based); unset: track pictures fail with a message.
    std::function<Picture(int trackId)> trackPicture;
    // Told when a car series ends: whether every car was written.
    std::function<void(bool complete)> onSeriesDone;

    void Update() override;

    // Starts the car series (nothing when one runs).
    void StartSeries();
    bool seriesRunning() const { return running_; }
    // One picture of the garage's shown car. False (logged, naming the picture) when it could not be written.
    bool Capture(const std::string& fileName);
    // The track picture of `trackID`, then trackID + 1 (whatever became of it).
    bool CaptureTrack();
    // Encodes and writes `image` as <folder>/<fileName>.png.
    bool SaveTexture(const engine::Texture2D& image, const std::string& fileName);

    std::filesystem::path OutputFolder() const;
    const std::vector<std::filesystem::path>& written() const { return written_; }
    const std::string& lastError() const { return lastError_; }

private:
    void SeriesStep(int index);
    void EndSeries(bool complete);
    bool Fail(const std::string& message);
    bool running_ = false;
    std::vector<std::filesystem::path> written_;
    std::string lastError_;
};

}  // namespace game
