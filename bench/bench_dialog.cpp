// What the encryption dialog adds to its job: Open and Save of a 64 MiB
// document through all fifteen passes, run in the real dialog (progress bar,
// status panel, one round of events per slice; offscreen unless a display is
// named) and, in the same run, as the bare job with a host that does nothing.
// After the table the dialog's time over the bare job's is printed for both.
// Slice/* time what the dialog does at one slice, in the open dialog: the
// position and a round of events, as a pass over the document reports them
// (the bar moving a pixel every few slices) and with the bar moving a pixel
// at every slice.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_editor_support.h"
#include "bench/bench_support.h"
#include "editor/core/velcryptjob.h"
#include "editor/core/velglobals.h"
#include "editor/core/velkeys.h"
#include "editor/ui/velcryp.h"
#include "editor/ui/veldialogs.h"
#include "editor/ui/velstart.h"
#include "editor/ui/veltune.h"
#include "tests/support/jobhost.h"

namespace {

// 64 MiB; QUORVAN_DIALOG_MIB sets another size, e.g. a small one for a run
// under callgrind, whose instruction counts do not move with the machine's load.
const std::size_t DocSize = [] {
  const char* mib = std::getenv("QUORVAN_DIALOG_MIB");
  const long n = mib ? std::atol(mib) : 0;
  return static_cast<std::size_t>(n > 0 ? n : 64) << 20;
}();
const char* const ThePassword = "benchmark password";

const std::string& Document() { return benchsupport::SeededDocument(DocSize); }
const std::string& Folder() { return benchsupport::ScratchFolder(); }

// A failure would otherwise wait for a click on a message box.
class TQuietDialogs final : public TVelDialogs {
 public:
  std::string Said;
  void ShowMessage(const std::string& text) override { Said = text; }
  void ShowError(const std::string& text) override { Said = text; }
  TAnswer AskYesNoCancel(const std::string&) override { return TAnswer::Cancel; }
  TAnswer AskYesNo(const std::string&, TAnswer) override { return TAnswer::No; }
  bool ExecuteOpenDialog(std::string&) override { return false; }
  bool ExecuteSaveDialog(std::string&, const std::string&) override { return false; }
  bool ExecutePrintDialog(QPrinter&) override { return false; }
  void ExecutePrinterSetupDialog(QPrinter&) override {}
};
TQuietDialogs Quiet;

// The do-nothing host with every pass ticked.
struct BareHost : testsupport::RecorderHost {
  BareHost() {
    Record = false;
    Pwd = ThePassword;
    Checked.fill(true);
  }
};

// The real windows, created as at start-up, every pass ticked; the dialog
// takes its document from Pending and hands the opened one to Taken.
struct Windows {
  std::string Pending, Taken;
  Windows() {
    VelDialogsInUse = &Quiet;
    SetUpVelApplication();
    CreateVelForms();
    for (int s = 1; s <= PassCount; ++s) Tunes->PassBox(s)->setChecked(true);
    Tunes->Password1->setText(QString::fromLatin1(ThePassword));
    Tunes->Password2->setText(QString::fromLatin1(ThePassword));
    VelCrypt->GetDocument = [this] { return std::move(Pending); };
    VelCrypt->PutDocument = [this](std::string&& bytes) { Taken = std::move(bytes); };
  }
  // The job as the main window runs it: true when the dialog ended Accepted.
  bool Run(const std::string& name, bool save) {
    velglobals::CryptFileName = name;
    velglobals::CryptMode = save;
    return VelCrypt->exec() == QDialog::Accepted;
  }
};
Windows& TheWindows() {
  static Windows w;
  return w;
}

std::string FileName(bool dialog) { return Folder() + (dialog ? "/dialog.qv" : "/bare.qv"); }

void Save(benchmark::State& state, bool dialog) {
  BareHost host;
  TVelCryptJob job(host);
  benchsupport::Timed(state, DocSize, [&] {
    state.PauseTiming();
    std::string copy = Document();
    if (dialog) TheWindows().Pending = std::move(copy);
    state.ResumeTiming();
    const bool ok = dialog ? TheWindows().Run(FileName(true), true)
                           : job.SaveFile(FileName(false), std::move(copy));
    if (!ok) state.SkipWithError(("save failed: " + Quiet.Said).c_str());
  });
}

void Open(benchmark::State& state, bool dialog) {
  BareHost host;
  TVelCryptJob job(host);
  // Each reads the file it saved: the same bytes, once the saves agree.
  if (!job.SaveFile(FileName(dialog), Document())) abort();
  benchsupport::Timed(state, DocSize, [&] {
    std::string text;
    const bool ok =
        dialog ? TheWindows().Run(FileName(true), false) : job.LoadFile(FileName(false), text);
    state.PauseTiming();
    if (!ok) state.SkipWithError(("open failed: " + Quiet.Said).c_str());
    const std::string& got = dialog ? TheWindows().Taken : text;
    if (ok && got != Document()) state.SkipWithError("the opened bytes differ");
    std::string().swap(TheWindows().Taken);
    std::string().swap(text);
    state.ResumeTiming();
  });
}

// One slice's reports to the dialog: the position, then a round of events.
// The loop runs in the dialog's own modal loop, as a job does; with
// CryptBusy set the dialog starts no job of its own (closing it clears that).
void Slice(benchmark::State& state, bool everyPixel) {
  using benchsupport::kSlice;
  TVelCrypt* dialog = VelCrypt;
  const auto slices = static_cast<std::int64_t>(DocSize / kSlice);
  QMetaObject::invokeMethod(
      dialog,
      [&] {
        const std::int64_t width = dialog->Gauge1->width() - 2;
        dialog->SetProgressMax(everyPixel ? width : slices * kSlice);
        std::int64_t i = 0;
        for (auto _ : state) {
          dialog->SetProgressPosition(everyPixel ? i % width : i % slices * kSlice);
          dialog->ProcessMessages();
          ++i;
        }
        dialog->accept();
      },
      Qt::QueuedConnection);
  velglobals::CryptBusy = true;
  dialog->exec();
}

void Add(const char* name, void (*run)(benchmark::State&, bool), bool dialog) {
  benchmark::RegisterBenchmark(name, run, dialog)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  benchsupport::PrepareOffscreenWindows();
  QApplication app(argc, argv);
  TheWindows();
  benchsupport::SetSeededKeys(2048, 128);  // those of the pass-chain benchmark
  Document();
  Add("Open/bare", Open, false);
  Add("Open/dialog", Open, true);
  Add("Save/bare", Save, false);
  Add("Save/dialog", Save, true);
  for (const bool everyPixel : {false, true})
    benchmark::RegisterBenchmark(everyPixel ? "Slice/repaint" : "Slice/pass", Slice, everyPixel)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  benchsupport::RateReporter reporter;
  const bool ran = benchsupport::RunBenchmarks(argc, argv, reporter);
  if (ran) {
    // On a shared machine other work only ever adds time: the best
    // repetitions are the steadier comparison, the medians are shown too.
    std::printf("\nDialog over bare job (time ratio):\n");
    for (const char* what : {"Open", "Save"})
      for (auto* rates : {&reporter.Best, &reporter.Rates}) {
        const double bare = (*rates)[std::string(what) + "/bare"];
        const double shown = (*rates)[std::string(what) + "/dialog"];
        if (bare > 0 && shown > 0)
          std::printf("  %s %zu MiB, all 15 passes, %s: bare %.0f ms, dialog %.0f ms, ratio %.3f\n",
                      what, DocSize >> 20, rates == &reporter.Best ? "best" : "median",
                      1e3 * DocSize / bare, 1e3 * DocSize / shown, bare / shown);
      }
  }
  std::filesystem::remove_all(Folder());
  return ran ? 0 : 1;
}
