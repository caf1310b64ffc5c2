/*
 * Turns amounts, durations and saved timestamps into short screen texts or second counts. The
 * integer paths divide first to pick the units shown, while Convert scales by powers of 1000 until
 * the amount fits a suffix, then hands the number to NumberText. Offline and OfflineV2 parse their
 * text differently but end alike: the stored time is subtracted from the wall clock's local now,
 * rounded half to even and clamped to int. No state is kept between calls.
 */
#include "game/profile/utility.h"

#include "engine/app/wall_clock.h"
#include "game/profile/date_text.h"
#include "game/profile/number_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>

namespace game {
namespace {

double RoundHalfEven(double x) {
    double r = std::round(x);  // halves away from zero
    // On an exact tie, rounding half of x and doubling it lands on the even neighbour: 2.5 gives 2
    // * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
    if (std::fabs(r - x) == 0.5) r = 2.0 * std::round(x / 2.0);
    return r;
}

// n / d rounded to the nearest integer, halves to even (d > 0).
int64_t DivideHalfEven(int64_t n, int64_t d) {
    int64_t q = n / d;
    int64_t r = n % d;
    // C++ division truncates toward zero, so a negative remainder is shifted into 0..d-1 before
    // the tie test. For -2500 / 1000, q = -2 and r = -500 become -3 and 500; the tie on an odd q
    // then gives -2.
    if (r < 0) {  // floor division
        r += d;
        --q;
    }
    if (2 * r > d || (2 * r == d && (q % 2 != 0))) ++q;
    return q;
}

// Saturates instead of wrapping: a stored time in year 1 is some 63 billion seconds ago, far
// beyond an int.
int ClampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

std::string TwoDigits(int v) {
    // Widened first because negating INT_MIN as an int would overflow.
    const int64_t wide = v;
    return wide < 0 ? fmt::format("-{:02}", -wide) : fmt::format("{:02}", wide);
}

constexpr int64_t kTicksPerMs = 10'000;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksAtUnixEpoch = 621'355'968'000'000'000;  // 1970-01-01 in ticks since 0001-01-01
constexpr int64_t kMaxTicks = 3'155'378'975'999'999'999;        // 9999-12-31 23:59:59.9999999
constexpr int64_t kTicksMask = 0x3FFF'FFFF'FFFF'FFFF;
constexpr int64_t kTicksCeiling = 0x4000'0000'0000'0000;
constexpr int64_t kTicksPerDay = 864'000'000'000;

int64_t TicksOf(const engine::CivilTime& t) {
    return t.ToEpochMilliseconds() * kTicksPerMs + kTicksAtUnixEpoch;
}

}  // namespace

const std::array<std::string, 30> Utility::format = {
    "K",  "M",  "B",  "T",  "aa", "ab", "ac", "ad", "ae", "af", "ag", "ah", "ai", "aj", "ak",
    "al", "am", "an", "ao", "ap", "aq", "ar", "as", "at", "au", "av", "aw", "ax", "ay", "az"};

std::string NumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Also catches -0.0, which rounding -0.3 produces, so no "-0" is shown.
    if (value == 0.0) return "0";
    return ShortestFixedText(value, false);
}

std::string FormatGrouped(int64_t value) {
    const bool negative = value < 0;
    // Magnitude as unsigned so INT64_MIN works.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (digits.size() < 2) digits.insert(0, "0");
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one with
        // 6 left and one with 3 left.
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string Utility::Convert(double input) {
    if (input < 1000) return NumberText(RoundHalfEven(input));
    for (int k = 0; k < static_cast<int>(format.size()); ++k) {
        const double a = input / std::pow(1000.0, k + 1);
        if (a < 1000) {
            const double rounded = a < 100 ? RoundHalfEven(a * 10) / 10 : RoundHalfEven(a);
            return NumberText(rounded) + format[static_cast<size_t>(k)];
        }
    }
    // NaN fails every comparison above and infinity stays infinite when divided, so both arrive
    // here and NumberText spells them out.
    return NumberText(input / std::pow(1000.0, static_cast<double>(format.size())));
}

std::string Utility::ConvertTime(int second) {
    const int d = second / 86400;
    const int h = (second % 86400) / 3600;
    const int m = (second % 3600) / 60;
    const int s = second % 60;
    if (second >= 86400) return h > 0 ? fmt::format("{}d {}h", d, h) : fmt::format("{}d ", d);
    if (second % 86400 >= 3600) return m > 0 ? fmt::format("{}h {}m", h, m) : fmt::format("{}h ", h);
    if (second % 3600 < 60) return fmt::format("{}s", s);
    return s > 0 ? fmt::format("{}m {}s", m, s) : fmt::format("{}m ", m);
}

std::string Utility::ConvertTime2(int second) {
    const int d = second / 86400;
    const int h = (second % 86400) / 3600;
    const int m = (second % 3600) / 60;
    const int s = second % 60;
    if (second < 3600) return TwoDigits(m) + ":" + TwoDigits(s);
    if (second < 86400) return TwoDigits(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
    return TwoDigits(d) + ":" + TwoDigits(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
}

int Utility::Offline(const std::string& dateTime) {
    if (dateTime.empty()) return 0;
    const auto then = ParseDateText(dateTime);
    if (!then) return 0;
    const int64_t now = engine::CurrentWallClock()->LocalNow().ToEpochMilliseconds();
    // A stored time later than now gives a negative count.
    return ClampToInt(DivideHalfEven(now - then->ToEpochMilliseconds(), 1000));
}

int Utility::OfflineV2(const std::string& dateTime) {
    if (dateTime.empty()) return 0;
    std::string_view text = dateTime;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // std::from_chars accepts a minus sign but not a plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t binary = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), binary);
    // The number must use up the whole text, so "12a" gives 0, as does a value that overflows 64
    // bits.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;

    const auto clock = engine::CurrentWallClock();
    const engine::CivilTime localNow = clock->LocalNow();
    // Shifting as unsigned keeps the sign bit from spreading, so kind stays in 0..3.
    const unsigned kind = static_cast<unsigned>(static_cast<uint64_t>(binary) >> 62);
    int64_t ticks = binary & kTicksMask;
    if (kind & 2u) {
        // Local kind: the ticks are UTC; shown in local time with the current offset (whole minutes).
        if (ticks > kTicksCeiling - kTicksPerDay) ticks -= kTicksCeiling;
        const int64_t offsetMs = localNow.ToEpochMilliseconds() - clock->UtcNow().ToEpochMilliseconds();
        // The two clock readings happen moments apart, so their difference can miss the true
        // offset by milliseconds; rounding to minutes turns 25,199,997 ms back into 420 minutes.
        ticks += DivideHalfEven(offsetMs, 60'000) * 60'000 * kTicksPerMs;
    }
    // Checked after the offset is added, since that shift can itself push the ticks out of range.
    if (ticks < 0 || ticks > kMaxTicks) return 0;
    return ClampToInt(DivideHalfEven(TicksOf(localNow) - ticks, kTicksPerSecond));
}

}  // namespace game
