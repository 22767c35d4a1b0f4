/*
 * Renders a GraphModel as a fixed 800x560 SVG. The points of all series are gathered first so that
 * every series shares one scale; each range is then widened and snapped to a tick step. The px and
 * py lambdas map data values into the plot box below the title lines. The output is one string
 * built in drawing order: background, titles, grid, tick values, frame, axis titles, series, and
 * finally the point labels, which are collected separately so they lie above every series.
 */
#include "cli/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/number_format.h"
#include "platform/utf8_text.h"

namespace pelmora::cli {

namespace {

constexpr double kWidth = 800;
constexpr double kHeight = 560;
constexpr double kLeft = 80;
constexpr double kRight = 30;
constexpr double kBottom = 60;

// The colour arrives with red in the low byte: 0x0000FF becomes "#FF0000".
std::string Color(uint32_t bgr) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF,
                (bgr >> 16) & 0xFF);
  return text;
}

// Text content as well-formed XML: markup characters as entities, ill-formed UTF-8 and the
// characters XML does not allow at all (controls other than tab and line ends, U+FFFE, U+FFFF)
// as U+FFFD.
std::string Escape(const std::string& text) {
  std::string out;
  ForEachCodePoint(text, [&](uint32_t cp, std::string_view bytes) {
    switch (cp) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: {
        const bool allowed =
            (cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r') && cp != 0xFFFE && cp != 0xFFFF;
        // ForEachCodePoint hands over each code point with its source bytes; allowed code points
        // are copied byte for byte.
        out += allowed ? bytes : kReplacementCharacter;
      }
    }
  });
  return out;
}

// Every coordinate and size in the SVG is written with two decimals.
std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// The range starts empty, with low at +infinity and high at -infinity, so the first Add sets both
// bounds.
struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void Add(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  // Widened a little and to a tick step that reads well.
  void Finish(double& step) {
    // With no points low stays above high, and the negated test also catches NaN; either case
    // falls back to 0..1.
    if (!(low <= high)) low = 0, high = 1;
    // A single value gets a span of 1 around it, so the scale never divides by zero.
    if (high - low < 1e-9) low -= 0.5, high += 0.5;
    const double pad = (high - low) * 0.05;
    low -= pad;
    high += pad;
    // Aims at about eight ticks. For example, 0..10 pads to -0.5..10.5, giving raw 1.375,
    // magnitude 1 and step 2; the range then snaps out to -2..12.
    const double raw = (high - low) / 8;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / magnitude;
    step = (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * magnitude;
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;
  }
};

}  // namespace

std::string GraphToSvg(const GraphModel& graph) {
  Range xr, yr;
  for (const GraphSeries& s : graph.Series())
    for (const GraphPoint& p : s.points) xr.Add(p.x), yr.Add(p.y);
  double xStep = 1, yStep = 1;
  xr.Finish(xStep);
  yr.Finish(yStep);

  // Title lines sit from y 22 in steps of 20, and the plot starts 30 + 20 per line down from the
  // top.
  const double top = 30 + 20.0 * graph.TitleLines().size();
  const double plotW = kWidth - kLeft - kRight;
  const double plotH = kHeight - top - kBottom;
  auto px = [&](double x) { return kLeft + (x - xr.low) / (xr.high - xr.low) * plotW; };
  auto py = [&](double y) { return top + plotH - (y - yr.low) / (yr.high - yr.low) * plotH; };

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(kWidth) +
                    "\" height=\"" + Num(kHeight) + "\" viewBox=\"0 0 " + Num(kWidth) + " " +
                    Num(kHeight) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  double lineY = 22;
  for (const TitleLine& line : graph.TitleLines()) {
    svg += "<text x=\"" + Num(kWidth / 2) + "\" y=\"" + Num(lineY) +
           "\" text-anchor=\"middle\" font-weight=\"bold\" font-size=\"13\" fill=\"" +
           Color(line.color) + "\">" + Escape(line.text) + "</text>\n";
    lineY += 20;
  }
  // Grid, ticks and their values.
  svg += "<g stroke=\"#E0E0E0\" stroke-width=\"1\">\n";
  // The bound adds half a step so the tick at high is still drawn when the repeated additions land
  // slightly above it.
  for (double x = xr.low; x <= xr.high + xStep / 2; x += xStep)
    svg += "<line x1=\"" + Num(px(x)) + "\" y1=\"" + Num(top) + "\" x2=\"" + Num(px(x)) +
           "\" y2=\"" + Num(top + plotH) + "\"/>\n";
  for (double y = yr.low; y <= yr.high + yStep / 2; y += yStep)
    svg += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(py(y)) + "\" x2=\"" + Num(kLeft + plotW) +
           "\" y2=\"" + Num(py(y)) + "\"/>\n";
  svg += "</g>\n<g fill=\"black\">\n";
  for (double x = xr.low; x <= xr.high + xStep / 2; x += xStep)
    svg += "<text x=\"" + Num(px(x)) + "\" y=\"" + Num(top + plotH + 16) +
           "\" text-anchor=\"middle\">" + ShortestDecimal(std::round(x / xStep) * xStep) +
           "</text>\n";
  for (double y = yr.low; y <= yr.high + yStep / 2; y += yStep)
    svg += "<text x=\"" + Num(kLeft - 6) + "\" y=\"" + Num(py(y) + 4) + "\" text-anchor=\"end\">" +
           ShortestDecimal(std::round(y / yStep) * yStep) + "</text>\n";
  svg += "</g>\n";
  svg += "<rect x=\"" + Num(kLeft) + "\" y=\"" + Num(top) + "\" width=\"" + Num(plotW) +
         "\" height=\"" + Num(plotH) + "\" fill=\"none\" stroke=\"black\"/>\n";
  svg += "<text x=\"" + Num(kLeft + plotW / 2) + "\" y=\"" + Num(kHeight - 18) +
         "\" text-anchor=\"middle\" font-size=\"12\">" + Escape(graph.XTitle()) + "</text>\n";
  svg += "<text transform=\"translate(18 " + Num(top + plotH / 2) +
         ") rotate(-90)\" text-anchor=\"middle\" font-size=\"12\">" + Escape(graph.YTitle()) +
         "</text>\n";

  // Series: lines first, then markers, then labels above everything.
  std::string marks;
  for (const GraphSeries& s : graph.Series()) {
    if (s.points.empty()) continue;
    // A line series is drawn as a polyline with a small circle at each point in that point's
    // colour; every other series is drawn as diamonds reaching 5 units from the point.
    if (s.kind == GraphSeries::Kind::Line) {
      svg += "<polyline fill=\"none\" stroke=\"" + Color(s.color) +
             "\" stroke-width=\"1.5\" points=\"";
      for (const GraphPoint& p : s.points) svg += Num(px(p.x)) + "," + Num(py(p.y)) + " ";
      svg += "\"/>\n";
      for (const GraphPoint& p : s.points)
        svg += "<circle cx=\"" + Num(px(p.x)) + "\" cy=\"" + Num(py(p.y)) + "\" r=\"2\" fill=\"" +
               Color(p.color) + "\"/>\n";
    } else {
      for (const GraphPoint& p : s.points) {
        const double x = px(p.x), y = py(p.y);
        svg += "<polygon points=\"" + Num(x) + "," + Num(y - 5) + " " + Num(x + 5) + "," + Num(y) +
               " " + Num(x) + "," + Num(y + 5) + " " + Num(x - 5) + "," + Num(y) + "\" fill=\"" +
               Color(p.color) + "\"/>\n";
      }
    }
    if (!s.marksVisible) continue;
    for (const GraphPoint& p : s.points) {
      if (p.label.empty()) continue;
      // The label box width is estimated at 6.5 units per byte plus 6, and the label sits 10 units
      // above its point.
      const double w = 6.5 * p.label.size() + 6;
      const double x = px(p.x), y = py(p.y) - 10;
      marks += "<rect x=\"" + Num(x - w / 2) + "\" y=\"" + Num(y - 11) + "\" width=\"" + Num(w) +
               "\" height=\"14\" fill=\"#C0C0C0\" stroke=\"#808080\" stroke-width=\"0.5\"/>\n";
      marks += "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"middle\">" +
               Escape(p.label) + "</text>\n";
    }
  }
  // The labels are appended after all series, so no line or marker covers them.
  svg += marks + "</svg>\n";
  return svg;
}

}  // namespace pelmora::cli
