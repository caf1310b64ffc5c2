// The date-and-time text of the save file: "MM/dd/yyyy HH:mm:ss" (two-digit month, day, 24-hour time; a
// four-digit year), e.g. "03/07/2025 18:04:59".
#pragma once

#include "engine/app/wall_clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace game {

std::string FormatDateText(const engine::CivilTime& time);

// Reads the same form. One-digit month, day and hour are accepted too, and surrounding spaces; anything else
// (other separators, a date that does not exist, trailing text) does not parse.
std::optional<engine::CivilTime> ParseDateText(std::string_view text);

}  // namespace game
