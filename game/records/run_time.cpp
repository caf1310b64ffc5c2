/*
 * Converts run times to medals and text, and medals to and from their stored keys. Medal limits
 * and displayed times both go through Milliseconds, so they work from the same rounding.
 */
#include "game/records/run_time.h"

#include <fmt/format.h>

#include <cmath>

namespace game {

// 2659 steps are 44.31667 s, which gives 44317.
int64_t Milliseconds(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1000.0)); }

Medal MedalFor(double seconds, float timeGold, float timeSilver) {
    const int64_t ms = Milliseconds(seconds);
    // A limit of 0 is skipped. Against a gold time of 40, 40.0004 s still rounds to 40000 ms and
    // earns gold.
    if (timeGold > 0 && ms <= Milliseconds(timeGold)) return Medal::Gold;
    if (timeSilver > 0 && ms <= Milliseconds(timeSilver)) return Medal::Silver;
    return Medal::Bronze;
}

const char* MedalName(Medal m) {
    switch (m) {
        case Medal::Gold: return "GOLD";
        case Medal::Silver: return "SILVER";
        case Medal::Bronze: return "BRONZE";
        default: return "";
    }
}

const char* MedalKey(Medal m) {
    switch (m) {
        case Medal::Gold: return "gold";
        case Medal::Silver: return "silver";
        case Medal::Bronze: return "bronze";
        default: return "none";
    }
}

std::optional<Medal> ParseMedalKey(const std::string& key) {
    // The match is exact, including case; an unknown key gives no value, unlike "none".
    for (Medal m : {Medal::None, Medal::Bronze, Medal::Silver, Medal::Gold})
        if (key == MedalKey(m)) return m;
    return std::nullopt;
}

std::string FormatRunTime(double seconds, int decimals) {
    // Written as a negation so that NaN also becomes 0.
    if (!(seconds >= 0)) seconds = 0;
    if (decimals < 1) decimals = 1;
    if (decimals > 3) decimals = 3;
    const int64_t ms = Milliseconds(seconds);
    const int64_t minutes = ms / 60000;
    const int64_t secs = (ms / 1000) % 60;
    int64_t frac = ms % 1000;
    // With two decimals 317 becomes 31, shown as "0:44.31".
    for (int d = 3; d > decimals; --d) frac /= 10;
    return fmt::format("{}:{:02d}.{:0{}d}", minutes, secs, frac, decimals);
}

}  // namespace game
