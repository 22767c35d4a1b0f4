// What a host tells the user when a read failed or stopped part-way: the error's text, or for
// the refusals of the memory budget the declared size that was refused and why.
#pragma once

#include <string>

#include "base/error_codes.h"
#include "codecs/format_manager.h"

namespace pelmora {

// The reason for `error`, as left by the last load of `manager`: for a picture over the pixel
// limit "picture of W x H is larger than the limit of N megapixels (--max-pixels)", for a file
// that cannot hold its declared picture the declared size, for a picture whose memory could not
// be had a text that says so; any other code gives its fixed text.
std::string ReadErrorText(ErrorCode error, const TpelImageFileMgr& manager);

}  // namespace pelmora
