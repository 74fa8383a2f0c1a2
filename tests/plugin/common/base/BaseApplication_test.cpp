#include "plugin/common/base/BaseApplication.h"

#include "imaging/ImageSource.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ManagedMemoryAllocator.h"
#include "imaging/TileCache.h"
#include "math/IntrinsicsSupport.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {
namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

struct Application : BaseApplication
{
    explicit Application(std::uint64_t megabytes = 16384)
        : BaseApplication(util::SharedPtr<PluginConstantsStore>(new test::FakeConstantsStore), 0,
                          util::SharedPtr<eos::SystemInformation>()),
          memory(megabytes * MiB)
    {
    }
    std::uint64_t physicalMemoryBytes() const override { return memory; }
    using BaseApplication::initGpuMemoryLimit;
    using BaseApplication::initTileAndSimdSettings;
    using BaseApplication::loadFonts;
    std::uint64_t memory;
};

TEST(BaseApplication, DefaultMemoryLimit)
{
    const struct
    {
        std::uint64_t total;
        int limit;
    } cases[] = {{16384, 12288}, {4096, 3072}, {2048, 1024}, {1500, 750}, {1200, 600}, {3000, 1976}};
    for (const auto& c : cases)
        EXPECT_EQ(Application(c.total).defaultMemoryLimitMB(), c.limit) << c.total;
}

class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        imaging::ImageStorageManager::releaseInstance();
        configuration = GlobalConfiguration::create();
    }
    void TearDown() override
    {
        configuration.reset();
        imaging::ImageStorageManager::releaseInstance();
        math::IntrinsicsSupport::instance().setLimitLevel(-1);
    }
    test::DataHomeScope scope;
    util::SharedPtr<GlobalConfiguration> configuration;
};

TEST_F(Settings, MemoryDefaultsFollowThePhysicalLimit)
{
    Application(1500).initMemorySettings();
    EXPECT_EQ(imaging::internal::MemoryManagerInitializer::physicalLimit(), 750u);
    EXPECT_EQ(imaging::TileCache::limit(), 512 * MiB);
    EXPECT_EQ(imaging::ImageStorageManager::instance()->limit(1), 750 * MiB);

    imaging::ImageStorageManager::releaseInstance();
    configuration->setUInt("INTERN", "physicalMemoryLimit", 6000, true);
    Application().initMemorySettings();
    EXPECT_EQ(imaging::TileCache::limit(), 5488 * MiB);
    // Limits of 4 GiB and more do not wrap.
    EXPECT_EQ(imaging::ImageStorageManager::instance()->limit(1), 6000 * MiB);
}

TEST_F(Settings, StoredValuesAreUsedAsTheyStand)
{
    configuration->setUInt("INTERN", "physicalMemoryLimit", 600, true);
    configuration->setUInt("INTERN", "imageStorageLimitCpu", 100, true);
    Application().initMemorySettings();
    EXPECT_EQ(imaging::TileCache::limit(), 512 * MiB);
    EXPECT_EQ(imaging::ImageStorageManager::instance()->limit(1), 100 * MiB);
}

TEST_F(Settings, TheSettingReplacesTheAreaTheGuiStartRegistered)
{
    // The GUI start-up registers the CPU area with its default when the application has not yet.
    imaging::ImageStorageManager::instance()->registerMemoryArea(1, 1024 * MiB);
    configuration->setUInt("INTERN", "imageStorageLimitCpu", 100, true);
    test::AssertionRecorder asserts;
    Application().initMemorySettings();
    EXPECT_EQ(imaging::ImageStorageManager::instance()->limit(1), 100 * MiB);
    EXPECT_EQ(asserts.count(), 0u) << (asserts.count() ? asserts.texts().front() : std::string());
}

TEST_F(Settings, TileSizesAndSimdLevel)
{
    configuration->setInt("INTERN", "GPUPreferredTileSize", 4096, true);
    configuration->setInt("INTERN", "useSimdInstructions", 0, true);
    Application app;
    app.initTileAndSimdSettings();
    imaging::ImageSource::setMaxTextureSize(math::Vec2i(2048, 2048));
    EXPECT_EQ(imaging::ImageSource::gpuTileSize().x, 2048);
    EXPECT_EQ(imaging::ImageSource::cpuTileSize().x, 256);
    EXPECT_FALSE(math::IntrinsicsSupport::instance().useSse2());

    configuration->setInt("INTERN", "useSimdInstructions", 4, true);
    test::AssertionRecorder asserts;
    app.initTileAndSimdSettings();
    EXPECT_TRUE(asserts.saw("simdLevel >= -1 && simdLevel <= 3"));
    EXPECT_TRUE(math::IntrinsicsSupport::instance().limitScalar);

    configuration->setInt("INTERN", "useSimdInstructions", -1, true);
    app.initTileAndSimdSettings();
    EXPECT_EQ(math::IntrinsicsSupport::instance().useSse2(), math::IntrinsicsSupport::instance().hasSse2);
}

TEST_F(Settings, GpuLimitHasAFloorAndAnOverride)
{
    Application app;
    app.initGpuMemoryLimit(0);
    EXPECT_EQ(imaging::ImageStorageManager::instance()->limit(2), 128 * MiB);
    app.initGpuMemoryLimit(2048 * MiB);
    EXPECT_EQ(imaging::ImageStorageManager::instance()->limit(2), 1984 * MiB);
    configuration->setUInt("INTERN", "imageStorageLimitGpu", 300, true);
    app.initGpuMemoryLimit(2048 * MiB);
    EXPECT_EQ(imaging::ImageStorageManager::instance()->limit(2), 300 * MiB);
}

TEST(BaseApplicationWithoutConfiguration, LeavesTheServicesAlone)
{
    imaging::ImageSource::setCpuTileSize(math::Vec2i(128, 128));
    Application app;
    app.initTileAndSimdSettings();
    app.initMemorySettings();
    EXPECT_EQ(imaging::ImageSource::cpuTileSize().x, 128);
}

TEST(BaseApplicationFonts, InstalledFacesNeedNoShippedFilesAndNoErrorIsLogged)
{
    // Every start logged two errors for font files that the program does not ship.
    test::TestLogWriter log;
    Application app;
    app.loadFonts();
    EXPECT_EQ(log.countContaining("Could not include font file"), 0u);
    EXPECT_EQ(log.countContaining("the interface uses the installed Roboto faces"), 1u);
}

} // namespace
} // namespace oru::plugin_common
