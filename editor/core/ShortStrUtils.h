/*
 * Holds a string of at most 255 bytes inline, as a one-byte length and a fixed array with no heap
 * storage. Every constructor and append cuts silently at the cap. ShortStrUtils functions take
 * these strings by const reference (Str) and return new ones. Callers index from 1 through
 * operator[] and use view() or Length() for the bytes, since data() is not promised to end in a
 * NUL.
 */
#pragma once
// Short strings (a length and at most 255 bytes) and the small stateless
// operations the editor runs on them. Positions count from 1; a result that
// would grow beyond 255 bytes keeps its first 255.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class TShortString {
 public:
  // 255 is the most a one-byte length can count.
  static constexpr std::size_t MaxLength = 255;

  TShortString() = default;
  // Longer input keeps its first 255 bytes.
  TShortString(std::string_view s) { Assign(s); }  // NOLINT: cuts like an assignment does
  TShortString(const char* s) : TShortString(std::string_view(s)) {}         // NOLINT
  TShortString(const std::string& s) : TShortString(std::string_view(s)) {}  // NOLINT

  std::size_t Length() const noexcept { return FLength; }
  bool Empty() const noexcept { return FLength == 0; }
  // Read only the first Length() bytes.
  const char* data() const noexcept { return FData.data(); }
  std::string_view view() const noexcept { return {FData.data(), FLength}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const noexcept { return view(); }  // NOLINT

  // Byte at 1-based position Index (1..Length).
  std::uint8_t operator[](std::size_t Index) const noexcept {
    // Index 0 or beyond Length() is not checked.
    return static_cast<std::uint8_t>(FData[Index - 1]);
  }
  // Appends as far as room is left.
  TShortString& operator+=(std::string_view s) noexcept {
    // Room left decides the count: at length 250, appending 10 bytes adds 5 and drops the rest.
    const std::size_t n = std::min(s.size(), MaxLength - FLength);
    if (n) std::memcpy(FData.data() + FLength, s.data(), n);
    // The sum never exceeds 255, so the cast loses nothing.
    FLength = static_cast<std::uint8_t>(FLength + n);
    return *this;
  }
  TShortString& operator+=(char c) noexcept { return *this += std::string_view(&c, 1); }
  // a is taken by value, so the left operand stays as it was and the result is capped like +=.
  friend TShortString operator+(TShortString a, std::string_view b) noexcept { return a += b; }

  friend bool operator==(const TShortString& a, const TShortString& b) noexcept {
    // Only the first Length bytes of each side are compared.
    return a.view() == b.view();
  }
  friend bool operator==(const TShortString& a, std::string_view b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const TShortString& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }

 private:
  void Assign(std::string_view s) noexcept {
    // min keeps the length at 255 or less before the cast.
    FLength = static_cast<std::uint8_t>(std::min(s.size(), MaxLength));
    if (FLength) std::memcpy(FData.data(), s.data(), FLength);
  }

  std::uint8_t FLength = 0;
  // Bytes past FLength are not cleared on assignment and take no part in comparisons.
  std::array<char, MaxLength> FData{};
};

namespace ShortStrUtils {

using Str = const TShortString&;

bool IsEmptyStr(Str s);
std::uint8_t UpCaseChar(std::uint8_t c);
TShortString UpCaseStr(Str s);
std::uint8_t LowCaseChar(std::uint8_t c);
TShortString LowCaseStr(Str s);
TShortString CapitalizeWords(Str s);
TShortString ShiftCharsUp(Str s, std::int32_t n);
TShortString ShiftCharsDown(Str s, std::int32_t n);
// k = 1 selects the part before the first '='; any other k selects the part after it.
TShortString SplitAtEquals(Str s, std::int32_t k);
TShortString RemoveSpaces(Str s);
bool IsRemark(Str s);
TShortString RemoveChar(Str s, std::uint8_t c);
TShortString ReplaceChar(Str s, std::uint8_t c, std::uint8_t d);
bool IsNumberText(Str s);
TShortString ReverseStr(Str s);
std::int32_t LastPos(Str t, Str s);
TShortString FitWidth(Str s, std::int32_t n);
TShortString LeftPart(Str s, std::int32_t n);
TShortString RightPart(Str s, std::int32_t n);
TShortString CharString(std::uint8_t c, std::int32_t n);
TShortString Spaces(std::int32_t n);
// Only "FALSE", in any ASCII case, gives false.
bool TextToBool(Str s);
TShortString BoolToText(bool b);
bool IsValidFileName(Str s);
TShortString StripFileNameChars(Str s);
TShortString EncodeLineBreaks(Str s);
TShortString DecodeLineBreaks(Str s);
TShortString ReplaceFirst(Str s, Str t, Str u);
TShortString SplitRejoin(Str s, Str t);
TShortString FieldAt(Str s, std::uint8_t c, std::int32_t n);
TShortString DigitsOnly(Str s);
TShortString ToRoman(std::int32_t n);

}  // namespace ShortStrUtils
