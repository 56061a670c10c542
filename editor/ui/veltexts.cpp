/*
 * Keeps the windows' interface texts as global strings that windows read directly, paired in one
 * table with their language-file section, key and English default. Apply fills every string from a
 * language lookup, and also fills velglobals' note texts from the "[MESSAGE]" section. Reset
 * restores the defaults and runs once during static initialisation. WithName puts a file name or
 * an address into a text.
 */
#include "editor/ui/veltexts.h"

#include "editor/core/velglobals.h"

namespace veltexts {

// These are defined above the initialiser that calls Reset. Within one file, static objects are
// constructed in the order they are defined, so the strings exist before Reset writes to them.
QString FindTitle, ReplaceTitle, FindWhat, ReplaceWith, MatchCase, Direction, Up, Down, FindNext,
    ReplaceOne, ReplaceAll;
QString TextLoading, StopWaiting, BitLenKey, SaveNotUtf8, SaveBeforeOpen, NoBrowser;

// The table is a function-local static, built on its first call. It is therefore whole even when
// the first call comes during static initialisation.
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
      {"[MESSAGE]", "StopWaiting", "Stop waiting", &StopWaiting},
      {"[MESSAGE]", "BitLenKey", "The length of a BIT key must be a multiple of 8, from 8 to 32760",
       &BitLenKey},
      {"[MESSAGE]", "SaveNotUtf8",
       "The text opened from %1 is not valid UTF-8: the password, the keys or the ticked passes "
       "may have been wrong. Saving it would encipher this garbled text over the file, and the "
       "document in the file would be lost. Save over %1 all the same?",
       &SaveNotUtf8},
      {"[MESSAGE]", "SaveBeforeOpen", "Save the changes before opening another file",
       &SaveBeforeOpen},
      {"[MESSAGE]", "NoBrowser", "No web browser could be started to open %1", &NoBrowser},
  };
  return table;
}

// The lookup gets each entry's own default and returns it for a key the file lacks. The note texts
// take the lookup's result as it stands, with no QString conversion.
void Apply(const TLookup& lookup) {
  for (const TUiText& t : Table())
    *t.Value = QString::fromStdString(lookup(t.Section, t.Key, t.Default));
  // The display-free code's own texts come from the same section.
  for (const velglobals::TNoteText& t : velglobals::NoteTexts())
    *t.Value = lookup("[MESSAGE]", t.Key, t.Default);
}

// QString::arg replaces every "%1", so the two in SaveNotUtf8 both get the file name. "Save the
// changes before opening another file" with Name "a.vel" becomes "Save the changes before opening
// another file a.vel".
QString WithName(const QString& text, const QString& Name) {
  if (!text.contains(QLatin1String("%1"))) return text + QLatin1Char(' ') + Name;
  return text.arg(Name);
}

void Reset() {
  // Only the table's strings are reset; the note texts keep whatever Apply last gave them.
  for (const TUiText& t : Table()) *t.Value = QString::fromUtf8(t.Default);
}

namespace {
// The defaults are in place before any window is made.
const bool Initialised = (Reset(), true);
}  // namespace

}  // namespace veltexts
