/*
 * Turns doubles into display text: ShortestDecimal tries 1 to 15 significant %g digits until the
 * text reads back exactly, and uses trimmed fixed notation when %g chose an exponent; FixedDecimal
 * prints a set count of decimals.
 */
#include "platform/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pelmora {

std::string ShortestDecimal(double value) {
  if (!std::isfinite(value)) return "0";
  char text[64];
  // When no count up to 15 reads back exactly, the loop ends with the 15-digit text.
  for (int digits = 1; digits <= 15; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  std::string s = text;
  if (s.find('e') != std::string::npos) {
    // Spell out plain decimals for values that %g put in exponent form.
    std::snprintf(text, sizeof text, "%.15f", value);
    s = text;
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
  }
  if (s == "-0") s = "0";
  return s;
}

std::string FixedDecimal(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace pelmora
