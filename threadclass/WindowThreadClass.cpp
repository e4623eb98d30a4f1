#include "WindowThreadClass.h"

#ifdef __linux__
#include <sched.h>

#include <atomic>

namespace {

// Set once EnterBatchClass has made a thread a batch thread: a batch thread is then ours, not
// the class the program was started with, which is kept.
std::atomic<bool> BatchIsOurs{false};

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
  if (sched_getscheduler(0) != SCHED_OTHER) return;
  const sched_param Batch{};
  if (sched_setscheduler(0, SCHED_BATCH, &Batch) == 0) BatchIsOurs = true;
}

// Leaving the batch class for the ordinary one, and returning, needs no privilege: both run
// at priority 0 with the thread's nice value.
TStartClassScope::TStartClassScope() {
  if (!BatchIsOurs || sched_getscheduler(0) != SCHED_BATCH) return;
  const sched_param Ordinary{};
  FLeftBatch = sched_setscheduler(0, SCHED_OTHER, &Ordinary) == 0;
}

TStartClassScope::~TStartClassScope() {
  if (!FLeftBatch) return;
  const sched_param Batch{};
  (void)sched_setscheduler(0, SCHED_BATCH, &Batch);
}

#else

void EnterBatchClass() {}
TStartClassScope::TStartClassScope() = default;
TStartClassScope::~TStartClassScope() = default;

#endif
