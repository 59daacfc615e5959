// The dashboard's charts: stacked bar charts drawn as inline SVG (no
// script), each with a <title>, axis labels and its numbers as a table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorix::tools {

// The geometry of every chart, in CSS pixels: the plot's top left corner in
// the SVG and its height; a bar's height is value * kChartPlotHeight / the
// axis's top (ChartAxisTop).
inline constexpr int kChartLeft = 56;
inline constexpr int kChartTop = 34;
inline constexpr int kChartPlotHeight = 200;
inline constexpr int kChartBottomSpace = 56;
// The colours of the series in order (the baud classes, ...), and the chart's background.
inline constexpr const char* kChartColours[] = {"#5555FF", "#55FF55", "#FFFF55", "#FF5555", "#FF55FF",
                                                 "#55FFFF", "#AAAAAA"};
inline constexpr const char* kChartBackground = "#101830";

struct BarChart {
  std::string id;       // the HTML id, ASCII
  std::string title;    // UTF-8, as every label
  std::string x_label, y_label;
  std::vector<std::string> categories;           // one bar each
  std::vector<std::string> series;               // the parts of a bar; one at least
  std::vector<std::vector<std::int64_t>> values; // [category][series]
};

// The smallest round number (1, 2 or 5 times a power of ten) at or above the largest bar; 1 for none.
std::int64_t ChartAxisTop(const BarChart& chart);

// The chart as a <figure>: the SVG, then a table of its numbers.
std::string RenderBarChart(const BarChart& chart);

}  // namespace quorix::tools
