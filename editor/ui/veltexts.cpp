#include "editor/ui/veltexts.h"

namespace veltexts {

QString FindTitle, ReplaceTitle, FindWhat, ReplaceWith, MatchCase, Direction, Up, Down, FindNext,
    ReplaceOne, ReplaceAll;
QString TextLoading, BitLenKey;

const std::vector<TUiText>& Table() {
  // No key ends with another key of its section: a lookup takes the first
  // line that holds its key followed by "=".
  static const std::vector<TUiText> table{
      {"[SEARCH]", "FindTitle", "Find", &FindTitle},
      {"[SEARCH]", "ReplaceTitle", "Replace", &ReplaceTitle},
      {"[SEARCH]", "What", "Find what:", &FindWhat},
      {"[SEARCH]", "With", "Replace with:", &ReplaceWith},
      {"[SEARCH]", "MatchCase", "Match case", &MatchCase},
      {"[SEARCH]", "Direction", "Direction", &Direction},
      {"[SEARCH]", "Up", "Up", &Up},
      {"[SEARCH]", "Down", "Down", &Down},
      {"[SEARCH]", "FindNext", "Find Next", &FindNext},
      {"[SEARCH]", "Replace", "Replace", &ReplaceOne},
      {"[SEARCH]", "ReplaceAll", "Replace All", &ReplaceAll},
      {"[MESSAGE]", "TextLoading", "Loading the text...", &TextLoading},
      {"[MESSAGE]", "BitLenKey", "The length of a BIT key must be a multiple of 8, from 8 to 32760",
       &BitLenKey},
  };
  return table;
}

void Apply(const TLookup& lookup) {
  for (const TUiText& t : Table())
    *t.Value = QString::fromStdString(lookup(t.Section, t.Key, t.Default));
}

void Reset() {
  for (const TUiText& t : Table()) *t.Value = QString::fromUtf8(t.Default);
}

namespace {
// The defaults are in place before any window is made.
const bool Initialised = (Reset(), true);
}  // namespace

}  // namespace veltexts
