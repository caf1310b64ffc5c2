// Short texts for numbers and durations shown on screen. All texts use the culture-neutral form (decimal
// point, no group separators) except FormatGrouped, which groups thousands with commas.
//
// "Now" in Offline / OfflineV2 is local time from engine::CurrentWallClock().
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace game {

class Utility {
  public:
    // Suffixes: "K", "M", "B", "T", then "aa" .. "az". Suffix k stands for 1000^(k+1).
    static const std::array<std::string, 30> format;

    // Amounts with a thousands suffix: 999 -> "999", 1500 -> "1.5K", 12345 -> "12.3K", 250000 -> "250K".
    // Below 1000 (negatives included) the amount is rounded to a whole number, halves to even. Above, the
    // scaled value is rounded to one decimal below 100 and to a whole number from 100 on (halves to even).
    static std::string Convert(double input);
    // At most two units: "45s", "3m 20s", "1h 1m", "1d 1h"; a zero second unit leaves a trailing space ("3m
    // ").
    static std::string ConvertTime(int second);
    // Clock style with two-digit fields: "01:05", "01:02:05", "01:01:01:01" (days first).
    static std::string ConvertTime2(int second);
    // Seconds from a local "MM/dd/yyyy HH:mm:ss" time to now (rounded, halves to even). 0 for an empty text
    // and for a text that does not read as that form.
    static int Offline(const std::string& dateTime);
    // The same for a time given as a 64-bit serialized date (100 ns ticks since 0001-01-01 in the low 62
    // bits, the kind in the top two: 0 unspecified, 1 UTC, 2 or 3 local, stored as UTC and shown in local
    // time with the current offset). 0 for an empty text, a text that is not a 64-bit integer, or ticks out
    // of range.
    static int OfflineV2(const std::string& dateTime);
};

// The shortest decimal text of a double, never with an exponent: 12.0 -> "12", 1.5 -> "1.5"; -0 -> "0";
// "NaN", "Infinity", "-Infinity" for the non-finite values.
std::string NumberText(double value);

// The "{0:0,0}" format: digits grouped by three with commas, at least two digits (5 -> "05", 1500 -> "1,500",
// -1234567 -> "-1,234,567").
std::string FormatGrouped(int64_t value);

}  // namespace game
