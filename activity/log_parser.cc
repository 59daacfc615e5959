#include "activity/log_parser.h"

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define QUORIX_BYTE_SHUFFLES 1
#endif

#include "activity/node_stats_merge.h"
#include "activity/short_copy.h"
#include "text/fixed_string.h"
#include "text/number_format.h"

namespace quorix {

namespace {

constexpr std::size_t kTimeLength = 5;
constexpr std::string_view kNewUserMarker = "New user added";
constexpr std::string_view kCpsMarker = "(CPS =";

// `count` characters from 1-based position `from`, clipped to the line.
std::string_view Copy(std::string_view line, std::size_t from, std::size_t count) {
  if (from < 1 || from > line.size()) return {};
  return line.substr(from - 1, count);
}

}  // namespace

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::int32_t NumberOrZero(std::string_view text) { return ParseWholeNumber(text).value_or(0); }

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A two-character field as a whole number; two digits, the usual case, are
// read directly.
std::optional<std::int32_t> TwoCharacterNumber(std::string_view field) {
  if (IsDigit(field[0]) && IsDigit(field[1])) return (field[0] - '0') * 10 + (field[1] - '0');
  return ParseWholeNumber(field);
}

}  // namespace

PackedDateTime ParseLogTime(std::string_view line) {
  const std::size_t len = line.size();
  if (len < 8) return 0;  // the month would lie before the first character
  const char* end = line.data() + len;
  const auto digits = [](const char* at) { return IsDigit(at[0]) && IsDigit(at[1]); };
  const auto value = [](const char* at) { return (at[0] - '0') * 10 + (at[1] - '0'); };
  int hour = 0;
  int minute = 0;
  int year = 0;
  int day = 0;
  int month = 0;
  if (digits(line.data()) && digits(line.data() + 3) && digits(end - 2) && digits(end - 5) && digits(end - 8)) {
    // The usual case: every field two digits.
    hour = value(line.data());
    minute = value(line.data() + 3);
    year = value(end - 2);
    day = value(end - 5);
    month = value(end - 8);
  } else {
    const auto h = TwoCharacterNumber(line.substr(0, 2));
    const auto mi = TwoCharacterNumber(line.substr(3, 2));
    const auto y = TwoCharacterNumber(line.substr(len - 2, 2));
    const auto d = TwoCharacterNumber(line.substr(len - 5, 2));
    const auto mo = TwoCharacterNumber(line.substr(len - 8, 2));
    if (!h || !mi || !y || !d || !mo) return 0;
    hour = *h;
    minute = *mi;
    year = *y;
    day = *d;
    month = *mo;
  }
  const int full_year = year <= 80 ? 2000 + year : 1900 + year;
  return PackDateTime(full_year, month, day, hour, minute, 0);
}

namespace {

constexpr std::size_t kBlock = 16;  // positions sorted out at a time

#ifdef QUORIX_BYTE_SHUFFLES
bool HasByteShuffles() { return __builtin_cpu_supports("ssse3") != 0; }

// Per character, the buckets whose nibble tables hold both its nibbles.
__attribute__((target("ssse3"))) __m128i BucketBits(__m128i chars, const std::uint8_t* low, const std::uint8_t* high) {
  const __m128i low_bits = _mm_set1_epi8(0x0F);
  const __m128i lows = _mm_and_si128(chars, low_bits);
  const __m128i highs = _mm_and_si128(_mm_srli_epi16(chars, 4), low_bits);
  return _mm_and_si128(_mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(low)), lows),
                       _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(high)), highs));
}

// Bit j set when the character in lane j and the next one (in lane j of
// `next`) have their nibbles in a common bucket.
__attribute__((target("ssse3"))) std::uint32_t MayStartAt(const std::uint8_t* nibbles, __m128i here, __m128i next) {
  const __m128i buckets =
      _mm_and_si128(BucketBits(here, nibbles, nibbles + 16), BucketBits(next, nibbles + 32, nibbles + 48));
  const int none = _mm_movemask_epi8(_mm_cmpeq_epi8(buckets, _mm_setzero_si128()));
  return ~static_cast<std::uint32_t>(none) & 0xFFFFu;
}
// Bit j set when position base + j may start a text of some bucket: the
// nibbles of its character and of the next one are both among the bucket's.
// Reads nothing outside the size characters; positions past them give
// bits the caller drops.
__attribute__((target("ssse3"))) std::uint32_t MayStartTexts(const std::uint8_t* nibbles, const unsigned char* chars,
                                                              std::size_t size, std::size_t base) {
  __m128i here;
  __m128i next;
  if (base + kBlock + 1 <= size) {
    here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + base));
    next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + base + 1));
  } else if (size >= kBlock + 1) {
    // The last block: the sixteen positions before the last character, of
    // which those before base were looked at already.
    const std::size_t from = size - kBlock - 1;
    here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + from));
    next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + from + 1));
    return MayStartAt(nibbles, here, next) >> (base - from);
  } else {
    // A short text: copied into a block of zeros, with a few word copies.
    alignas(16) unsigned char tail[2 * kBlock] = {};
    CopyShort(tail, chars, size);
    here = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
    next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + 1));
  }
  return MayStartAt(nibbles, here, next);
}

#else
bool HasByteShuffles() { return false; }
std::uint32_t MayStartTexts(const std::uint8_t*, const unsigned char*, std::size_t, std::size_t) { return 0xFFFFu; }
#endif

// Whether the `length` bytes at a and at b agree, compared a word at a time;
// the last word may overlap the one before it. Reads only those bytes.
bool SameBytes(const unsigned char* a, const char* b, std::size_t length) {
  const auto differ = [&](std::size_t at, auto word) {
    decltype(word) x = 0;
    decltype(word) y = 0;
    std::memcpy(&x, a + at, sizeof word);
    std::memcpy(&y, b + at, sizeof word);
    return x != y;
  };
  if (length >= 8) {
    for (std::size_t at = 0; at + 8 < length; at += 8) {
      if (differ(at, std::uint64_t{})) return false;
    }
    return !differ(length - 8, std::uint64_t{});
  }
  if (length >= 4) return !differ(0, std::uint32_t{}) && !differ(length - 4, std::uint32_t{});
  if (length >= 2) return !differ(0, std::uint16_t{}) && !differ(length - 2, std::uint16_t{});
  return length == 0 || a[0] == static_cast<unsigned char>(b[0]);
}

}  // namespace

TextSet::TextSet(std::span<const std::string_view> texts) {
  std::size_t next_bucket = 0;
  for (std::size_t i = 0; i < texts.size() && i < kMaxTexts; ++i) {
    const std::string_view text = texts[i];
    if (text.empty()) continue;
    const std::uint32_t bit = std::uint32_t{1} << i;
    texts_[i] = std::string(text);
    lengths_[i] = text.size();
    all_ |= bit;
    const std::size_t head = std::min(text.size(), kPadding);
    std::memcpy(heads_[i].data(), text.data(), head);
    head_bits_[i] = (std::uint32_t{1} << head) - 1;
    const auto c1 = static_cast<unsigned char>(text[0]);
    first_[c1] |= bit;
    // One-character texts share the last bucket, whose second characters are
    // any; the others take the rest in turn.
    const std::size_t bucket = text.size() == 1 ? 7 : next_bucket++ % 7;
    const auto bucket_bit = static_cast<std::uint8_t>(1u << bucket);
    nibbles_[c1 & 15u] |= bucket_bit;
    nibbles_[16 + (c1 >> 4)] |= bucket_bit;
    if (text.size() == 1) {
      single_ |= bit;
      for (std::uint32_t& second : second_) second |= bit;
      for (std::size_t n = 32; n < 64; ++n) nibbles_[n] |= bucket_bit;
    } else {
      const auto c2 = static_cast<unsigned char>(text[1]);
      second_[c2] |= bit;
      nibbles_[32 + (c2 & 15u)] |= bucket_bit;
      nibbles_[48 + (c2 >> 4)] |= bucket_bit;
    }
  }
  shuffles_ = HasByteShuffles();
}

template <bool kPositions>
std::uint32_t TextSet::Find(std::string_view line, std::array<std::size_t, kMaxTexts>* first) const {
  const auto* chars = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t size = line.size();
  if (size == 0 || all_ == 0) return 0;
  std::uint32_t found = 0;

  // Compares the texts that may start at position i (candidates: their first
  // two characters agree) with the line; true when every text is found.
  const auto check = [&](std::size_t i, std::uint32_t candidates) {
    candidates &= ~found;
    while (candidates != 0) {
      const int k = std::countr_zero(candidates);
      candidates &= candidates - 1;
      const std::string& text = texts_[static_cast<std::size_t>(k)];
      if (text.size() > size - i || !SameBytes(chars + i, text.data(), text.size())) continue;
      found |= std::uint32_t{1} << k;
      if constexpr (kPositions) (*first)[static_cast<std::size_t>(k)] = i;
    }
    return found == all_;
  };
  const auto candidates_at = [&](std::size_t i) { return first_[chars[i]] & second_[chars[i + 1]]; };

  // Positions followed by a character, sixteen at a time: most start no text.
  const std::size_t pairs = size - 1;
  for (std::size_t base = 0; base < pairs; base += kBlock) {
    std::uint32_t may_start = shuffles_ ? MayStartTexts(nibbles_.data(), chars, size, base) : 0xFFFFu;
    if (pairs - base < kBlock) may_start &= (std::uint32_t{1} << (pairs - base)) - 1;
    while (may_start != 0) {
      const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(may_start));
      may_start &= may_start - 1;
      const std::uint32_t candidates = candidates_at(i);
      if (candidates != 0 && check(i, candidates)) return found;
    }
  }
  // The last character can only be a one-character text.
  check(pairs, first_[chars[pairs]] & single_);
  return found;
}

std::uint32_t TextSet::Occurring(std::string_view line) const { return Find<false>(line, nullptr); }

std::uint32_t TextSet::Occurring(std::string_view line, std::array<std::size_t, kMaxTexts>& first,
                                 bool padded) const {
  if (padded && shuffles_) return FindPadded(line, first);
  return Find<true>(line, &first);
}

#ifdef QUORIX_BYTE_SHUFFLES
__attribute__((target("ssse3"))) std::uint32_t TextSet::FindPadded(std::string_view line,
                                                                   std::array<std::size_t, kMaxTexts>& first) const {
  const auto* chars = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t size = line.size();
  if (size == 0 || all_ == 0) return 0;
  const auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
  std::uint32_t found = 0;
  // Positions followed by a character, sixteen at a time: the loads reach at
  // most fifteen bytes past the line, into its padding.
  const std::size_t pairs = size - 1;
  for (std::size_t base = 0; base < pairs; base += kBlock) {
    std::uint32_t may_start = MayStartAt(nibbles_.data(), load(chars + base), load(chars + base + 1));
    if (pairs - base < kBlock) may_start &= (std::uint32_t{1} << (pairs - base)) - 1;
    while (may_start != 0) {
      const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(may_start));
      may_start &= may_start - 1;
      std::uint32_t candidates = first_[chars[i]] & second_[chars[i + 1]] & ~found;
      if (candidates == 0) continue;
      const __m128i here = load(chars + i);
      while (candidates != 0) {
        const auto k = static_cast<std::size_t>(std::countr_zero(candidates));
        candidates &= candidates - 1;
        const std::size_t length = lengths_[k];
        if (length > size - i) continue;
        const auto same = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, load(heads_[k].data()))));
        if ((same & head_bits_[k]) != head_bits_[k]) continue;
        if (length > kPadding &&
            !SameBytes(chars + i + kPadding, texts_[k].data() + kPadding, length - kPadding)) {
          continue;
        }
        found |= std::uint32_t{1} << k;
        first[k] = i;
      }
      if (found == all_) return found;
    }
  }
  // The last character can only be a one-character text.
  const std::uint32_t last = first_[chars[pairs]] & single_ & ~found;
  for (std::uint32_t rest = last; rest != 0; rest &= rest - 1) {
    first[static_cast<std::size_t>(std::countr_zero(rest))] = pairs;
  }
  return found | last;
}
#else
std::uint32_t TextSet::FindPadded(std::string_view line, std::array<std::size_t, kMaxTexts>& first) const {
  return Find<true>(line, &first);
}
#endif

namespace {

constexpr std::size_t kFirstProtocolText = kActivityKinds;
constexpr std::size_t kNewUserText = kFirstProtocolText + kProtocolClasses;
constexpr std::size_t kCpsText = kNewUserText + 1;
static_assert(kCpsText < TextSet::kMaxTexts);

TextSet ActivityTexts(const ActivityLabels& labels) {
  std::array<std::string_view, kCpsText + 1> texts;
  for (int a = 0; a < kActivityKinds; ++a) texts[static_cast<std::size_t>(a)] = labels.activity_match[a];
  for (int k = 0; k < kProtocolClasses; ++k) texts[kFirstProtocolText + k] = labels.protocol_match[k];
  texts[kNewUserText] = kNewUserMarker;
  texts[kCpsText] = kCpsMarker;
  return TextSet(texts);
}

constexpr bool Has(std::uint32_t found, std::size_t text) { return (found >> text & 1) != 0; }

}  // namespace

ActivityLineScanner::ActivityLineScanner(const ActivityLabels& labels) : texts_(ActivityTexts(labels)) {
  for (int b = 0; b < kBaudClasses; ++b) {
    // Three times the baud figure or more is not a plausible speed (the
    // product formed in 32 bits, as the stored counters are).
    cps_limits_[b] = WrapToInt32(3 * static_cast<std::int64_t>(NumberOrZero(labels.baud_labels[b])));
  }
}

void ActivityLineScanner::Scan(std::string_view line, NodeStats& run, int baud_class, char& new_user_mark,
                               bool padded) const {
  std::array<std::size_t, TextSet::kMaxTexts> first;  // NOLINT(cppcoreguidelines-pro-type-member-init): set where found
  const std::uint32_t found = texts_.Occurring(line, first, padded);
  if (found == 0) return;
  if (Has(found, kNewUserText)) new_user_mark = '*';

  bool cps_taken = false;
  std::int32_t cps = 0;
  if (Has(found, kCpsText) && baud_class >= 0 && baud_class < kBaudClasses) {
    // The value stands between the marker (and its blank) and the line's last
    // character, normally ")".
    const std::size_t from = first[kCpsText] + 1 + 7;
    const std::size_t last = line.size() - 1;
    cps = NumberOrZero(last >= from ? Copy(line, from, last - from + 1) : std::string_view());
    if (cps < cps_limits_[baud_class]) {
      cps_taken = true;
      run.baud_cps[baud_class] = AddWrapping(run.baud_cps[baud_class], cps);
      run.baud_transfers[baud_class] = AddWrapping(run.baud_transfers[baud_class], 1);
    }
  }

  for (std::uint32_t protocols = found >> kFirstProtocolText & ((1u << kProtocolClasses) - 1); protocols != 0;
       protocols &= protocols - 1) {
    const int k = std::countr_zero(protocols);
    run.protocol_uses[k] = AddWrapping(run.protocol_uses[k], 1);
    if (cps_taken) {
      run.protocol_cps[k] = AddWrapping(run.protocol_cps[k], cps);
      run.protocol_transfers[k] = AddWrapping(run.protocol_transfers[k], 1);
    }
  }
  for (std::uint32_t kinds = found & ((1u << kActivityKinds) - 1); kinds != 0; kinds &= kinds - 1) {
    const int a = std::countr_zero(kinds);
    run.activity_counts[a] = AddWrapping(run.activity_counts[a], 1);
  }
}

namespace {

constexpr std::size_t kOpenText = kBaudClasses;
constexpr std::size_t kCloseText = kOpenText + 1;
constexpr std::size_t kAtText = kCloseText + 1;
constexpr std::size_t kOnText = kAtText + 1;

TextSet HeaderTexts(const ActivityLabels& labels) {
  std::array<std::string_view, kOnText + 1> texts;
  for (int b = 0; b < kBaudClasses; ++b) texts[static_cast<std::size_t>(b)] = labels.baud_labels[b];
  texts[kOpenText] = "[";
  texts[kCloseText] = "]";
  texts[kAtText] = " at";
  texts[kOnText] = " on ";
  return TextSet(texts);
}

}  // namespace

CallHeaderParser::CallHeaderParser(const ActivityLabels& labels, int node)
    : texts_(HeaderTexts(labels)), baud_labels_(labels.baud_labels),
      node_(FormatInt(node, 3)) {}  // nodes run from 1 to 255

CallHeader CallHeaderParser::Parse(std::string_view line, NodeStats& run, bool padded) const {
  CallHeader header;
  std::array<std::size_t, TextSet::kMaxTexts> first;  // NOLINT(cppcoreguidelines-pro-type-member-init): set where found
  const std::uint32_t found = texts_.Occurring(line, first, padded);
  // 1-based position of a marker, 0 when it does not occur.
  const auto position = [&](std::size_t text) { return Has(found, text) ? first[text] + 1 : 0; };

  for (int b = 0; b < kBaudClasses; ++b) {
    if (!Has(found, static_cast<std::size_t>(b))) continue;
    header.baud_class = b;
    run.baud_calls[b] = AddWrapping(run.baud_calls[b], 1);
  }
  if (header.baud_class >= 0) header.entry.baud.Assign(baud_labels_[header.baud_class]);
  header.entry.time.Assign(line.substr(0, kTimeLength));

  // The name runs from character 7 to two characters before the "[".
  const std::size_t open = position(kOpenText);
  if (open > 8) header.entry.name.Assign(Copy(line, 7, open - 8));

  // The location starts three characters after the "]" and ends before " at"
  // (when it lies behind the "]") or else before " on ".
  const std::size_t close = position(kCloseText);
  const std::size_t start = close + 4;
  const std::size_t at = position(kAtText);
  const std::size_t stop = at > close + 2 ? at : position(kOnText);  // first character after it
  if (stop > start) header.entry.location.Assign(Copy(line, start, stop - start));

  header.entry.node = node_;
  return header;
}

CallHeader ParseCallHeader(std::string_view line, const ActivityLabels& labels, NodeStats& run, int node) {
  return CallHeaderParser(labels, node).Parse(line, run);
}

void ScanActivityLine(std::string_view line, NodeStats& run, const ActivityLabels& labels, int baud_class,
                      char& new_user_mark) {
  ActivityLineScanner(labels).Scan(line, run, baud_class, new_user_mark);
}

}  // namespace quorix
