#pragma once
// The encryption dialog's host without a screen, the one stand-in for the
// suites, the fuzz harnesses, the benchmarks and the test tool: the ticked
// passes and the password are plain fields, and what the job shows is kept.
// A method the host interface gains is answered here, once for all of them.
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "editor/core/velcryptjob.h"

namespace testsupport {

struct RecorderHost : TVelCryptHost {
  std::array<bool, PassCount + 1> Checked{};  // by step, 1..PassCount
  std::string Pwd;
  // False: status texts, positions and the steps asked for are not kept (a
  // long job would pile them up); messages always are.
  bool Record = true;

  std::vector<std::string> Status, Messages;
  std::vector<std::int64_t> Positions;
  std::int64_t Max = -1;
  int Events = 0;
  mutable std::vector<int> Asked;  // steps in the order the job asked for them

  void SetStatusText(const std::string& t) override {
    if (Record) Status.push_back(t);
  }
  void SetProgressMax(std::int64_t m) override { Max = m; }
  void SetProgressPosition(std::int64_t p) override {
    if (Record) Positions.push_back(p);
  }
  void ProcessMessages() override { ++Events; }
  void ShowMessage(const std::string& t) override { Messages.push_back(t); }
  bool PassChecked(int step) const override {
    if (Record) Asked.push_back(step);
    return Checked.at(static_cast<std::size_t>(step));
  }
  std::string Password() const override { return Pwd; }
  // A wait for another program's lock: what it said, the rounds so far, and
  // the round in which the user stops it (0: never); OnWait runs each round.
  std::vector<std::string> WaitTexts;
  int WaitRounds = 0, StopAtRound = 0, WaitsOver = 0;
  std::function<void()> OnWait;
  bool Waiting(const std::string& t) override {
    if (++WaitRounds == 1) WaitTexts.push_back(t);
    ProcessMessages();
    if (OnWait) OnWait();
    return WaitRounds != StopAtRound;
  }
  void WaitOver() override {
    ++WaitsOver;
    WaitRounds = 0;
  }

  // Only these steps ticked.
  void Only(std::initializer_list<int> steps) {
    Checked.fill(false);
    for (int s : steps) Checked.at(static_cast<std::size_t>(s)) = true;
  }
  // Only the steps whose bits are set ticked: bit 0 is step 1.
  void OnlyMask(unsigned mask) {
    Checked.fill(false);
    for (int s = 1; s <= PassCount; ++s)
      Checked[static_cast<std::size_t>(s)] = (mask >> (s - 1)) & 1u;
  }
};

}  // namespace testsupport
