/*
 * Runs the language window: a radio group filled from the language list, and the applying of a
 * chosen language file. Its interface texts go to widget setters collected by LangTextTargets, its
 * messages go to the message table, and Qt's own translator is swapped to match. FormCreate, run
 * by the constructor, reads the saved choice from the settings file, fills the list and applies
 * that language at once. OK applies the selection, Save applies it and also writes it to the
 * settings file, and Cancel puts back the selection the window had when it was last shown.
 */
#include "editor/ui/vellang.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTranslator>
#include <QVBoxLayout>

#include "editor/core/IniFiles.h"
#include "editor/core/velglobals.h"
#include "editor/ui/veltexts.h"
#include "editor/ui/veltune.h"
#include "editor/ui/velwidgets.h"

TLang* Lang = nullptr;

namespace {

// The selection when the window was last shown, for Cancel.
int LangIndexSaved = 0;

// Radio buttons fill rows of this width: item i goes to row i / 3, column i % 3, so item 4 sits in
// row 1, column 1.
constexpr int Columns = 3;

}  // namespace

TLang::TLang(QWidget* parent, TLangHost* host) : QDialog(parent), FHost(host) {
  setObjectName(QStringLiteral("Lang"));
  setWindowTitle(QStringLiteral("Language"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowIcon(VelIcon(nullptr, "lang"));
  setFixedSize(400, 300);
  VelKeepPlace(this);
  auto* layout = VelSilverColumn(this);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* panel = new QVBoxLayout(Panel1);
  panel->setContentsMargins(0, 0, 0, 0);
  RadioLang = new QGroupBox(Panel1);
  RadioLang->setObjectName(QStringLiteral("RadioLang"));
  new QGridLayout(RadioLang);
  FGroup = new QButtonGroup(RadioLang);
  panel->addWidget(RadioLang);
  layout->addWidget(Panel1, 1);
  // A single design-time item stands until FormCreate replaces the items with those of the
  // language list.
  SetItems({vellangfile::DesignItem});
  SetItemIndex(0);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  VelDialogButtons(GroupBox1, BitBtnOK, BitBtnSave, BitBtnCancel);
  layout->addWidget(GroupBox1);

  VelOnClick(BitBtnOK, this, &TLang::BitBtnOKClick);
  VelOnClick(BitBtnSave, this, &TLang::BitBtnSaveClick);
  VelOnClick(BitBtnCancel, this, &TLang::BitBtnCancelClick);

  // FormCreate runs last, because LoadLanguage sets texts on the buttons and group boxes made
  // above.
  FormCreate();
}

TLang::~TLang() {
  if (Lang == this) Lang = nullptr;
}

QStringList TLang::Items() const {
  QStringList out;
  for (const QRadioButton* b : FItems) out << b->text();
  return out;
}

// checkedId gives the id passed to addButton, which SetItems makes the item's position, or -1 when
// no button is checked.
int TLang::ItemIndex() const { return FGroup->checkedId(); }

void TLang::SetItemIndex(int index) {
  // An index out of range leaves the current check as it is.
  if (index >= 0 && index < static_cast<int>(FItems.size()))
    FItems[static_cast<std::size_t>(index)]->setChecked(true);
}

void TLang::SetItems(const std::vector<std::string>& items) {
  for (QRadioButton* b : FItems) delete b;
  FItems.clear();
  auto* grid = static_cast<QGridLayout*>(RadioLang->layout());
  for (const std::string& text : items) {
    // Each button's id and grid cell come from its position in FItems, so the ids run 0, 1, 2 and
    // on in list order.
    const int i = static_cast<int>(FItems.size());
    auto* b = new QRadioButton(QString::fromStdString(text), RadioLang);
    FGroup->addButton(b, i);
    grid->addWidget(b, i / Columns, i % Columns);
    FItems.push_back(b);
  }
}

std::string TLang::SelectEntry() {
  namespace g = velglobals;
  const int index = ItemIndex();
  // The radio index is also an index into LangList, so items and entries must be in the same
  // order. With no selection, or an index past the list, LangName and LangCharset keep their
  // values and the path returned is that of the language already in use.
  if (index >= 0 && index < static_cast<int>(g::LangList.size())) {
    const vellangfile::TLangEntry entry =
        vellangfile::SplitEntry(g::LangList[static_cast<std::size_t>(index)]);
    g::LangName = entry.Name;
    g::LangCharset = entry.Charset;
  }
  return vellangfile::LangFilePath(g::ProgramDir, g::LangName);
}

void TLang::FormCreate() {
  namespace g = velglobals;
  for (QWidget* w : {static_cast<QWidget*>(RadioLang), static_cast<QWidget*>(GroupBox1)})
    SetTiledBackground(w, VelBackgroundTile());
  // The saved stem is read first; ReadLangList uses it to pick the Selected item.
  const TShortString saved = vellangfile::ReadSavedStem(g::ProgramDir + g::IniFileName);
  const vellangfile::TLangListing listing =
      vellangfile::ReadLangList(g::ProgramDir + g::LngFileName, saved);
  g::LangList = listing.Entries;
  SetItems(listing.Items);
  SetItemIndex(listing.Selected);
  // The language is applied already at creation, so the other windows carry its texts before this
  // window is ever opened.
  LoadLanguage(SelectEntry());
}

void TLang::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

// Remembered on every showing, so Cancel returns to the choice of this showing and not of the
// first.
void TLang::FormActivate() { LangIndexSaved = ItemIndex(); }

void TLang::BitBtnOKClick() {
  LoadLanguage(SelectEntry());
  accept();
}

void TLang::BitBtnSaveClick() {
  namespace g = velglobals;
  LoadLanguage(SelectEntry());
  // Save writes only the language name, into the settings file in the program folder, and only
  // after the language has been applied.
  TIniFile ini(g::ProgramDir + g::IniFileName);
  ini.WriteString(vellangfile::LanguagesSection, vellangfile::LanguageKey, g::LangName.str());
  ini.UpdateFile();
  accept();
}

void TLang::BitBtnCancelClick() {
  SetItemIndex(LangIndexSaved);
  // SelectEntry runs again so that LangName and LangCharset follow the restored selection; no
  // language file is loaded here.
  SelectEntry();
  reject();
}

void TLang::LoadLanguage(const std::string& FileName) {
  // The file is read with the charset that SelectEntry has just set.
  LngMemo1.Load(FileName, velglobals::LangCharset.view());
  const auto targets = LangTextTargets(*this);
  // Each text whose target name has a setter in the map is applied; a name with no setter, such as
  // one for a window that does not exist yet, is passed over.
  vellangfile::ApplyInterfaceTexts(LngMemo1,
                                   [&](const std::string& target, const std::string& text) {
                                     const auto it = targets.find(target);
                                     if (it != targets.end())
                                       it->second(QString::fromStdString(text));
                                   });
  // The message table takes each of its texts from the language file, and its own current value is
  // the fallback when the file has none.
  veltexts::Apply(
      [this](const std::string& section, const std::string& key, const std::string& fallback) {
        return LngMemo1.LangValue(section, key, fallback);
      });
  // The host hears of the change only after the table is updated, so any text it builds from the
  // table sees the new language.
  if (FHost) FHost->LangApplied();
  LoadQtTranslations(velglobals::LangName.str());
}

QLocale LangLocale(const std::string& LangName) {
  const QString name = QString::fromStdString(LangName);
  // Compares the stem with the English name of each language, ignoring case, from the first after
  // AnyLanguage up to the last.
  for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
    const auto language = static_cast<QLocale::Language>(l);
    if (QLocale::languageToString(language).compare(name, Qt::CaseInsensitive) == 0)
      return QLocale(language);
  }
  // A stem may also be a language code such as "ru".
  const QLocale coded(name);
  // A name that is neither a language name nor a code makes a locale whose language is C; that
  // case returns the plain C locale, so callers test a single value.
  return coded.language() == QLocale::C ? QLocale::c() : coded;
}

void LoadQtTranslations(const std::string& LangName) {
  // Qt's own texts (standard buttons, file, print and page-setup dialogs)
  // follow the language applied; English is what Qt writes untranslated.
  static QPointer<QTranslator> installed;
  // The translator installed before is removed and deleted first, so at most one translator from
  // here is ever in place; the QPointer reads null if the object was destroyed elsewhere.
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  const QLocale locale = LangLocale(LangName);
  // C and English leave Qt's own texts untranslated.
  if (locale.language() == QLocale::C || locale.language() == QLocale::English) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  // Looks for a file named "qt", then "_", then the locale's name, in Qt's translations folder. If
  // it cannot be loaded or installed, the translator is deleted and Qt stays in English.
  if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator))
    installed = translator;
  else
    delete translator;
}

std::string TLang::LangValue(const std::string& Section, const std::string& Key,
                             const std::string& Default) const {
  return LngMemo1.LangValue(Section, Key, Default);
}

TLangTargets LangTextTargets(TLang& lang) {
  TLangTargets t;
  // The three setter makers differ only in the call they make: setText for labels and buttons,
  // setTitle for group boxes, setWindowTitle for windows. Each key is the target name followed by
  // ".Caption".
  const auto caption = [&](const std::string& name, auto* widget) {
    t[name + ".Caption"] = [widget](const QString& s) { widget->setText(s); };
  };
  const auto title = [&](const std::string& name, auto* widget) {
    t[name + ".Caption"] = [widget](const QString& s) { widget->setTitle(s); };
  };
  const auto window = [&](const std::string& name, QWidget* widget) {
    t[name + ".Caption"] = [widget](const QString& s) { widget->setWindowTitle(s); };
  };

  // The host's targets go in first; a key added later under the same name replaces its setter.
  if (lang.FHost) lang.FHost->AddLangTargets(t);

  // The settings window is optional, and its setters are added only when it exists.
  if (Tunes) {
    window("Tunes", Tunes);
    title("Tunes.BoxPswrd", Tunes->BoxPswrd);
    title("Tunes.BoxMetod", Tunes->BoxMetod);
    title("Tunes.BoxCHR", Tunes->BoxCHR);
    title("Tunes.BoxBIT", Tunes->BoxBIT);
    caption("Tunes.Label1", Tunes->Label1);
    caption("Tunes.Label2", Tunes->Label2);
    caption("Tunes.LengthKeyCHR.EditLabel", Tunes->LengthKeyCHRLabel);
    caption("Tunes.LengthKeyBIT.EditLabel", Tunes->LengthKeyBITLabel);
    caption("Tunes.FileKeyCHR.EditLabel", Tunes->FileKeyCHRLabel);
    caption("Tunes.FileKeyBIT.EditLabel", Tunes->FileKeyBITLabel);
    caption("Tunes.BitBtnOK", Tunes->BitBtnOK);
    caption("Tunes.BitBtnSave", Tunes->BitBtnSave);
    caption("Tunes.BitBtnCancel", Tunes->BitBtnCancel);
  }

  window("Lang", &lang);
  caption("Lang.BitBtnOK", lang.BitBtnOK);
  caption("Lang.BitBtnSave", lang.BitBtnSave);
  caption("Lang.BitBtnCancel", lang.BitBtnCancel);
  return t;
}
