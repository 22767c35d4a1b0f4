// The options a batch file's result depends on, in eight hex digits: a journal line counts for a
// rerun only when it was written under the same.
#pragma once

#include <string>

#include "analysis/settings.h"

namespace pelmora {

// Every setting that changes a file's result: the internal coders and their qualities, the
// similarity, the axes, the reduction, the gain and the checked converters.
std::string BatchOptionsFingerprint(const Settings& settings);

}  // namespace pelmora
