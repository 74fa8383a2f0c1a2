/*
 * Exercises a thumbnail cache that keeps each entry as an image file plus a small size file, both
 * named after a hash of the key text. Entries are looked for in a shipped folder and in the
 * cache's own folder, and once loaded they are served from memory. Loading and saving are replaced
 * by functions that only record paths and write marker bytes, so the tests can count disk
 * accesses. Each fixture has two temporary folders that disappear with it.
 */
#include "filtermodule/ThumbnailCache.h"

#include "filesystem/FSOperations.h"
#include "imaging/ImageData.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::filtermodule;
using text::FastString;

namespace {

// A private folder per test, removed afterwards.
struct TempFolder
{
    TempFolder()
    {
        // mkdtemp replaces the trailing X characters in place, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/oru_thumbs_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { filesystem::removeAll(FastString(path.c_str())); }
    std::string path;
};

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads and writes "images" as marker files: only the paths matter here.
struct Fixture
{
    Fixture()
        : cache(
              FastString(own.path.c_str()),
              [this](const FastString& p) -> imaging::ImageSource::Ptr {
                  // Recorded before the file is opened, so a failed attempt counts too. The image
                  // is 4 by 2 whatever the file holds, so any other size in an entry has to come
                  // from the size file.
                  loaded.push_back(p.c_str());
                  std::ifstream in(p.c_str());
                  if (!in)
                      return imaging::ImageSource::Ptr();
                  return imaging::makeSimpleImageSource(imaging::ImageData<uint8_t, 4>::create(4, 2));
              },
              [this](const ThumbnailCache::SaveRequest& r) {
                  saved.push_back(r.path.c_str());
                  writeBytes(r.path.c_str(), {1});
              },
              FastString(resources.path.c_str()))
    {
        // Only the shipped folder is made here. The own folder is left out on purpose of the tests
        // that observe when the cache creates it.
        filesystem::createDirectories(cache.shippedFolder());
    }
    std::string shipped(const char* name, const char* ext) const
    {
        return std::string(cache.shippedFolder().c_str()) + "/" +
               ThumbnailCache::keyOf(FastString(name)).toString() + ext;
    }
    std::string owned(const char* name, const char* ext) const
    {
        return std::string(cache.ownFolder().c_str()) + "/" +
               ThumbnailCache::keyOf(FastString(name)).toString() + ext;
    }

    // The folders and the lists come before the cache because its constructor arguments read the
    // folder paths and its functions write to the lists. Being declared last, it is also destroyed
    // first.
    TempFolder own, resources;
    std::vector<std::string> loaded, saved;
    ThumbnailCache cache;
};

TEST(ThumbnailCache, ShippedPairIsFoundWithoutCreatingTheOwnFolder)
{
    Fixture f;
    EXPECT_EQ(ThumbnailCache::keyOf(FastString("tex1.jpg")).toString(),
              util::stringMd5(FastString("tex1.jpg")).toString());
    writeBytes(f.shipped("tex1.jpg", ".jpg"), {0});
    // Two 32-bit numbers with the low byte first: 0x2C + 0x01 * 256 = 300 for the width and 0x64 =
    // 100 for the height.
    writeBytes(f.shipped("tex1.jpg", ".size"), {0x2C, 0x01, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00});
    const auto key = ThumbnailCache::keyOf(FastString("tex1.jpg"));
    EXPECT_TRUE(f.cache.contains(key));
    EXPECT_FALSE(filesystem::exists(f.cache.ownFolder()));
    ThumbnailEntry e = f.cache.get(key);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.size, math::Vec2i(300, 100));
    EXPECT_EQ(f.loaded, (std::vector<std::string>{f.shipped("tex1.jpg", ".jpg")}));
    // From memory afterwards.
    f.cache.get(key);
    // Still one load after two calls to get, so the second was answered without touching the disk.
    EXPECT_EQ(f.loaded.size(), 1u);
    // Another spelling of the path is another key.
    EXPECT_FALSE(f.cache.contains(ThumbnailCache::keyOf(FastString("TEX1.jpg"))));
    // The hit above left the own folder uncreated, whereas this miss in the shipped folder brought
    // it into being.
    EXPECT_TRUE(filesystem::exists(f.cache.ownFolder()));
}

TEST(ThumbnailCache, PutWritesThePairAndANewCacheReadsIt)
{
    Fixture f;
    const auto key = ThumbnailCache::keyOf(FastString("tex2.jpg"));
    ThumbnailEntry e;
    e.image =
        imaging::Image::create(imaging::makeSimpleImageSource(imaging::ImageData<uint8_t, 4>::create(4, 2)));
    e.size = math::Vec2i(3000, 2000);
    f.cache.put(key, e);
    // A second put under the same key replaces the first on disk as well: both are saved, and the
    // size file ends up with 300 by 200.
    e.size = math::Vec2i(300, 200);
    f.cache.put(key, e);
    EXPECT_EQ(f.saved.size(), 2u);
    EXPECT_EQ(readBytes(f.owned("tex2.jpg", ".size")),
              (std::vector<uint8_t>{0x2C, 0x01, 0, 0, 0xC8, 0, 0, 0}));

    // This cache shares the folders but starts with nothing in memory, so the size it returns must
    // have been read from disk. It only reads, so an empty save function is enough.
    ThumbnailCache again(
        FastString(f.own.path.c_str()),
        [](const FastString&) {
            return imaging::makeSimpleImageSource(imaging::ImageData<uint8_t, 4>::create(4, 2));
        },
        ThumbnailCache::SaveFunction(), FastString(f.resources.path.c_str()));
    EXPECT_EQ(again.get(key).size, math::Vec2i(300, 200));
}

TEST(ThumbnailCache, DamagedOrMissingPairsGiveTheEmptyEntry)
{
    // A size file that is present but unusable, being too short or having a side that is zero,
    // negative or huge, is only logged. A size file that is missing altogether also asserts.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> size; // empty: no ".size" file
        const char* log;
        bool asserts;
    } cases[] = {
        {"short", {1, 0, 0, 0, 2, 0}, "Could not read", false},
        {"zero side", {0, 0, 0, 0, 5, 0, 0, 0}, "Could not read", false},
        {"negative side", {0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0}, "Could not read", false},
        {"huge side", {0, 0, 0, 0x40, 5, 0, 0, 0}, "Could not read", false},
        {"no size file", {}, "Could not open", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        filesystem::createDirectories(f.cache.ownFolder());
        // The image file has to exist, otherwise the lookup would be an ordinary miss and the size
        // file would not matter.
        writeBytes(f.owned(c.name, ".jpg"), {0});
        if (!c.size.empty())
            writeBytes(f.owned(c.name, ".size"), c.size);
        test::TestLogWriter log;
        test::AssertionRecorder asserts;
        EXPECT_TRUE(f.cache.get(ThumbnailCache::keyOf(FastString(c.name))).empty());
        EXPECT_EQ(log.countContaining(std::string(c.log) + " " + f.owned(c.name, ".size")), 1u);
        EXPECT_EQ(asserts.saw("false"), c.asserts);
    }

    Fixture f;
    test::TestLogWriter log;
    EXPECT_TRUE(f.cache.get(ThumbnailCache::keyOf(FastString("absent"))).empty());
    // A key with no files at all is a normal miss and leaves no trace in the log, unlike a damaged
    // pair.
    EXPECT_EQ(log.count(), 0u);
    // A shipped thumbnail whose size file is only in the own folder is not found.
    writeBytes(f.shipped("split", ".jpg"), {0});
    filesystem::createDirectories(f.cache.ownFolder());
    // The content is a valid 1 by 1 size, so the lookup fails only because the two halves lie in
    // different folders. The log below names the shipped path, where the size file was expected.
    writeBytes(f.owned("split", ".size"), {1, 0, 0, 0, 1, 0, 0, 0});
    test::AssertionRecorder asserts;
    EXPECT_TRUE(f.cache.get(ThumbnailCache::keyOf(FastString("split"))).empty());
    EXPECT_EQ(log.countContaining("Could not open " + f.shipped("split", ".size")), 1u);
}

} // namespace
