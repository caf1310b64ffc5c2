/*
 * Drives one command-line capture a frame at a time, from waiting for the garage to the closing
 * message. AfterFrame counts frames until the garage has cars, then Begin creates the tool and
 * wires it up. A cars run is carried on by the tool's own series and ends through its callback,
 * while a tracks run makes one picture per call in TracksStep. Both print new files through Report
 * and end in Finish, where the first result stands.
 */
#include "content/capture/capture_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "content/capture/level_pictures.h"
#include "content/levels/level_loader.h"
#include "engine/core/game_object.h"
#include "game/capture/capture_car_frame.h"
#include "game/garage/garage_controller.h"

namespace game {

std::optional<CaptureKind> ParseCaptureKind(const std::string& text) {
    std::string t = text;
    // The unsigned char parameter matters: std::tolower is undefined for negative char values,
    // which non-ASCII bytes can be.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (t == "cars") return CaptureKind::Cars;
    if (t == "tracks") return CaptureKind::Tracks;
    return std::nullopt;
}

CaptureRun::CaptureRun(CaptureKind kind, std::string contentDir, std::FILE* out)
    : kind_(kind), contentDir_(std::move(contentDir)), out_(out) {}

void CaptureRun::AfterFrame() {
    if (finished_) return;
    ++frames_;
    if (!started_) {
        // The garage starts with the home scene's first frame.
        GarageController* g = GarageController::Instance.get();
        if (g && g->carCount() > 0) {
            Begin();
        } else if (frames_ > 600) {
            Finish(false, "the home scene's garage did not come up (no cars in the catalogue?)");
        }
        // The frame that begins the run takes no picture; TracksStep first runs on the next call.
        return;
    }
    if (tool_) Report(reported_);
    if (kind_ == CaptureKind::Tracks) TracksStep();
}

void CaptureRun::Begin() {
    started_ = true;
    if (!CanPhotograph()) {
        Finish(false, "nothing can be drawn: there is no OpenGL context (run with a display, or under xvfb-run)");
        return;
    }
    engine::GameObject* go = engine::GameObject::Create("CaptureCarFrame");
    auto* tool = go->AddComponent<CaptureCarFrame>();
    tool->garageController = GarageController::Instance;
    tool->listenToKeys = false;
    // The hook captures its own copy of the folder, so it does not depend on this run staying
    // alive. Its ids count from 1 and LevelFilePath from 0, so id 1 asks for index 0.
    const std::string dir = contentDir_;
    tool->trackPicture = [dir](int id) {
        std::string error;
        const std::string file = LevelFilePath(dir, GameMode::Track, id - 1, &error);
        return file.empty() ? Picture{nullptr, error} : MakeLevelPicture(file);
    };
    tool_ = tool;
    if (kind_ == CaptureKind::Cars) {
        // Set before StartSeries so that it is in place however soon the series ends. It captures
        // this, so the run must outlive the series.
        tool->onSeriesDone = [this](bool complete) {
            Report(reported_);
            Finish(complete, complete ? std::string() : tool_ ? tool_->lastError() : "the capture tool went away");
        };
        tool->StartSeries();
    }
}

// One level a frame: the Track levels as Track_<n>, then the VizuRivoz levels.
void CaptureRun::TracksStep() {
    CaptureCarFrame* tool = tool_.get();
    if (!tool) return Finish(false, "the capture tool went away");
    auto cat = LoadLevelCatalogue(contentDir_ + "/levels");
    if (!cat.ok()) return Finish(false, cat.error);
    const int tracks = static_cast<int>(cat->track.size());
    const int all = tracks + static_cast<int>(cat->vizuRivoz.size());
    // Reached one frame after the last picture, when the index has passed both lists.
    if (trackIndex_ >= all) return Finish(true);
    bool ok = false;
    if (trackIndex_ < tracks) {
        tool->trackID = trackIndex_ + 1;
        ok = tool->CaptureTrack();
    } else {
        // With 20 Track levels, trackIndex_ 20 gives v 0 and the name VizuRivoz_1.
        const int v = trackIndex_ - tracks;
        const std::string name = "VizuRivoz_" + std::to_string(v + 1);
        std::string error;
        const std::string file = LevelFilePath(contentDir_, GameMode::VizuRivoz, v, &error);
        Picture p = file.empty() ? Picture{nullptr, error} : MakeLevelPicture(file);
        ok = p.ok() ? tool->SaveTexture(*p.image, name) : false;
        // Set only when the picture itself failed; otherwise error_ stays empty and the tool's
        // lastError explains the stop below.
        if (!p.ok()) error_ = fmt::format("{}.png: {}", name, p.error);
    }
    ++trackIndex_;
    Report(reported_);
    if (!ok) Finish(false, error_.empty() ? tool->lastError() : error_);
}

void CaptureRun::Report(size_t from) {
    CaptureCarFrame* tool = tool_.get();
    if (!tool) return;
    const auto& files = tool->written();
    for (size_t i = from; i < files.size(); ++i) std::fprintf(out_, "capture: %s\n", files[i].string().c_str());
    // Remembering the size keeps lines from repeating: after 3 reported files, a list of 5 prints
    // entries 3 and 4.
    reported_ = files.size();
    std::fflush(out_);
}

void CaptureRun::Finish(bool ok, const std::string& error) {
    if (finished_) return;
    finished_ = true;
    failed_ = !ok;
    error_ = error;
    if (ok && tool_)
        std::fprintf(out_, "capture: %zu pictures in %s\n", tool_->written().size(),
                     tool_->OutputFolder().string().c_str());
    if (!ok) std::fprintf(stderr, "stuntline: capture stopped: %s\n", error.c_str());
    std::fflush(out_);
}

}  // namespace game
