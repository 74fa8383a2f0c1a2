#include "imaging/ImageStorageManager.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"
#include "debugext/ThreadDebugUnit.h"
#include "imaging/ImageTile.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Vec2i;
using oru::util::SharedPtr;

namespace {

// A tile whose raw storage holds RGBA8 (8 x 8: 256 bytes).
ImageTile::Ptr rgba8Tile(PixelFormat tileFormat = PfRGBA8)
{
    ImageTile::Ptr tile = ImageTile::create(Vec2i(8, 8), tileFormat);
    tile->getDataTargetRGBA8();
    return tile;
}

// A tile holding a texture only, or a raw storage and a texture (each 8 x 8 RGBA8).
ImageTile::Ptr textureTile(bool withRaw)
{
    ImageTile::Ptr tile = ImageTile::create(Vec2i(8, 8), PfRGBA8);
    tile->setDataGeneric(FakeTextureStorage::make(Vec2i(8, 8), PfRGBA8, tile));
    if (withRaw)
        tile->getRawImageStorage();
    return tile;
}

std::size_t storageCount(const ImageTile::Ptr& tile) { return tile->storageTypeNames().size(); }

} // namespace

class ImageStorageManagerTest : public StorageTest {
};

TEST_F(ImageStorageManagerTest, AreasNamesAndStatistics)
{
    EXPECT_STREQ(ImageStorageManager::memoryAreaName(1), "CPU Memory");
    EXPECT_STREQ(ImageStorageManager::memoryAreaName(2), "GPU Memory");
    EXPECT_STREQ(ImageStorageManager::memoryAreaName(7), "UnknownMemoryArea");

    manager().setMemoryLimit(1, 5000); // registers the area
    EXPECT_TRUE(manager().hasMemoryArea(1));
    EXPECT_FALSE(manager().hasMemoryArea(2));
    ImageTile::Ptr tile = rgba8Tile();
    const MemoryStatistics s = manager().memoryStatistics();
    EXPECT_EQ(s.cpuLimit, 5000u);
    EXPECT_EQ(s.cpuConsumption, 256u);
    EXPECT_EQ(s.gpuLimit, 0u);
    EXPECT_EQ(s.gpuConsumption, 0u);

    AssertRecorder asserts;
    manager().registerMemoryArea(1, 10);
    EXPECT_EQ(asserts.count("_memoryLimit.find(memory_area) == _memoryLimit.end()"), 1);
    EXPECT_EQ(manager().limit(1), 5000u);
    tile.reset();
    EXPECT_EQ(manager().consumption(1), 0u);
    EXPECT_EQ(manager().entryCount(), 0u);
}

TEST_F(ImageStorageManagerTest, ConsumptionIsReportedInMiBToTheThreadDebugUnitWhenItExists)
{
    using oru::debugext::NamedValue;
    using oru::debugext::ThreadDebugUnit;
    manager().setMemoryLimit(1, 1u << 30);
    ImageTile::Ptr before = rgba8Tile(); // no unit yet: nothing to report to

    ThreadDebugUnit::create();
    std::vector<std::pair<std::string, double>> samples;
    oru::util::Connection c = ThreadDebugUnit::instance()->valueSignal.connect(
        [&samples](const NamedValue& v) { samples.emplace_back(v.name.c_str(), v.value); });
    ImageTile::Ptr tile = rgba8Tile();
    c.disconnect();
    ThreadDebugUnit::destroy();

    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].first, "CPU Memory");
    EXPECT_DOUBLE_EQ(samples[0].second, 512.0 / 1048576.0);
}

TEST_F(ImageStorageManagerTest, MisuseIsReportedAndChangesNothing)
{
    AssertRecorder asserts;
    manager().registerMemoryArea(1, 1 << 20);
    ImageTile::Ptr tile = rgba8Tile();
    auto raw = tile->getRawImageStorage();
    manager().addStorage(oru::text::FastString("UnknownStorage"), raw, PfRGB8, 999);
    EXPECT_EQ(asserts.count("it != _storageInfo.end()"), 1);
    manager().removeStorage(raw, PfRGB8);
    EXPECT_EQ(asserts.count("it != _map.end()"), 1);
    EXPECT_EQ(manager().consumption(1), 256u);
    EXPECT_EQ(manager().entryCount(), 1u);
}

// Storages recorded before their memory area exists (a worker still letting go of one run's tiles
// while the next makes the areas) count in the area once it comes: every area's total is what its
// entries hold, through their changes and their release, and over the limit they are freed.
TEST_F(ImageStorageManagerTest, StoragesRecordedBeforeTheirAreaCountInItOnceItComes)
{
    AssertRecorder asserts;
    ImageTile::Ptr early = rgba8Tile();               // 256 bytes of area 1
    ImageTile::Ptr earlyTexture = textureTile(false); // 256 bytes of area 2
    manager().registerMemoryArea(1, 1 << 20);
    manager().registerMemoryArea(2, 1 << 20);
    EXPECT_EQ(manager().consumption(1), 256u);
    EXPECT_EQ(manager().consumption(2), 256u);

    ImageTile::Ptr later = rgba8Tile();
    early->getDataRGB32F(); // + 768
    EXPECT_EQ(manager().consumption(1), 256u + 768u + 256u);
    early.reset();
    earlyTexture.reset();
    EXPECT_EQ(manager().consumption(1), 256u);
    EXPECT_EQ(manager().consumption(2), 0u);
    later.reset();
    EXPECT_EQ(manager().consumption(1), 0u);
    EXPECT_EQ(asserts.count(), 0u) << (asserts.count() ? asserts.texts.front() : std::string());
}

// An area that comes under a limit its earlier storages exceed frees their cached formats at once.
TEST_F(ImageStorageManagerTest, AnAreaThatComesUnderItsStoragesFreesThemToItsLimit)
{
    ImageTile::Ptr a = rgba8Tile();
    a->getDataRGB32F(); // RGBA8 + RGB32F: 256 + 768
    manager().registerMemoryArea(1, 512);
    EXPECT_EQ(a->getRawImageStorage()->getCachedPixelFormat(), PfInvalid);
    EXPECT_EQ(manager().consumption(1), 256u);
}

TEST_F(ImageStorageManagerTest, OverLimitReleasesLeastRecentlyUsedCachedFormats)
{
    manager().registerMemoryArea(1, 2200);
    ImageTile::Ptr a = rgba8Tile();
    a->getDataRGB32F(); // a: RGBA8 + RGB32F (256 + 768)
    a->getDataRGBA8();  // a's RGB32F copy is now its least recently used record
    ImageTile::Ptr b = rgba8Tile();
    b->getDataRGB32F(); // 2048 bytes
    EXPECT_EQ(manager().consumption(1), 2048u);
    ImageTile::Ptr c = rgba8Tile(); // 2304 > 2200: one enforcement
    EXPECT_EQ(a->getRawImageStorage()->getCachedPixelFormat(), PfInvalid);
    EXPECT_EQ(b->getRawImageStorage()->getCachedPixelFormat(), PfRGB32F);
    EXPECT_EQ(manager().consumption(1), 2304u - 768u);
}

TEST_F(ImageStorageManagerTest, ReleaseKeepsTheTilesOwnFormat)
{
    manager().registerMemoryArea(1, 1200);
    ImageTile::Ptr a = rgba8Tile(PfRGB32F);
    a->getDataRGB32F(); // current RGBA8 is the least recent record, the tile's format is cached
    ImageTile::Ptr b = rgba8Tile(); // 256 + 768 + 256 > 1200
    auto raw = a->getRawImageStorage();
    EXPECT_EQ(raw->getCurrentPixelFormat(), PfRGB32F);
    EXPECT_EQ(raw->getCachedPixelFormat(), PfInvalid);
    EXPECT_EQ(manager().consumption(1), 768u + 256u);
}

TEST_F(ImageStorageManagerTest, GpuPassFreesOnlyGpuStorages)
{
    manager().registerMemoryArea(1, 1 << 20);
    manager().registerMemoryArea(2, 1 << 20);
    ImageTile::Ptr cpu = rgba8Tile();
    cpu->getDataRGB32F();
    ImageTile::Ptr t1 = textureTile(true);
    ImageTile::Ptr t2 = textureTile(true);
    EXPECT_EQ(manager().consumption(2), 512u);
    const std::uint64_t cpuBefore = manager().consumption(1);

    manager().setMemoryLimit(2, 300);
    EXPECT_EQ(manager().consumption(2), 256u);
    EXPECT_EQ(storageCount(t1), 1u); // least recently used texture dropped, raw kept
    EXPECT_EQ(storageCount(t2), 2u);

    manager().freeAllMemory(); // both areas over: the pass frees GPU memory only
    EXPECT_EQ(manager().consumption(2), 0u);
    EXPECT_EQ(storageCount(t2), 1u);
    EXPECT_EQ(cpu->getRawImageStorage()->getCachedPixelFormat(), PfRGB32F);
    EXPECT_EQ(manager().consumption(1), cpuBefore);
}

TEST_F(ImageStorageManagerTest, FreeMemoryFreesTheBytesAskedThenRestoresTheLimit)
{
    manager().registerMemoryArea(2, 1 << 20);
    ImageTile::Ptr t1 = textureTile(true), t2 = textureTile(true), t3 = textureTile(true);
    manager().freeMemory(2, 300);
    EXPECT_EQ(manager().consumption(2), 256u);
    EXPECT_EQ(manager().limit(2), std::uint64_t(1) << 20);
    EXPECT_EQ(storageCount(t3), 2u);

    // More than the area holds frees all of it.
    manager().freeMemory(2, 1 << 30);
    EXPECT_EQ(manager().consumption(2), 0u);
    EXPECT_EQ(manager().limit(2), std::uint64_t(1) << 20);

    ImageTile::Ptr t4 = textureTile(true);
    manager().freeAllMemory();
    EXPECT_EQ(manager().consumption(2), 0u);
    EXPECT_EQ(manager().limit(2), std::uint64_t(1) << 20);
}

TEST_F(ImageStorageManagerTest, WorkerThreadCountsUndroppableGpuEntriesAsFreed)
{
    manager().registerMemoryArea(2, 1 << 20);
    ImageTile::Ptr lone = textureTile(false); // cannot be dropped: nothing restores it
    ImageTile::Ptr withRaw = textureTile(true);
    FakeTextureStorage::readBacks = 0;
    ImageStorageManager::setGLThreadQuery([] { return false; });
    manager().freeMemory(2, 100);
    EXPECT_EQ(storageCount(lone), 1u);
    EXPECT_EQ(storageCount(withRaw), 2u); // the first entry already counted for the 100 bytes
    EXPECT_EQ(FakeTextureStorage::readBacks, 0);

    // On the GL thread the lone texture is read back first and then dropped.
    ImageStorageManager::setGLThreadQuery([] { return true; });
    manager().freeMemory(2, 100);
    const auto names = lone->storageTypeNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], RawStorageTypeName);
    EXPECT_EQ(FakeTextureStorage::readBacks, 1);
}

TEST_F(ImageStorageManagerTest, EntriesOfGoneTilesAreSkippedWithoutDeduction)
{
    manager().registerMemoryArea(2, 1 << 20);
    // A texture without a tile: its record stays, but nothing can free it.
    ImageStorage::Ptr orphan = FakeTextureStorage::make(Vec2i(8, 8), PfRGBA8, {});
    ImageTile::Ptr t = textureTile(true);
    manager().freeMemory(2, 100);
    EXPECT_EQ(storageCount(t), 1u); // the walk went on past the orphan
    EXPECT_EQ(manager().consumption(2), 256u);
}

// Readers of several formats on shared tiles from several threads, under a limit that keeps the
// manager evicting: every enforcement only try-locks, so nothing may wait for ever, and the
// books must balance once the tiles are gone.
TEST_F(ImageStorageManagerTest, ConcurrentReadersUnderATightLimitKeepTheBooksBalanced)
{
    manager().registerMemoryArea(1, 8 * 8 * 20);
    std::vector<ImageTile::Ptr> tiles;
    for (int i = 0; i < 6; ++i)
        tiles.push_back(rgba8Tile());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&tiles, t] {
            for (int i = 0; i < 200; ++i) {
                const ImageTile::Ptr& tile = tiles[(i + t) % tiles.size()];
                switch ((i + t) % 3) {
                case 0: EXPECT_TRUE(tile->getDataRGB32F()); break;
                case 1: EXPECT_TRUE(tile->getDataLum16()); break;
                default: EXPECT_TRUE(tile->getDataRGBA8()); break;
                }
            }
        });
    for (auto& th : threads)
        th.join();
    std::uint64_t held = 0;
    for (auto& tile : tiles)
        held += tile->memorySize();
    EXPECT_EQ(manager().consumption(1), held);
    tiles.clear();
    EXPECT_EQ(manager().consumption(1), 0u);
    EXPECT_EQ(manager().entryCount(), 0u);
}

TEST(ImageStorageManagerInstance, ThreadsThatAskFirstShareOneManager)
{
    ImageStorageManager::releaseInstance();
    std::vector<ImageStorageManager*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = ImageStorageManager::instance(); });
    for (std::thread& t : threads)
        t.join();
    for (ImageStorageManager* m : seen)
        EXPECT_EQ(m, ImageStorageManager::instance());
    ImageStorageManager::releaseInstance();
}

// A storage whose last owner lets go after the manager was released (a worker finishing a request
// at shut-down) neither makes a new manager nor touches the old one.
TEST(ImageStorageManagerInstance, StorageReleasedAfterTheManagerMakesNone)
{
    ImageStorageManager::releaseInstance();
    ImageTile::Ptr tile = rgba8Tile();
    ASSERT_EQ(ImageStorageManager::instance()->entryCount(), 1u);
    ImageStorageManager::releaseInstance();
    tile.reset();
    EXPECT_EQ(ImageStorageManager::existingInstance(), nullptr);
}

// Releasing the manager while other threads drop the last owners of their tiles: the release waits
// for the removals in flight (the race checker and the address checker see any that it does not).
TEST(ImageStorageManagerInstance, ReleaseWhileTilesAreDropped)
{
    for (int round = 0; round < 20; ++round) {
        ImageStorageManager::releaseInstance();
        ImageStorageManager::instance();
        std::vector<std::vector<ImageTile::Ptr>> tiles(4);
        for (auto& held : tiles)
            for (int i = 0; i < 50; ++i)
                held.push_back(rgba8Tile());
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (auto& held : tiles)
            threads.emplace_back([&held, &go] {
                while (!go.load())
                    std::this_thread::yield();
                held.clear();
            });
        go.store(true);
        ImageStorageManager::releaseInstance();
        for (std::thread& t : threads)
            t.join();
    }
    EXPECT_EQ(ImageStorageManager::existingInstance(), nullptr);
}
