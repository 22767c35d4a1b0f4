// Numbers as the program shows them: decimal point '.', no exponent for ordinary values.
#pragma once

#include <string>

namespace pelmora {

// The shortest text that reads back to the same double, at most 15 significant digits:
// 99 -> "99", 99.5 -> "99.5", 93.2076439 -> "93.2076439".
std::string ShortestDecimal(double value);
// Fixed number of decimals ("0.00" pattern for decimals = 2), halves to even on the exact value.
std::string FixedDecimal(double value, int decimals);

}  // namespace pelmora
