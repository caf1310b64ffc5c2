/*
 * Checks how amounts and durations are turned into display text, and how many whole seconds have
 * passed since a stored time. The text cases are rows of one table run by one loop. The
 * elapsed-time cases need a known present, so their fixture installs a manual clock with a fixed
 * offset from UTC before each test and removes it afterwards. Stored times come in two forms, a
 * date text and a 64-bit number, and in both unreadable input counts as zero seconds.
 */
#include "engine/app/wall_clock.h"
#include "game/profile/utility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using game::Utility;

TEST(Utility, DisplayTexts) {
    // A row keeps the call itself, not its result, so nothing is converted until the loop reaches
    // it.
    struct Case {
        std::function<std::string()> call;
        const char* expected;
        const char* what;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The unit is chosen before rounding: 999999 is 999.999 thousands, which rounds to 1000K and
    // does not move on to 1M. One decimal is kept, halves going to even, so 1.25 gives 1.2 and
    // 1.55 gives 1.6. Negative amounts get no suffix.
    const Case cases[] = {
        {[] { return Utility::Convert(0); }, "0", "Convert 0"},
        {[] { return Utility::Convert(999); }, "999", "Convert 999"},
        {[] { return Utility::Convert(999.5); }, "1000", "Convert 999.5 (to even)"},
        {[] { return Utility::Convert(998.5); }, "998", "Convert 998.5 (to even)"},
        {[] { return Utility::Convert(-2.5); }, "-2", "Convert -2.5"},
        {[] { return Utility::Convert(-0.4); }, "0", "Convert -0.4 (no minus zero)"},
        {[] { return Utility::Convert(1000); }, "1K", "Convert 1000"},
        {[] { return Utility::Convert(1500); }, "1.5K", "Convert 1500"},
        {[] { return Utility::Convert(1550); }, "1.6K", "Convert 1550"},
        {[] { return Utility::Convert(1250); }, "1.2K", "Convert 1250 (to even)"},
        {[] { return Utility::Convert(12345); }, "12.3K", "Convert 12345"},
        {[] { return Utility::Convert(250000); }, "250K", "Convert 250000"},
        {[] { return Utility::Convert(999999); }, "1000K", "Convert 999999"},
        {[] { return Utility::Convert(2e6); }, "2M", "Convert 2e6"},
        {[] { return Utility::Convert(3.25e9); }, "3.2B", "Convert 3.25e9"},
        {[] { return Utility::Convert(1e15); }, "1aa", "Convert 1e15"},
        {[] { return Utility::Convert(5e92); }, "500az", "Convert 5e92"},
        {[] { return Utility::Convert(2000 * std::pow(1000.0, 30)); }, "2000",
         "Convert 2000 x 1000^30 (past the table)"},
        {[] { return Utility::Convert(-5000); }, "-5000", "Convert -5000"},
        {[=] { return Utility::Convert(inf); }, "Infinity", "Convert inf"},
        {[] { return Utility::ConvertTime(45); }, "45s", "ConvertTime 45"},
        {[] { return Utility::ConvertTime(200); }, "3m 20s", "ConvertTime 200"},
        {[] { return Utility::ConvertTime(180); }, "3m ", "ConvertTime 180"},
        {[] { return Utility::ConvertTime(3600); }, "1h ", "ConvertTime 3600"},
        {[] { return Utility::ConvertTime(3660); }, "1h 1m", "ConvertTime 3660"},
        {[] { return Utility::ConvertTime(90000); }, "1d 1h", "ConvertTime 1d 1h"},
        {[] { return Utility::ConvertTime(86400); }, "1d ", "ConvertTime 86400"},
        {[] { return Utility::ConvertTime(0); }, "0s", "ConvertTime 0"},
        {[] { return Utility::ConvertTime2(65); }, "01:05", "ConvertTime2 65"},
        {[] { return Utility::ConvertTime2(3725); }, "01:02:05", "ConvertTime2 3725"},
        {[] { return Utility::ConvertTime2(90061); }, "01:01:01:01", "ConvertTime2 1d 1h 1m 1s"},
        {[] { return Utility::ConvertTime2(-5); }, "00:-05", "ConvertTime2 -5"},
        {[] { return game::FormatGrouped(5); }, "05", "grouped 5"},
        {[] { return game::FormatGrouped(0); }, "00", "grouped 0"},
        {[] { return game::FormatGrouped(999); }, "999", "grouped 999"},
        {[] { return game::FormatGrouped(1500); }, "1,500", "grouped 1500"},
        {[] { return game::FormatGrouped(-1234567); }, "-1,234,567", "grouped -1234567"},
        {[] { return game::FormatGrouped(INT64_MIN); }, "-9,223,372,036,854,775,808", "grouped min"},
    };
    // Uses EXPECT, so one wrong row does not hide the rest; the label says which row failed.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;

    // Entry i stands for 1000 to the power i + 1: entry 4 is 1e15, and the last one, az, is 1e90.
    // That is why 5e92 reads 500az, while amounts beyond the table lose their suffix.
    EXPECT_EQ(Utility::format.front(), "K");
    EXPECT_EQ(Utility::format[4], "aa");
    EXPECT_EQ(Utility::format.back(), "az");
}

// Runs each test at a fixed half second past a whole one, so differences end in .5 and show how
// they are rounded.
class OfflineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 18:04:59.500 UTC, 19:04:59.500 local.
        clock = std::make_shared<engine::ManualWallClock>(engine::CivilTime{2025, 3, 7, 18, 4, 59, 500}, 60);
        engine::SetWallClock(clock);
    }
    // Takes the manual clock out again, so that later tests do not run at this date.
    void TearDown() override { engine::SetWallClock(nullptr); }
    std::shared_ptr<engine::ManualWallClock> clock;
};

// Ticks (100 ns since 0001-01-01) of a date, as the serialized 64-bit form holds them.
int64_t Ticks(const engine::CivilTime& t) {
    // There are 10,000 ticks in a millisecond; the added constant moves the start from the Unix
    // epoch back to the year 1.
    return t.ToEpochMilliseconds() * 10'000 + 621'355'968'000'000'000;
}

TEST_F(OfflineTest, SecondsSinceAStoredTime) {
    EXPECT_EQ(Utility::Offline(""), 0);
    EXPECT_EQ(Utility::Offline("not a date"), 0);
    // The text is read as local time, so it is compared with 19:04:59.5, not with 18:04:59.5.
    EXPECT_EQ(Utility::Offline("03/07/2025 19:00:00"), 300);    // 299.5 s, halves to even
    EXPECT_EQ(Utility::Offline("03/06/2025 19:04:59"), 86400);  // 86400.5 s
    // One second earlier the half falls the other way: 299.5 went up to 300, 298.5 goes down to
    // 298. Rounding always up or always down would fail one of the two.
    clock->SetUtc({2025, 3, 7, 18, 4, 58, 500});
    EXPECT_EQ(Utility::Offline("03/07/2025 19:00:00"), 298);  // 298.5 s

    EXPECT_EQ(Utility::OfflineV2(""), 0);
    // Digits followed by letters are refused as a whole; the leading 12 is not used.
    EXPECT_EQ(Utility::OfflineV2("12abc"), 0);
    EXPECT_EQ(Utility::OfflineV2("99999999999999999999"), 0);  // not a 64-bit number
    // The top two bits hold the kind and the rest the ticks, so the kind can be combined with a
    // tick count by a bitwise or.
    const int64_t utcKind = int64_t{1} << 62;
    // Unspecified and UTC kinds are compared as they are with the local now.
    EXPECT_EQ(Utility::OfflineV2(std::to_string(Ticks({2025, 3, 7, 19, 0, 0}))), 298);
    EXPECT_EQ(Utility::OfflineV2(std::to_string(utcKind | Ticks({2025, 3, 7, 19, 0, 0}))), 298);
    // Local kind holds UTC ticks and is shown in local time (UTC+1 here).
    const int64_t localKind = int64_t{2} << 62;
    // 17:00 UTC is 18:00 local, and from there to 19:04:58.5 is 3898.5 s, which rounds to the even
    // 3898. The local kind sets the sign bit, so the stored text is a negative number and must
    // still be accepted.
    EXPECT_EQ(Utility::OfflineV2(std::to_string(localKind | Ticks({2025, 3, 7, 17, 0, 0}))), 3898);
    // Ticks past the year 9999 cannot be a date.
    EXPECT_EQ(Utility::OfflineV2(std::to_string(3'155'378'976'000'000'000)), 0);
}

}  // namespace
