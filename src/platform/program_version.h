// The version the About box and `pelmora-cli --version` show.
#pragma once

namespace pelmora {

inline constexpr const char* kProgramVersion = "5.4.20 beta";

}  // namespace pelmora
