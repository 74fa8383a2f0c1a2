#include "filters/ThreadScratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace oru::filtering {
namespace {

// A slot lends the same memory to one borrower after another, grows for a larger one, and lends
// memory of its own to a borrower that comes while it is lent; other slots and threads are apart.
TEST(ThreadScratch, SlotsLendTheirMemoryToOneBorrowerAtATime) {
  const float* first = nullptr;
  {
    const Scratch<float> a(ScratchSlot::Job0, 1000);
    first = a.data();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 64, 0u);
    const Scratch<float> nested(ScratchSlot::Job0, 10);
    const Scratch<float> other(ScratchSlot::Job1, 1000);
    EXPECT_NE(nested.data(), first);
    EXPECT_NE(other.data(), first);
    // The nested borrower's memory is its own: writing all of it leaves the first one's alone.
    for (int i = 0; i < 1000; ++i) a.data()[i] = 1.0f;
    for (int i = 0; i < 10; ++i) nested.data()[i] = 2.0f;
    EXPECT_EQ(a.data()[0], 1.0f);
  }
  {
    const Scratch<std::uint16_t> again(ScratchSlot::Job0, 2000);
    EXPECT_EQ(static_cast<const void*>(again.data()), static_cast<const void*>(first));
    const Scratch<float> empty(ScratchSlot::Job2, 0);
    EXPECT_NE(empty.data(), nullptr);
  }
  {
    const Scratch<float> larger(ScratchSlot::Job0, 1 << 20);
    larger.data()[(1 << 20) - 1] = 3.0f;
    EXPECT_EQ(larger.size(), std::size_t(1) << 20);
  }
  const void* elsewhere = nullptr;
  std::thread([&] {
    const Scratch<float> s(ScratchSlot::Job0, 1000);
    elsewhere = s.data();
    s.data()[999] = 4.0f;
  }).join();
  const Scratch<float> mine(ScratchSlot::Job0, 1000);
  EXPECT_NE(static_cast<const void*>(mine.data()), elsewhere);
}

}  // namespace
}  // namespace oru::filtering
