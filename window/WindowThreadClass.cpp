#include "WindowThreadClass.h"

#ifdef __linux__
#include <pthread.h>
#include <sched.h>

namespace {

// The ordinary class's parameters the process was started with; taken before the thread
// leaves it.
sched_param StartParam{};

// Runs in a new child process, in the thread that forked it (Qt starts other programs with
// fork), before the child runs anything of its own.
void GiveChildTheStartClass() { (void)sched_setscheduler(0, SCHED_OTHER, &StartParam); }

}  // namespace

// The collector wakes the window's thread for every datagram just before it goes back to
// its socket wait. Woken as an ordinary thread, the window's thread preempted the collector
// on the collector's own CPU for about every other datagram, and those extra switches cost
// more than the datagram's handling: about half the program's CPU at 1,000 a second. A batch
// thread does not preempt when woken; it keeps its fair share of the CPU, and painting or
// input waits at most a few milliseconds, only while every CPU is busy. Qt's threads
// inherit it; the collector's thread makes itself ordinary again. A class the program was
// started with is kept.
void EnterBatchClass() {
  if (sched_getscheduler(0) != SCHED_OTHER || sched_getparam(0, &StartParam) != 0) return;
  // Without the way back for children the thread stays ordinary: the class is ours alone.
  static const bool ChildrenGetTheStartClass =
      pthread_atfork(nullptr, nullptr, GiveChildTheStartClass) == 0;
  if (!ChildrenGetTheStartClass) return;
  const sched_param Batch{};
  (void)sched_setscheduler(0, SCHED_BATCH, &Batch);
}

#else

void EnterBatchClass() {}

#endif
