// The central processing filter's GPU twin against its CPU twin through the filter framework on
// Mesa: the same inputs, parameters and control points, the GPU result within half-float tolerance.

#include "plugin/varnel/filters/CentralProcessingFilterCPU.h"
#include "plugin/varnel/filters/CentralProcessingFilterGPU.h"

#include "CentralTestInputs.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/Renderer.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/gl2/FramebufferObject.h"
#include "imaging/ImagePyramid.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/TileRequestTaskMerger.h"
#include "thread/JobDispatcher.h"

#include "gpu/GpuFilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace oru::varnel {
namespace {

using filtering::FilterReference;
using test::Inputs;

// Adds a readback to the GPU filter fixture, so that the results of both twins can be compared as
// plain float arrays.
class CentralProcessingFilterGPUTest : public oru::test::GpuFilterTest
{
protected:

    // Every pixel of the image as RGBA floats, row-major.
    static std::vector<float> pixels(const imaging::Image::Ptr& image)
    {
        imaging::TileIndexSet all;
        image->source()->tileLayout().allTiles(all);
        imaging::ImageTileGrid grid;
        // One request for all tiles fills the grid; the loops below then only copy out of it.
        imaging::TileRequestTaskMerger::create()->requestTiles(image->source(), all, {}, {}, &grid, nullptr);
        const imaging::TileLayout layout = image->source()->tileLayout();
        const math::Vec2i size = image->size();
        // A value of -1 marks pixels that no tile has written.
        std::vector<float> out(size_t(size.x) * size_t(size.y) * 4, -1.0f);
        for (int row = 0; row < layout.tileCount.y; ++row)
            for (int col = 0; col < layout.tileCount.x; ++col) {
                const imaging::ImageTile::Ptr& tile = grid(uint64_t(col), uint64_t(row));
                // An EXPECT followed by continue, because a fatal ASSERT returns without a value
                // and cannot stand in a function that returns a vector.
                EXPECT_TRUE(tile);
                if (!tile)
                    continue;
                auto data = tile->getDataRGBA32F();
                EXPECT_TRUE(data);
                if (!data)
                    continue;
                // Clips tiles that reach past the image edge. With 32 pixel tiles and a width of
                // 100, column 3 covers 96 to 128 and is cut to 96 to 100.
                const math::Recti rect = layout.tileRect(col, row) & math::Recti(size);
                // x and y count from the tile's own corner, as line() expects; rect.mins shifts
                // them to the image position in the output index.
                for (int y = 0; y < rect.height(); ++y)
                    for (int x = 0; x < rect.width(); ++x)
                        for (int c = 0; c < 4; ++c)
                            out[(size_t(rect.mins.y + y) * size_t(size.x) + size_t(rect.mins.x + x)) * 4 + size_t(c)] =
                                data->line(y)[x * 4 + c];
            }
        return out;
    }
};

// Runs the twins one after the other on the same pyramids, then compares each channel of each
// pixel within a tolerance.
TEST_F(CentralProcessingFilterGPUTest, AgreesWithTheCpuTwin)
{
    const Inputs in;
    filtering::Filter::PyramidList pyramids;
    for (const imaging::Image::Ptr& image : in.images(filters::test::tiledImage<imaging::PfRGBA16>(in.colour, 32)))
        pyramids.push_back(imaging::ImagePyramid::fromImage(image));

    const std::pair<const char*, float> values[] = {{"globalBrightness", 15}, {"adaptiveBrightness", 20},
                                                    {"globalStructure", 30},  {"globalContrast", 30},
                                                    {"colorFilterStrength", 70}, {"gamma", 0.2f},
                                                    {"beStrengthLeft", 40}};
    std::vector<std::vector<float>> results;
    // The order fixes the indexes used below: results[0] is the CPU twin, results[1] the GPU twin.
    for (bool gpu : {false, true}) {
        FilterReference twin = gpu ? (new CentralProcessingFilterGPU(false))->sharedFromThis()
                                   : (new CentralProcessingFilterCPU(false))->sharedFromThis();
        {
            // Released at the end of this block, before createResultImagePyramid is called through
            // a new lock.
            auto f = twin->lock();
            for (auto [name, v] : values)
                f->setParameter(name, v);
            // The handles behind the parameter image's three rows: their values decide which
            // prepared images are read.
            const float rows[3][4] = {{0.2f, 0.3f, 0.1f, 0.5f}, {0, 0, 0, 0}, {-0.1f, 0, 0.4f, -0.1f}};
            // No handleCount is set, since the twins keep it in step with their handles. The
            // second handle has zeros in all four values, while the third mixes signs.
            for (const auto& row : rows) {
                const uint64_t id = f->addHandle();
                f->setHandleParameter(id, "structure", row[0]);
                f->setHandleParameter(id, "adaptive_wp", row[1]);
                f->setHandleParameter(id, "adaptive_bp", row[2]);
                f->setHandleParameter(id, "fine_structure", row[3]);
            }
        }
        const imaging::ImagePyramid::Ptr result = twin->lock()->createResultImagePyramid(pyramids);
        // Stops the test before a null pyramid would be dereferenced.
        ASSERT_TRUE(result);
        results.push_back(pixels(result->getLevel(0)));
    }
    const std::vector<float>& cpu = results[0];
    const std::vector<float>& gpu = results[1];
    ASSERT_EQ(cpu.size(), gpu.size());
    // The allowance is 0.004 plus a thousandth of the CPU value, so 0.005 at 1.0. The message
    // undoes the index: with a width of 100, i = 1234 belongs to pixel 308, which is x 8, y 3,
    // channel 2.
    for (size_t i = 0; i < cpu.size(); ++i)
        ASSERT_NEAR(gpu[i], cpu[i], 4e-3f + std::fabs(cpu[i]) * 1e-3f)
            << "pixel " << i / 4 % size_t(in.w) << "," << i / 4 / size_t(in.w) << " channel " << i % 4;
}

} // namespace
} // namespace oru::varnel
