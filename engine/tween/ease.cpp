/*
 * Translates eases to and from text through one table indexed by the enum's numeric value. Lookup
 * by name is a linear scan that returns the matching index as an ease.
 */
#include "engine/tween/ease.h"

#include <array>
#include <cctype>

namespace engine {

namespace {

// Entries must stay in enum order, since position is the only link between name and ease.
constexpr std::array<const char*, kEaseCount> kEaseNames = {
    "Linear",     "InSine",     "OutSine",      "InOutSine",  "InQuad",    "OutQuad",      "InOutQuad",
    "InCubic",    "OutCubic",   "InOutCubic",   "InQuart",    "OutQuart",  "InOutQuart",   "InQuint",
    "OutQuint",   "InOutQuint", "InExpo",       "OutExpo",    "InOutExpo", "InCirc",       "OutCirc",
    "InOutCirc",  "InElastic",  "OutElastic",   "InOutElastic", "InBack",  "OutBack",      "InOutBack",
    "InBounce",   "OutBounce",  "InOutBounce",
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast matters because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

const char* EaseName(Ease e) {
    const int i = static_cast<int>(e);
    // An out-of-range cast value gets "Unknown", which EaseFromName does not accept back.
    return (i >= 0 && i < kEaseCount) ? kEaseNames[static_cast<size_t>(i)] : "Unknown";
}

std::optional<Ease> EaseFromName(std::string_view name) {
    for (int i = 0; i < kEaseCount; ++i) {
        if (EqualsIgnoreCase(name, kEaseNames[static_cast<size_t>(i)])) return static_cast<Ease>(i);
    }
    return std::nullopt;
}

}  // namespace engine
