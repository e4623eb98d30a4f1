// The scheduling class of the window's thread (Linux; elsewhere nothing changes).
#pragma once

// Makes the calling thread a batch thread when it runs in the ordinary class; threads it
// starts afterwards (Qt's own) inherit the class.
void EnterBatchClass();

// For its lifetime the calling thread is in the ordinary class, when EnterBatchClass had made
// it (or the thread that started it) a batch thread; the class returns at its end. A process
// takes the class of the thread that starts it, so one started from this thread meanwhile
// (the About box's browser, when Qt starts it here) begins in the ordinary class. Threads
// started before, and programs that another process starts for us, keep their class. Put it
// around each call that starts a program.
class TStartClassScope final {
 public:
  TStartClassScope();
  ~TStartClassScope();
  TStartClassScope(const TStartClassScope&) = delete;
  TStartClassScope& operator=(const TStartClassScope&) = delete;

 private:
  bool FLeftBatch = false;
};
