// Fast reader of JPEG entropy-coded data from the bytes of a stream, which it reads further as it
// goes. 0xFF 0x00 is the data byte 0xFF; 0xFF followed by anything else is a marker, where
// reading stops: the marker stays unread and zero bits are supplied from there on (also past the
// end of the data). A DNL marker met that way is remembered for the caller to report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/jpeg/huffman.h"
#include "codecs/jpeg/stream_bytes.h"

namespace pelmora::jpeg {

class BitReader {
 public:
  explicit BitReader(StreamBytes& source) : source_(source) { Refresh(); }

  // Starts afresh at a byte position (after a marker, at a restart).
  void Reset(size_t position) {
    pos_ = position;
    start_ = position;
    acc_ = 0;
    bits_ = 0;
    filler_ = 0;
    atMarker_ = false;
  }

  uint32_t Get(int n) {
    if (n == 0) return 0;
    if (bits_ < n) Fill();
    bits_ -= n;
    return static_cast<uint32_t>(acc_ >> bits_) & ((1u << n) - 1);
  }
  uint32_t GetBit() { return Get(1); }

  // Reads s bits and extends them to a signed value (T.81 F.2.2.1); s from 0 to 16.
  int32_t Receive(int s) {
    if (s == 0) return 0;
    const int32_t v = static_cast<int32_t>(Get(s));
    return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
  }

  // Next symbol of the table, or -1 when no code of up to 16 bits matches.
  int Decode(const TpelHuffmanJPEG& table) {
    if (bits_ < 16) Fill();
    return DecodeUnchecked(table);
  }

  // Codes longer than the lookahead table. Needs at least 16 buffered bits; the length is
  // tested before each shift, so no code longer than 16 bits is ever formed.
  int DecodeLong(const TpelHuffmanJPEG& table) {
    for (int length = TpelHuffmanJPEG::kLookaheadBits + 1; length <= 16; ++length) {
      const int32_t code = static_cast<int32_t>(acc_ >> (bits_ - length)) & ((1 << length) - 1);
      if (code <= table.MaxCode[length]) {
        bits_ -= length;
        return table.Symbols[static_cast<size_t>(code + table.ValueOffset[length])];
      }
    }
    return -1;
  }

  // Makes at least 32 bits available, so that one code and its extra bits can follow unchecked.
  void Ensure32() {
    if (bits_ < 32) Fill();
  }
  // Decode and Receive without the refill check: only after Ensure32, one code (up to 16 bits)
  // and up to 16 extra bits.
  int DecodeUnchecked(const TpelHuffmanJPEG& table) {
    const uint32_t look = static_cast<uint32_t>(acc_ >> (bits_ - TpelHuffmanJPEG::kLookaheadBits)) &
                          ((1u << TpelHuffmanJPEG::kLookaheadBits) - 1);
    const uint16_t entry = table.Lookahead[look];
    if (entry) {
      bits_ -= entry >> 8;
      return entry & 0xFF;
    }
    return DecodeLong(table);
  }
  int32_t ReceiveUnchecked(int s) {
    if (s == 0) return 0;
    bits_ -= s;
    const int32_t v = static_cast<int32_t>(acc_ >> bits_) & ((1 << s) - 1);
    return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
  }

  // Position of the next byte not yet taken into the bit buffer.
  size_t Position() const { return pos_; }
  // Bits still buffered that came from the data (not from the zero filler).
  int DataBitsLeft() const { return bits_ > filler_ ? bits_ - filler_ : 0; }
  bool AtMarker() const { return atMarker_; }
  // Position of the first whole byte taken into the bit buffer but not used: the bytes from
  // there to Position() can be given back to whoever reads on after the entropy data.
  size_t UnusedPosition() const {
    size_t p = pos_;
    for (int whole = DataBitsLeft() / 8; whole > 0 && p > start_; --whole) {
      // Data bytes are plain, or 0xFF stuffed with a 0x00 after it: counted back from the end, a
      // 0x00 after 0xFF is always the second byte of such a pair.
      p -= p - start_ >= 2 && data_[p - 1] == 0x00 && data_[p - 2] == 0xFF ? 2 : 1;
    }
    return p;
  }
  bool DnlSeen() const { return dnlSeen_; }

 private:
  void Fill() {
    if (filler_ > bits_) filler_ = bits_;
    while (bits_ <= 56) {
      uint32_t byte = 0;
      if (!atMarker_ && pos_ + 1 >= size_) Load(pos_ + 2);  // 0xFF needs the byte after it
      if (atMarker_) {
        filler_ += 8;
      } else if (pos_ >= size_) {
        atMarker_ = true;  // the end of the data behaves like a marker
        filler_ += 8;
      } else if (data_[pos_] != 0xFF) {
        byte = data_[pos_++];
      } else if (pos_ + 1 < size_ && data_[pos_ + 1] == 0x00) {
        byte = 0xFF;
        pos_ += 2;
      } else {
        if (pos_ + 1 < size_ && data_[pos_ + 1] == 0xDC) dnlSeen_ = true;
        atMarker_ = true;
        filler_ += 8;
      }
      acc_ = (acc_ << 8) | byte;
      bits_ += 8;
    }
  }

  void Load(size_t end) {
    source_.Ensure(end);
    Refresh();
  }
  void Refresh() {
    data_ = source_.data();
    size_ = source_.size();
  }

  StreamBytes& source_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  size_t start_ = 0;
  uint64_t acc_ = 0;
  int bits_ = 0;
  int filler_ = 0;
  bool atMarker_ = false;
  bool dnlSeen_ = false;
};

}  // namespace pelmora::jpeg
