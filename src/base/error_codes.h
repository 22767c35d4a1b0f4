// The byte error codes every codec and the format manager report (0 is success), and their texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelmora {

enum ErrorCode : uint8_t {
  ecNone = 0,
  ecSystem = 1,
  ecNoMemory = 2,
  ecNoStream = 3,
  ecCannotOpen = 4,
  ecCannotCreate = 5,
  ecNotOpen = 6,
  ecReadError = 7,
  ecWriteError = 8,
  ecUnknownFormat = 9,
  ecFormatNotSupported = 10,
  ecUnexpectedEof = 11,
  ecDiskFull = 12,
  ecCompressionNotSupported = 13,
  ecDecompressionNotSupported = 14,
  ecCompressionError = 15,
  ecDecompressionError = 16,
  ecUnexpectedEndOfData = 17,
  ecColorFormatNotSupported = 18,
  ecBitOrderNotSupported = 19,
  ecBitDepthNotSupported = 20,
  ecUnknownTiffTag = 21,
  ecInvalidHandle = 22,
  ecCrcMismatch = 23,
  ecHuffmanUndefined = 24,
  ecHuffmanTooMany = 25,
  ecJfifZeroSampling = 26,
  ecJfifFractionalH = 27,
  ecJfifFractionalV = 28,
  ecJfifSuccessiveRange = 29,
  ecJfifTooManyTables = 30,
  ecJpegProgressiveNotSupported = 31,
  ecJfifLossless = 32,
  ecJfifDiffSequential = 33,
  ecJfifDiffProgressive = 34,
  ecJfifDiffLossless = 35,
  ecJfifComponentCount = 36,
  ecJfifHierarchical = 37,
  ecJfifComponentId = 38,
  ecJfifSosBeforeSof = 39,
  ecJfifTablesMissing = 40,
  ecJfifDcAndAc = 41,
  ecDuplicateComponentScan = 42,
  ecArithmeticCoding = 43,
  ecPredictorBitDepth = 44,
  ecNoMoreImages = 45,
  ecCannotAppend = 46,
  ecNoSourceImage = 47,
  ecNoResultImage = 48,
  ecWrongDimensions = 49,
  ecMismatchedSources = 50,
  ecUnknownParameter = 51,
  ecDrawFailed = 52,
  ecColorDepthNotSupported = 53,
  ecUnknownInterpolation = 54,
  ecDeskewAngle = 55,
  ecInvalidScanParameter = 56,
  ecCoordinateOutOfRange = 57,
  ecUserCanceled = 59,
  ecBadParameters = 60,
  ecException = 61,
  // A read refused before allocating: the declared picture is over the pixel limit, or the file
  // cannot hold the data its header declares.
  ecPictureTooLarge = 62,
  ecFileTooShortForPicture = 63,
};

// The fixed English text of a code; codes without a text give "Error is unknown (Exception).".
std::string_view ErrorText(ErrorCode code);

}  // namespace pelmora
