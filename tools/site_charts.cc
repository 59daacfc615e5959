/*
 * Draws a stacked bar chart as an HTML figure: an inline SVG, then a folded table with the same
 * numbers. Each entry of chart.values is one bar, matched by index to a category, and each part in
 * it is matched by index to a series. ChartAxisTop fixes the scale first, and the grid lines and
 * bar segments are all placed by it. Parts below zero add nothing to a bar or its total.
 */
#include "tools/site_charts.h"

#include <algorithm>
#include <numeric>

#include "text/text.h"

namespace quorix::tools {

namespace {

std::string Escaped(std::string_view text) {
  std::string out;
  AppendHtmlEscaped(out, text);
  return out;
}

std::int64_t BarTotal(const std::vector<std::int64_t>& parts) {
  std::int64_t total = 0;
  for (const std::int64_t part : parts) total += std::max<std::int64_t>(part, 0);
  return total;
}

}  // namespace

// Rounds the tallest bar up to 1, 2 or 5 times a power of ten: 37 passes 1, 2, 5, 10 and 20 and
// gives 50. With no bars or only empty ones the result is 1, so RenderBarChart can divide by it.
std::int64_t ChartAxisTop(const BarChart& chart) {
  std::int64_t largest = 0;
  for (const auto& parts : chart.values) largest = std::max(largest, BarTotal(parts));
  for (std::int64_t scale = 1;; scale *= 10) {
    for (const std::int64_t step : {1, 2, 5}) {
      if (step * scale >= largest) return step * scale;
    }
    // Stops before the products can overflow; a bar above 5 * 10^17 gets its own total as the top,
    // not a rounded one.
    if (scale > INT64_MAX / 100) return largest;
  }
}

std::string RenderBarChart(const BarChart& chart) {
  const std::size_t count = chart.categories.size();
  // More bars make narrower steps: 12 take 40 pixels each, 24 take 16. The plot stays at least 240
  // wide, so 5 bars at 40 do not shrink it to 200.
  const int bar_step = count > 100 ? 2 : count > 40 ? 8 : count > 12 ? 16 : 40;
  const int plot_width = std::max(240, static_cast<int>(count) * bar_step);
  const int width = kChartLeft + plot_width + 16;
  const int height = kChartTop + kChartPlotHeight + kChartBottomSpace;
  const std::int64_t top = ChartAxisTop(chart);
  const int bottom = kChartTop + kChartPlotHeight;
  auto y_of = [&](std::int64_t value) {
    // Height above the base line, rounded to the nearest pixel. The product is formed in long
    // double because large values could overflow 64 bits.
    return static_cast<int>(static_cast<long double>(value) * kChartPlotHeight / static_cast<long double>(top) + 0.5L);
  };

  std::string out = "<figure class=\"chart\" id=\"" + chart.id + "\">\n<svg width=\"" +
                    std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) + "\" role=\"img\" aria-labelledby=\"" +
                    chart.id + "-title\">\n<title id=\"" + chart.id + "-title\">" + Escaped(chart.title) + "</title>\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\" fill=\"" + kChartBackground + "\"/>\n";
  // The value axis: 0, half and the top, with their grid lines.
  for (const std::int64_t tick : {std::int64_t{0}, top / 2, top}) {
    const int y = bottom - y_of(tick);
    out += "<line x1=\"" + std::to_string(kChartLeft) + "\" y1=\"" + std::to_string(y) + "\" x2=\"" +
           std::to_string(kChartLeft + plot_width) + "\" y2=\"" + std::to_string(y) +
           "\" stroke=\"#444444\"/>\n<text x=\"" + std::to_string(kChartLeft - 4) + "\" y=\"" + std::to_string(y + 4) +
           "\" text-anchor=\"end\">" + std::to_string(tick) + "</text>\n";
  }
  const int bar_width = std::max(1, bar_step * 3 / 4);
  // Allows some 56 pixels a label, rounded up to whole bars. With 24 bars the plot is 384 wide,
  // (1344 + 383) / 384 gives 4, and every fourth bar is labelled.
  const std::size_t label_every = std::max<std::size_t>(1, (count * 7 * 8 + plot_width - 1) / std::max(1, plot_width));
  for (std::size_t c = 0; c < count; ++c) {
    const int x = kChartLeft + static_cast<int>(c) * bar_step + (bar_step - bar_width) / 2;
    std::int64_t below = 0;
    // Needs a row for every category, and a series name for every part above zero.
    const std::vector<std::int64_t>& parts = chart.values[c];
    for (std::size_t s = 0; s < parts.size(); ++s) {
      if (parts[s] <= 0) continue;
      // Both edges come from running totals, not from the part's own rounded height, so a segment
      // starts exactly where the one below ends.
      const int y0 = bottom - y_of(below + parts[s]);
      const int y1 = bottom - y_of(below);
      below += parts[s];
      // A part too small to fill a pixel is not drawn, but `below` already includes it, so the
      // segments above keep their true place.
      if (y1 <= y0) continue;
      out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y0) + "\" width=\"" +
             std::to_string(bar_width) + "\" height=\"" + std::to_string(y1 - y0) + "\" fill=\"" +
             kChartColours[s % std::size(kChartColours)] + "\"><title>" + Escaped(chart.categories[c]) + ", " +
             Escaped(chart.series[s]) + ": " + std::to_string(parts[s]) + "</title></rect>\n";
    }
    if (c % label_every == 0) {
      out += "<text x=\"" + std::to_string(x + bar_width / 2) + "\" y=\"" + std::to_string(bottom + 14) +
             "\" text-anchor=\"middle\">" + Escaped(chart.categories[c]) + "</text>\n";
    }
  }
  out += "<text x=\"" + std::to_string(kChartLeft + plot_width / 2) + "\" y=\"" + std::to_string(height - 8) +
         "\" text-anchor=\"middle\" class=\"axis\">" + Escaped(chart.x_label) + "</text>\n";
  // The rotation centre is the text's own anchor point, so the label turns in place.
  out += "<text x=\"14\" y=\"" + std::to_string(kChartTop + kChartPlotHeight / 2) +
         "\" text-anchor=\"middle\" class=\"axis\" transform=\"rotate(-90 14 " +
         std::to_string(kChartTop + kChartPlotHeight / 2) + ")\">" + Escaped(chart.y_label) + "</text>\n";
  // The legend: one swatch a series, along the top.
  if (chart.series.size() > 1) {
    int x = kChartLeft;
    for (std::size_t s = 0; s < chart.series.size(); ++s) {
      // The same index and wrap-around as the bar segments, so swatch and segment colours agree
      // even when there are more series than colours.
      out += "<rect x=\"" + std::to_string(x) + "\" y=\"10\" width=\"10\" height=\"10\" fill=\"" +
             kChartColours[s % std::size(kChartColours)] + "\"/><text x=\"" + std::to_string(x + 14) +
             "\" y=\"19\">" + Escaped(chart.series[s]) + "</text>\n";
      // Leaves 8 pixels a byte of the name, counting at most 12 bytes: a name of 6 moves the next
      // swatch by 72.
      x += 24 + 8 * static_cast<int>(std::min<std::size_t>(chart.series[s].size(), 12));
    }
  }
  out += "</svg>\n<details>\n<summary>The numbers: " + Escaped(chart.title) + "</summary>\n<table class=\"data\">\n<tr><th>" +
         Escaped(chart.x_label) + "</th>";
  if (chart.series.size() > 1) {
    for (const std::string& series : chart.series) out += "<th class=\"n\">" + Escaped(series) + "</th>";
  }
  out += "<th class=\"n\">" + Escaped(chart.y_label) + "</th></tr>\n";
  for (std::size_t c = 0; c < count; ++c) {
    out += "<tr><td>" + Escaped(chart.categories[c]) + "</td>";
    if (chart.series.size() > 1) {
      for (std::size_t s = 0; s < chart.series.size(); ++s) {
        // A row may be shorter than the series list; the parts it lacks show as 0.
        out += "<td class=\"n\">" + std::to_string(s < chart.values[c].size() ? chart.values[c][s] : 0) + "</td>";
      }
    }
    out += "<td class=\"n\">" + std::to_string(BarTotal(chart.values[c])) + "</td></tr>\n";
  }
  out += "</table>\n</details>\n</figure>\n";
  return out;
}

}  // namespace quorix::tools
