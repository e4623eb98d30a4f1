// The scheduling class of the window's thread (Linux; elsewhere nothing changes).
#pragma once

// Makes the calling thread a batch thread when it runs in the ordinary class; threads it
// starts afterwards (Qt's own) inherit the class.
void EnterBatchClass();

// For its lifetime the calling thread is back in the ordinary class when EnterBatchClass made
// it (or the thread that started it) a batch thread. A program started meanwhile is born in
// the starting thread's class whatever way it is started (fork, vfork, posix_spawn, clone),
// so a browser opened from the About box runs in the user's class, not as a batch process
// for its whole life. Put it around each call that starts a program.
class TStartClassScope final {
 public:
  TStartClassScope();
  ~TStartClassScope();
  TStartClassScope(const TStartClassScope&) = delete;
  TStartClassScope& operator=(const TStartClassScope&) = delete;

 private:
  bool FLeftBatch = false;
};
