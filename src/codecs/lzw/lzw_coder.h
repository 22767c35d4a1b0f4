// TpelImageLZW: the LZW coder of GIF image data and of TIFF strips (TIFF compression 5).
//
// Two modes share one greedy coder and one decoder:
//
//   GIF mode (SetGifMode(true), the default)   TIFF mode (SetGifMode(false))
//   -----------------------------------------  -----------------------------------------------
//   pixels unpacked to one byte each            rows coded as stored: (width x bits + 7) / 8
//   (1-, 4-, 8-bit DIBs)                        bytes per row, 1-, 4-, 8-, 24-, 32-bit DIBs
//   codes least significant bit first           codes most significant bit first
//   width grows when the next code reaches      width grows one code earlier, at 2^width - 1
//   2^width                                     ("early change", as libtiff reads it)
//   one image spread over many calls: the bit   every call is one whole strip: fresh table,
//   stream, row position and interlace pass     clear code first, end code and zero bits up to
//   carry over from call to call                the byte boundary last
//
// Rows are walked from the top of the picture (the last stored row of the bottom-up DIB) down.
// The encoder's table starts afresh at every call boundary, at every interlace pass and after
// code 4092; every string is the longest match in the table (greedy LZW).
//
// GIF use (the GIF codec):
//   TpelImageLZW lzw;  lzw.SetGifMode(true);  lzw.SetImage(dib);  lzw.SetBitOrder(false);
//   lzw.SetMinCodeSize(n);  lzw.SetInterlaced(i);  lzw.SetPixelBits(bits);
//   write:  lzw.Compress(bytes) per chunk of whole rows; Output() holds the coded bytes of the
//           call and Consumed() the DIB bytes taken (a pass may end the call early).
//   read:   lzw.SetFrame(...) when the image is placed inside the picture; Decompress(subBlock)
//           per data sub-block (codes may straddle sub-blocks); Finish() at the end.
//
// TIFF use (the TIFF codec), one strip per call:
//   TpelImageLZW lzw;
//   lzw.SetGifMode(false);          // also selects most significant bit first
//   lzw.SetImage(dib);              // const Dib* to write, Dib* to read into
//   lzw.SetPixelBits(dib.BitCount());   // 1, 4, 8, 24 or 32, else error 20
//   lzw.SetPredictor(true);         // horizontal differencing; acts on 8-, 24- and 32-bit rows
//   write one strip of `rows` rows starting at picture row `top` (rows counted from the top):
//     lzw.SetStartRow(top);  lzw.CompressRows(rows)   // or Compress(rows x RowStride)
//     -> Output() is the strip's bytes, ready for the file; 24/32-bit rows were written as
//        R, G, B(, A) and, with the predictor, as differences of those.
//   read one strip into rows from picture row `top` down:
//     lzw.SetStartRow(top);  lzw.Decompress(stripBytes)
//     -> the decoded bytes land in the DIB as the file holds them (R, G, B(, A) order and, with
//        the predictor, differences), (width x bits + 7) / 8 bytes per row, row padding
//        untouched; bytes past the end of the picture are dropped. Then call
//        RestoreTiffRows(dib, top, rows, predictor) to add the differences back and put blue
//        before red. Without SetStartRow a strip continues where the previous one ended.
//   One coder serves every strip of an image. Only the LZW of TIFF 6.0 is read (not the old
//   least-significant-bit-first variant of early writers).
//
// Errors are the codec error codes: 20 unsupported pixel bits, 15 encoder failure (2 out of
// memory), 16 corrupt data (a code past the table, a string with no picture left to hold it).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/image_compress.h"
#include "codecs/lzw/lzw_string_index.h"

namespace pelmora {

class TpelImageLZW : public TpelImageCompress {
 public:
  static constexpr int kMaxCodeWidth = 12;
  static constexpr int kTableSize = 1 << kMaxCodeWidth;
  // The encoder starts a fresh table when the next free code would be this one.
  static constexpr int kResetCode = 4093;

  TpelImageLZW();

  using TpelImageCompress::SetImage;
  void SetImage(Dib* dib) override;
  void SetImage(const Dib* dib) override;

  // GIF mode (true) or TIFF mode (false). TIFF mode also sets the bit order to most
  // significant bit first and the root code size to 8.
  void SetGifMode(bool gif);
  void SetBitOrder(bool msbFirst) { msbFirst_ = msbFirst; }
  // Root code size (GIF: the file's minimum code size, 1 to 8). Resets the table.
  void SetMinCodeSize(int size);
  void SetInterlaced(bool interlaced) { interlaced_ = interlaced; }
  void SetPredictor(bool predictor) { predictor_ = predictor; }
  // Bits per pixel of the DIB rows (GIF: 1, 4, 8; TIFF: 1, 4, 8, 24, 32). Returns and sets
  // error 20 for anything else.
  uint8_t SetPixelBits(int bits);
  // GIF reading: the image's place inside the DIB's picture (left, top, width, height, in
  // pixels from the top-left corner). Pixels outside the picture are dropped. Default: the
  // whole picture.
  void SetFrame(int left, int top, int width, int height);
  // TIFF: the picture row (from the top) at which the next strip starts.
  void SetStartRow(int row);

  // Codes inBytes bytes of DIB rows (rounded down to whole rows, at least one) from the current
  // row. Output() holds the coded bytes, Consumed() the DIB bytes taken.
  ErrorCode Compress(int64_t inBytes = -1) override;
  // TIFF: codes `rows` rows from the current row as one strip.
  uint8_t CompressRows(int rows);
  // Decodes one GIF data sub-block (continuing the stream) or one whole TIFF strip.
  ErrorCode Decompress(std::span<const uint8_t> data) override;
  // GIF reading: writes a partly decoded row into the DIB (call once after the last sub-block).
  void Finish();
  // True once the decoder met the end code (GIF) or every row of the picture was coded.
  bool Ended() const { return ended_; }

  bool GifMode() const { return gifMode_; }
  int MinCodeSize() const { return minCodeSize_; }
  int CodeWidth() const { return codeWidth_; }
  int NextCode() const { return nextCode_; }

 private:
  // --- shared ---
  void ResetTable();
  int ClearCode() const { return 1 << minCodeSize_; }
  int EndCode() const { return ClearCode() + 1; }
  int WidthLimit() const { return gifMode_ ? (1 << codeWidth_) : (1 << codeWidth_) - 1; }
  int RowBytes() const;  // coded bytes of one row in TIFF mode

  // --- encoder ---
  ErrorCode CompressGif(int64_t inBytes);
  ErrorCode CompressTiff(int rows);
  void EncodePixels(const uint8_t* pixels, size_t count);
  void PutCode(uint32_t code);
  void FlushWholeBytes();
  void PadToByte();
  void GrowForNextEntry();
  void PrepareOutput(size_t pixels);
  int GatherGifRows(int64_t inBytes);

  // --- decoder ---
  bool HandleCode(uint32_t code);
  bool EmitString(uint32_t code);
  void StoreRow(int count);
  void NextRow();
  void SelectRowTarget();
  void StartPicture();
  void PutTiffBytes(const uint8_t* bytes, int count);

  bool gifMode_ = true;
  bool msbFirst_ = false;
  bool interlaced_ = false;
  bool predictor_ = false;
  int pixelBits_ = 8;
  int minCodeSize_ = 8;
  int codeWidth_ = 9;
  int nextCode_ = 258;
  bool firstCall_ = true;
  bool ended_ = false;

  // Bit stream between calls: up to 7 bits (encoder) or a code cut off by the end of a
  // sub-block (decoder).
  uint64_t bitBuffer_ = 0;
  int pendingBits_ = 0;

  // Picture walk (rows counted from the top of the frame).
  int frameLeft_ = 0, frameTop_ = 0, frameWidth_ = 0, frameHeight_ = 0;
  int frameRow_ = 0;
  int passIndex_ = 1;  // 1 to 4; 5 when done
  bool pictureDone_ = false;
  int tiffColumn_ = 0;  // byte within the current row (TIFF decoding)

  // Encoder.
  LzwStringIndex strings_;
  std::vector<uint8_t> pixelBuffer_;
  uint8_t* out_ = nullptr;  // write position inside output_

  // Decoder table: per code its last character, prefix code, first character, length.
  std::vector<uint8_t> suffix_;
  std::vector<uint16_t> prefix_;
  std::vector<uint8_t> first_;
  std::vector<uint16_t> length_;
  std::vector<uint8_t> decodeStack_;
  int previous_ = -1;
  std::vector<uint8_t> rowBuffer_;  // pixels of the current row, one byte each
  uint8_t* rowOut_ = nullptr;       // where the current row's pixels go: the DIB or rowBuffer_
  int pixelColumn_ = 0;
};

// Adds the horizontal differences back (when predictor) and turns R, G, B(, A) into the DIB's
// B, G, R(, A), for `rows` rows from picture row `top`; what a TIFF LZW strip needs after
// Decompress. Rows of 1 and 4 bits are left as they are; 8-bit rows only lose the predictor.
void RestoreTiffRows(Dib& dib, int top, int rows, bool predictor);

}  // namespace pelmora
