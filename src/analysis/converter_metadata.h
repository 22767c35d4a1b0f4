// A converter's JPEG or PNG output gets the metadata the program's own coders would write
// (CandidateMetadata::chosen) before it is read back and measured: its reported size is then the
// size of the file that would be saved, and a wide-gamut profile travels with it. What the
// converter copied itself is replaced, so "strip" and "none" hold for its file too. Other
// formats stay as the converter wrote them.
#pragma once

#include <string>
#include <string_view>

#include "analysis/candidate_metadata.h"

namespace pelmora {

// Rewrites `output` (safely, beside itself) with the metadata; `extension` is the converter's,
// without the dot. True when the file changed; it stays as it was when there is nothing to carry
// under "keep", the extension is not jpg, jpeg or png, or the file cannot be followed or
// rewritten (its read-back then reports what it finds).
bool CarryMetadataInto(const std::string& output, std::string_view extension,
                       const CandidateMetadata& metadata);

}  // namespace pelmora
