/*
 * Two accessors each build a map once, on first call, and hand back a reference to it, so every
 * test reads the same read-only table; a constant names the help file. Lookups go by exact key: a
 * slot or widget path absent from the map is simply not found, and a full dotted path is one key,
 * however many parts it has.
 */
#pragma once
// The English interface written out by hand: what every message slot and
// every widget text reads when no language file has been applied. Tests
// compare against these rather than against the tables they check.
#include <map>
#include <string>

namespace testsupport {

// Message slot key -> its English text.
inline const std::map<std::string, std::string>& EnglishMessages() {
  // A function-local static is built once, on the first call from any thread, and lives until the
  // program ends, so the returned reference never dangles. If a key were listed twice, the map's
  // initializer-list construction would keep only the first entry and drop the later one without
  // an error.
  static const std::map<std::string, std::string> texts = {
      {"ButtonOK", "OK"},
      {"ButtonCancel", "Cancel"},
      {"ButtonSave", "Save"},
      {"ButtonLoad", "Load"},
      {"ButtonYes", "Yes"},
      {"ButtonNo", "No"},
      {"ButtonBreak", "Break"},
      {"ButtonDelete", "Delete"},
      {"Crypt", "Encrypt"},
      {"Drypt", "Decrypt"},
      {"Command", "Command"},
      {"NotSeleFile", "Not selected file(s)"},
      {"EmptyBuffer", "Clipboard is empty"},
      {"NotMetod", "Not selected method(s) encryption"},
      {"PwdNotEnter", "Do not put your password"},
      {"PwdNotEqu", "Passwords do not match"},
      {"NotKey", "Not selected file encryption key"},
      {"Marked", "Selected: "},
      {"EntLenKey", "Enter the key length"},
      {"CrtErrFile", "Create Error File: "},
      {"OpnErrFile", "Open Error File: "},
      {"UnableFile", "Unable to open the in file: "},
      {"NotDelFile", "Not delete file: "},
      {"msgLoadForm", "Download help file"},
      {"msgLoad", "File support can be downloaded from the program:"},
      {"msgLoadOK", "Download successful"},
      {"msgLoadERR", "Upload error"},
      {"OverWrite", "Save file?"},
      {"Find", "Search.."},
      {"Found", "Has found.."},
      {"NotFound", "Has not found.."},
      {"Replace", "Has replace.."},
      {"UrlLoadHlp", "https://quorvan.org/help/"},
      {"UrlHome", "https://quorvan.org/"},
  };
  // Every call returns the same object, so two callers always compare against one shared table.
  return texts;
}

// inline constexpr gives one shared definition across every file that includes this header; the
// value is a bare file name with no folder.
inline constexpr const char* EnglishHelpFileName = "velmoren.chm";

// Widget text ("Form.Component.Property") -> its English text.
inline const std::map<std::string, std::string>& EnglishWidgetTexts() {
  // Texts are keyed per form and component, so one English word appears under several keys, for
  // example OK for both the Lang and the Tunes buttons. Nested properties such as an EditLabel's
  // caption stay a single four-part key.
  static const std::map<std::string, std::string> texts = {
      {"Lang.Caption", "Language"},
      {"Lang.BitBtnOK.Caption", "OK"},
      {"Lang.BitBtnSave.Caption", "Save"},
      {"Lang.BitBtnCancel.Caption", "Cancel"},
      {"Velmor.ActionLang.Caption", "Language"},
      {"Velmor.ActionInfo.Caption", "About"},
      {"Velmor.ActionHelp.Caption", "Contents"},
      {"Velmor.ActionTunes.Caption", "Encryption"},
      {"Tunes.Caption", "Preferences"},
      {"Tunes.BoxPswrd.Caption", "Password"},
      {"Tunes.BoxMetod.Caption", "Encryption method"},
      {"Tunes.BoxCHR.Caption", "Key CHR"},
      {"Tunes.BoxBIT.Caption", "Key BIT"},
      {"Tunes.Label1.Caption", "One"},
      {"Tunes.Label2.Caption", "Two"},
      {"Tunes.LengthKeyCHR.EditLabel.Caption", "Length"},
      {"Tunes.LengthKeyBIT.EditLabel.Caption", "Length"},
      {"Tunes.FileKeyCHR.EditLabel.Caption", "File"},
      {"Tunes.FileKeyBIT.EditLabel.Caption", "File"},
      {"Tunes.BitBtnOK.Caption", "OK"},
      {"Tunes.BitBtnSave.Caption", "Save"},
      {"Tunes.BitBtnCancel.Caption", "Cancel"},
      {"Velmor.MenuItem1.Caption", "File"},
      {"Velmor.MenuItem2.Caption", "Edit"},
      {"Velmor.MenuItem3.Caption", "Search"},
      {"Velmor.MenuItem4.Caption", "Options"},
      {"Velmor.MenuItem5.Caption", "Help"},
      {"Velmor.ActionNew.Caption", "New"},
      {"Velmor.ActionOpen.Caption", "Open"},
      {"Velmor.ActionSave.Caption", "Save"},
      {"Velmor.ActionSaveAs.Caption", "Save As"},
      {"Velmor.ActionPrint.Caption", "Print"},
      {"Velmor.ActionPrintSetup.Caption", "Print Setup"},
      {"Velmor.ActionExit.Caption", "Exit"},
      {"Velmor.ActionUndo.Caption", "Undo"},
      {"Velmor.ActionCut.Caption", "Cut"},
      {"Velmor.ActionCopy.Caption", "Copy"},
      {"Velmor.ActionPaste.Caption", "Paste"},
      {"Velmor.ActionSelectAll.Caption", "Select All"},
      {"Velmor.ActionFind.Caption", "Find"},
      {"Velmor.ActionSearch.Caption", "Search again"},
      {"Velmor.ActionReplace.Caption", "Replace"},
      {"Velmor.ActionNew.Hint", "Create new file"},
      {"Velmor.ActionOpen.Hint", "Open file"},
      {"Velmor.ActionSave.Hint", "Save file"},
      {"Velmor.ActionSaveAs.Hint", "Save file As..."},
      {"Velmor.ActionPrint.Hint", "Print text"},
      {"Velmor.ActionPrintSetup.Hint", "Printer Setup"},
      {"Velmor.ActionExit.Hint", "Exit from programm"},
      {"Velmor.ActionUndo.Hint", "Undo edit text"},
      {"Velmor.ActionCut.Hint", "Cut edit text"},
      {"Velmor.ActionCopy.Hint", "Copy edit text"},
      {"Velmor.ActionPaste.Hint", "Paste edit text"},
      {"Velmor.ActionFind.Hint", "Find text"},
      {"Velmor.ActionReplace.Hint", "Search and replace text"},
  };
  // Returned by reference to the static, never copied per call.
  return texts;
}

}  // namespace testsupport
