// Texts for the line-feed searches: where the LF stands against the
// sixteen-character blocks, the window and the end of the text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorix::testing {

struct LineFeedCase {
  std::string text;    // the n characters searched
  std::size_t window;  // how many of them may hold the LF
};

inline std::vector<LineFeedCase> LineFeedCases() {
  const auto with_lf_at = [](std::size_t size, std::size_t at) {
    std::string text(size, 'x');
    if (at < size) text[at] = '\n';
    return text;
  };
  std::vector<LineFeedCase> cases = {{"", 0}, {"\n", 1}, {"ab", 2}, {"a\r\nb\n", 5}};
  for (const std::size_t at : {0, 1, 14, 15, 16, 17, 31, 32, 254, 255, 256, 257, 270, 271, 300}) {
    for (const std::size_t size : {at + 1, at + 2, at + 16, std::size_t{17}, std::size_t{300}}) {
      for (const std::size_t window : {std::size_t{256}, at, at + 1}) {
        const std::string text = with_lf_at(size, at);
        cases.push_back({text, window < size ? window : size});
      }
    }
  }
  return cases;
}

}  // namespace quorix::testing
