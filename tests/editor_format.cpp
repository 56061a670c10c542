// Format with one string argument: the placeholders it fills and those it
// leaves as written.
#include <gtest/gtest.h>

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

}  // namespace
