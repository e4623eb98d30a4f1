// The scheduling class of the window's thread (Linux; elsewhere nothing changes).
#pragma once

// Makes the calling thread a batch thread when it runs in the ordinary class. Programs the
// process starts from then on (a browser opened from the About box) run in the class the
// process was started with, not as batch processes for their whole life.
void EnterBatchClass();
