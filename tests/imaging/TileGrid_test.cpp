/*
 * Pins down the growth, reference counting and release order of the shared pointer array, and the
 * cell order of the grids. Reference counts show whether copies and growth lose or duplicate
 * references, and a log filled by destructors shows the order in which objects die.
 */
#include "imaging/TileGrid.h"

#include <vector>

#include <gtest/gtest.h>

using namespace oru::imaging;
using oru::util::SharedPtr;

namespace {

// Records its id into a shared log when destroyed, so release orders can be checked.
struct Tracked {
    int id;
    std::vector<int>* log;
    ~Tracked() { log->push_back(id); }
};

std::vector<SharedPtr<Tracked>> makeTracked(int n, std::vector<int>& log)
{
    std::vector<SharedPtr<Tracked>> v;
    for (int i = 0; i < n; ++i)
        v.emplace_back(new Tracked{i, &log});
    return v;
}

} // namespace

TEST(SharedPtrArray, CapacityDoublesFrom16AndNeverShrinks)
{
    struct Case { std::uint64_t n, capacity; };
    // Capacity starts at 16 and doubles until n fits: 17 needs 32, and 65 passes 64 and needs 128.
    // A resize to 0 allocates nothing.
    for (Case c : {Case{1, 16}, Case{16, 16}, Case{17, 32}, Case{65, 128}, Case{0, 0}}) {
        SharedPtrArray<int> a;
        a.resize(c.n, SharedPtr<int>());
        EXPECT_EQ(a.capacity(), c.capacity) << c.n;
        EXPECT_EQ(a.size(), c.n);
    }
    SharedPtrArray<int> a;
    a.resize(20, SharedPtr<int>());
    const auto* buffer = a.data();
    a.resize(0, SharedPtr<int>());
    a.resize(32, SharedPtr<int>());
    EXPECT_EQ(a.data(), buffer); // reused, no allocation up to the capacity
    EXPECT_EQ(a.capacity(), 32u);
}

TEST(SharedPtrArray, CopyReservesOnlyTheSizeAndGrowsFromThere)
{
    SharedPtr<int> p(new int(7));
    SharedPtrArray<int> a;
    a.resize(3, p);
    // One reference is p itself and three sit in the array; the copy below adds three more to make
    // 7.
    EXPECT_EQ(p.refCount(), 4);
    SharedPtrArray<int> b(a);
    EXPECT_EQ(b.capacity(), 3u);
    EXPECT_EQ(p.refCount(), 7);
    b.resize(4, SharedPtr<int>());
    // Doubling starts from the copied capacity, 3 to 6, not from 16. An empty copy has nothing to
    // double and starts at 16.
    EXPECT_EQ(b.capacity(), 6u);
    EXPECT_TRUE(b[3].isNull());
    EXPECT_EQ(p.refCount(), 7); // growth moved references without losing any

    SharedPtrArray<int> empty;
    SharedPtrArray<int> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.capacity(), 0u);
    emptyCopy.resize(1, p);
    EXPECT_EQ(emptyCopy.capacity(), 16u);
}

TEST(SharedPtrArray, ReleaseOrders)
{
    std::vector<int> log;
    {
        SharedPtrArray<Tracked> a;
        {
            // This vector must die before the checks, leaving the array as sole owner, or dropping
            // an element would log nothing.
            auto objs = makeTracked(4, log);
            for (auto& o : objs) {
                a.resize(a.size() + 1, o);
            }
        }
        a.resize(2, SharedPtr<Tracked>()); // shrinking: lowest dropped index first
        EXPECT_EQ(log, (std::vector<int>{2, 3}));
        log.clear();
    } // destruction: last to first
    EXPECT_EQ(log, (std::vector<int>{1, 0}));
}

TEST(TileGrid, RowMajorCellsCopiesShareObjectsAndResizeKeepsIndices)
{
    std::vector<int> log;
    ImageTileGrid unused(0, 5);
    EXPECT_EQ(unused.cells().size(), 0u);

    TileGrid<SharedPtr<Tracked>> g(3, 2);
    auto objs = makeTracked(6, log);
    for (int i = 0; i < 6; ++i)
        g(i % 3, i / 3) = objs[i];
    EXPECT_EQ(g.cells()[5].get(), objs[5].get()); // cell (2, 1)
    EXPECT_EQ(g(2, 1)->id, 5);
    {
        TileGrid<SharedPtr<Tracked>> copy(g);
        // Counts objs, g and the copy; the copy's end brings it back to 2.
        EXPECT_EQ(objs[0].refCount(), 3);
    }
    EXPECT_EQ(objs[0].refCount(), 2);
    EXPECT_EQ(g(0, 0)->id, 0);

    TileVersionGrid v(2, 2);
    v(1, 1) = 9;
    // Index 3 was (1, 1) with two columns; with three, 3 = 0 + 1 * 3 is (0, 1). Cells gained by
    // growing hold 0.
    v.resize(3, 2); // no re-layout: old index 3 is now cell (0, 1)
    EXPECT_EQ(v(0, 1), 9u);
    EXPECT_EQ(v(2, 1), 0u);
    EXPECT_EQ(v.size(), oru::math::Vec2i(3, 2));
}
