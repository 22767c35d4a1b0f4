/*
 * Reads HEIF files through libheif and refuses to write them. ReadHeader accepts a file only by
 * the brands of its file type box. LoadFromStream reads the whole file into memory and opens it in
 * a libheif context without copying. It then decodes the primary picture to interleaved 8-bit RGB
 * or RGBA and copies it into a 24-bit DIB, with alpha multiplied in. Library objects are held in
 * unique_ptrs with the deleters below, so each return path releases them. Library errors are
 * turned into the program's error codes by ReadErrorOf.
 */
#include "codecs/heif/heif_image.h"

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "codecs/isobmff/isobmff_boxes.h"
#include "codecs/isobmff/whole_file.h"

namespace pelmora {

namespace {

// Each deleter calls the library's own release function for its type.
struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// The AVIF brands are tested first, so a file listing both mif1 and avif is refused here.
bool IsHeifFile(const isobmff::FileTypeBox& box) {
  using isobmff::FourCC;
  if (box.Has(FourCC("avif")) || box.Has(FourCC("avis"))) return false;
  static constexpr std::array<uint32_t, 10> kBrands = {
      FourCC("heic"), FourCC("heix"), FourCC("heim"), FourCC("heis"), FourCC("hevc"),
      FourCC("hevx"), FourCC("hevm"), FourCC("hevs"), FourCC("mif1"), FourCC("msf1")};
  return std::any_of(kBrands.begin(), kBrands.end(), [&](uint32_t b) { return box.Has(b); });
}

ErrorCode ReadErrorOf(const heif_error& error) {
  switch (error.code) {
    case heif_error_Ok: return ecNone;
    case heif_error_Memory_allocation_error: return ecNoMemory;
    case heif_error_Decoder_plugin_error: return ecDecompressionError;
    case heif_error_Invalid_input:
      // Only an end-of-data subcode counts as a cut-off file; other invalid input is an
      // unsupported format.
      return error.subcode == heif_suberror_End_of_data ? ecUnexpectedEof : ecFormatNotSupported;
    case heif_error_Unsupported_feature:
      if (error.subcode == heif_suberror_Unsupported_bit_depth) return ecBitDepthNotSupported;
      if (error.subcode == heif_suberror_Unsupported_codec) return ecDecompressionNotSupported;
      return ecFormatNotSupported;
    default: return ecFormatNotSupported;
  }
}

// libheif loads its decoder plugins once per process.
void InitialiseLibrary() {
  // A function-local static runs its initialiser once, so heif_init is called once however many
  // reads run.
  static const bool initialised = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)initialised;
}

}  // namespace

ErrorCode TpelHeifImage::ReadHeader(Stream* stream) {
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  const auto box = isobmff::ProbeFileType(Buffer);
  // A file that is not HEIF returns whatever Error already holds.
  if (!box || !IsHeifFile(*box)) return Error;
  return Error = ecNone;
}

void TpelHeifImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  std::vector<uint8_t> file;
  // The whole file is read from StreamStart, since libheif needs it all in memory.
  Error = isobmff::ReadWholeFile(Buffer, StreamStart, file);
  Buffer.SyncTarget();
  if (Error != ecNone) return;

  InitialiseLibrary();
  // A file cut short is told as such whichever structure the library found broken; a picture
  // whose boxes were read but whose data cannot be decoded is a decompression error.
  auto fail = [&](const heif_error& error, bool decoding) {
    Error = ReadErrorOf(error);
    if (decoding && Error == ecFormatNotSupported) Error = ecDecompressionError;
    // A memory failure is kept as it is, since a cut-off file does not explain it.
    if (Error != ecNoMemory && isobmff::EndsInsideABox(file)) Error = ecUnexpectedEof;
  };
  // Declared after file, so the context is destroyed first. It reads from file's bytes without a
  // copy of its own.
  std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) {
    Error = ecNoMemory;
    return;
  }
  heif_error error =
      heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr);
  std::unique_ptr<heif_image_handle, HandleDeleter> primary;
  if (error.code == heif_error_Ok) {
    heif_image_handle* found = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &found);
    // primary owns whatever handle was returned, even on failure.
    primary.reset(found);
  }
  if (error.code != heif_error_Ok) {
    if (error.subcode == heif_suberror_Security_limit_exceeded) {
      // The library's own size limits (one side over 32768 pixels) refused the declared picture.
      const DeclaredSize declared = isobmff::LargestSpatialExtent(file);
      // A declared size the program's own limit also refuses is reported by that check. Otherwise
      // the library error goes to fail.
      if (!WithinPixelLimit(declared.width, declared.height)) return;
    }
    return fail(error, false);
  }
  heif_image_handle* handle = primary.get();
  const int width = heif_image_handle_get_width(handle);
  const int height = heif_image_handle_get_height(handle);
  // The coded picture (ispe) can be larger than the one shown after its clean aperture.
  if (!WithinPixelLimit(width, height) ||
      !WithinPixelLimit(heif_image_handle_get_ispe_width(handle),
                        heif_image_handle_get_ispe_height(handle)))
    return;
  // Sizes that pass the limits can still be zero or negative.
  if (width <= 0 || height <= 0) {
    Error = ecFormatNotSupported;
    return;
  }

  const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
  std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
  if (!options) {
    Error = ecNoMemory;
    return;
  }
  // Deeper samples are narrowed to 8 bits; the check below refuses any other result.
  options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  error = heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options.get());
  std::unique_ptr<heif_image, ImageDeleter> image(decoded);
  if (error.code != heif_error_Ok) return fail(error, true);
  int stride = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  // The decoded plane must match the handle's size and be 8 bits, or the copy below would read
  // past it.
  if (!plane || heif_image_get_width(image.get(), heif_channel_interleaved) != width ||
      heif_image_get_height(image.get(), heif_channel_interleaved) != height ||
      heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8) {
    Error = ecDecompressionError;
    return;
  }

  Header = BitmapInfoHeader{};
  Header.width = width;
  Header.height = height;
  Header.planes = 1;
  // The DIB is 24-bit even with alpha, because alpha is folded into the colours.
  Header.bitCount = 24;
  if (!CreateDib()) return;
  const int channels = alpha ? 4 : 3;
  bool transparent = false;
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = plane + static_cast<ptrdiff_t>(stride) * y;
    // RowFromTop makes y = 0 the top row whatever row order the DIB uses.
    uint8_t* out = ResultDib->RowFromTop(y);
    for (int x = 0; x < width; ++x, in += channels, out += 3) {
      const uint32_t a = alpha ? in[3] : 255u;
      transparent |= a != 255;
      // The output is blue, green, red, each multiplied by alpha over 255. Example: red 200, green
      // 100, blue 50 at alpha 128 give 25, 50 and 100.
      out[0] = static_cast<uint8_t>(uint32_t{in[2]} * a / 255u);
      out[1] = static_cast<uint8_t>(uint32_t{in[1]} * a / 255u);
      out[2] = static_cast<uint8_t>(uint32_t{in[0]} * a / 255u);
    }
  }
  // HasAlpha is set only when some pixel is not fully opaque; an alpha channel that is all 255
  // leaves it unset.
  if (Info && transparent) Info->HasAlpha = true;
}

void TpelHeifImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  // Writing always fails once BeginWrite succeeds.
  Error = ecFormatNotSupported;
}

}  // namespace pelmora
