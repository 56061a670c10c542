/*
 * Implements the short-string operations, mostly through MapBytes and FilterBytes. These walk the
 * 1-based bytes of the input and append to a fresh TShortString, so results keep the 255-byte cap
 * without extra checks. Pos converts string_view search results to 1-based positions, with 0
 * meaning "not found", for the splitting and replacing functions. Case mapping covers ASCII
 * letters and the 1251 Cyrillic ranges. AsciiUpper is used where only Latin letters may change.
 */
#include "editor/core/ShortStrUtils.h"

namespace ShortStrUtils {

namespace {

// The case partners: Latin letters, then the Cyrillic letters of code page
// 1251 (capitals 0xC0..0xDF, small 0xE0..0xFF). Yo (0xA8/0xB8) is not here.
constexpr bool IsSmall(std::uint8_t c) { return (c >= 'a' && c <= 'z') || c >= 0xE0; }
// Used by LowCaseChar.
constexpr bool IsCapital(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF);
}
// Leaves every byte above 127 alone; CapitalizeWords, IsRemark and TextToBool rely on it.
constexpr std::uint8_t AsciiUpper(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : c;
}

template <class F>
TShortString MapBytes(Str s, F f) {
  TShortString r;
  // The output has as many bytes as s, so the cap never cuts here.
  for (std::size_t i = 1; i <= s.Length(); ++i) r += static_cast<char>(f(s[i]));
  return r;
}

template <class Keep>
TShortString FilterBytes(Str s, Keep keep) {
  TShortString r;
  for (std::size_t i = 1; i <= s.Length(); ++i)
    if (keep(s[i])) r += static_cast<char>(s[i]);
  return r;
}

// 1-based position of the first occurrence of t in s, 0 when there is none.
std::size_t Pos(std::string_view t, std::string_view s) {
  // An empty needle counts as not found, never as position 1.
  if (t.empty()) return 0;
  const auto p = s.find(t);
  return p == std::string_view::npos ? 0 : p + 1;
}

}  // namespace

bool IsEmptyStr(Str s) {
  for (std::size_t i = 1; i <= s.Length(); ++i)
    if (s[i] > 32) return false;
  return true;
}

std::uint8_t UpCaseChar(std::uint8_t c) {
  // Each small letter sits 32 above its capital: 'a' (97) gives 'A' (65).
  return IsSmall(c) ? static_cast<std::uint8_t>(c - 32) : c;
}

TShortString UpCaseStr(Str s) { return MapBytes(s, UpCaseChar); }

std::uint8_t LowCaseChar(std::uint8_t c) {
  return IsCapital(c) ? static_cast<std::uint8_t>(c + 32) : c;
}

TShortString LowCaseStr(Str s) { return MapBytes(s, LowCaseChar); }

TShortString CapitalizeWords(Str s) {
  TShortString r;
  for (std::size_t i = 1; i <= s.Length(); ++i) {
    // Only a space starts a word, so a letter after a tab or a hyphen stays as it is.
    const bool start = i == 1 || s[i - 1] == ' ';
    r += static_cast<char>(start ? AsciiUpper(s[i]) : s[i]);
  }
  return r;
}

TShortString ShiftCharsUp(Str s, std::int32_t n) {
  // With n below 1 the result is as many spaces as s has bytes.
  if (n < 1) return Spaces(static_cast<std::int32_t>(s.Length()));
  // The uint8_t cast wraps: byte 250 shifted up by 10 gives 4, and n = 256 leaves every byte
  // unchanged.
  return MapBytes(s, [n](std::uint8_t c) { return static_cast<std::uint8_t>(c + n % 256); });
}

TShortString ShiftCharsDown(Str s, std::int32_t n) {
  if (n < 1) return Spaces(static_cast<std::int32_t>(s.Length()));
  return MapBytes(s, [n](std::uint8_t c) { return static_cast<std::uint8_t>(c - n % 256); });
}

TShortString SplitAtEquals(Str s, std::int32_t k) {
  const std::size_t p = Pos("=", s.view());
  // k = 1 gives the part before the first '='; any other k gives the part after it. For "a=b" the
  // results are "a" and "b". Without '=', k = 1 gives "" and other values give the whole string.
  if (k == 1) return p == 0 ? TShortString() : TShortString(s.view().substr(0, p - 1));
  return TShortString(s.view().substr(p));
}

TShortString RemoveSpaces(Str s) { return RemoveChar(s, ' '); }

bool IsRemark(Str s) {
  // Spaces are removed and letters upper-cased first, so "r e m" counts as REM. "REM" or ';'
  // anywhere in the line makes it a remark.
  const TShortString packed = MapBytes(RemoveSpaces(s), AsciiUpper);
  return Pos("REM", packed.view()) > 0 || Pos(";", s.view()) > 0;
}

TShortString RemoveChar(Str s, std::uint8_t c) {
  return FilterBytes(s, [c](std::uint8_t b) { return b != c; });
}

TShortString ReplaceChar(Str s, std::uint8_t c, std::uint8_t d) {
  return MapBytes(s, [c, d](std::uint8_t b) { return b == c ? d : b; });
}

// Accepts digits, any commas and a '-' only at position 1, with at most one comma. "" and "-" both
// pass.
bool IsNumberText(Str s) {
  int commas = 0;
  for (std::size_t i = 1; i <= s.Length(); ++i) {
    const std::uint8_t b = s[i];
    if (b == ',') {
      ++commas;
    } else if (!((b >= '0' && b <= '9') || (b == '-' && i == 1))) {
      return false;
    }
  }
  return commas <= 1;
}

TShortString ReverseStr(Str s) {
  const std::string_view v = s.view();
  return TShortString(std::string(v.rbegin(), v.rend()));
}

std::int32_t LastPos(Str t, Str s) {
  // The search runs in reversed s. For t = "a" and s = "abca", reversed "acba" gives 1, so the
  // result is 4 - 1 + 1 = 4.
  const std::size_t p = Pos(t.view(), ReverseStr(s).view());
  return p > 0 ? static_cast<std::int32_t>(s.Length() - p + 1) : 0;
}

TShortString FitWidth(Str s, std::int32_t n) {
  if (n <= 0) return TShortString();
  // Longer text is cut to n bytes; shorter text is padded with spaces to n.
  if (s.Length() >= static_cast<std::size_t>(n)) return LeftPart(s, n);
  return s + Spaces(n - static_cast<std::int32_t>(s.Length())).view();
}

TShortString LeftPart(Str s, std::int32_t n) {
  if (n <= 0) return TShortString();
  return TShortString(s.view().substr(0, static_cast<std::size_t>(n)));
}

TShortString RightPart(Str s, std::int32_t n) {
  if (n <= 0) return TShortString();
  const std::size_t k = std::min(s.Length(), static_cast<std::size_t>(n));
  // An n beyond the length gives the whole string.
  return TShortString(s.view().substr(s.Length() - k));
}

TShortString CharString(std::uint8_t c, std::int32_t n) {
  if (n <= 0) return TShortString();
  return TShortString(
      std::string(std::min<std::size_t>(static_cast<std::size_t>(n), 255), static_cast<char>(c)));
}

TShortString Spaces(std::int32_t n) { return CharString(' ', n); }

// Only "FALSE" in any ASCII case gives false; "" and "no" give true.
bool TextToBool(Str s) { return !(MapBytes(s, AsciiUpper) == "FALSE"); }

TShortString BoolToText(bool b) { return b ? "True" : "False"; }

bool IsValidFileName(Str s) {
  for (std::size_t i = 1; i <= s.Length(); ++i) {
    // Rejects backslash and NUL as well, neither of which StripFileNameChars removes.
    switch (s[i]) {
      case '\\':
      case '/':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|':
      case 0:
        return false;
      default:
        break;
    }
  }
  return true;
}

TShortString StripFileNameChars(Str s) {
  return FilterBytes(s, [](std::uint8_t b) {
    return std::string_view("/:*?\"<>|").find(static_cast<char>(b)) == std::string_view::npos;
  });
}

TShortString EncodeLineBreaks(Str s) {
  return MapBytes(s, [](std::uint8_t b) -> std::uint8_t {
    // LF becomes byte 11 and CR byte 12; DecodeLineBreaks maps them back. Bytes 11 and 12 already
    // in the text decode to LF and CR too.
    return b == 10 ? 11 : b == 13 ? 12 : b;
  });
}

TShortString DecodeLineBreaks(Str s) {
  return MapBytes(s, [](std::uint8_t b) -> std::uint8_t {
    return b == 11 ? 10 : b == 12 ? 13 : b;
  });
}

TShortString ReplaceFirst(Str s, Str t, Str u) {
  const std::size_t p = Pos(t.view(), s.view());
  // No match, or an empty t, returns s unchanged.
  if (p == 0) return s;
  // For s = "abcabc", t = "b", u = "XY": p = 2, giving "a" + "XY" + "cabc".
  return TShortString(s.view().substr(0, p - 1)) + u.view() + s.view().substr(p - 1 + t.Length());
}

TShortString SplitRejoin(Str s, Str t) {
  const std::size_t p = Pos(t.view(), s.view());
  if (p == 0) return s;
  const std::string_view v = s.view();
  return TShortString(v.substr(0, p - 1)) + v.substr(p - 1, t.Length()) +
         v.substr(p - 1 + t.Length());
}

TShortString FieldAt(Str s, std::uint8_t c, std::int32_t n) {
  if (n < 1) return TShortString();
  std::size_t start = 0;  // 0-based start of the current field
  std::int32_t field = 1;
  const std::string_view v = s.view();
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (static_cast<std::uint8_t>(v[i]) != c) continue;
    // For "a,b,c" with ',' and n = 2, the second comma ends field 2, giving "b".
    if (field == n) return TShortString(v.substr(start, i - start));
    ++field;
    start = i + 1;
  }
  return TShortString();  // fewer than n separators: the trailing field is not returned
}

TShortString DigitsOnly(Str s) {
  TShortString r = FilterBytes(s, [](std::uint8_t b) { return b >= '0' && b <= '9'; });
  // Text with no digits gives "0", not "".
  return r.Empty() ? TShortString("0") : r;
}

TShortString ToRoman(std::int32_t n) {
  static const char* const Hundreds[] = {"",  "C",  "CC",  "CCC",  "CD",
                                         "D", "DC", "DCC", "DCCC", "CM"};
  static const char* const Tens[] = {"", "X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"};
  static const char* const Units[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
  TShortString r;
  if (n < 0) return r;
  // Trace for 1994: "M" leaves 994, then h = 9 gives "CM", 94 gives "XC", and 4 gives "IV".
  if (n / 1000 == 1) {
    r += "M";
    n -= 1000;
  }
  const std::int32_t h = n / 100;
  if (h >= 1 && h <= 9) r += Hundreds[h];
  n %= 100;
  r += Tens[n / 10];
  r += Units[n % 10];
  return r;
}

}  // namespace ShortStrUtils
