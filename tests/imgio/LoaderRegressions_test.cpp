#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "binary_parse/ByteArrayCursor.h"
#include "imaging/ImageSource.h"
#include "imgio/Metadata.h"
#include "imgio_fuzz/WholeLoad.h"

using namespace oru;

// Inputs that once crashed or hung a loader or the metadata parser under the fuzzer: each must now
// be refused or load whole (metadata, profile, every tile), and parse as a metadata block or be
// refused, nothing else.
TEST(LoaderRegressions, FuzzFindingsLoadOrAreRefused)
{
    const char* root = std::getenv("ORU_TEST_DATA");
    if (!root)
        GTEST_SKIP() << "ORU_TEST_DATA not set";
    const std::filesystem::path dir = std::filesystem::path(root) / "imgio" / "regressions";
    if (!std::filesystem::exists(dir))
        GTEST_SKIP() << "no regression inputs";
    const math::Vec2i savedTileSize = imaging::ImageSource::gpuTileSize();
    imaging::ImageSource::setGpuTileSize(math::Vec2i(64, 64));
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        {
            binary_parse::ByteArrayCursor cursor(bytes.data(), bytes.size());
            imgio::Metadata metadata;
            imgio::readMetadataFromByteArray(metadata, cursor, text::FastString());
        }
        try {
            imgio::test::loadWhole(bytes.data(), bytes.size());
        } catch (const Exception&) {
        }
        ++count;
    }
    EXPECT_GT(count, 0);
    imaging::ImageSource::setGpuTileSize(savedTileSize);
}
