/*
 * Checks the CPU twin as a wrapper around an inner central filter. Parameters, handles and source
 * images given to the twin have to arrive at the inner filter, and the twin keeps the inner
 * handleCount equal to its own number of handles instead of offering it as a parameter. The last
 * test compares a result pyramid from the twin with the image a bare CentralCpuFilter makes from
 * the same settings.
 */
#include "plugin/varnel/filters/CentralProcessingFilterCPU.h"

#include <gtest/gtest.h>

#include "CentralTestInputs.h"
#include "imaging/ImagePyramid.h"
#include "plugin/varnel/filters/CentralCpuFilter.h"

using namespace oru::imaging;
using oru::filters::test::readImage;
using oru::filters::test::tiledImage;
using oru::varnel::test::Inputs;

namespace oru::varnel {
namespace {

using filtering::FilterReference;

// Reads the count from the inner filter, as the twin itself has no such parameter.
float innerHandleCount(const CentralProcessingFilterCPU& twin)
{
    return twin.centralFilter()->lockShared()->parameterValues("handleCount")[0];
}

TEST(CentralProcessingFilterCPU, DeclaresTheSharedInterface)
{
    FilterReference ref = (new CentralProcessingFilterCPU(false))->sharedFromThis();
    auto f = ref->lockShared();
    ASSERT_EQ(f->sourceCount(), 10u);
    EXPECT_EQ(f->getSourceName(0), text::FastString("inputImage"));
    EXPECT_EQ(f->getSourceName(9), text::FastString("cpParameterImage"));
    const auto& names = centralParameterNames();
    // Fatal, because names is indexed over the same range below.
    ASSERT_EQ(f->getParameterCount(), 63);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(f->getParameterName(i), names[size_t(i)]);
    EXPECT_FALSE(f->hasParameter("handleCount"));
    EXPECT_EQ(f->getHandleParameterCount(), 11);
    EXPECT_EQ(f->maxHandleCount(), 99u);
    EXPECT_EQ(f->parameterInfo("vigSize")->defaultValue[0], 50.0f);
    EXPECT_EQ(f->parameterInfo("mainControlsEnabled")->integral, 1);
}

TEST(CentralProcessingFilterCPU, InnerHandleCountFollowsTheControlPoints)
{
    FilterReference ref = (new CentralProcessingFilterCPU(false))->sharedFromThis();
    // A plain pointer that bypasses the lock, valid as long as ref holds the filter. The derived
    // type is needed to reach centralFilter().
    auto* twin = static_cast<CentralProcessingFilterCPU*>(ref->unsafeGet());
    EXPECT_EQ(innerHandleCount(*twin), 0.0f);
    const uint64_t first = ref->lock()->addHandle();
    EXPECT_EQ(innerHandleCount(*twin), 1.0f);
    const uint64_t second = ref->lock()->addHandle();
    EXPECT_EQ(innerHandleCount(*twin), 2.0f);
    EXPECT_EQ(twin->centralFilter()->lockShared()->handleCount(), 2u);
    // Removes the older handle first, so the inner filter has to follow removals in an order other
    // than last in, first out.
    ref->lock()->removeHandle(first);
    EXPECT_EQ(innerHandleCount(*twin), 1.0f);
    ref->lock()->removeHandle(second);
    EXPECT_EQ(innerHandleCount(*twin), 0.0f);
    EXPECT_EQ(twin->centralFilter()->lockShared()->handleCount(), 0u);
}

// Inputs, parameters and control-point values reach the inner filter in their places.
TEST(CentralProcessingFilterCPU, ResultIsTheInnerConversionOfItsInputs)
{
    const Inputs in;
    const std::vector<Image::Ptr> images = in.images(tiledImage<PfRGBA16>(in.colour, 16));
    const std::pair<const char*, float> values[] = {{"adaptiveBrightness", 30}, {"softContrast", 25},
                                                    {"hiStructure", -40},       {"fineStructure", 20},
                                                    {"colorFilterStrength", 60}, {"gamma", -0.3f}};
    // Gives both filters identical values and one handle, so a difference in the results points to
    // the way the twin passes them on.
    auto configure = [&](filtering::Filter& f) {
        for (auto [name, v] : values)
            f.setParameter(name, v);
        const uint64_t id = f.addHandle();
        f.setHandleParameter(id, "adaptive_wp", 0.5f);
    };

    FilterReference twin = (new CentralProcessingFilterCPU(false))->sharedFromThis();
    configure(*twin->lock());
    filtering::Filter::PyramidList pyramids;
    // The twin takes pyramids and the bare filter takes images; both start from the same list.
    for (const Image::Ptr& image : images)
        pyramids.push_back(ImagePyramid::fromImage(image));
    const ImagePyramid::Ptr result = twin->lock()->createResultImagePyramid(pyramids);
    ASSERT_TRUE(result);

    FilterReference direct = (new CentralCpuFilter(false))->sharedFromThis();
    configure(*direct->lock());
    // The bare filter has to be told its count, while the twin derives 1 from the handle that
    // configure added.
    direct->lock()->setParameter("handleCount", 1);
    const auto want = readImage<PfRGBA32F, float, 4>(direct->lock()->createImageSource(images));
    const auto got = readImage<PfRGBA32F, float, 4>(result->getLevel(0));
    // Demands identical bits, so the twin may add no rounding of its own.
    EXPECT_EQ(std::memcmp(got.px.data(), want.px.data(), want.px.size() * sizeof(float)), 0);
}

} // namespace
} // namespace oru::varnel
