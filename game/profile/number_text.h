// Shortest round-trip decimal text of a float or double, written out in full (no exponent): the fewest
// significant digits that read back as the same value, padded with zeros to place the decimal point.
// 0.3f -> "0.3", 1e-5f -> "0.00001", 3.4028235e38f -> "340282350000000000000000000000000000000".
// With `pointAlways`, whole numbers get ".0" ("12.0"); otherwise they have no decimal point ("12").
// The value must be finite.
#pragma once

#include <string>

namespace game {

std::string ShortestFixedText(float value, bool pointAlways);
std::string ShortestFixedText(double value, bool pointAlways);

}  // namespace game
