/*
 * Converts fax lines between packed 1-bit rows and lists of changing elements, and between those
 * lists and T.4/T.6 codes. FindChanges and PaintChanges handle the row side. The encoders take a
 * change list, plus the reference line's list for two-dimensional coding, and write through a
 * FaxBitWriter. The decoders read through a FaxBitReader with the run and mode lookup tables to
 * rebuild the list. Decoders report problems as a LineResult, and on EOL zeros they return without
 * consuming them.
 */
#include "codecs/tiff/ccitt_line_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pelmora::ccitt {

namespace {

// A change at the same place as the previous one cancels it (a run of length zero).
void AddChange(std::vector<int>& changes, int position, int width) {
  // The line end is not a change. E.g. with changes [5], a zero-length black run adds 5 again,
  // which leaves [].
  if (position >= width) return;
  if (!changes.empty() && changes.back() == position) {
    changes.pop_back();
    return;
  }
  changes.push_back(position);
}

// Reads one run: make-up codes, then a terminating code.
LineResult DecodeRun(FaxBitReader& reader, bool black, int width, int& run) {
  const RunTable& table = black ? BlackRunTable() : WhiteRunTable();
  run = 0;
  for (;;) {
    if (reader.AtEnd()) return LineResult::EndOfData;
    const uint32_t bits = reader.Peek(kRunLookupBits);
    // No run code starts with eight zeros: this is fill before an EOL.
    if ((bits >> (kRunLookupBits - 8)) == 0) return LineResult::Eol;
    // An entry with a negative run marks a bit pattern that starts no code.
    const RunEntry entry = table[bits];
    if (entry.run < 0) return LineResult::BadCode;
    reader.Skip(entry.length);
    // Peek reads zeros past the end of the data, so a code that needed them shows up here as an
    // overrun.
    if (reader.Overrun()) return LineResult::EndOfData;
    run += entry.run;
    if (run > width) return LineResult::BadCode;
    // Make-up codes (64 or more) go on adding until a terminating code below 64; e.g. a white run
    // of 1800 is the 1792 make-up code, then the code for 8.
    if (entry.run < 64) return LineResult::Ok;
  }
}

}  // namespace

void FindChanges(const uint8_t* row, int width, std::vector<int>& changes) {
  changes.clear();
  bool black = false;
  int x = 0;
  while (x < width) {
    // Whole bytes of the current colour are skipped at once.
    if ((x & 7) == 0) {
      const uint8_t same = black ? 0xFF : 0x00;
      // Whole bytes of the current colour (0x00 while white, 0xFF while black) are skipped. E.g.
      // width 16 with bytes 0x00 0xF0 gives changes [8, 12].
      if (row[x >> 3] == same) {
        x += 8;
        continue;
      }
    }
    const bool pixel = (row[x >> 3] >> (7 - (x & 7))) & 1;
    if (pixel != black) {
      changes.push_back(x);
      black = pixel;
    }
    ++x;
  }
  // A skipped byte may run past the width; changes are always inside it.
  while (!changes.empty() && changes.back() >= width) changes.pop_back();
}

void PaintChanges(const std::vector<int>& changes, int width, uint8_t* row) {
  const int bytes = (width + 7) / 8;
  std::memset(row, 0, static_cast<size_t>(bytes));
  // Changes pair up as black spans [start, end), and an odd last change runs to width. E.g. [3,
  // 20] sets bits 3 to 7 one by one, byte 1 whole, then bits 16 to 19.
  for (size_t i = 0; i < changes.size(); i += 2) {
    const int start = changes[i];
    const int end = i + 1 < changes.size() ? changes[i + 1] : width;
    int x = start;
    while (x < end && (x & 7) != 0) {
      row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      ++x;
    }
    if (end - x >= 8) {
      std::memset(row + (x >> 3), 0xFF, static_cast<size_t>((end - x) >> 3));
      x += (end - x) & ~7;
    }
    while (x < end) {
      row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      ++x;
    }
  }
}

void EncodeRun(FaxBitWriter& writer, bool black, int run) {
  while (run > kLongestMakeup) {
    writer.Put(kExtendedMakeup.back());
    run -= kLongestMakeup;
  }
  if (run >= 64) {
    // E.g. a black run of 200 gives make-up 192 from kBlackMakeup[2], then terminating code 8.
    // Make-up lengths of 1792 or more use the extended codes, which both colours share.
    const int makeup = run / 64 * 64;
    if (makeup >= 1792)
      writer.Put(kExtendedMakeup[(makeup - 1792) / 64]);
    else
      writer.Put(black ? kBlackMakeup[makeup / 64 - 1] : kWhiteMakeup[makeup / 64 - 1]);
    run -= makeup;
  }
  // Every run ends with a terminating code, even a run of length 0.
  writer.Put(black ? kBlackTerminating[run] : kWhiteTerminating[run]);
}

void EncodeOneDimensional(FaxBitWriter& writer, const std::vector<int>& changes, int width) {
  int start = 0;
  bool black = false;
  for (int change : changes) {
    EncodeRun(writer, black, change - start);
    start = change;
    black = !black;
  }
  // A change at 0 gives an empty first white run, because the line starts white. An empty list
  // still codes one white run, even for width 0, to match the decoder's do-while.
  if (start < width || changes.empty()) EncodeRun(writer, black, width - start);
}

void EncodeTwoDimensional(FaxBitWriter& writer, const std::vector<int>& reference,
                          const std::vector<int>& changes, int width) {
  const size_t refCount = reference.size();
  const size_t count = changes.size();
  auto refAt = [&](size_t i) { return i < refCount ? reference[i] : width; };
  auto curAt = [&](size_t i) { return i < count ? changes[i] : width; };
  // a0 starts as an imaginary white pixel just before the line, and max(a0, 0) below counts runs
  // from position 0.
  int a0 = -1;
  bool black = false;
  size_t refIndex = 0, curIndex = 0;
  while (a0 < width) {
    while (curIndex < count && changes[curIndex] <= a0) ++curIndex;
    const int a1 = curAt(curIndex);
    const int a2 = curAt(curIndex + 1);
    while (refIndex < refCount && reference[refIndex] <= a0) ++refIndex;
    // b1 has the colour opposite to a0's: black changes sit at even indices.
    size_t j = refIndex;
    // Changes to black sit at even indices. b1 must change to the colour opposite a0's, so j moves
    // on to the next index of that parity.
    if ((j & 1) != (black ? 1u : 0u)) ++j;
    const int b1 = refAt(j);
    const int b2 = refAt(j + 1);
    // Pass mode: the reference span b1..b2 ends before a1, so a0 jumps to b2 and keeps its colour.
    if (b2 < a1) {
      writer.Put(kPassCode);
      a0 = b2;
    } else if (std::abs(a1 - b1) <= 3) {
      // E.g. a1 - b1 = -1 picks index 2 of the seven vertical codes.
      writer.Put(kVerticalCodes[static_cast<size_t>(a1 - b1 + 3)]);
      a0 = a1;
      black = !black;
    } else {
      writer.Put(kHorizontalCode);
      const int start = std::max(a0, 0);
      EncodeRun(writer, black, a1 - start);
      EncodeRun(writer, !black, a2 - a1);
      a0 = a2;
    }
  }
}

LineResult DecodeOneDimensional(FaxBitReader& reader, int width, std::vector<int>& changes) {
  changes.clear();
  int a0 = 0;
  bool black = false;
  // A line of width 0 still carries one (empty) white run.
  do {
    int run = 0;
    const LineResult result = DecodeRun(reader, black, width, run);
    if (result != LineResult::Ok) return result;
    a0 += run;
    if (a0 > width) return LineResult::BadCode;
    AddChange(changes, a0, width);
    black = !black;
  } while (a0 < width);
  return LineResult::Ok;
}

LineResult DecodeTwoDimensional(FaxBitReader& reader, int width, const std::vector<int>& reference,
                                std::vector<int>& changes) {
  changes.clear();
  const ModeTable& modes = TwoDimensionalModeTable();
  const size_t refCount = reference.size();
  auto refAt = [&](size_t i) { return i < refCount ? reference[i] : width; };
  int a0 = -1;
  bool black = false;
  size_t refIndex = 0;
  while (a0 < width) {
    if (reader.AtEnd()) return LineResult::EndOfData;
    while (refIndex < refCount && reference[refIndex] <= a0) ++refIndex;
    size_t j = refIndex;
    if ((j & 1) != (black ? 1u : 0u)) ++j;
    const int b1 = refAt(j);
    const int b2 = refAt(j + 1);
    // Uses the encoder's a0, b1 and b2 rules, so each mode moves a0 to the same place the encoder
    // did.
    const ModeEntry entry = modes[reader.Peek(kModeLookupBits)];
    const int start = std::max(a0, 0);
    switch (entry.mode) {
      case Mode::Pass:
        reader.Skip(entry.length);
        a0 = b2;
        break;
      case Mode::Horizontal: {
        reader.Skip(entry.length);
        int first = 0, second = 0;
        LineResult result = DecodeRun(reader, black, width, first);
        if (result != LineResult::Ok) return result;
        result = DecodeRun(reader, !black, width, second);
        if (result != LineResult::Ok) return result;
        const int a1 = start + first;
        const int a2 = a1 + second;
        if (a2 > width) return LineResult::BadCode;
        AddChange(changes, a1, width);
        AddChange(changes, a2, width);
        a0 = a2;
        break;
      }
      case Mode::Vertical: {
        reader.Skip(entry.length);
        // delta is -3 to 3 from the mode table; e.g. b1 = 10 with delta 2 puts the change at 12.
        const int a1 = b1 + entry.delta;
        if (a1 < start || a1 > width) return LineResult::BadCode;
        AddChange(changes, a1, width);
        a0 = a1;
        black = !black;
        break;
      }
      // Returns without consuming bits, so the caller can count the EOL's zeros.
      case Mode::Eol: return LineResult::Eol;
      case Mode::Extension:
      case Mode::Invalid: return LineResult::BadCode;
    }
    if (reader.Overrun()) return LineResult::EndOfData;
  }
  return LineResult::Ok;
}

}  // namespace pelmora::ccitt
