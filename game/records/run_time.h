// Run times and medals.
//
// A run's time is counted in fixed physics steps (1/60 s of game time each) from the moment the car can be
// driven (the intro has handed over the controls) to the landing deck's win contact, so it is the same at any
// frame rate and stands still while the game is paused.
//
// Medals: gold for a time at or under the level's `timeGold`, silver at or under `timeSilver`, bronze for any
// other finish. "At or under" is compared in whole milliseconds (the precision the win screen shows), so a run
// that ends exactly on a designer time earns that medal. A level without medal times (0) gives bronze for any
// finish.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace game {

enum class Medal { None = 0, Bronze = 1, Silver = 2, Gold = 3 };

// The medal for a finish in `seconds` against the level's times (0 = the level has none).
Medal MedalFor(double seconds, float timeGold, float timeSilver);
// "GOLD", "SILVER", "BRONZE", "" for None.
const char* MedalName(Medal m);
// "gold", "silver", "bronze", "none": as stored.
const char* MedalKey(Medal m);
std::optional<Medal> ParseMedalKey(const std::string& key);

// Whole milliseconds of a time (rounded to the nearest).
int64_t Milliseconds(double seconds);
// "0:44.317" (minutes, seconds, milliseconds); "1:02.500"; `decimals` 1..3 cuts the fraction (never rounds
// up, as a race clock does).
std::string FormatRunTime(double seconds, int decimals = 3);

// Fixed physics steps a second (the engine's fixed step is 1/60 s).
inline constexpr int kStepsPerSecond = 60;
inline double StepsToSeconds(int64_t steps) { return static_cast<double>(steps) / kStepsPerSecond; }

}  // namespace game
