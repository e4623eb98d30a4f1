// Whether a Linux pipe (a FIFO) is sure to take a write whole. Its free slots decide, not its
// free bytes, and they cannot be asked for; they are bounded from what can be: the bytes
// queued in it, its capacity and the system's page size. A pure function, so that its edges
// can be tried for any page size.
#pragma once

#include <cstddef>

enum class TFifoRoom {
  Sure,    // one write of the line goes in whole
  NotYet,  // the pipe may lack room now; it will be sure once its reader has read enough
  Never,   // even an empty pipe could not be sure to take it
};

// Queued: the bytes waiting in the pipe; Size: the write's bytes; Page: the system's page
// size; Capacity: the pipe's size in bytes, a whole number of pages.
TFifoRoom FifoRoomFor(size_t Queued, size_t Size, size_t Page, size_t Capacity);
