// TpelTIFFImage: TIFF files (format codes ffTIFF and ffCRI). Reads one image file directory
// (IFD) of 1, 4 or 8-bit gray or palette, 24-bit RGB or 32-bit RGB plus one extra sample, in
// strips, chunky or planar, uncompressed or with PackBits, LZW (with or without horizontal
// differencing), CCITT modified Huffman, T.4 (1D, 2D) or T.6; writes the same kinds from a DIB.
// 16-bit and floating-point samples, CMYK, YCbCr and JPEG strips are converted into the nearest
// of those DIBs (tiff_converted_reader.cpp).
// The descriptive tags, resolution and Exif/GPS data travel through the information record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/image_compress.h"
#include "codecs/image_file.h"
#include "codecs/tiff/tiff_exif.h"

namespace pelmora {

class TpelTIFFImage : public TpelImageFile {
 public:
  static constexpr uint16_t kLittleEndian = 0x4949;  // "II"
  static constexpr uint16_t kBigEndian = 0x4D4D;     // "MM"

  // Compression bytes of the codec and the TIFF compression tag values they stand for.
  enum CompressionKind : uint8_t {
    kNone = 0,
    kPackBits = 13,
    kModifiedHuffman = 14,
    kT4OneDimensional = 16,
    kT4TwoDimensional = 17,
    kT6 = 18,
    kLzw = 19,
  };

  explicit TpelTIFFImage(uint8_t tiffOption = 1) : TiffOption(tiffOption) {}

  ErrorCode ReadHeader(Stream* stream) override;
  // IFDs in the chain of the last file read.
  int ImageCount() override { return ImageCountValue; }
  // Reads the IFD of ImageIndex (0 is the first); with ImageIndex -1 only counts the IFDs.
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

  uint16_t ByteOrder = kLittleEndian;
  uint32_t FirstIfdOffset = 0;
  int BitsPerSample = 1;
  int SamplesPerPixel = 1;
  int Photometric = 1;
  int PlanarConfig = 1;
  int FillOrder = 1;
  bool Predictor = false;
  uint32_t T4Options = 0;
  uint32_t T6Options = 0;
  struct Strip {
    uint32_t offset = 0;
    uint32_t byteCount = 0;
    int rows = 0;
  };
  std::vector<Strip> Strips;
  std::vector<double> ReferenceBlackWhite;
  // How samples that no DIB holds as they are (16 bits, floating point, CMYK, YCbCr, gray with
  // alpha, JPEG strips) become an 8-bit gray, 24-bit or 32-bit DIB.
  struct ConvertedSamples {
    bool active = false;
    int sampleBits = 8;           // 8, 16 or 32 bits per stored sample
    bool floating = false;        // SampleFormat 3
    bool floatPredictor = false;  // Predictor 3
    bool jpeg = false;            // Compression 7: each strip is a JPEG stream
    int subsampleH = 1;           // YCbCr chroma subsampling
    int subsampleV = 1;
    double luma[3] = {0.299, 0.587, 0.114};
    double reference[6] = {0, 255, 128, 255, 128, 255};
    std::vector<uint8_t> jpegTables;
  };
  ConvertedSamples Converted;
  std::unique_ptr<TpelImageCompress> Coder;
  // 1: a 1-bit black-is-zero image is written inverted as white-is-zero.
  uint8_t TiffOption = 1;

 private:
  // Reading.
  // Offsets of the IFDs in the chain from the first, as long as they lie inside the stream.
  std::vector<uint32_t> ChainIfds();
  bool ReadImageParameters(const TpelExifImage& ifd);
  bool ReadStripTable(const TpelExifImage& ifd, int rowsPerStrip);
  // False (Error set) when the colour map cannot be read.
  bool ReadColorTable(const TpelExifImage& ifd);
  void ReadResolution(const TpelExifImage& ifd);
  bool MakeDecoder();
  void ReadStrips();
  // Uncompressed rows of a strip into rows from firstRow on; got counts the rows read.
  ErrorCode ReadRawRows(const Strip& strip, Dib& rows, int firstRow, int& got);
  // A compressed strip's bytes: as many as the stream holds, up to what its rows justify.
  ErrorCode ReadStripData(const Strip& strip, int64_t rowBytes, std::vector<uint8_t>& data);
  // Most rows of rowBytes that dataBytes of compressed data can decode to.
  int64_t DecodableRows(size_t dataBytes, int64_t rowBytes) const;
  // False (ecFileTooShortForPicture) when the stream is shorter than the least its strips can
  // take: their rows' bytes when uncompressed, else those rows at the coder's largest ratio.
  bool DataCanFillPicture();
  // The fewest coded bytes of a strip of `rows` rows whose rows take `rawBytes` bytes.
  uint64_t LeastStripBytes(uint64_t rawBytes, uint64_t rows) const;
  void PlaceRows(Dib& rows, int firstRow, int planeIndex);

  // Converted samples (tiff_converted_reader.cpp). Whether the IFD is one of those kinds; then
  // its parameters are read (false with Error set when they cannot be).
  bool UsesConvertedSamples(const TpelExifImage& ifd, uint32_t bitsPerSample, uint32_t samples,
                            uint32_t photometric) const;
  bool ReadConvertedParameters(const TpelExifImage& ifd);
  void ReadConvertedStrips();
  // Rows of one strip (rows from the top at firstRow) of file samples, as stored.
  ErrorCode ConvertStripRows(const Dib& rows, int firstRow, int planeIndex, int stripRows,
                             std::vector<uint8_t>& planes);
  ErrorCode ReadJpegStrip(const std::vector<uint8_t>& data, int firstRow, int stripRows);

  uint32_t tiffCompression_ = 1;
  int rowsPerStrip_ = 1;
  int64_t streamSize_ = 0;  // bytes from the TIFF header to the end of the stream
  int64_t extent_ = 0;      // end of the furthest byte read, from the TIFF header
};

}  // namespace pelmora
