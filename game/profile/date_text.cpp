/*
 * Writes a CivilTime as fixed-width text and reads it back with a cursor that the helpers move
 * forward only when they match, so the first mismatch ends the parse.
 */
#include "game/profile/date_text.h"

#include <fmt/format.h>

#include <charconv>

namespace game {
namespace {

// Reads between minDigits and maxDigits decimal digits at `pos`.
bool ReadNumber(std::string_view text, size_t& pos, int minDigits, int maxDigits, int& out) {
    // Stops after maxDigits even if more digits follow, and leaves those to the next check: in
    // "123/" the month takes 12, and the 3 then fails where a slash is due.
    size_t end = pos;
    while (end < text.size() && end - pos < static_cast<size_t>(maxDigits) && text[end] >= '0' &&
           text[end] <= '9')
        ++end;
    if (end - pos < static_cast<size_t>(minDigits)) return false;
    std::from_chars(text.data() + pos, text.data() + end, out);
    pos = end;
    return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string FormatDateText(const engine::CivilTime& t) {
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", t.month, t.day, t.year, t.hour, t.minute,
                       t.second);
}

std::optional<engine::CivilTime> ParseDateText(std::string_view text) {
    text = Trim(text);
    engine::CivilTime t;
    size_t pos = 0;
    // The && chain fixes the reading order, and the final comparison with the text's size refuses
    // leftovers after the seconds.
    if (!ReadNumber(text, pos, 1, 2, t.month) || !Expect(text, pos, '/') ||
        !ReadNumber(text, pos, 1, 2, t.day) || !Expect(text, pos, '/') ||
        !ReadNumber(text, pos, 4, 4, t.year) || !Expect(text, pos, ' ') ||
        !ReadNumber(text, pos, 1, 2, t.hour) || !Expect(text, pos, ':') ||
        !ReadNumber(text, pos, 2, 2, t.minute) || !Expect(text, pos, ':') ||
        !ReadNumber(text, pos, 2, 2, t.second) || pos != text.size())
        return std::nullopt;
    // Digit counts alone would let 02/31/2025 or year 0000 through.
    if (t.year < 1 || !t.IsValid()) return std::nullopt;
    return t;
}

}  // namespace game
