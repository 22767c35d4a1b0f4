/*
 * Maps SourceImage(0) into a result image through an affine transform or a plain resize. Run
 * checks the source and the interpolation code, then builds the inverse matrix: from scale, shear,
 * offset and rotation, or for a resize from the two sizes. It then sizes or makes the result and
 * hands the inverse to FillRows, which samples source rows into result rows in bands. Resize is
 * Run with the settings overwritten and KeepSize forced on; Transform uses the settings as they
 * stand. A result made here goes into madeResult_ only after a run succeeds.
 */
#include "imaging/image_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "base/error_codes.h"
#include "platform/parallel_bands.h"

namespace pelmora {

namespace {

// Index of the colour-table entry nearest to an 0x00BBGGRR colour (smallest squared distance,
// first entry on ties).
int NearestTableIndex(const Dib& dib, uint32_t color) {
  const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  // A 1-bit image searches 2 entries, an 8-bit one 256.
  const int entries = 1 << std::min(dib.BitCount(), 8);
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < entries; ++i) {
    const RgbQuad& q = dib.colors[i];
    const long d = long(q.red - r) * (q.red - r) + long(q.green - g) * (q.green - g) +
                   long(q.blue - b) * (q.blue - b);
    // Example: with a two-entry table of black and white, colour 0x808080 gives distances 49152
    // and 48387, so entry 1 wins. Only a strictly smaller distance replaces the best, so ties keep
    // the first entry.
    if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

void FillBackground(Dib& dib, uint32_t color) {
  const int width = dib.Width();
  const int bits = dib.BitCount();
  for (int row = 0; row < dib.Height(); ++row) {
    uint8_t* p = dib.StoredRow(row);
    // Bytes go in blue, green, red order; in 32-bit pixels the fourth byte is left as it was.
    if (bits == 24 || bits == 32) {
      const int step = bits / 8;
      for (int x = 0; x < width; ++x, p += step) {
        p[0] = static_cast<uint8_t>(color >> 16);
        p[1] = static_cast<uint8_t>(color >> 8);
        p[2] = static_cast<uint8_t>(color);
      }
    } else if (bits == 8) {
      // An 8-bit row is filled over its width only.
      std::memset(p, NearestTableIndex(dib, color), static_cast<size_t>(width));
    } else if (bits == 1) {
      // A 1-bit row is filled over its whole stride: all ones when the nearest entry is 1, all
      // zeros when it is 0. Other bit counts are not filled.
      std::memset(p, NearestTableIndex(dib, color) ? 0xFF : 0x00,
                  static_cast<size_t>(dib.RowStride()));
    }
  }
}

}  // namespace

TpelImage* TpelImageTransform::Resize(int interpolation) {
  Error = ecNone;
  TpelImage* source = SourceImage(0);
  if (!source) {
    Error = ecNoSourceImage;
    return nullptr;
  }
  TpelImage* result = ResultImage();
  if (!result) {
    Error = ecNoResultImage;
    return nullptr;
  }
  // Stored as the setting so that Run validates it and FillRows reads it like any other.
  Interpolation = interpolation;
  if (source->Width() <= 0 || source->Height() <= 0) {
    Error = ecUnknownFormat;  // 9: nothing to resample
    return nullptr;
  }
  // The ratio of result to source size, e.g. a 50-wide result from a 100-wide source gives 0.5.
  xScale = static_cast<double>(result->Width()) / source->Width();
  yScale = static_cast<double>(result->Height()) / source->Height();
  Degree = xOffset = yOffset = xShear = yShear = 0;
  // Forced on for the run so the result keeps the size the caller gave it, then restored.
  const bool keepSize = KeepSize;
  KeepSize = true;
  TpelImage* out = Run(true);
  KeepSize = keepSize;
  return out;
}

TpelImage* TpelImageTransform::Transform() { return Run(false); }

std::unique_ptr<TpelImage> TpelImageTransform::TakeMadeResult() { return std::move(madeResult_); }

TpelImage* TpelImageTransform::Run(bool resize) {
  Error = ecNone;
  // Only the five formats of kTransformPixelFormats pass; a missing or empty source sets
  // ecNoSourceImage.
  if (!CheckSource(0, kTransformPixelFormats)) return nullptr;
  TpelImage& source = *SourceImage(0);
  const PixelFormat format = source.GetPixelFormat();
  // Checked before the result is touched, so that a wrong code leaves it as it was.
  if (Interpolation < 0 || Interpolation > 4) {
    Error = ecUnknownInterpolation;
    return nullptr;
  }
  try {
    // Reading and writing one image: sample a snapshot of its pixels.
    std::unique_ptr<Dib> snapshot;
    const Dib* sourceDib = source.DibHandle();
    TpelImage* result = ResultImage();
    if (result == &source) {
      snapshot = sourceDib->Clone();
      if (!snapshot) {
        Error = ecException;
        return nullptr;
      }
      sourceDib = snapshot.get();
    }

    std::unique_ptr<TpelImage> made;
    // A result made here takes the source's format, and the source's size under KeepSize. It stays
    // local until the run succeeds, so a failed run destroys it.
    if (!result) {
      made = std::make_unique<TpelImage>();
      made->SetPixelFormat(format);
      if (KeepSize) {
        made->SetWidth(sourceDib->Width());
        made->SetHeight(sourceDib->Height());
      }
      result = made.get();
    }
    // A given result is switched to the source's format so that the bit counts match further on.
    if (result->GetPixelFormat() != format) result->SetPixelFormat(format);

    const int sw = sourceDib->Width();
    const int sh = sourceDib->Height();
    InverseMatrix inverse;
    bool moved = false;  // rotation, shear or offset: pixels may stay uncovered
    if (!resize) {
      // With Clockwise set the angle used is 360 - Degree, e.g. Degree 90 gives 270.
      const double angle = (Clockwise ? 360.0 - Degree : Degree) * std::numbers::pi / 180.0;
      float a11 = static_cast<float>(xScale), a12 = static_cast<float>(xShear);
      float a13 = static_cast<float>(xOffset);
      float a21 = static_cast<float>(yShear), a22 = static_cast<float>(yScale);
      float a23 = static_cast<float>(yOffset);
      // The rotation is composed with the scale and shear matrix. Cosine and sine below 1e-9 are
      // zeroed, so multiples of 90 degrees give exact 0 and ±1 entries.
      if (Degree != 0) {
        double c = std::cos(angle), s = std::sin(angle);
        if (std::fabs(c) < 1e-9) c = 0;
        if (std::fabs(s) < 1e-9) s = 0;
        const float b11 = static_cast<float>(a11 * c + a21 * s);
        const float b12 = static_cast<float>(a12 * c + a22 * s);
        const float b21 = static_cast<float>(-a11 * s + a21 * c);
        const float b22 = static_cast<float>(-a12 * s + a22 * c);
        a11 = b11, a12 = b12, a21 = b21, a22 = b22;
      }
      const float det = a11 * a22 - a12 * a21;
      // A zero determinant takes the fixed factor 10000 in place of a division.
      const float inv = det == 0 ? 10000.0f : 1.0f / det;
      inverse.m11 = a22 * inv;
      inverse.m12 = -a12 * inv;
      inverse.m21 = -a21 * inv;
      inverse.m22 = a11 * inv;
      inverse.m13 = static_cast<float>(-xOffset * inverse.m11);
      inverse.m23 = static_cast<float>(-yOffset * inverse.m22);

      // Bounds of the mapped source corners give the result's size.
      double minX = 65536, minY = 65536, maxX = -65536, maxY = -65536;
      const double corners[4][2] = {
          {0, 0}, {0, double(sh)}, {double(sw), 0}, {double(sw), double(sh)}};
      for (const auto& p : corners) {
        const double x = a11 * p[0] + a12 * p[1] + a13;
        const double y = a21 * p[0] + a22 * p[1] + a23;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
      // Bounds are rounded to the nearest integer and capped at 65535. Example: a 100×50 source at
      // scale 2 spans 200×100.
      const int d = static_cast<int>(std::min(std::nearbyint(maxX - minX), 65535.0));
      const int e = static_cast<int>(std::min(std::nearbyint(maxY - minY), 65535.0));
      int w = d, h = e;
      // Under KeepSize the result's own size is the frame; otherwise the result is re-sized to the
      // bounds, which may re-make its DIB blank.
      if (KeepSize) {
        w = result->Width();
        h = result->Height();
      } else {
        if (result->Width() != d) result->SetWidth(d);
        if (result->Height() != e) result->SetHeight(e);
      }
      if (Degree != 0) {
        // Turn about the centres of source and result, then snap the centre so that a source
        // of odd size lands on a pixel centre and one of even size between two.
        const double hc = (w - 1) / 2.0, vc = (h - 1) / 2.0;
        double m13 = inverse.m13 + (sw - 1) / 2.0 - (hc * inverse.m11 + vc * inverse.m12);
        double m23 = inverse.m23 + (sh - 1) / 2.0 - (hc * inverse.m21 + vc * inverse.m22);
        const double sx = hc * inverse.m11 + vc * inverse.m12 + m13;
        const double sy = hc * inverse.m21 + vc * inverse.m22 + m23;
        // Example: sw = 5 with sx = 2.0 gives tx = 2.5, and sw = 4 with sx = 1.5 gives tx = 2.0.
        // The added 0.00001 lets a value just under an integer, such as 1.999995, truncate to that
        // integer.
        const double tx = (sw % 2) ? std::trunc(sx + 0.00001) + 0.5 : std::trunc(sx + 0.50001);
        const double ty = (sh % 2) ? std::trunc(sy + 0.00001) + 0.5 : std::trunc(sy + 0.50001);
        m13 = tx - (hc * inverse.m11 + vc * inverse.m12);
        m23 = ty - (hc * inverse.m21 + vc * inverse.m22);
        inverse.m13 = static_cast<float>(m13);
        inverse.m23 = static_cast<float>(m23);
      }
      // Only a moved image can leave result pixels that no source pixel maps to, so only then is
      // the background filled.
      moved = Degree != 0 || xShear != 0 || yShear != 0 || xOffset != 0 || yOffset != 0;
    }

    if (result->IsEmpty()) {
      Error = ecNoResultImage;
      return nullptr;
    }
    Dib& resultDib = *result->DibHandle();
    // Only a made result takes the source's resolution; a given result keeps its own.
    if (made) {
      resultDib.header.xPelsPerMeter = sourceDib->header.xPelsPerMeter;
      resultDib.header.yPelsPerMeter = sourceDib->header.yPelsPerMeter;
    }
    // The result's indices come from the source, so only the source's colour table fits them.
    if (sourceDib->BitCount() <= 8) resultDib.colors = sourceDib->colors;

    if (resize) {
      // Straight from the sizes, in single precision.
      inverse = InverseMatrix{};
      // Example: a 100-wide source into a 50-wide result gives m11 = 2, two source columns per
      // result column.
      inverse.m11 = static_cast<float>(static_cast<double>(sw) / resultDib.Width());
      inverse.m22 = static_cast<float>(static_cast<double>(sh) / resultDib.Height());
    }
    // A colour that is zero in its low 24 bits skips the fill.
    if (moved && (BackgroundColor & 0x00FFFFFFu) != 0) FillBackground(resultDib, BackgroundColor);

    const int bits = sourceDib->BitCount();
    // Tested on the image actually sampled, which is the snapshot when result and source are one
    // image.
    if (bits != 1 && bits != 8 && bits != 24 && bits != 32) {
      Error = ecMismatchedSources;  // 50: bit count the interpolators do not handle
      return nullptr;
    }
    // Each interpolator writes the source's pixel layout straight into result rows, so the depths
    // must agree.
    if (resultDib.BitCount() != bits) {
      Error = ecException;
      return nullptr;
    }
    Error = FillRows(*sourceDib, resultDib, inverse, resize);
    if (Error != ecNone) return nullptr;
    // OnChange fires only after every row is written.
    if (result->OnChange) result->OnChange();
    // The made result replaces and destroys any earlier madeResult_, and becomes ResultImage for
    // the caller and for later runs.
    if (made) {
      madeResult_ = std::move(made);
      SetResultImage(madeResult_.get());
    }
    return result;
  } catch (const std::bad_alloc&) {
    Error = ecException;
    return nullptr;
  }
}

namespace {

// Below this many rows a band is not worth a thread.
constexpr int kMinRowsPerBand = 64;

}  // namespace

ErrorCode TpelImageTransform::FillRows(const Dib& source, Dib& result, const InverseMatrix& inverse,
                                       bool resize) {
  // For 1-bit sources the selector returns nearest neighbour whatever the valid interpolation
  // code.
  const RowInterpolator interpolate = SelectRowInterpolator(Interpolation, source.BitCount());
  if (!interpolate) return ecUnknownInterpolation;
  SourcePixels pixels;
  pixels.width = source.Width();
  pixels.height = source.Height();
  pixels.bitCount = source.BitCount();
  // Packed 1-bit pixels count as one byte here.
  pixels.bytesPerPixel = std::max(source.BitCount() / 8, 1);
  pixels.rows.resize(static_cast<size_t>(pixels.height));
  // Row pointers are listed from the top, matching result.RowFromTop below.
  for (int y = 0; y < pixels.height; ++y) pixels.rows[y] = source.RowFromTop(y);

  const int width = result.Width();
  const int height = result.Height();
  CoordinateMap map(inverse, width, height);
  // Only a resize calls ClampPastEdge on the map, giving it the source size.
  if (resize) map.ClampPastEdge(pixels.width, pixels.height);
  // Every result row is made from the map and the source alone, so bands of rows can be made
  // on threads of their own with the very same pixels.
  auto fillBand = [&](int first, int end) {
    // Each band has its own coordinate buffer, so threads share no writable buffer besides the
    // result rows of their bands.
    RowCoordinates coordinates;
    coordinates.Resize(width);
    for (int r = first; r < end; ++r) {
      map.Row(r, coordinates);
      interpolate(pixels, coordinates, result.RowFromTop(r));
    }
  };
  // The band count follows from the row count, Threads and the 64-row minimum per band.
  const int bands = BandCount(height, Threads, kMinRowsPerBand);
  RunBands(bands, [&](int index) {
    const auto [first, end] = BandRows(height, index, bands);
    fillBand(first, end);
  });
  return ecNone;
}

}  // namespace pelmora
