// Profile load (parse + after-load steps) and save (serialize + durable write to the SQLite settings file) of
// a well-used profile: a few dozen cars and ad counters.
#include "engine/app/wall_clock.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "game/profile/user_data.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using game::UserData;

struct BenchFolder {
    fs::path path;
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "stl_profile_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~BenchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Opens settings.db in `folder`, installs it and loads a profile with 40 cars, 30 counters and 6 drivers.
void SetUpProfile(const fs::path& folder) {
    engine::Debug::SetLogEnabled(false);  // as in the game after the loading screen
    engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2025, 3, 7, 18, 4, 59}));
    auto opened = engine::SqliteSettingsStore::Open(folder);
    if (!opened.store) std::abort();
    engine::Settings::Install(std::move(opened.store));
    UserData::Unload();
    UserData::Load(false);
    UserData& p = *UserData::current;
    p.cash = 1'234'567;
    p.diamond = 890;
    p.numTrackUnlocked = 20;
    p.numTrackVizuRivozUnlocked = 4;
    for (int i = 0; i < 40; ++i) p.carData.AddCar("car_" + std::to_string(i));
    for (int i = 0; i < 30; ++i) p.adsData.AddRewardedAdsCount("car_" + std::to_string(i), i % 5 + 1);
    for (int i = 0; i < 6; ++i) p.actorData.AddActor("TPS_Driver" + std::to_string(i));
    UserData::Save();
}

void TearDownProfile() {
    UserData::Unload();
    engine::Settings::Install(nullptr);
    engine::SetWallClock(nullptr);
}

void BM_ProfileLoad(benchmark::State& state) {
    BenchFolder folder;
    SetUpProfile(folder.path);
    state.SetLabel(std::to_string(UserData::current->ToJson().size()) + " bytes");
    for (auto _ : state) {
        UserData::Load(true);
        benchmark::DoNotOptimize(UserData::current->session);
    }
    TearDownProfile();
}
BENCHMARK(BM_ProfileLoad);

void BM_ProfileSave(benchmark::State& state) {
    BenchFolder folder;
    SetUpProfile(folder.path);
    for (auto _ : state) {
        UserData::current->cash += 1;
        if (!UserData::Save()) state.SkipWithError("save failed");
    }
    TearDownProfile();
}
BENCHMARK(BM_ProfileSave)->Unit(benchmark::kMicrosecond);

// The serialization part of a save alone.
void BM_ProfileSerialize(benchmark::State& state) {
    BenchFolder folder;
    SetUpProfile(folder.path);
    for (auto _ : state) benchmark::DoNotOptimize(UserData::current->ToJson());
    TearDownProfile();
}
BENCHMARK(BM_ProfileSerialize);

}  // namespace

BENCHMARK_MAIN();
