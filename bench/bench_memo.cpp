// The memo's Open and Save beside Qt's own bulk path on the same 50 MB text
// in the same run (QPlainTextEdit::setPlainText of QString::fromUtf8, and
// toRawText().toUtf8()), and the cost of keys at the end of a 50 MB document
// that holds one emoji, in the real main window (status figures and repaint
// included; one iteration is two keys: Left and Right, or a letter and
// Backspace). Peak memory is the resident high-water mark above the state
// before the operation, read from /proc/self/status.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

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

void Save(benchmark::State& state, TKind kind, bool floor) {
  const std::string& bytes = Text(kind);
  TVelMemo memo;
  QPlainTextEdit plain;
  if (floor)
    plain.setPlainText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
  else
    memo.SetBytes(bytes);
  long peak = 0;
  std::size_t size = 0;
  for (auto _ : state) {
    const long base = StartPeak();
    if (floor) {
      const QByteArray out = plain.document()->toRawText().toUtf8();
      size = static_cast<std::size_t>(out.size());
    } else {
      const std::string out = memo.Bytes();
      size = out.size();
      state.PauseTiming();  // the check is no part of the save
      if (out != bytes) state.SkipWithError("the memo did not give back its bytes");
      state.ResumeTiming();
    }
    peak = std::max(peak, StatusKb("VmHWM") - base);
  }
  benchmark::DoNotOptimize(size);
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

void CaretMove(benchmark::State& state) {
  TVelMemo* memo = Window().RichMemo1;
  for (auto _ : state) {
    SendKey(memo, Qt::Key_Left);
    SendKey(memo, Qt::Key_Right);
  }
  state.counters["column"] = Window().RichMemo1->CaretColumn() + 1;  // the emoji counts once
}

void TypedCharacter(benchmark::State& state) {
  TVelMemo* memo = Window().RichMemo1;
  for (auto _ : state) {
    SendKey(memo, Qt::Key_A, QStringLiteral("a"));
    SendKey(memo, Qt::Key_Backspace);
  }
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
          ->Iterations(3)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(
          ("Save/" + std::string(name) + who).c_str(),
          [kind = kind, floor](benchmark::State& s) { Save(s, kind, floor); })
          ->Iterations(5)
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
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The main window makes its settings folder under HOME: keep it out of the user's.
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "quorvan-bench-home";
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  QApplication app(argc, argv);
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
