/*
 * Checks a lazy layered image that can replace the images it is given with filtered ones. Tests
 * compare two answers: image() on the derived type gives back the given image, while the call
 * qualified with the base class gives what is really stored. The fixture's filter counter and its
 * list of post-processed images are shared by the instances of one test, so they show whether a
 * result was made anew or reused.
 */
#include "guiext/FilteredLazyLogicalImage.h"

#include "filtering/Filter.h"
#include "gui/testkit/TestApplication.h"
#include "gui/testkit/TestImageSources.h"
#include "imaging/Image.h"

#include <gtest/gtest.h>

using namespace oru;
using guiext::FilteredLazyLogicalImage;
using imaging::Image;

namespace {

// Its result is a new image over the given image's source; counts how often it ran.
class CountingFilter : public filtering::Filter
{
public:
    CountingFilter() : Filter(0, false) {}
    Image::Ptr createImageSource(const ImageList& sources) override
    {
        ++created;
        return Image::create(sources.at(0)->source());
    }
    int created = 0;
};

struct FilteredImageTest : ::testing::Test
{
    Image::Ptr newImage() { return Image::create(gui::testkit::ColorTileSource::create(math::Vec2i(64, 64), 32)); }
    util::SharedPtr<FilteredLazyLogicalImage> newLazy()
    {
        FilteredLazyLogicalImage::PostProcessFunction post = [this](const Image::Ptr& i) { postProcessed.push_back(i); };
        util::SharedPtr<gui::LogicalImage> logical = guiext::makeFilteredLazyLogicalImage(math::Vec2i(64, 64), post, false);
        // The factory takes the function by reference and empties it, so each lazy image needs a
        // function built for it, as here.
        EXPECT_FALSE(post);
        // The factory answers the base type and this cast is unchecked, so it relies on the
        // factory making exactly this class.
        return util::staticPointerCast<FilteredLazyLogicalImage>(logical);
    }

    gui::testkit::ScopedTestApplication app;
    CountingFilter* filter = new CountingFilter;
    // Initialised from filter, so it must stay declared below it: members are initialised in the
    // order of declaration.
    filtering::FilterReference filterReference = filter->sharedFromThis();
    std::vector<Image::Ptr> postProcessed;
};

TEST_F(FilteredImageTest, WithoutFilterTheGivenImageIsStored)
{
    auto lazy = newLazy();
    Image::Ptr a = newImage();
    lazy->addLayer({a}, {}, false);
    EXPECT_EQ(lazy->image(0, 0), a);
    // The qualified name bypasses the override and reads the stored image.
    EXPECT_EQ(lazy->LazyMultiLayeredImage::image(0, 0), a);
    EXPECT_TRUE(postProcessed.empty());
}

TEST_F(FilteredImageTest, FilteredImagesAreSharedAndLayerQueriesAnswerTheGivenOnes)
{
    auto first = newLazy(), second = newLazy();
    first->setFilter(filterReference);
    second->setFilter(filterReference);
    Image::Ptr a = newImage();
    first->addLayer({a}, {}, false);
    second->addLayer({}, {}, false);
    // The second instance gets the image through addImage into an empty layer, so both ways of
    // adding must find the same filtered result: created stays 1 and post-processing runs once.
    second->addImage(0, a, false);

    EXPECT_EQ(filter->created, 1);
    ASSERT_EQ(postProcessed.size(), 1u);
    Image::Ptr stored = first->LazyMultiLayeredImage::image(0, 0);
    EXPECT_EQ(stored, postProcessed[0]);
    EXPECT_NE(stored, a);
    EXPECT_EQ(second->LazyMultiLayeredImage::image(0, 0), stored);
    EXPECT_EQ(first->image(0, 0), a);
    EXPECT_EQ(second->image(0, 0), a);

    // Another filter gets its own result for the same image.
    auto third = newLazy();
    auto* other = new CountingFilter;
    filtering::FilterReference otherReference = other->sharedFromThis();
    third->setFilter(otherReference);
    third->addLayer({a}, {}, false);
    EXPECT_EQ(other->created, 1);
    EXPECT_NE(third->LazyMultiLayeredImage::image(0, 0), stored);
}

TEST_F(FilteredImageTest, ClearingEverythingDropsTheFilterAndClearingALayerKeepsIt)
{
    auto lazy = newLazy();
    lazy->setFilter(filterReference);
    Image::Ptr a = newImage(), b = newImage();
    lazy->addLayer({a}, {}, false);
    lazy->addLayer({b}, {}, false);
    // Empties layer 0 but leaves it in place, so b keeps its layer index 1.
    lazy->clearLayer(0, false);
    EXPECT_EQ(lazy->layerCount(), 2u);
    EXPECT_EQ(lazy->layerImageCount(0), 0u);
    EXPECT_EQ(lazy->image(1, 0), b);

    lazy->clearLayers(false);
    EXPECT_EQ(lazy->layerCount(), 0u);
    EXPECT_FALSE(lazy->filter());
    lazy->addLayer({a}, {}, false);
    // With the filter gone the given image itself is stored again; a caller who still wants
    // filtering must call setFilter after clearLayers.
    EXPECT_EQ(lazy->LazyMultiLayeredImage::image(0, 0), a);
}

TEST_F(FilteredImageTest, ReleasedGivenImageAnswersEmpty)
{
    auto lazy = newLazy();
    lazy->setFilter(filterReference);
    Image::Ptr a = newImage();
    lazy->addLayer({a}, {}, false);
    // This was the last strong reference: the lazy image does not keep the given image alive, so
    // callers must hold it for as long as they query it.
    a.reset();
    EXPECT_FALSE(lazy->image(0, 0));
    // The filtered image is still held and drawn from.
    EXPECT_TRUE(lazy->LazyMultiLayeredImage::image(0, 0));
}

} // namespace
