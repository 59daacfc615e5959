// Sets of texts and lines for the text-set searches: one-character texts,
// texts sharing first characters, texts longer than sixteen, NUL and high
// bytes, matches at a line's start and end, and lines about the length of
// one and two blocks of sixteen.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace quorix::testing {

struct TextSearchCase {
  std::vector<std::string> texts;
  std::vector<std::string> lines;
};

inline std::vector<TextSearchCase> TextSearchCases() {
  std::vector<TextSearchCase> cases = {
      {{"ab", "a", "abc", "ab", "", "b\xFF", std::string("\0a", 2), "cab", "aab", "bbbb", "\xFF", "ca",
        "abcabcabcab", "ba\xFF\xFF", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"},
       {}},
      {{"Joined conference", "Joined conferencX", "Password failure!", "(CPS =", "New user added", "Z"},
       {"", "Z", "12:00 Joined conference Main", "12:00 Joined conferencX", "Joined conferenc",
        "Password failure! Joined conference", "xPassword failure!", "Zmodem (CPS = 1234)", "(CPS =",
        "0123456789abcdef(CPS =", "0123456789abcde(CPS = 9)Z", "New user added New user added New user addeZ"}},
      {{"[", "]", " at", " on ", "2400", "14400"},
       {"12:00 JOHN DOE [3] HOMETOWN at 2400 on 01-02-93", "[", "]", " on", "x on ", "14400", "1440",
        "0123456789abcdef]", "0123456789abcde]", "0123456789abcdefg]"}},
  };
  // Random lines over few letters, for many overlapping matches, of every
  // length up to three blocks.
  const char alphabet[] = {'a', 'b', 'c', '\xFF', '\0'};
  std::mt19937 random(7);
  for (std::size_t length = 0; length <= 48; ++length) {
    for (int round = 0; round < 40; ++round) {
      std::string line(length, ' ');
      for (char& c : line) c = alphabet[random() % (round % 2 == 0 ? 4 : sizeof alphabet)];
      cases[0].lines.push_back(std::move(line));
    }
  }
  return cases;
}

}  // namespace quorix::testing
