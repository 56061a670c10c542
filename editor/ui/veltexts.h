#pragma once
// Interface texts of the windows that the message table does not hold: the
// find and replace dialogs, the encryption dialog's line while the text goes
// into the memo and its button that stops a wait for a lock, the rule for a
// BIT key's length, the question before a garbled text is saved over its
// file, the title of the save that comes before an open, and the word that
// no browser could be started. Each comes from the language file like every
// other text and has an English default; "%1" in a text stands for a file
// name or an address.
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace veltexts {

extern QString FindTitle, ReplaceTitle, FindWhat, ReplaceWith, MatchCase, Direction, Up, Down,
    FindNext, ReplaceOne, ReplaceAll;
extern QString TextLoading, StopWaiting, BitLenKey, SaveNotUtf8, SaveBeforeOpen, NoBrowser;

// The text with "%1" standing for Name; a text without it gets the name at its end.
QString WithName(const QString& text, const QString& Name);

struct TUiText {
  const char* Section;  // with its brackets, as the language file writes it
  const char* Key;
  const char* Default;
  QString* Value;
};
const std::vector<TUiText>& Table();

// Section, key and default in; the language file's text (UTF-8) out.
using TLookup =
    std::function<std::string(const std::string&, const std::string&, const std::string&)>;
// Every text from the lookup; a text the file lacks takes its default.
void Apply(const TLookup& lookup);
// Every text back to its English default.
void Reset();

}  // namespace veltexts
