#include "FifoRoom.h"

namespace {

// Linux keeps a pipe's bytes in page-sized buffers, its slots; the pipe takes as many slots
// as its capacity holds pages. A write first tops up the last slot, but only when the part of
// it past its whole pages fits there; everything else goes into new slots of up to a page
// each. So a slot after the first one ends where the next write's first bytes did not fit
// in it (and a write of whole pages never joins it): any two neighbouring slots after the
// first hold more than a page between them. The first slot, which the reader is taking
// from, may hold a single byte. So k slots hold at least 1 + floor((k - 1) / 2) * (Page + 1)
// bytes, and Queued bytes fill at most 2 * floor((Queued - 1) / (Page + 1)) + 2 slots; the
// count below takes Queued for Queued - 1, which at some sizes counts a slot more, never
// fewer. (This holds for writes made with write(); a writer that splices pages in, or one in
// packet mode, can leave emptier slots, and then a line can still go in part-way.)
size_t MaxSlotsUsed(size_t Queued, size_t Page) {
  return Queued == 0 ? 0 : 2 * (Queued / (Page + 1)) + 2;
}

}  // namespace

TFifoRoom FifoRoomFor(size_t Queued, size_t Size, size_t Page, size_t Capacity) {
  const size_t Slots = Capacity / Page;
  // A write of Size bytes takes at most this many new slots, and this many when the last
  // slot cannot take its part past whole pages.
  const size_t Needed = Size / Page + (Size % Page != 0 ? 1 : 0);
  if (Needed > Slots) return TFifoRoom::Never;
  return MaxSlotsUsed(Queued, Page) + Needed <= Slots ? TFifoRoom::Sure : TFifoRoom::NotYet;
}
