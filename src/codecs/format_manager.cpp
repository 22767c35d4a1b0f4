/*
 * Each operation locks the manager's recursive mutex, makes a fresh codec through MakeCodec from
 * the current settings, and runs it with exceptions turned into error codes. It then copies the
 * codec's outcome into the manager and marks the parts it wrote in written_. A read falls back to
 * trying the other format codes in turn for as long as no image came back and the last error is
 * ecUnknownFormat. A write copies compression, quality and interlacing into the codec before it
 * runs. ImageFileManager gives the thread's override when a ThreadFormatManager set one, otherwise
 * one program-wide manager.
 */
#include "codecs/format_manager.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string>

namespace pelmora {

namespace {

// One bit per format code at the code's value; IsSupported reads it only for codes below 32.
constexpr uint32_t kSupportedFormats =
    (1u << ffGIF) | (1u << ffCRI) | (1u << ffJPEG) | (1u << ffPBM) | (1u << ffPGM) | (1u << ffPNG) |
    (1u << ffPPM) | (1u << ffSGI) | (1u << ffTIFF) | (1u << ffTarga) | (1u << ffICO) |
    (1u << ffBMP) | (1u << ffDIB) | (1u << ffPCX) | (1u << ffByExtension) | (1u << ffWebP) |
    (1u << ffAVIF) | (1u << ffJXL) | (1u << ffHEIF);

}  // namespace

TpelImageFileMgr::TpelImageFileMgr() : SupportedFormats(kSupportedFormats) {}

namespace {
// Being thread_local, a ThreadFormatManager changes the lookup of its own thread only.
thread_local TpelImageFileMgr* t_threadManager = nullptr;
}  // namespace

TpelImageFileMgr& ImageFileManager() {
  if (t_threadManager) return *t_threadManager;
  static TpelImageFileMgr manager;
  return manager;
}

// Keeping the previous pointer makes nested guards restore in reverse order.
ThreadFormatManager::ThreadFormatManager(TpelImageFileMgr& manager) : previous_(t_threadManager) {
  t_threadManager = &manager;
}

ThreadFormatManager::~ThreadFormatManager() { t_threadManager = previous_; }

ImageFileFormat TpelImageFileMgr::FormatFromExtension(std::string_view name) {
  // A dot before the last slash belongs to a directory, so "dir.x/file" has no extension. Only the
  // text after the last dot counts, so "a.tar.GIF" gives "gif".
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return ffUnknown;
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  struct Entry {
    const char* ext;
    ImageFileFormat code;
  };
  static constexpr Entry kTable[] = {
      {"gif", ffGIF},   {"cri", ffCRI},   {"jpg", ffJPEG}, {"jpeg", ffJPEG}, {"pbm", ffPBM},
      {"pgm", ffPGM},   {"png", ffPNG},   {"ppm", ffPPM},  {"bw", ffSGI},    {"rgb", ffSGI},
      {"rgba", ffSGI},  {"sgi", ffSGI},   {"tif", ffTIFF}, {"tiff", ffTIFF}, {"tga", ffTarga},
      {"ico", ffICO},   {"bmp", ffBMP},   {"rle", ffBMP},  {"dib", ffDIB},   {"pcx", ffPCX},
      {"webp", ffWebP}, {"avif", ffAVIF}, {"jxl", ffJXL},  {"heic", ffHEIF}, {"heif", ffHEIF},
      {"hif", ffHEIF},
  };
  for (const Entry& e : kTable)
    if (ext == e.ext) return e.code;
  return ffUnknown;
}

void TpelImageFileMgr::SetQuality(int quality) {
  written_ |= FormatManagerState::kQuality;
  // The value is clamped before narrowing, so 250 stores 100 and -5 stores 1.
  quality_ = static_cast<uint16_t>(std::clamp(quality, 1, 100));
}

std::unique_ptr<TpelImageFile> TpelImageFileMgr::Make(ImageFileFormat format) {
  if (!IsFormatCode(format)) return nullptr;
  std::unique_ptr<TpelImageFile> codec;
  // A failed allocation while making the codec counts as no codec, which a read turns into
  // ecUnknownFormat.
  try {
    codec = MakeCodec(
        format, CodecOptions{SubsamplingMode, TiffOption, JpegPlan, JpegBlocks, MaxPixels, Effort});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Every codec writes into the manager's one information record.
  if (codec) codec->Info = &imageInfo_;
  return codec;
}

template <typename Fn>
void TpelImageFileMgr::Guarded(TpelImageFile& codec, Fn&& fn) {
  try {
    fn();
  } catch (const std::bad_alloc&) {
    // Dropping the codec's result means TakeResult gives nothing after ecNoMemory.
    codec.ResultDib.reset();
    codec.Error = ecNoMemory;
  } catch (...) {
    // A specific error the codec already set is kept. Only ecNone or ecUnknownFormat becomes
    // ecException, which also stops the reader fallback.
    if (codec.Error == ecNone || codec.Error == ecUnknownFormat) codec.Error = ecException;
  }
}

void TpelImageFileMgr::NoteRefusal(const TpelImageFile& codec) {
  // A refusal ends the fallback, since its error is not ecUnknownFormat.
  if (codec.Error == ecPictureTooLarge || codec.Error == ecFileTooShortForPicture)
    refusedSize_ = codec.RefusedSize;
}

std::unique_ptr<Dib> TpelImageFileMgr::LoadFromFile(const std::string& name,
                                                    ImageFileFormat format) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  written_ |= FormatManagerState::kInfo | FormatManagerState::kLastError;
  if (format == ffByExtension) format = FormatFromExtension(name);
  std::unique_ptr<Dib> result;
  std::unique_ptr<TpelImageFile> codec;
  ImageFileFormat used = format;
  if (IsFormatCode(format)) codec = Make(format);
  // The record is reset even when no codec was made, so a read that found nothing leaves it empty.
  imageInfo_.Reset();
  refusedSize_ = {};
  if (codec) {
    Guarded(*codec, [&] { result = codec->LoadFromFile(name); });
    lastError_ = codec->Error;
    NoteRefusal(*codec);
  } else {
    lastError_ = ecUnknownFormat;
  }
  // If the first codec reports ecUnknownFormat, codes are tried from 0 upward, skipping the one
  // already tried. The first reader that returns an image or gives any other error stops the loop.
  for (uint8_t i = 0; i < kFormatCodeEnd && !result && lastError_ == ecUnknownFormat; ++i) {
    if (i == format || !IsFormatCode(i)) continue;
    std::unique_ptr<TpelImageFile> candidate = Make(static_cast<ImageFileFormat>(i));
    if (!candidate) continue;
    // codec keeps the last reader tried, so its settings are copied below.
    codec = std::move(candidate);
    imageInfo_.Reset();
    Guarded(*codec, [&] { result = codec->LoadFromFile(name); });
    lastError_ = codec->Error;
    NoteRefusal(*codec);
    used = static_cast<ImageFileFormat>(i);
  }
  // Settings and the multi-image flags are taken only from a read that produced an image.
  if (!result) return nullptr;
  written_ |= FormatManagerState::kCompression | FormatManagerState::kQuality |
              FormatManagerState::kInterlaced | FormatManagerState::kMultiImage;
  Compression = codec->Compression;
  quality_ = codec->Quality;
  Interlaced = codec->Interlaced;
  imageInfo_.FileName = name;
  imageInfo_.FileFormat = used;
  const int count = codec->ImageCount();
  // ImageIndex is written only for files of two or more images.
  MultiImage = count >= 2;
  if (MultiImage) {
    written_ |= FormatManagerState::kImageIndex;
    ImageIndex = codec->ImageIndex;
  }
  lastError_ = codec->Error;
  return result;
}

std::unique_ptr<Dib> TpelImageFileMgr::LoadFromStream(Stream* stream, ImageFileFormat format) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  written_ |= FormatManagerState::kLastError;
  refusedSize_ = {};
  if (!stream) {
    lastError_ = ecNoStream;
    return nullptr;
  }
  // Every reader starts from this position, so a failed attempt does not shift the next one.
  const int64_t start = stream->Position();
  std::unique_ptr<Dib> result;
  ImageFileFormat used = format;
  auto run = [&](TpelImageFile& codec) {
    stream->Seek(start);
    Guarded(codec, [&] { codec.LoadFromStream(stream); });
    result = codec.TakeResult();
    // Settings are copied when the read gave an image or no error.
    if (result || codec.Error == ecNone) {
      written_ |= FormatManagerState::kCompression | FormatManagerState::kQuality |
                  FormatManagerState::kInterlaced;
      Compression = codec.Compression;
      quality_ = codec.Quality;
      Interlaced = codec.Interlaced;
    }
    lastError_ = codec.Error;
    NoteRefusal(codec);
  };
  if (IsFormatCode(format)) {
    std::unique_ptr<TpelImageFile> codec = Make(format);
    written_ |= FormatManagerState::kInfo;
    imageInfo_.Reset();
    if (codec) {
      run(*codec);
      // The settings are reported also when the read failed.
      written_ |= FormatManagerState::kCompression | FormatManagerState::kQuality |
                  FormatManagerState::kInterlaced;
      Compression = codec->Compression;
      quality_ = codec->Quality;
      Interlaced = codec->Interlaced;
    } else {
      lastError_ = ecUnknownFormat;
    }
  } else if (format == ffByExtension) {
    lastError_ = ecUnknownFormat;
    for (uint8_t i = 0; i < kFormatCodeEnd && !result && lastError_ == ecUnknownFormat; ++i) {
      if (!IsFormatCode(i)) continue;
      std::unique_ptr<TpelImageFile> codec = Make(static_cast<ImageFileFormat>(i));
      if (!codec) continue;
      written_ |= FormatManagerState::kInfo;
      imageInfo_.Reset();
      run(*codec);
      used = static_cast<ImageFileFormat>(i);
    }
  } else {
    lastError_ = ecUnknownFormat;
  }
  if (result) {
    // A stream read leaves no file name; FileSize is the number of bytes consumed from the start
    // position.
    imageInfo_.FileName.clear();
    imageInfo_.FileFormat = used;
    imageInfo_.FileSize = static_cast<uint64_t>(stream->Position() - start);
  }
  return result;
}

void TpelImageFileMgr::SaveToFile(const std::string& name, ImageFileFormat format, const Dib* dib) {
  if (!dib) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (format == ffByExtension) format = FormatFromExtension(name);
  // An unknown extension returns without touching LastError or the record.
  if (!IsFormatCode(format)) return;
  std::unique_ptr<TpelImageFile> codec = Make(format);
  if (!codec) return;
  codec->Compression = Compression;
  codec->Quality = quality_;
  codec->Interlaced = Interlaced;
  Guarded(*codec, [&] { codec->SaveToFile(name, dib); });
  written_ |= FormatManagerState::kInfo | FormatManagerState::kLastError;
  // The record is cleared only after the codec ran, so the codec saw the record that earlier
  // operations left.
  imageInfo_.Reset();
  lastError_ = codec->Error;
}

void TpelImageFileMgr::SaveToStream(Stream* stream, ImageFileFormat format, const Dib* dib) {
  // A missing stream does nothing here, whereas LoadFromStream reports ecNoStream.
  if (!dib || !stream || !IsFormatCode(format)) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::unique_ptr<TpelImageFile> codec = Make(format);
  if (!codec) return;
  // A stream write hands over the DIB through SourceDib, while SaveToFile passes it in the call.
  codec->SourceDib = dib;
  codec->Compression = Compression;
  codec->Quality = quality_;
  codec->Interlaced = Interlaced;
  Guarded(*codec, [&] { codec->SaveToStream(stream); });
  written_ |= FormatManagerState::kInfo | FormatManagerState::kLastError;
  imageInfo_.Reset();
  lastError_ = codec->Error;
}

}  // namespace pelmora
