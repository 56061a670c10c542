// The memo's Open and Save beside Qt's own bulk path on the same 50 MB text
// in the same run, and the cost of one key at the end of a 50 MB document
// that holds one emoji, in the real main window (status figures and repaint
// included). Qt's Open is setPlainText of QString::fromUtf8; its Save gives
// the memo's bytes back: toPlainText().toUtf8(), with each line feed turned
// back into CR LF for the CRLF text. No Qt path gives random bytes back, so
// that text has no Save floor. Peak memory is the resident high-water mark
// above the state before the operation, read from /proc/self/status outside
// the timed part.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "bench/bench_editor_support.h"
#include "editor/ui/velmain.h"
#include "editor/ui/velmemo.h"

namespace {

constexpr std::size_t DocumentSize = 50'000'000;

enum TKind { kPlain, kCrlf, kEmoji, kRandom };

std::string MakeText(TKind kind) {
  std::string out;
  out.reserve(DocumentSize + 100);
  if (kind == kRandom) {
    std::mt19937_64 rng(11);
    while (out.size() < DocumentSize) {
      const std::uint64_t r = rng();
      out.append(reinterpret_cast<const char*>(&r), 8);
    }
    out.resize(DocumentSize);
    return out;
  }
  const char* words[] = {
      "the",   "memo", "holds", "caf\xC3\xA9", "text", "\xE2\x82\xAC", "\xD0\xBA\xD0\xBE\xD0\xB4",
      "bytes", "and",  "lines"};
  std::mt19937 rng(5);
  std::size_t column = 0;
  while (out.size() < DocumentSize) {
    if (kind == kEmoji && out.size() > 1000 && out.size() < 1100 && column == 0)
      out += "\xF0\x9F\x98\x80 ";
    const char* w = words[rng() % 10];
    out += w;
    column += std::char_traits<char>::length(w) + 1;
    if (column > 70) {
      out += kind == kCrlf ? "\r\n" : "\n";
      column = 0;
    } else {
      out += ' ';
    }
  }
  out.resize(DocumentSize);
  return out;
}

const std::string& Text(TKind kind) {
  static std::map<TKind, std::string> texts;
  auto it = texts.find(kind);
  if (it == texts.end()) it = texts.emplace(kind, MakeText(kind)).first;
  return it->second;
}

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

// Starts a new high-water mark; returns the resident size now.
long StartPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusKb("VmRSS");
}

void Report(benchmark::State& state, long peakKb) {
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["doc_MB"] = static_cast<double>(DocumentSize) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DocumentSize));
}

void Load(benchmark::State& state, TKind kind, bool floor) {
  const std::string& bytes = Text(kind);
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto memo = std::make_unique<TVelMemo>();
    auto plain = std::make_unique<QPlainTextEdit>();
    plain->setLineWrapMode(QPlainTextEdit::NoWrap);
    const long base = StartPeak();
    state.ResumeTiming();
    if (floor)
      plain->setPlainText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    else
      memo->SetBytes(bytes);
    state.PauseTiming();
    peak = std::max(peak, StatusKb("VmHWM") - base);
    memo.reset();
    plain.reset();
    state.ResumeTiming();
  }
  Report(state, peak);
}

// Qt's way to the bytes of the text the memo was loaded from. CR LF goes
// back in one linear pass: QString::replace grows the string once per line
// here and would make the floor ten times slower than it need be.
QByteArray QtBytes(const QPlainTextEdit& plain, TKind kind) {
  QByteArray utf8 = plain.toPlainText().toUtf8();
  if (kind != kCrlf) return utf8;
  QByteArray out(utf8.size() + utf8.count('\n'), Qt::Uninitialized);
  char* d = out.data();
  const char* p = utf8.constData();
  const char* const end = p + utf8.size();
  while (p < end) {
    const char* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = lf ? lf : end;
    std::memcpy(d, p, static_cast<std::size_t>(stop - p));
    d += stop - p;
    if (!lf) break;
    *d++ = '\r';
    *d++ = '\n';
    p = lf + 1;
  }
  return out;
}

void Save(benchmark::State& state, TKind kind, bool floor) {
  const std::string& bytes = Text(kind);
  TVelMemo memo;
  QPlainTextEdit plain;
  if (floor)
    plain.setPlainText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
  else
    memo.SetBytes(bytes);
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const long base = StartPeak();
    state.ResumeTiming();
    std::string_view out;
    QByteArray qtOut;
    std::string memoOut;
    if (floor) {
      qtOut = QtBytes(plain, kind);
      out = std::string_view(qtOut.constData(), static_cast<std::size_t>(qtOut.size()));
    } else {
      memoOut = memo.Bytes();
      out = memoOut;
    }
    state.PauseTiming();  // neither the check nor the memory reading is part of the save
    peak = std::max(peak, StatusKb("VmHWM") - base);
    if (out != bytes) state.SkipWithError("the save did not give back the document's bytes");
    state.ResumeTiming();
  }
  Report(state, peak);
}

void SendKey(QWidget* w, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
  QCoreApplication::processEvents();  // the status figures and the repaint
}

// One main window with the 50 MB document holding an emoji near its start,
// the caret at the end.
TVelmor& Window() {
  static TVelmor* window = [] {
    auto* w = new TVelmor;
    w->show();
    w->RichMemo1->SetBytes(Text(kEmoji));
    w->RichMemo1->moveCursor(QTextCursor::End);
    w->RichMemo1->setFocus();
    QCoreApplication::processEvents();
    return w;
  }();
  return *window;
}

// One key an iteration: Left and Right by turns, so the caret stays at the end.
void CaretMove(benchmark::State& state) {
  TVelMemo* memo = Window().RichMemo1;
  bool left = true;
  for (auto _ : state) {
    SendKey(memo, left ? Qt::Key_Left : Qt::Key_Right);
    left = !left;
  }
  if (!left) SendKey(memo, Qt::Key_Right);
  state.counters["column"] = Window().RichMemo1->CaretColumn() + 1;  // the emoji counts once
}

// One key an iteration: a letter and Backspace by turns.
void TypedCharacter(benchmark::State& state) {
  TVelMemo* memo = Window().RichMemo1;
  bool letter = true;
  for (auto _ : state) {
    if (letter)
      SendKey(memo, Qt::Key_A, QStringLiteral("a"));
    else
      SendKey(memo, Qt::Key_Backspace);
    letter = !letter;
  }
  if (!letter) SendKey(memo, Qt::Key_Backspace);
  if (memo->document()->characterCount() - 1 < 1) state.SkipWithError("empty");
}

void RegisterAll() {
  const std::pair<TKind, const char*> kinds[] = {
      {kPlain, "plain_utf8"}, {kCrlf, "crlf"}, {kEmoji, "one_emoji"}, {kRandom, "random_bytes"}};
  for (const auto& [kind, name] : kinds) {
    for (const bool floor : {true, false}) {
      const std::string who = floor ? "/qt_floor" : "/memo";
      benchmark::RegisterBenchmark(
          ("Load/" + std::string(name) + who).c_str(),
          [kind = kind, floor](benchmark::State& s) { Load(s, kind, floor); })
          ->Iterations(1)
          ->Repetitions(3)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      if (floor && kind == kRandom) continue;  // no Qt path gives the bytes back
      benchmark::RegisterBenchmark(
          ("Save/" + std::string(name) + who).c_str(),
          [kind = kind, floor](benchmark::State& s) { Save(s, kind, floor); })
          ->Iterations(1)
          ->Repetitions(5)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RegisterBenchmark("Key/caret_move_at_end_50MB_one_emoji", CaretMove)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Key/typed_char_at_end_50MB_one_emoji", TypedCharacter)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  benchsupport::PrepareOffscreenWindows();
  QApplication app(argc, argv);
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
