/*
 * Converts between seconds since the Unix epoch and a local-time date text, through the C
 * library's localtime_r and mktime.
 */
#include "codecs/tiff/tiff_date_time.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace pelmora {

std::string FormatTiffDateTime(double secondsSinceEpoch) {
  const std::time_t seconds = static_cast<std::time_t>(std::floor(secondsSinceEpoch));
  std::tm local{};
  // A time the C library cannot convert gives an empty string.
  if (!localtime_r(&seconds, &local)) return {};
  char text[80];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::optional<double> ParseTiffDateTime(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Text shorter than 19 characters, or with fewer than six numbers read, is rejected. Text after
  // the seconds is ignored.
  if (text.size() < 19 || std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &year, &month, &day,
                                      &hour, &minute, &second) != 6)
    return std::nullopt;
  // Second may be 60 for a leap second. Day 31 passes for any month, and mktime rolls it over into
  // the next month.
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60 || hour < 0 || minute < 0 || second < 0)
    return std::nullopt;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies at that local time.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<double>(seconds);
}

}  // namespace pelmora
