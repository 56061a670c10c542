/*
 * Fills the texts of the language files. FormatOneString scans a pattern once, copying plain text
 * and parsing each '%' by the placeholder grammar Format uses; only the first string placeholder
 * is filled, from the one argument. FillArgs swaps numbered %1..%9 markers for items of a list.
 * ReadNumber bounds every number parsed, and FirstCharacters measures widths and cuts in UTF-8
 * code points; both serve FormatOneString only. Nothing is rejected: what cannot be filled is
 * copied as written.
 */
#include "editor/core/velformat.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velformat {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at pos as a number; nullopt when there are none or they exceed what
// Format reads.
std::optional<std::int64_t> ReadNumber(std::string_view s, std::size_t& pos) {
  const std::size_t start = pos;
  std::int64_t value = 0;
  while (pos < s.size() && IsDigit(s[pos])) {
    value = value * 10 + (s[pos] - '0');
    // Checking after each digit keeps value below 10*INT32_MAX+9, so value*10 never overflows; a
    // run such as 2147483648 gives nullopt with pos left on the digit that went over.
    if (value > INT32_MAX) return std::nullopt;
    ++pos;
  }
  // No digit at pos gives nullopt with pos unchanged, so callers can tell an absent number from a
  // present one.
  if (pos == start) return std::nullopt;
  return value;
}

// UTF-8 continuation bytes have the form 10xxxxxx; counting only the other bytes counts code
// points.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first n characters of s (all when it has fewer); their count goes to taken.
std::string_view FirstCharacters(std::string_view s, std::int64_t n, std::int64_t& taken) {
  std::size_t end = 0;
  taken = 0;
  // Each round takes one lead byte and its continuation bytes: "héllo" with n=2 ends at byte 3
  // with taken 2, giving "hé". A shorter string comes back whole, and taken tells the padding its
  // length.
  while (end < s.size() && taken < n) {
    ++end;
    while (end < s.size() && IsContinuation(s[end])) ++end;
    ++taken;
  }
  return s.substr(0, end);
}

}  // namespace

std::string FormatOneString(std::string_view pattern, std::string_view arg) {
  std::string out;
  std::int64_t next = 0;  // the argument an unindexed placeholder takes
  std::size_t i = 0;
  while (i < pattern.size()) {
    const std::size_t percent = pattern.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(pattern.substr(i));
      break;
    }
    out.append(pattern.substr(i, percent - i));
    std::size_t p = percent + 1;
    if (p < pattern.size() && pattern[p] == '%') {
      out += '%';
      i = p + 1;
      continue;
    }
    // %[index:][-][width][.precision]type
    const std::int64_t before = next;
    std::optional<std::int64_t> index;
    bool star = false;
    bool left = false;
    std::int64_t width = -1, precision = -1;
    bool valid = true;
    const auto starOrNumber = [&](std::int64_t& into) {
      if (p < pattern.size() && pattern[p] == '*') {
        // Format takes the number from an integer argument, which there is not.
        star = true;
        ++next;
        ++p;
        return;
      }
      if (p < pattern.size() && IsDigit(pattern[p])) {
        const auto n = ReadNumber(pattern, p);
        if (!n)
          valid = false;
        else
          into = std::min(*n, LongestText);
      }
    };
    {
      // The index is tried on the copy q: digits count as an index only when a ':' follows.
      // Otherwise p stays put and the same digits are read again as the width, so "%5s" has width
      // 5 and no index.
      std::size_t q = p;
      if (q < pattern.size() && pattern[q] == ':') {
        index = 0;
        p = q + 1;
      } else if (const auto n = ReadNumber(pattern, q);
                 n && q < pattern.size() && pattern[q] == ':') {
        index = *n;
        p = q + 1;
      }
    }
    // An explicit index moves the counter as Format does. In "%0:s%s" the first placeholder fills
    // and the second, at position 1, stays as written.
    if (index) next = *index;
    if (p < pattern.size() && pattern[p] == '-') {
      left = true;
      ++p;
    }
    starOrNumber(width);
    if (p < pattern.size() && pattern[p] == '.') {
      ++p;
      precision = 0;
      starOrNumber(precision);
    }
    // A pattern that ends inside a placeholder, or a number that is too large, gives the '%'
    // alone. Scanning resumes right after it, so the rest is copied as plain text.
    if (!valid || p >= pattern.size()) {
      next = before;
      out += '%';
      i = percent + 1;
      continue;
    }
    const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[p])));
    static constexpr std::string_view Types = "defgmnpsux";
    if (Types.find(type) == std::string_view::npos) {
      // Not a placeholder to Format either: the percent sign stands as written.
      next = before;
      out += '%';
      i = percent + 1;
      continue;
    }
    // Every real placeholder takes a position, even one left as written, so in "%d %s" the %s is
    // position 1 and is not filled.
    const std::int64_t position = next++;
    const std::string_view placeholder = pattern.substr(percent, p + 1 - percent);
    i = p + 1;
    if (type != 's' || star || position != 0) {
      out.append(placeholder);
      continue;
    }
    std::int64_t length = 0;
    const std::string_view text =
        FirstCharacters(arg, precision < 0 ? INT64_MAX : precision, length);
    const std::string pad(width > length ? static_cast<std::size_t>(width - length) : 0, ' ');
    if (!left) out += pad;
    out.append(text);
    if (left) out += pad;
  }
  return out;
}

std::string FillArgs(std::string_view Text, std::initializer_list<std::string_view> Args) {
  std::string out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    // n is the argument number minus one, so digits 1..9 pick Args[0..8]. A '%' at the end gets 9,
    // and a byte below '1' wraps to a huge size_t; with at most nine arguments, both leave the '%'
    // as written.
    const std::size_t n = i + 1 < Text.size() ? static_cast<std::size_t>(Text[i + 1] - '1') : 9;
    if (Text[i] == '%' && n < Args.size()) {
      // The digit is skipped and the inserted text is never scanned again, so FillArgs("%1 %2",
      // {"%2", "x"}) gives "%2 x".
      out += Args.begin()[n];
      ++i;
    } else {
      out += Text[i];
    }
  }
  return out;
}

}  // namespace velformat
