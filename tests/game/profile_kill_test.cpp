// The save survives the process being killed at any moment: a child process saves the profile in a loop and
// is killed with SIGKILL at a random moment 0-3 ms after it has loaded; every time, the file must hold a
// whole profile, and the one the child last finished saving (or the one it was writing, if that commit had
// already gone through).
#include "engine/app/wall_clock.h"
#include "engine/storage/settings_store.h"
#include "game/profile/user_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using game::UserData;

// Kills and reaps the child and closes the pipe on every way out of a round, failed assertions included.
struct ChildGuard {
    pid_t pid;
    int readFd;
    ~ChildGuard() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(readFd);
    }
};

[[noreturn]] void SaveForever(const fs::path& folder, int reportFd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    auto opened = engine::SqliteSettingsStore::Open(folder);
    if (!opened.store) _exit(2);
    engine::Settings::Install(std::move(opened.store));
    UserData::Load(true);
    const int64_t ready = -1;
    if (write(reportFd, &ready, sizeof ready) != sizeof ready) _exit(4);
    for (;;) {
        UserData& p = *UserData::current;
        p.cash += 1;                                           // the counter
        p.name.assign(static_cast<size_t>(p.cash % 97), 'x');  // the document changes size from save to save
        if (p.cash % 5 == 0) p.adsData.AddRewardedAdsCount("car_" + std::to_string(p.cash % 40), 1);
        if (!UserData::Save()) _exit(3);
        const int64_t done = p.cash;
        if (write(reportFd, &done, sizeof done) != sizeof done) _exit(4);
    }
}

TEST(ProfileDurability, SaveSurvivesSigkillAtRandomMoments) {
    std::string pattern = (fs::temp_directory_path() / "stl_kill_XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const fs::path folder = pattern;
    engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2025, 3, 7, 12, 0, 0}));

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 3000);

    int64_t counter = 0;  // the value the file held after the previous kill
    int killedWithSavesDone = 0;
    for (int round = 0; round < 300; ++round) {
        // No database connection may be open across fork().
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
        UserData::Unload();

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            SaveForever(folder, fds[1]);
        }
        close(fds[1]);
        ChildGuard guard{child, fds[0]};
        // Wait until the child has opened the file and loaded, then let it save for 0-3 ms.
        pollfd ready{fds[0], POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 20'000), 1) << "child did not start";
        int64_t value = 0;
        ASSERT_EQ(read(fds[0], &value, sizeof value), static_cast<ssize_t>(sizeof value))
            << "child failed to start";
        ASSERT_EQ(value, -1);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        guard.pid = -1;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "child ended by itself: " << status;

        int64_t reported = -1;
        while (read(fds[0], &value, sizeof value) == sizeof value) reported = value;

        auto opened = engine::SqliteSettingsStore::Open(folder);
        ASSERT_TRUE(opened.store) << opened.error;
        const std::string text = opened.store->GetString(UserData::kSettingsKey);
        for (const std::string& key : opened.store->Keys())
            ASSERT_NE(key.rfind(UserData::kCorruptKeyPrefix, 0), 0u) << "round " << round;
        engine::Settings::Install(std::move(opened.store));
        if (!text.empty()) {
            const auto doc = nlohmann::json::parse(text, nullptr, false);
            ASSERT_TRUE(doc.is_object()) << "round " << round << ": " << text;
        }
        ASSERT_TRUE(UserData::Load(true));
        const int64_t now = UserData::current->cash;
        const int64_t base = reported >= 0 ? reported : counter;
        ASSERT_TRUE(now == base || now == base + 1)
            << "round " << round << ": file holds " << now << ", child finished " << reported << ", before "
            << counter;
        ASSERT_GE(now, counter);
        if (reported >= 0) ++killedWithSavesDone;
        counter = now;
    }
    EXPECT_GT(killedWithSavesDone, 0);
    EXPECT_GT(counter, 0);
    RecordProperty("saves", static_cast<int>(counter));

    engine::Settings::Install(nullptr);
    UserData::Unload();
    engine::SetWallClock(nullptr);
    fs::remove_all(folder);
}

}  // namespace
