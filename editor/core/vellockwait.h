#pragma once
// Waiting for the lock of a file that another program may hold as long as it
// likes: the wait goes on while the file keeps changing or the holder shows
// that it is at work on it (a save copying or flushing, an open reading), a
// few seconds at most while neither, and about a minute at most in all; the
// window's events are handled meanwhile, and the user may stop it.
#include <functional>

namespace vellockwait {

// Takes Operation (LOCK_EX or LOCK_SH) on Fd: 0 once it is held, EWOULDBLOCK
// when the wait ran out, ECANCELED when Waiting stopped it, or the error
// number of the lock. Waiting is called every 20 ms while the lock is held
// elsewhere, and answers whether to go on waiting.
int LockWithin(int Fd, int Operation, const std::function<bool()>& Waiting);
// Shows whoever waits for Fd's lock that its holder is at work, for as long
// as Fd stays open: a save (Fd open for writing, which no mere reader of the
// file can fake) or an open (Fd read-only, which only saves wait for).
void MarkAtWork(int Fd) noexcept;

namespace testhook {
// How long a lock is waited for while the file stands still (default
// 5000 ms); returns the wait before.
int SetLockWait(int Milliseconds) noexcept;
// How long it is waited for in all (default 60000 ms); returns the bound before.
int SetLockBound(int Milliseconds) noexcept;
}  // namespace testhook

}  // namespace vellockwait
