#pragma once
// Shared by the suites of the save paths: a body run as another process (as
// nobody when the tests run as root), a save stopped in its overwrite, and
// the copies that interrupted saves left of a file.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editor/core/velsafecalls.h"
#include "editor/core/velsafefile.h"

namespace testsupport {

inline constexpr uid_t Nobody = 65534;

// When the tests run as root: nobody, in no other group.
inline bool BecomeNobody() {
  return getuid() != 0 ||
         (setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0);
}

// Runs Body in a child process, as nobody when asked and the tests run as
// root, and returns its exit status (or -1 when it did not exit).
inline int InChild(bool AsNobody, const std::function<int()>& Body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(60);  // a hang fails the test instead of holding the run
    if (AsNobody && !BecomeNobody()) _exit(90);
    _exit(Body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A save of Name (which must be saved in place) of New, stopped in the middle
// of its overwrite, once one 64 KiB block of New is written: the file holds a
// mix, and both copies stay.
inline void Interrupt(const std::string& Name, const std::string& New = std::string(300000, 'n')) {
  using velsafecalls::TStep;
  using velsafecalls::TSysCall;
  ASSERT_EQ(InChild(false,
                    [&] {
                      int writes = 0;
                      velsafecalls::testhook::OnCall([&](TStep Step, TSysCall Call) {
                        if (Step == TStep::Overwrite && Call == TSysCall::Write && ++writes == 2)
                          raise(SIGKILL);
                      });
                      velsafefile::TSafeWriter w;
                      std::string r;
                      (void)(w.Open(Name, r) && w.Start(r) && w.Write(New.data(), New.size(), r) &&
                             w.Commit(r));
                      return 0;
                    }),
            -1)
      << "the save was not stopped in its overwrite";
}

// The copies that interrupted in-place saves left of the file Name reaches,
// whatever it holds of them: full paths, sorted.
inline std::vector<std::string> FindLeftCopies(const std::string& Name) {
  velsafefile::TFileReader in;
  std::string reason;
  std::vector<std::string> out;
  if (Name.empty() || !in.Open(Name, reason)) return out;
  for (const velcopies::TCopies& c : in.LeftCopies())
    for (const std::string& p : c.Paths()) out.push_back(p);
  std::sort(out.begin(), out.end());
  return out;
}

// Identities as on a file system without inode generations, or birth times,
// or both.
inline void HideIdentityParts(bool Generation, bool Birth) {
  if (!Generation && !Birth) return velcopies::testhook::OnIdentity(nullptr);
  velcopies::testhook::OnIdentity([=](velcopies::testhook::TIdentityParts& P) {
    if (Generation) P.Generation.reset();
    if (Birth) P.Birth.reset();
  });
}

}  // namespace testsupport
