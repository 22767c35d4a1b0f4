// The qualities at which the internal JPEG coder and converters with "<Quality>" run: from the
// start quality up in steps, always ending with 100.
#pragma once

#include <vector>

namespace pelmora {

// start, start + step, ... and 100 as the last (40, 73, 100 for start 40 and step 33). A start
// of 100 runs once; `fixed` runs once at the start quality. The start is taken into 1..100 (the
// track bar's range) and a step below 1 as 1, so the sequence always ends.
std::vector<int> QualitySequence(int start, int step, bool fixed);

// The next quality after q: q + step, 100 when that exceeds 100.
int NextQuality(int quality, int step);

// The track bar position a stored quality gives: clamped into 1..100.
int StartQuality(int stored);

// The value of the "JPEG step:" item at index ("1", "2", "4", ..., "33"); an index outside the
// list (no selection) gives 4, the list's default.
int QualityStepFromIndex(int index);

}  // namespace pelmora
