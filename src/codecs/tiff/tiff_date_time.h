// The TIFF and Exif date text "yyyy:mm:dd hh:mm:ss" (local time) and the information record's
// FileDate (seconds since the Unix epoch).
#pragma once

#include <optional>
#include <string>

namespace pelmora {

std::string FormatTiffDateTime(double secondsSinceEpoch);
// Nothing when the text is not a valid date of that form.
std::optional<double> ParseTiffDateTime(const std::string& text);

}  // namespace pelmora
