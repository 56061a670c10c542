// The bounded wait for another program's lock on a file.
#include "editor/core/vellockwait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "editor/core/velsafecalls.h"

namespace vellockwait {

namespace {

using velsafecalls::Flock;
using velsafecalls::FlockOnce;

int StillMs = 5000;
int BoundMs = 60000;

// A signal to this thread every Period, so that a blocking call comes back
// with EINTR now and then. Not armed where no timer can be had.
class TTicker {
 public:
  explicit TTicker(long PeriodNs) noexcept {
    sigemptyset(&FSet);
    sigaddset(&FSet, Signal());
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    // No SA_RESTART: the call it interrupts is to return.
    if (sigaction(Signal(), &quiet, &FOldAction) != 0) return;
    struct sigevent ev {};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = Signal();
    ev._sigev_un._tid = gettid();
    if (timer_create(CLOCK_MONOTONIC, &ev, &FTimer) != 0) {
      sigaction(Signal(), &FOldAction, nullptr);
      return;
    }
    pthread_sigmask(SIG_UNBLOCK, &FSet, &FOldMask);
    const itimerspec every{{0, PeriodNs}, {0, PeriodNs}};
    timer_settime(FTimer, 0, &every, nullptr);
    FArmed = true;
  }
  ~TTicker() {
    if (!FArmed) return;
    Hold();
    timer_delete(FTimer);
    // A tick already sent would reach the program's own handling of the
    // signal, which may end it.
    const timespec none{0, 0};
    while (sigtimedwait(&FSet, nullptr, &none) > 0) {
    }
    sigaction(Signal(), &FOldAction, nullptr);
    pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
  }
  TTicker(const TTicker&) = delete;
  TTicker& operator=(const TTicker&) = delete;
  bool Armed() const noexcept { return FArmed; }
  // While other code runs: it need not expect interrupted calls.
  void Hold() noexcept {
    if (FArmed) pthread_sigmask(SIG_BLOCK, &FSet, nullptr);
  }
  void Go() noexcept {
    if (FArmed) pthread_sigmask(SIG_UNBLOCK, &FSet, nullptr);
  }

 private:
  static int Signal() noexcept { return SIGRTMIN + 4; }
  sigset_t FSet, FOldMask;
  struct sigaction FOldAction {};
  timer_t FTimer{};
  bool FArmed = false;
};

// A byte beyond any size a file reaches, locked by the holder of the file's
// lock while it is at work (an open file description's lock of its own,
// apart from flock's): the file may stand still meanwhile.
constexpr off_t WorkByte = off_t{1} << 62;

struct flock WorkLock(short Type) noexcept {
  struct flock l {};
  l.l_type = Type;
  l.l_whence = SEEK_SET;
  l.l_start = WorkByte;
  l.l_len = 1;
  return l;
}

// Whether another holder of Fd's file is at work on it. A save waits for a
// save or an open; an open waits only for a save, whose mark needs write
// access.
bool OtherAtWork(int Fd, int Operation) noexcept {
  struct flock l = WorkLock((Operation & LOCK_EX) ? F_WRLCK : F_RDLCK);
  return fcntl(Fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

bool ChangedSince(const struct stat& Before, const struct stat& Now) noexcept {
  return Now.st_size != Before.st_size || Now.st_mtim.tv_sec != Before.st_mtim.tv_sec ||
         Now.st_mtim.tv_nsec != Before.st_mtim.tv_nsec ||
         Now.st_ctim.tv_sec != Before.st_ctim.tv_sec ||
         Now.st_ctim.tv_nsec != Before.st_ctim.tv_nsec;
}

}  // namespace

// Where the file system has no such locks, a wait rests on the file's
// changes alone.
void MarkAtWork(int Fd) noexcept {
  struct flock l = WorkLock((fcntl(Fd, F_GETFL) & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK);
  fcntl(Fd, F_OFD_SETLK, &l);
}

// The wait blocks, so that a release hands the lock over at once. Other saves
// of the file change it, or mark it, as they go, so saves that take turns
// never time each other out however slow the disk; the bound in all keeps a
// holder that touches the file now and then from holding the window for ever.
int LockWithin(int Fd, int Operation, const std::function<bool()>& Waiting) {
  int e = Flock(Fd, Operation | LOCK_NB);
  if (e != EWOULDBLOCK) return e;
  using Clock = std::chrono::steady_clock;
  const auto still = std::chrono::milliseconds(StillMs);
  const auto start = Clock::now();
  const auto bound = start + std::chrono::milliseconds(BoundMs);
  auto deadline = start + still;
  struct stat seen {};
  fstat(Fd, &seen);
  TTicker ticker(20'000'000);
  for (;;) {
    struct stat now;
    const auto t = Clock::now();
    if (fstat(Fd, &now) == 0 && ChangedSince(seen, now)) {
      seen = now;
      deadline = t + still;
    }
    if (OtherAtWork(Fd, Operation)) deadline = t + still;
    if (t >= deadline || t >= bound) return EWOULDBLOCK;
    if (Waiting) {
      ticker.Hold();
      const bool goOn = Waiting();
      ticker.Go();
      if (!goOn) return ECANCELED;
    }
    if (ticker.Armed()) {
      e = FlockOnce(Fd, Operation);
      if (e != EINTR) return e;
    } else {
      e = Flock(Fd, Operation | LOCK_NB);
      if (e != EWOULDBLOCK) return e;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

namespace testhook {
int SetLockWait(int Milliseconds) noexcept { return std::exchange(StillMs, Milliseconds); }
int SetLockBound(int Milliseconds) noexcept { return std::exchange(BoundMs, Milliseconds); }
}  // namespace testhook

}  // namespace vellockwait
