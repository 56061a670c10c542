/*
 * Builds the preferences dialog. It has fifteen pass boxes kept in the METOD section of the
 * per-user settings file, the password pair, and a group each for the CHR and BIT keys with a
 * length field and Create and Load buttons. The constructor builds the widgets, wires every button
 * through VelOnClick and then reads the boxes in FormCreate. Each showing snapshots the boxes so
 * that Cancel or Escape restores them, Save writes them and accepts, and OK accepts without
 * writing. Key-length typing goes through eventFilter to velkeys::LengthKeyKeyPress, with
 * TLengthValidator refusing every other edit; key creation and loading are left to velkeys.
 */
#include "editor/ui/veltune.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

#include "editor/core/IniFiles.h"
#include "editor/core/velglobals.h"
#include "editor/ui/veldialogs.h"
#include "editor/ui/veltexts.h"
#include "editor/ui/velwidgets.h"

// The destructor clears this only while it still points at the window being destroyed.
TTunes* Tunes = nullptr;

namespace {

// The boxes' states at the last showing of the window, for Cancel.
std::array<bool, 15> TuneSnapshot{};

// FormCreate reads from this section and BitBtnSaveClick writes to it.
constexpr const char* SettingsSection = "METOD";

// Settings keys and defaults, in pass order.
struct TPassFlag {
  const char* Caption;
  const char* Key;
  bool Default;
};
// Entry i belongs to FPassBoxes[i] and to PassBox(i + 1). Reordering entries changes which
// settings key each box reads and writes. Only DES is ticked when the file has no entry.
constexpr std::array<TPassFlag, 15> PassFlags{{
    {"DES", "dCHECKBOX1", true},
    {"Blowfish", "dCHECKBOX2", false},
    {"IDEA", "dCHECKBOX3", false},
    {"Misty1", "dCHECKBOX4", false},
    {"Rijndael", "dCHECKBOX5", false},
    {"Twofish", "dCHECKBOX6", false},
    {"Cast128", "dCHECKBOX7", false},
    {"Cast256", "dCHECKBOX8", false},
    {"RC2", "dCHECKBOX9", false},
    {"RC5", "dCHECKBOX10", false},
    {"RC6", "dCHECKBOX11", false},
    {"GOST", "dCHECKBOX12", false},
    {"TEA", "dCHECKBOX13", false},
    {"CHR", "bCHECKBOX1", false},
    {"BIT", "bCHECKBOX2", false},
}};

// Row and column of each box in the method group.
constexpr std::array<std::pair<int, int>, 15> PassPlaces{{
    {0, 0},
    {1, 0},
    {2, 0},
    {3, 0},
    {4, 0},  // DES .. Rijndael
    {0, 1},
    {1, 1},
    {2, 1},  // Twofish, Cast128, Cast256
    {0, 2},
    {2, 2},
    {4, 2},  // RC2, RC5, RC6
    {3, 1},
    {4, 1},  // GOST, TEA
    {0, 3},
    {4, 3},  // CHR, BIT
}};

// A length field holds a decimal number up to the largest key length; the
// key-press filter handles typing at the end, this refuses every other road
// (a digit in the middle, a paste).
class TLengthValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  // Five characters at most keeps toInt within int range before the comparison. "007" is
  // Acceptable as 7.
  State validate(QString& input, int&) const override {
    if (input.size() > 5) return Invalid;
    for (const QChar c : input)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
    // An empty field is Acceptable so that it can be cleared; LengthOf then reads it as 0.
    return input.isEmpty() || input.toInt() <= velkeys::MaxKeyLength ? Acceptable : Invalid;
  }
};

}  // namespace

TTunes::TTunes(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tunes"));
  setWindowTitle(QStringLiteral("Preferences"));
  setWindowIcon(VelIcon(nullptr, "tunes"));
  resize(590, 407);
  VelKeepPlace(this);
  // A zero-margin silver column that the five groups below fill from top to bottom.
  auto* layout = VelSilverColumn(this);

  BoxMetod = new QGroupBox(QStringLiteral("Encryption method"), this);
  BoxMetod->setObjectName(QStringLiteral("BoxMetod"));
  auto* grid = new QGridLayout(BoxMetod);
  for (std::size_t i = 0; i < FPassBoxes.size(); ++i) {
    auto* box = new QCheckBox(QString::fromLatin1(PassFlags[i].Caption), BoxMetod);
    // Indexes 0 to 12 become CheckBox1 to CheckBox13; index 13 becomes btCheckBox1 (CHR) and index
    // 14 becomes btCheckBox2 (BIT).
    box->setObjectName(i < 13 ? QStringLiteral("CheckBox%1").arg(i + 1)
                              : QStringLiteral("btCheckBox%1").arg(i - 12));
    grid->addWidget(box, PassPlaces[i].first, PassPlaces[i].second);
    FPassBoxes[i] = box;
  }
  // Four equal columns, so the boxes line up whatever the caption widths.
  for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
  // The named public pointers alias the array slots, so both ways of reaching a box name the same
  // widget.
  CheckBox1 = FPassBoxes[0], CheckBox2 = FPassBoxes[1], CheckBox3 = FPassBoxes[2];
  CheckBox4 = FPassBoxes[3], CheckBox5 = FPassBoxes[4], CheckBox6 = FPassBoxes[5];
  CheckBox7 = FPassBoxes[6], CheckBox8 = FPassBoxes[7], CheckBox9 = FPassBoxes[8];
  CheckBox10 = FPassBoxes[9], CheckBox11 = FPassBoxes[10], CheckBox12 = FPassBoxes[11];
  CheckBox13 = FPassBoxes[12], btCheckBox1 = FPassBoxes[13], btCheckBox2 = FPassBoxes[14];
  // Stretch factor 1: the method group alone takes any spare height.
  layout->addWidget(BoxMetod, 1);

  BoxPswrd = new QGroupBox(QStringLiteral("Password"), this);
  BoxPswrd->setObjectName(QStringLiteral("BoxPswrd"));
  auto* pswrd = new QHBoxLayout(BoxPswrd);
  pswrd->setContentsMargins(8, 2, 8, 4);
  Password1 = new QLineEdit(BoxPswrd);
  Password1->setObjectName(QStringLiteral("Password1"));
  Label1 = new QLabel(QStringLiteral("One"), BoxPswrd);
  Password2 = new QLineEdit(BoxPswrd);
  Password2->setObjectName(QStringLiteral("Password2"));
  Label2 = new QLabel(QStringLiteral("Two"), BoxPswrd);
  for (QLineEdit* e : {Password1, Password2}) {
    e->setEchoMode(QLineEdit::Password);
    // An asterisk for every character, not the style's own mask.
    e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    // Asks input methods not to predict or learn what is typed.
    e->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  }
  pswrd->addWidget(Password1, 1);
  pswrd->addWidget(Label1);
  pswrd->addSpacing(16);
  pswrd->addWidget(Password2, 1);
  pswrd->addWidget(Label2);
  layout->addWidget(BoxPswrd);

  // MakeKeyGroup fills the member pointers passed by reference; the default lengths are 2048 for
  // CHR and 128 for BIT.
  BoxCHR =
      MakeKeyGroup(QStringLiteral("Key CHR"), QStringLiteral("2048"), LengthKeyCHR,
                   LengthKeyCHRLabel, CreateKeyCHR, FileKeyCHR, FileKeyCHRLabel, OpenFileKeyCHR);
  BoxCHR->setObjectName(QStringLiteral("BoxCHR"));
  LengthKeyCHR->setObjectName(QStringLiteral("LengthKeyCHR"));
  layout->addWidget(BoxCHR);
  BoxBIT =
      MakeKeyGroup(QStringLiteral("Key BIT"), QStringLiteral("128"), LengthKeyBIT,
                   LengthKeyBITLabel, CreateKeyBIT, FileKeyBIT, FileKeyBITLabel, OpenFileKeyBIT);
  BoxBIT->setObjectName(QStringLiteral("BoxBIT"));
  LengthKeyBIT->setObjectName(QStringLiteral("LengthKeyBIT"));
  layout->addWidget(BoxBIT);

  BoxButton = new QGroupBox(this);
  BoxButton->setObjectName(QStringLiteral("BoxButton"));
  VelDialogButtons(BoxButton, BitBtnOK, BitBtnSave, BitBtnCancel);
  layout->addWidget(BoxButton);

  // Through VelOnClick, an exception escaping a handler shows in the error box instead of leaving
  // the event loop.
  VelOnClick(BitBtnOK, this, &TTunes::BitBtnOKClick);
  VelOnClick(BitBtnSave, this, &TTunes::BitBtnSaveClick);
  VelOnClick(BitBtnCancel, this, &TTunes::BitBtnCancelClick);
  VelOnClick(CreateKeyCHR, this, &TTunes::CreateKeyCHRClick);
  VelOnClick(CreateKeyBIT, this, &TTunes::CreateKeyBITClick);
  VelOnClick(OpenFileKeyCHR, this, &TTunes::OpenFileKeyCHRClick);
  VelOnClick(OpenFileKeyBIT, this, &TTunes::OpenFileKeyBITClick);
  // Any of the thirteen cipher boxes re-decides whether the password group is enabled.
  for (int i = 0; i < 13; ++i)
    connect(FPassBoxes[i], &QCheckBox::toggled, this, [this] { CheckBox1Change(); });
  connect(btCheckBox1, &QCheckBox::toggled, this, [this] { btCheckBox1Change(); });
  connect(btCheckBox2, &QCheckBox::toggled, this, [this] { btCheckBox2Change(); });

  // Runs last, once every widget and connection exists, because it ticks boxes and calls the
  // handlers that use the groups.
  FormCreate();
}

TTunes::~TTunes() {
  if (Tunes == this) Tunes = nullptr;
}

// Each reference parameter receives the widget made for it; all of them are children of the
// returned group.
QGroupBox* TTunes::MakeKeyGroup(const QString& title, const QString& length, QLineEdit*& lengthEdit,
                                QLabel*& lengthLabel, QPushButton*& create, QLineEdit*& fileEdit,
                                QLabel*& fileLabel, QPushButton*& open) {
  auto* group = new QGroupBox(title, this);
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(8, 2, 8, 4);
  lengthLabel = new QLabel(QStringLiteral("Length"), group);
  lengthEdit = new QLineEdit(length, group);
  lengthEdit->setMaximumWidth(70);
  // The validator is parented to its edit and goes with it.
  lengthEdit->setValidator(new TLengthValidator(lengthEdit));
  // The dialog sees this field's key presses first, in eventFilter.
  lengthEdit->installEventFilter(this);
  lengthLabel->setBuddy(lengthEdit);
  create = VelBitmapButton(QStringLiteral("Create"), "keycreate", group);
  fileLabel = new QLabel(QStringLiteral("File"), group);
  fileEdit = new QLineEdit(group);
  // Only a successful Create or Load writes this field.
  fileEdit->setReadOnly(true);
  fileLabel->setBuddy(fileEdit);
  open = VelBitmapButton(QStringLiteral("Load"), "open", group);
  row->addWidget(lengthLabel);
  row->addWidget(lengthEdit);
  row->addWidget(create);
  row->addSpacing(12);
  row->addWidget(fileLabel);
  row->addWidget(fileEdit, 1);
  row->addWidget(open);
  return group;
}

// PassBox(1) is DES and PassBox(14) is CHR; 0 and 16 give null.
QCheckBox* TTunes::PassBox(int step) const {
  if (step < 1 || step > static_cast<int>(FPassBoxes.size())) return nullptr;
  return FPassBoxes[static_cast<std::size_t>(step - 1)];
}

std::string TTunes::SettingsFileName() { return velglobals::UserDir + velglobals::IniFileName; }

void TTunes::FormCreate() {
  for (QWidget* box : {BoxPswrd, BoxMetod, BoxButton, BoxCHR, BoxBIT})
    SetTiledBackground(box, VelBackgroundTile());
  const TIniFile ini(SettingsFileName());
  // A key missing from the file takes its PassFlags default.
  for (std::size_t i = 0; i < FPassBoxes.size(); ++i)
    FPassBoxes[i]->setChecked(
        ini.ReadBool(SettingsSection, PassFlags[i].Key, PassFlags[i].Default));
  // setChecked emits toggled only when the state changes, so a box left unticked would never run
  // its handler; these calls set every group's enabled state from what was read.
  CheckBox1Change();
  btCheckBox1Change();
  btCheckBox2Change();
}

// The snapshot is taken at every showing, so Cancel returns to this showing's state, not to what
// the file holds.
void TTunes::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
  CheckBox1->setFocus();
}

void TTunes::FormActivate() {
  for (std::size_t i = 0; i < FPassBoxes.size(); ++i) TuneSnapshot[i] = FPassBoxes[i]->isChecked();
}

// Only the first thirteen passes need the password; CHR and BIT use their keys.
void TTunes::CheckBox1Change() {
  bool cipher = false;
  for (int i = 0; i < 13; ++i)
    cipher = cipher || FPassBoxes[static_cast<std::size_t>(i)]->isChecked();
  BoxPswrd->setEnabled(cipher);
}

void TTunes::btCheckBox1Change() { BoxCHR->setEnabled(btCheckBox1->isChecked()); }

void TTunes::btCheckBox2Change() { BoxBIT->setEnabled(btCheckBox2->isChecked()); }

// The ticked passes stay in effect for the session but are not written to the settings file.
void TTunes::BitBtnOKClick() { accept(); }

void TTunes::BitBtnCancelClick() { reject(); }

// setChecked emits toggled for each box that changes, so the groups' enabled states follow the
// restored boxes.
void TTunes::reject() {
  // Escape ends here too and cancels, as in any dialog.
  for (std::size_t i = 0; i < FPassBoxes.size(); ++i) FPassBoxes[i]->setChecked(TuneSnapshot[i]);
  QDialog::reject();
}

// Only a window still on screen is accepted; either way, the close goes ahead.
void TTunes::closeEvent(QCloseEvent* event) {
  // The frame's close button keeps what the boxes show, as OK does.
  if (isVisible()) accept();
  event->accept();
}

// Writes only the fifteen pass flags; passwords and key files are not stored. UpdateFile puts them
// on disk before the window closes.
void TTunes::BitBtnSaveClick() {
  TIniFile ini(SettingsFileName());
  for (std::size_t i = 0; i < FPassBoxes.size(); ++i)
    ini.WriteBool(SettingsSection, PassFlags[i].Key, FPassBoxes[i]->isChecked());
  ini.UpdateFile();
  accept();
}

// Returning true swallows a key press; any other event or field goes on to QDialog.
bool TTunes::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == LengthKeyCHR || watched == LengthKeyBIT)) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Editing keys (Backspace, Delete, the arrows, shortcuts) bring no
    // printable character and work as in any field.
    if (text.size() == 1 && text[0].isPrint()) {
      // A non-ASCII character becomes '?', which LengthKeyPress drops as a non-digit.
      const char key = text[0].unicode() < 0x80 ? static_cast<char>(text[0].unicode()) : '?';
      const bool take =
          watched == LengthKeyCHR ? LengthKeyCHRKeyPress(key) : LengthKeyBITKeyPress(key);
      // A refused character is consumed here and never reaches the field.
      return !take;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool TTunes::LengthKeyCHRKeyPress(char key) { return LengthKeyPress(LengthKeyCHR, key); }

bool TTunes::LengthKeyBITKeyPress(char key) { return LengthKeyPress(LengthKeyBIT, key); }

bool TTunes::LengthKeyPress(QLineEdit* field, char key) {
  // Anything but a digit is dropped without a word.
  if (key < '0' || key > '9') return false;
  // The limit applies to what the field would hold: the digit replaces the
  // selection, or goes in at the caret.
  const QString text = field->text();
  // With text "2048" and "04" selected, from is 1 and to is 3. Without a selection, both are the
  // caret position.
  const int from = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
  const int to = field->hasSelectedText() ? from + field->selectedText().size() : from;
  std::string fieldText = text.toStdString();
  char typed = key;
  // The character offsets become byte offsets in the UTF-8 text that velkeys works on.
  try {
    velkeys::LengthKeyKeyPress(fieldText, text.left(from).toStdString().size(),
                               text.left(to).toStdString().size(), typed);
  } catch (const velkeys::EConvertError&) {
    return false;
  }
  // A zeroed character means velkeys rewrote fieldText: the field takes that text and the key
  // press itself is dropped.
  if (typed == '\0') field->setText(QString::fromStdString(fieldText));
  return typed != '\0';
}

std::int64_t TTunes::LengthOf(const QLineEdit* field) {
  // An empty or unreadable length is a missing length, not a crash.
  try {
    return velkeys::StrToInt(field->text().toStdString());
  } catch (const velkeys::EConvertError&) {
    return 0;
  }
}

void TTunes::CreateKeyCHRClick() { CreateKey(velkeys::TKeyKind::CHR, LengthKeyCHR, FileKeyCHR); }

void TTunes::CreateKeyBITClick() {
  // A BIT key spans whole bytes: a length that breaks only that rule is
  // told so, rather than asked for again.
  const std::int64_t length = LengthOf(LengthKeyBIT);
  // A length of 100 gives 100 % 8 = 4 and only this message. A length of 0, or one beyond
  // MaxKeyLength, goes on to CreateKey, where DrawKey reports it.
  if (length > 0 && length <= velkeys::MaxKeyLength && length % 8 != 0) {
    VelDialogs().ShowMessage(veltexts::BitLenKey.toStdString());
    return;
  }
  CreateKey(velkeys::TKeyKind::BIT, LengthKeyBIT, FileKeyBIT);
}

void TTunes::OpenFileKeyCHRClick() {
  OpenFileKey(velkeys::TKeyKind::CHR, LengthKeyCHR, FileKeyCHR);
}

void TTunes::OpenFileKeyBITClick() {
  OpenFileKey(velkeys::TKeyKind::BIT, LengthKeyBIT, FileKeyBIT);
}

void TTunes::CreateKey(velkeys::TKeyKind kind, QLineEdit* lengthEdit, QLineEdit* fileEdit) {
  std::string message;
  velkeys::TNewKey key;
  // A failure with an empty message returns without a word.
  if (!velkeys::DrawKey(kind, LengthOf(lengthEdit), key, message)) {
    if (!message.empty()) VelDialogs().ShowMessage(message);
    return;
  }
  std::string name;
  if (!VelDialogs().ExecuteSaveDialog(name)) {
    // No key of this kind any more, and the field names no file.
    velkeys::ClearKey(kind);
    fileEdit->clear();
    return;
  }
  // The new key is taken into use only once its file holds it; the field
  // keeps naming the file of the key in use until then.
  if (!velkeys::StoreNewKey(kind, key, name, message)) {
    VelDialogs().ShowMessage(message);
    return;
  }
  fileEdit->setText(QString::fromStdString(name));
  if (!message.empty()) VelDialogs().ShowMessage(message);  // stored, but not flushed
}

void TTunes::OpenFileKey(velkeys::TKeyKind kind, QLineEdit* lengthEdit, QLineEdit* fileEdit) {
  std::string name;
  // A cancelled open dialog changes nothing.
  if (!VelDialogs().ExecuteOpenDialog(name)) return;
  std::string message;
  // On a failed load, the message is shown and both fields keep naming the key in use.
  if (!velkeys::LoadKey(kind, name, message)) {
    VelDialogs().ShowMessage(message);
    return;
  }
  fileEdit->setText(QString::fromStdString(name));
  // The length field shows the loaded key's own length, not what was typed before.
  lengthEdit->setText(QString::number(velkeys::KeyLength(kind)));
}
