// Short strings and their utilities.
#include <gtest/gtest.h>

#include "editor/core/ShortStrUtils.h"

using namespace ShortStrUtils;

namespace {

// Builds a string from raw byte values, so tests can pass bytes above 127 or a zero byte, which
// would end a string literal early.
TShortString B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Every path is capped at 255 bytes: construction, +=, and helper results. For example, 250 'b'
// plus ten digits keeps only "01234" from the digits.
TEST(ShortString, CutsAt255Bytes) {
  const TShortString s(std::string(300, 'a'));
  EXPECT_EQ(s.Length(), 255u);
  TShortString t(std::string(250, 'b'));
  t += "0123456789";
  EXPECT_EQ(t.Length(), 255u);
  EXPECT_EQ(t.view().substr(250), "01234");
  EXPECT_EQ(ReverseStr(std::string(256, 'x')).Length(), 255u);
  EXPECT_EQ(CharString('c', 1000).Length(), 255u);
}

TEST(ShortStrUtils, Tests) {
  EXPECT_TRUE(IsEmptyStr(""));
  EXPECT_TRUE(IsEmptyStr(" \t  "));
  std::string low;
  // Each control byte from 1 to 32 counts as blank, but byte 0xA0 does not.
  for (int c = 1; c <= 32; ++c) low += static_cast<char>(c);
  EXPECT_TRUE(IsEmptyStr(low));
  EXPECT_FALSE(IsEmptyStr(" x "));
  EXPECT_FALSE(IsEmptyStr(B({0xA0})));

  EXPECT_TRUE(IsRemark("r e m x"));
  EXPECT_TRUE(IsRemark("premium"));
  EXPECT_TRUE(IsRemark("a;b"));
  EXPECT_FALSE(IsRemark("abc"));

  // A leading minus and one comma are accepted, and so is empty text. Several commas, a trailing
  // or doubled minus, and a dot are rejected.
  for (const char* yes : {"-12,5", ",", "", "0123"}) EXPECT_TRUE(IsNumberText(yes)) << yes;
  for (const char* no : {"1,2,3", "12-", "1.5", "--1"}) EXPECT_FALSE(IsNumberText(no)) << no;

  EXPECT_TRUE(IsValidFileName(""));
  EXPECT_TRUE(IsValidFileName("notes.txt"));
  // Each of these nine characters, or a zero byte, makes a name invalid.
  for (char c : std::string("\\/:*?\"<>|")) EXPECT_FALSE(IsValidFileName(std::string("a") + c));
  EXPECT_FALSE(IsValidFileName(B({'a', 0})));

  EXPECT_FALSE(TextToBool("false"));
  EXPECT_FALSE(TextToBool("FaLsE"));
  // In these cases, any text other than "false" in some letter case reads as true, including empty
  // text and "no".
  for (const char* t : {"no", "0", "", "true"}) EXPECT_TRUE(TextToBool(t)) << t;
  EXPECT_EQ(BoolToText(true), "True");
  EXPECT_EQ(BoolToText(false), "False");
}

TEST(ShortStrUtils, CaseConversion) {
  // High bytes are shifted by 0x20 in both directions, while 0xB8 and 0xA8 stay unchanged.
  EXPECT_EQ(UpCaseStr(B({'a', 'b', 'c', 0xE0, 0xB8, 0xFF})), B({'A', 'B', 'C', 0xC0, 0xB8, 0xDF}));
  EXPECT_EQ(LowCaseStr(B({'X', 0xC0, 0xA8, 0xDF, '1'})), B({'x', 0xE0, 0xA8, 0xFF, '1'}));
  EXPECT_EQ(UpCaseChar('{'), '{');
  EXPECT_EQ(LowCaseChar('@'), '@');
  EXPECT_EQ(CapitalizeWords("hello big world"), "Hello Big World");
  EXPECT_EQ(CapitalizeWords("hELLO"), "HELLO");
  // A letter after a space is raised, and later letters keep their case.
  EXPECT_EQ(CapitalizeWords(B({0xE0, 'b', ' ', 'c'})), B({0xE0, 'b', ' ', 'C'}));
}

TEST(ShortStrUtils, CuttingPaddingAndFields) {
  // Part 1 is the text before the first '=', and any other part number gives the text after it.
  // Without '=', part 1 is empty and the other parts give the whole string.
  EXPECT_EQ(SplitAtEquals("Key=Value", 1), "Key");
  EXPECT_EQ(SplitAtEquals("Key=Value", 2), "Value");
  EXPECT_EQ(SplitAtEquals("abc", 1), "");
  EXPECT_EQ(SplitAtEquals("abc", 2), "abc");
  EXPECT_EQ(SplitAtEquals("a=b=c", 7), "b=c");

  // Positions count from 1, and 0 means no match.
  EXPECT_EQ(LastPos("a", "banana"), 6);
  EXPECT_EQ(LastPos("z", "banana"), 0);
  // t is looked up, unreversed, in the reversed s: "an" matches at the start of "ananab".
  EXPECT_EQ(LastPos("an", "banana"), 6);

  EXPECT_EQ(FitWidth("abc", 5), "abc  ");
  EXPECT_EQ(FitWidth("abcdef", 4), "abcd");
  EXPECT_EQ(FitWidth("abc", 3), "abc");
  EXPECT_EQ(LeftPart("abcdef", 2), "ab");
  EXPECT_EQ(LeftPart("ab", 5), "ab");
  EXPECT_EQ(LeftPart("ab", 0), "");
  EXPECT_EQ(RightPart("abcdef", 2), "ef");
  EXPECT_EQ(RightPart("ab", 5), "ab");
  // Counts of zero or below give empty text, and counts past the end give the whole string.
  EXPECT_EQ(RightPart("ab", -1), "");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(CharString('x', 0), "");

  // Fields are numbered from 1. Index 0 and indexes past the end give empty text.
  EXPECT_EQ(FieldAt("a;b;c", ';', 1), "a");
  EXPECT_EQ(FieldAt("a;b;c", ';', 2), "b");
  EXPECT_EQ(FieldAt("a;b;c", ';', 3), "");
  EXPECT_EQ(FieldAt("a;b;c", ';', 4), "");
  EXPECT_EQ(FieldAt("a;b;c", ';', 0), "");
  EXPECT_EQ(FieldAt(";x;", ';', 1), "");
  EXPECT_EQ(FieldAt(";x;", ';', 2), "x");
}

TEST(ShortStrUtils, CharacterEdits) {
  EXPECT_EQ(RemoveSpaces(" a b  c "), "abc");
  EXPECT_EQ(RemoveChar("banana", 'a'), "bnn");
  EXPECT_EQ(ReplaceChar("banana", 'a', 'o'), "bonono");
  EXPECT_EQ(ReverseStr("abc"), "cba");
  // The backslash survives while the other reserved characters are removed.
  EXPECT_EQ(StripFileNameChars("a/b:c*d?e\"f<g>h|i\\j"), "abcdefghi\\j");
  EXPECT_EQ(DigitsOnly("a1b2"), "12");
  EXPECT_EQ(DigitsOnly("abc"), "0");
  EXPECT_EQ(ReplaceFirst("one two two", "two", "three"), "one three two");
  EXPECT_EQ(ReplaceFirst("abc", "x", "y"), "abc");
  EXPECT_EQ(SplitRejoin("left=right", "="), "left=right");
  EXPECT_EQ(SplitRejoin("abc", "z"), "abc");

  // Shifts wrap modulo 256, so 0xFF+1 becomes 0x00 and 258 acts as 2. A zero shift, or a negative
  // shift down, turns each character into a space.
  EXPECT_EQ(ShiftCharsUp(B({'a', 0xFF}), 1), B({'b', 0x00}));
  EXPECT_EQ(ShiftCharsDown(B({'b', 0x00}), 1), B({'a', 0xFF}));
  EXPECT_EQ(ShiftCharsUp("abc", 256 + 2), "cde");
  EXPECT_EQ(ShiftCharsUp("abc", 0), "   ");
  EXPECT_EQ(ShiftCharsDown("ab", -3), "  ");

  const TShortString text = B({'a', 10, 'b', 13, 10, 'c'});
  // Each LF (10) becomes 11 and CR (13) becomes 12, and decoding restores the original.
  EXPECT_EQ(EncodeLineBreaks(text), B({'a', 11, 'b', 12, 11, 'c'}));
  EXPECT_EQ(DecodeLineBreaks(EncodeLineBreaks(text)), text);
}

TEST(ShortStrUtils, RomanNumerals) {
  struct {
    int n;
    const char* roman;
  } cases[] = {{1994, "MCMXCIV"}, {444, "CDXLIV"}, {4, "IV"}, {0, ""},        {1999, "MCMXCIX"},
               {1000, "M"},       {2024, "XXIV"},  {-5, ""},  {38, "XXXVIII"}};
  // Zero and negative numbers give empty text.
  for (auto c : cases) EXPECT_EQ(ToRoman(c.n), c.roman) << c.n;
}

}  // namespace
