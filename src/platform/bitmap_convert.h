// Conversions the platform bitmap used to provide: any supported Dib to 24 bits.
#pragma once

#include <memory>

#include "platform/dib.h"

namespace pelmora {

// A new 24-bit copy (palette entries looked up, 5-bit channels widened by bit replication,
// the fourth byte of 32-bit pixels dropped). Null when the Dib cannot be converted.
std::unique_ptr<Dib> ConvertTo24Bits(const Dib& source);

}  // namespace pelmora
