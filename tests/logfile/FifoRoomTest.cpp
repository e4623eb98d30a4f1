// The rule that says when a Linux pipe is sure to take a write whole, at its edges, for the
// page sizes Linux runs with: each row's neighbour a byte or a page away gives the other
// answer, so a rule that rounds a write's pages down or counts the queued bytes' pages
// otherwise fails a row.
#include "FifoRoom.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>

// Answers by name in a failure's message (GoogleTest finds this beside the type).
void PrintTo(TFifoRoom Room, std::ostream* Out) {
  switch (Room) {
    case TFifoRoom::Sure:
      *Out << "Sure";
      return;
    case TFifoRoom::NotYet:
      *Out << "NotYet";
      return;
    case TFifoRoom::Never:
      *Out << "Never";
      return;
  }
}

namespace {

constexpr size_t K = 1024;

struct TRoomCase {
  const char* Name;
  size_t Page, Capacity, Queued, Size;
  TFifoRoom Expected;
};

TEST(FifoRoomTest, AWriteIsSureExactlyWhenTheFreeSlotsHoldItsPages) {
  using enum TFifoRoom;
  const size_t P = 4 * K, C = 64 * K;  // the usual pipe: 16 slots of 4 KiB
  const TRoomCase Cases[] = {
      {"empty: all it holds", P, C, 0, C, Sure},
      {"empty: a byte more than it holds", P, C, 0, C + 1, Never},
      {"full: what an empty pipe would take", P, C, C, C, NotYet},
      {"a queued byte may take two slots: 14 pages", P, C, 1, 14 * P, Sure},
      {"a queued byte: 14 pages and a byte", P, C, 1, 14 * P + 1, NotYet},
      {"a queued byte: 15 pages", P, C, 1, 15 * P, NotYet},
      {"a page queued may take two slots", P, C, P, 14 * P, Sure},
      {"a page and a byte queued may take four: 12 pages", P, C, P + 1, 12 * P, Sure},
      {"a page and a byte queued: 12 pages and a byte", P, C, P + 1, 12 * P + 1, NotYet},
      {"two pages and a byte queued may take four", P, C, 2 * P + 1, 12 * P, Sure},
      {"two pages and two bytes queued may take six", P, C, 2 * P + 2, 10 * P, Sure},
      {"two pages and two bytes queued: 11 pages", P, C, 2 * P + 2, 11 * P, NotYet},
      {"a datagram's line beside 40 KiB queued", P, C, 40 * K, 8 * K + 2, NotYet},
      {"a datagram's line beside 20 KiB queued", P, C, 20 * K, 8 * K + 2, Sure},
      {"a one-page pipe, empty: one page", P, P, 0, P, Sure},
      {"a one-page pipe, empty: a byte more", P, P, 0, P + 1, Never},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(FifoRoomFor(C.Queued, C.Size, C.Page, C.Capacity), C.Expected);
  }
}

// Kernels with 16 or 64 KiB pages: the same pipe size is fewer slots, each holding more.
TEST(FifoRoomTest, SlotsAreTheSystemsPages) {
  using enum TFifoRoom;
  const size_t P16 = 16 * K, P64 = 64 * K;
  const TRoomCase Cases[] = {
      {"16 KiB pages, 16 slots, empty: all it holds", P16, 256 * K, 0, 256 * K, Sure},
      {"16 KiB pages, 16 slots, empty: a byte more", P16, 256 * K, 0, 256 * K + 1, Never},
      {"16 KiB pages, a queued byte: 14 pages", P16, 256 * K, 1, 14 * P16, Sure},
      {"16 KiB pages, a queued byte: 14 pages and a byte", P16, 256 * K, 1, 14 * P16 + 1, NotYet},
      {"16 KiB pages, a page and a byte queued: 13 pages", P16, 256 * K, P16 + 1, 13 * P16, NotYet},
      // 64 KiB on such a kernel is 4 slots, not the 16 that 4 KiB pages would give.
      {"16 KiB pages, 64 KiB pipe, a queued byte: 2 pages", P16, 64 * K, 1, 2 * P16, Sure},
      {"16 KiB pages, 64 KiB pipe, a queued byte: 3 pages", P16, 64 * K, 1, 3 * P16, NotYet},
      {"64 KiB pages, one slot, empty: a datagram's line", P64, P64, 0, 8 * K + 2, Sure},
      {"64 KiB pages, one slot, a queued byte", P64, P64, 1, 8 * K + 2, NotYet},
      {"64 KiB pages, one slot, empty: a byte more than it holds", P64, P64, 0, P64 + 1, Never},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(FifoRoomFor(C.Queued, C.Size, C.Page, C.Capacity), C.Expected);
  }
}

}  // namespace
