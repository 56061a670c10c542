#pragma once
// Waiting for the lock of a file that another program may hold as long as it
// likes: a save waits while the file keeps changing (another save of it goes
// on), a few seconds at most while it stands still, and about a minute at
// most in all; the window's events are handled meanwhile.
#include <functional>

namespace vellockwait {

// Takes Operation (LOCK_EX or LOCK_SH) on Fd: 0 once it is held, EWOULDBLOCK
// when the wait ran out, or the error number of the lock. Waiting is called
// every 20 ms while the lock is held elsewhere.
int LockWithin(int Fd, int Operation, const std::function<void()>& Waiting);

}  // namespace vellockwait

namespace velsafefile::testhook {
// How long a lock is waited for while the file stands still (default
// 5000 ms); returns the wait before.
int SetLockWait(int Milliseconds) noexcept;
// How long it is waited for in all (default 60000 ms); returns the bound before.
int SetLockBound(int Milliseconds) noexcept;
}  // namespace velsafefile::testhook
