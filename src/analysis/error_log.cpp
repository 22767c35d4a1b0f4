#include "analysis/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "analysis/log_deferral.h"
#include "platform/file_util.h"
#include "platform/program_folder.h"

namespace pelmora {

std::string ErrorLogLine(const std::tm& t, const ErrorLogImage& image,
                         const std::string& errorText) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return std::string(stamp) + ";" + std::string(ExtractFileExt(image.fileName)) + ";" +
         std::to_string(image.width) + "*" + std::to_string(image.height) + ";" +
         std::to_string(image.bitCount) + " bit; " + errorText;
}

bool AppendErrorLog(const ErrorLogImage& image, const std::string& errorText) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // A line break inside a file name or error text would split the entry into two lines.
  std::string line = ErrorLogLine(local, image, errorText);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  if (KeepForLater({false, {}, line})) return true;
  return AppendErrorLogLine(line);
}

bool AppendErrorLogLine(const std::string& line) {
  const int fd = ::open(ErrorsLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // One write with O_APPEND: the line lands whole at the end even if another run appends too.
  size_t done = 0;
  bool ok = true;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

std::string LastErrorHint(const std::string& errorText) {
  return errorText + "\nClick to see all errors";
}

}  // namespace pelmora
