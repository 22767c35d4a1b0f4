// The graph model: where a result lands and how it is labelled for every axis pair, the size
// axis value, the single points, the label options, the ascending JPEG line, and clearing.
#include <gtest/gtest.h>

#include "analysis/graph_model.h"

namespace pelmora {
namespace {

TEST(GraphModel, QualityPointsPerAxisPair) {
  // Quality 44, 99.1 %, 30 000 bytes of a 200 000-byte Image 1.
  const double kb = 30000 / 1024.0, pct = 15.0;
  struct Case {
    int x, y;
    double px, py;
    const char* label;
  };
  const Case cases[] = {
      {0, 1, 44, 99.1, ""},   {0, 2, 44, kb, ""},      {0, 3, 44, pct, ""}, {1, 0, 99.1, 44, ""},
      {1, 2, 99.1, kb, "44"}, {1, 3, 99.1, pct, "44"}, {2, 0, kb, 44, ""},  {3, 0, pct, 44, ""},
      {2, 1, kb, 99.1, "44"}, {3, 1, pct, 99.1, "44"},
  };
  for (const Case& c : cases) {
    GraphModel graph;
    ASSERT_TRUE(graph.PlotQualityPoint(0, 44, 99.1, 30000, c.x, c.y, 200000)) << c.x << c.y;
    const GraphPoint& p = graph.Series()[0].points.at(0);
    EXPECT_DOUBLE_EQ(p.x, c.px) << c.x << c.y;
    EXPECT_DOUBLE_EQ(p.y, c.py) << c.x << c.y;
    EXPECT_EQ(p.label, c.label) << c.x << c.y;
    EXPECT_EQ(p.color, kGray);
  }
  GraphModel graph;
  EXPECT_FALSE(graph.PlotQualityPoint(0, 44, 99, 1, 2, 3, 1));  // refused pair
  EXPECT_FALSE(graph.PlotQualityPoint(5, 44, 99, 1, 3, 1, 1));  // no such series
}

TEST(GraphModel, SizeAxisValueAndSinglePoints) {
  EXPECT_DOUBLE_EQ(GraphModel::AxisSizeValue(2048, 2, 1, 100), 2.0);
  EXPECT_DOUBLE_EQ(GraphModel::AxisSizeValue(50, 1, 3, 200), 25.0);
  EXPECT_DOUBLE_EQ(GraphModel::AxisSizeValue(50, 2, 3, 200), 25.0);  // "Size, %" wins
  EXPECT_DOUBLE_EQ(GraphModel::AxisSizeValue(50, 3, 1, 0), 5000.0);  // a size of 0 counts as 1

  GraphModel graph;
  const uint16_t line = graph.AddConverterSeries(0x009CFF);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(graph.Series()[1].color, 0x009CFFu);
  EXPECT_TRUE(graph.PlotSinglePoint("int GIF", kGray, 99.5, 45000, 3, 1, 200000));
  EXPECT_TRUE(graph.PlotSinglePoint("IM PNG", 0x009CFF, 98, 1024, 1, 2, 200000));
  const int points = graph.OtherPointsIndex();
  EXPECT_EQ(points, 2);
  const auto& p = graph.Series()[static_cast<size_t>(points)].points;
  ASSERT_EQ(p.size(), 2u);
  EXPECT_DOUBLE_EQ(p[0].x, 22.5);
  EXPECT_DOUBLE_EQ(p[0].y, 99.5);
  EXPECT_EQ(p[0].label, "int GIF");
  EXPECT_DOUBLE_EQ(p[1].x, 98);
  EXPECT_DOUBLE_EQ(p[1].y, 1);
  EXPECT_EQ(p[1].color, 0x009CFFu);
  // A result without a quality has no place when an axis shows the quality or none shows a size.
  EXPECT_FALSE(graph.PlotSinglePoint("int GIF", kGray, 99, 1, 0, 2, 1));
  EXPECT_FALSE(graph.PlotSinglePoint("int GIF", kGray, 99, 1, 1, 0, 1));
  EXPECT_EQ(graph.Series()[static_cast<size_t>(points)].points.size(), 2u);
}

TEST(GraphModel, LabelsOrderClearAndTitles) {
  GraphModel graph;
  graph.AddConverterSeries(0xFF0000);
  graph.OtherPointsSeries();
  graph.AddConverterSeries(0x00FF00);  // made later, after the point series
  EXPECT_FALSE(graph.Series()[0].marksVisible);
  EXPECT_TRUE(graph.Series()[2].marksVisible);
  graph.ApplyLabelOptions(true, false);
  EXPECT_TRUE(graph.Series()[0].marksVisible);
  EXPECT_TRUE(graph.Series()[1].marksVisible);
  EXPECT_FALSE(graph.Series()[2].marksVisible);
  EXPECT_TRUE(graph.Series()[3].marksVisible);

  // The JPEG line keeps ascending X; a converter line keeps its order.
  for (const int q : {40, 70, 100}) {
    graph.PlotQualityPoint(0, q, 99, static_cast<uint32_t>(1000 - q), 3, 1, 1000);
    graph.PlotQualityPoint(1, q, 99, static_cast<uint32_t>(1000 - q), 3, 1, 1000);
  }
  EXPECT_EQ(graph.Series()[0].points.front().label, "100");
  EXPECT_EQ(graph.Series()[1].points.front().label, "40");

  graph.SetTitle({{"x", kGreen}});
  graph.SetAxisTitles(3, 1);
  EXPECT_EQ(graph.XTitle(), "Size, %");
  EXPECT_EQ(graph.YTitle(), "Similarity, %");
  const int clears = graph.ClearCount();
  graph.Clear();
  EXPECT_EQ(graph.ClearCount(), clears + 1);
  for (const GraphSeries& s : graph.Series()) EXPECT_TRUE(s.points.empty());
  ASSERT_EQ(graph.TitleLines().size(), 1u);
  EXPECT_EQ(graph.TitleLines()[0].text,
            "Use left mouse button to zoom graph, and right to move it");
  EXPECT_EQ(graph.TitleLines()[0].color, kSilver);
  EXPECT_EQ(graph.XTitle(), "Size, %");  // axis titles stay until the next analysis
}

}  // namespace
}  // namespace pelmora
