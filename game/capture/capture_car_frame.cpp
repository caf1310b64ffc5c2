/*
 * Writes pictures of garage cars and tracks to PNG files, one at a time or as a series. The series
 * is a chain of delayed steps: SeriesStep shows a car, waits, captures it and calls itself with
 * the next index, until the catalogue ends or a picture fails. Single captures and the series
 * share SaveTexture for the file and Fail for errors.
 */
#include "game/capture/capture_car_frame.h"

#include <fmt/format.h>

#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/texture.h"
#include "game/garage/garage_controller.h"

namespace game {

std::filesystem::path CaptureCarFrame::OutputFolder() const {
    if (!folder.empty()) return folder;
    auto dir = engine::Io().DataDir();
    if (!dir.ok()) return {};
    return dir.path / "Art" / "Sprites" / "Tracks";
}

void CaptureCarFrame::Update() {
    if (!listenToKeys) return;
    if (engine::Input::GetKeyDown(engine::Key::Space)) StartSeries();
    if (engine::Input::GetKeyDown(engine::Key::A)) CaptureTrack();
}

// The constant false lets a caller log, store the message and fail in one return statement.
bool CaptureCarFrame::Fail(const std::string& message) {
    lastError_ = message;
    engine::Log::Error("capture: {}", message);
    return false;
}

void CaptureCarFrame::StartSeries() {
    if (running_) return;
    GarageController* g = garageController.get();
    if (!g || g->carCount() == 0) {
        Fail("the car series needs a garage with cars");
        EndSeries(false);
        // The listener is told even though nothing started, so whoever waits for onSeriesDone is
        // not left waiting.
        return;
    }
    running_ = true;
    lastError_.clear();
    SeriesStep(0);
}

void CaptureCarFrame::SeriesStep(int index) {
    GarageController* g = garageController.get();
    if (!g) {
        Fail("the garage went away during the car series");
        EndSeries(false);
        return;
    }
    // With 3 cars, steps 0, 1 and 2 each write a picture and step 3 reports the series complete.
    if (index >= g->carCount()) {
        EndSeries(true);
        return;
    }
    g->ShowSelectedCar(index);
    Delay(settleSeconds, [this, index] {
        // Looked up again because the garage can go away during the wait. The fallback name then
        // only serves the error, since Capture fails without a garage.
        GarageController* garage = garageController.get();
        const std::string frameName =
            garage && garage->currentCarSelected ? garage->currentCarSelected->gameObject()->name() : "CarFrame";
        if (!Capture(std::to_string(index) + "_" + frameName)) {
            EndSeries(false);  // the error names the picture; the series stops here
            return;
        }
        SeriesStep(index + 1);
    });
}

void CaptureCarFrame::EndSeries(bool complete) {
    // Cleared before the callback, so a listener can start another series from inside it.
    running_ = false;
    if (onSeriesDone) onSeriesDone(complete);
}

bool CaptureCarFrame::Capture(const std::string& fileName) {
    GarageController* g = garageController.get();
    if (!g) return Fail(fmt::format("{}.png: no garage to capture", fileName));
    const int i = g->selectedIndex();
    // The cast turns a negative index into a huge one, so this single comparison rejects both ends
    // of the range.
    engine::GameObject* car =
        static_cast<size_t>(i) < g->listCars.size() ? g->listCars[static_cast<size_t>(i)].get() : nullptr;
    if (!car) return Fail(fmt::format("{}.png: the garage shows no car {}", fileName, i));
    Picture p = Photograph(*car, shot, fileName);
    if (!p.ok()) return Fail(fmt::format("{}.png: {}", fileName, p.error));
    return SaveTexture(*p.image, fileName);
}

bool CaptureCarFrame::CaptureTrack() {
    const std::string fileName = "Track_" + std::to_string(trackID);
    const int id = trackID;
    // Advanced before anything can fail: if Track_3 fails, the next call makes Track_4.
    ++trackID;
    if (!trackPicture) return Fail(fileName + ".png: nothing makes track pictures here");
    Picture p = trackPicture(id);
    if (!p.ok()) return Fail(fmt::format("{}.png: {}", fileName, p.error));
    return SaveTexture(*p.image, fileName);
}

bool CaptureCarFrame::SaveTexture(const engine::Texture2D& image, const std::string& fileName) {
    const std::filesystem::path dir = OutputFolder();
    if (dir.empty()) return Fail(fileName + ".png: there is no data folder to write it to");
    if (std::string err = engine::Io().CreateFolders(dir); !err.empty())
        return Fail(fmt::format("{}.png: {}", fileName, err));
    const std::filesystem::path path = dir / (fileName + ".png");
    if (std::string err = image.SavePNG(path.string()); !err.empty()) return Fail(fmt::format("{}.png: {}", fileName, err));
    // Reached only after a successful save. The list is not cleared between series, and a picture
    // written twice is listed twice.
    written_.push_back(path);
    engine::Log::Info("capture: wrote {} ({}x{})", path.string(), image.width(), image.height());
    return true;
}

}  // namespace game
