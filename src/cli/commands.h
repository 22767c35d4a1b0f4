// The commands of pelmora-cli. Each takes the words after its name and returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace pelmora::cli {

int RunInfo(const std::vector<std::string>& args);
int RunConvert(const std::vector<std::string>& args);
int RunCompare(const std::vector<std::string>& args);
int RunConverters(const std::vector<std::string>& args);
int RunAnalyze(const std::vector<std::string>& args);
int RunBatch(const std::vector<std::string>& args);
int RunBatchReport(const std::vector<std::string>& args);

}  // namespace pelmora::cli
