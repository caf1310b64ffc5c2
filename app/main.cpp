// stuntline: the game binary.
//
// For now it loads the player profile from the per-user data folder, prints what it found, and exits; the window
// and the game scenes join as they are built.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "backends/common/system_clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/storage/data_dir.h"
#include "engine/storage/settings_store.h"
#include "game/profile/serialize_event_handler.h"
#include "game/profile/user_data.h"

#ifndef STL_VERSION
#define STL_VERSION "0.0.0"
#endif

namespace {

void PrintProfile(const game::UserData& u, const std::filesystem::path& dir) {
    std::printf("profile: %s\n", (dir / "settings.db").string().c_str());
    std::printf("  name %s, session %d, active days %d, last saved %s\n", u.name.c_str(), u.session, u.dayActive,
                u.lastActiveTime.empty() ? "never" : u.lastActiveTime.c_str());
    std::printf("  cash %d, diamonds %d\n", u.cash, u.diamond);
    std::printf("  Track levels open %d, VizuRivoz levels open %d, selected car %d\n", u.numTrackUnlocked,
                u.numTrackVizuRivozUnlocked, u.currentCarSelected);
    std::printf("  cars owned %zu, daily reward %s\n", u.carData.carIds.size(),
                u.tempData.IsDailyRewardAvailable() ? "available" : "claimed today");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Stuntline: a stunt-driving game"};
    std::string dataDir;
    bool version = false;
    cli.add_option("--data-dir", dataDir, "Folder for the profile and logs (default: $XDG_DATA_HOME/stuntline)");
    cli.add_flag("--version", version, "Print the version and exit");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (version) {
        std::printf("stuntline %s\n", STL_VERSION);
        return 0;
    }

    engine::InstallSystemWallClock();
    if (!dataDir.empty()) engine::SetDataDirOverride(dataDir);
    auto dir = engine::DataDir();
    if (!dir.ok()) {
        std::fprintf(stderr, "stuntline: %s\n", dir.error.c_str());
        return 1;
    }
    auto opened = engine::SqliteSettingsStore::Open(dir.path);
    if (!opened.store) {
        std::fprintf(stderr, "stuntline: %s\n", opened.error.c_str());
        return 1;
    }
    engine::Settings::Install(std::move(opened.store));

    engine::Engine eng;
    eng.facts().version = STL_VERSION;
    auto* keeper = engine::GameObject::Create("SerializeEventHandler")->AddComponent<game::SerializeEventHandler>();
    eng.StepFrames(1);
    if (!game::UserData::current) {
        std::fprintf(stderr, "stuntline: the profile could not be loaded\n");
        return 1;
    }
    PrintProfile(*game::UserData::current, dir.path);
    keeper->SaveData();
    return 0;
}
