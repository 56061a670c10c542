// Format with one string argument: the placeholders it fills and those it
// leaves as written.
#include <gtest/gtest.h>

#include <string>

#include "editor/core/velformat.h"

namespace {

struct TCase {
  const char* Pattern;
  const char* Arg;
  const char* Expected;
};

TEST(FormatOneString, FillsWhatFormatFillsFromOneStringAndKeepsTheRest) {
  const TCase cases[] = {
      {"Save file?", "/tmp/a", "Save file?"},
      {"Save %s?", "/tmp/a", "Save /tmp/a?"},
      {"Save %S?", "/tmp/a", "Save /tmp/a?"},
      {"Save %0:s?", "/tmp/a", "Save /tmp/a?"},
      {"Save %:s?", "/tmp/a", "Save /tmp/a?"},
      {"%0:s and %0:S", "x", "x and x"},
      {"[%10s]", "abc", "[       abc]"},
      {"[%-10s]", "abc", "[abc       ]"},
      {"[%2s]", "abcdef", "[abcdef]"},
      {"[%.2s]", "abcdef", "[ab]"},
      {"[%.s]", "abcdef", "[]"},
      {"[%6.2s]", "abcdef", "[    ab]"},
      {"[%-6.2s]", "abcdef", "[ab    ]"},
      {"[%0:-5.3s]", "abcdef", "[abc  ]"},
      {"100%% sure: %s", "f", "100% sure: f"},
      {"%%s", "f", "%s"},
      // Only one argument: a second placeholder has none.
      {"%s and %s", "f", "f and %s"},
      {"%0:s and %s", "f", "f and %s"},
      {"%1:s", "f", "%1:s"},
      {"%1:s then %0:s", "f", "%1:s then f"},
      // Other types take no string; they still use up their argument.
      {"%d", "f", "%d"},
      {"%d %s", "f", "%d %s"},
      {"%x|%0:s", "f", "%x|f"},
      {"%*s", "f", "%*s"},
      {"%.*s", "f", "%.*s"},
      // No placeholder at all: the percent sign stands.
      {"50% off %s", "f", "50% off f"},
      {"end %", "f", "end %"},
      {"end %5", "f", "end %5"},
      {"%q %s", "f", "%q f"},
      {"%99999999999s", "f", "%99999999999s"},
      // Characters, not bytes: a cut never splits one.
      {"[%.2s]", "\xD0\xB4\xD0\xB0\xD0\xBD", "[\xD0\xB4\xD0\xB0]"},
      {"[%4s]", "\xD0\xB4\xD0\xB0", "[  \xD0\xB4\xD0\xB0]"},
      {"%s", "", ""},
      {"%s%%", "%s", "%s%"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(velformat::FormatOneString(c.Pattern, c.Arg), c.Expected) << c.Pattern;
}

// A language file holds at most 1000 characters, and no width or precision
// reaches beyond that: %2147483647s pads to 1000, not to two thousand million.
TEST(FormatOneString, WidthAndPrecisionStopAtTheLongestTextOfALanguageFile) {
  const std::string blanks999(999, ' ');
  const std::string a1200(1200, 'a');
  struct {
    const char* Pattern;
    std::string Arg;
    std::string Expected;
  } const cases[] = {
      {"[%1000s]", "f", "[" + blanks999 + "f]"},
      {"[%1001s]", "f", "[" + blanks999 + "f]"},
      {"[%2147483647s]", "f", "[" + blanks999 + "f]"},
      {"[%-2147483647s]", "f", "[f" + blanks999 + "]"},
      {"[%0:2147483647S]", "f", "[" + blanks999 + "f]"},
      {"[%000000000002147483647s]", "f", "[" + blanks999 + "f]"},
      {"[%2147483647s]", "\xD0\xB4\xD0\xB0", "[" + std::string(998, ' ') + "\xD0\xB4\xD0\xB0]"},
      {"[%2147483647s]", a1200, "[" + a1200 + "]"},
      // Each placeholder is bounded by itself.
      {"%0:2147483647s|%0:-2147483647s", "f", blanks999 + "f|f" + blanks999},
      // Beyond an int the number is no width: the placeholder stays as written.
      {"[%2147483648s]", "f", "[%2147483648s]"},
      {"[%-99999999999s]", "f", "[%-99999999999s]"},
      {"[%.2147483648s]", "f", "[%.2147483648s]"},
      {"[%.999s]", a1200, "[" + std::string(999, 'a') + "]"},
      {"[%.1000s]", a1200, "[" + std::string(1000, 'a') + "]"},
      {"[%.1001s]", a1200, "[" + std::string(1000, 'a') + "]"},
      {"[%.2147483647s]", a1200, "[" + std::string(1000, 'a') + "]"},
      {"[%.2147483647s]", "abc", "[abc]"},
      {"[%2147483647.2147483647s]", "abc", "[" + std::string(997, ' ') + "abc]"},
      {"[%-2147483647.2s]", "abc", "[ab" + std::string(998, ' ') + "]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(velformat::FormatOneString(c.Pattern, c.Arg), c.Expected) << c.Pattern;
}

}  // namespace
