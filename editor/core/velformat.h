#pragma once
// Format with one string argument, as the language files' texts use it
// (the close question takes the document's name this way).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velformat {

// The most characters a language file's text holds: the reader takes 1000
// bytes of the file after the "=", and no byte gives more than one character.
inline constexpr std::int64_t LongestText = 1000;

// Fills every placeholder of pattern that Format fills from one string
// argument: %[index:][-][width][.precision]s with the type letter in either
// case, the index (0 when only the colon stands) naming that argument, the
// precision cutting it, the width padding it with blanks (on the right after
// "-"); "%%" gives "%". Width and precision count characters (UTF-8 code
// points), so that a cut never splits one; a width or precision above
// LongestText counts as LongestText, so that a pattern such as %2147483647s
// costs no more than a text its file can hold. A placeholder Format would fill
// from another argument or with another type (%d, %1:s, %s after the
// argument was taken, a "*" width) stays as written, as does a "%" that
// starts no placeholder; argument positions advance as Format advances them.
std::string FormatOneString(std::string_view pattern, std::string_view arg);

// Text with "%1".."%9" standing for the arguments in order, filled in one pass
// (an argument that holds "%2" stays as it is); a number beyond the
// arguments stays as written.
std::string FillArgs(std::string_view Text, std::initializer_list<std::string_view> Args);

}  // namespace velformat
