// "Errors.log": one line per failed external result, appended (the file is made when missing).
// A line is: local date and time "YYYY-MM-DD HH:MM:SS", ";" Image 1's extension with its dot
// as the file name spells it, ";" width "*" height of Image 1 (full size), ";" bits per pixel
// + " bit; ", then the error text the error label shows:
//   2006-11-03 14:03:11;.bmp;1600*1200;24 bit; Timeout: Conv jpg 44
// UTF-8, lines ended by LF.
#pragma once

#include <ctime>
#include <string>

namespace pelmora {

struct ErrorLogImage {
  std::string fileName;  // Image 1's file (only its extension is logged)
  int width = 0;
  int height = 0;
  int bitCount = 0;
};

// The line without its line end, at the given local time.
std::string ErrorLogLine(const std::tm& localTime, const ErrorLogImage& image,
                         const std::string& errorText);
// Appends the line for now to ErrorsLogPath(); false when the file could not be written.
bool AppendErrorLog(const ErrorLogImage& image, const std::string& errorText);
// Appends a finished line (with its line end) as it stands.
bool AppendErrorLogLine(const std::string& line);

// The error label's hint: the text, a line break, "Click to see all errors".
std::string LastErrorHint(const std::string& errorText);

}  // namespace pelmora
