// A small, independent deflate parser for tests: it reads a zlib stream of our encoder and
// reports every block's header fields, its code-length symbols and its literal/match sequence,
// so tests can check how the encoder coded something, not only that it decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora::test {

struct InspectedSymbol {
  int literal = -1;  // 0..255, or -1 for a match
  int length = 0;
  int distance = 0;
};

struct CodeLengthSymbol {
  int symbol;  // 0..18
  int extra;   // the value of its extra bits
};

struct InspectedBlock {
  bool final = false;
  int type = 0;
  int nLit = 0, nDist = 0, nCl = 0;
  std::vector<int> litLenLengths, distLengths;
  std::vector<CodeLengthSymbol> codeLengthSymbols;
  std::vector<InspectedSymbol> symbols;
};

struct InspectedStream {
  bool ok = false;
  std::string error;
  uint8_t cmf = 0, flg = 0;
  std::vector<InspectedBlock> blocks;
  std::vector<uint8_t> data;  // the uncompressed bytes
};

InspectedStream InspectZlib(const std::vector<uint8_t>& zlib);

}  // namespace pelmora::test
