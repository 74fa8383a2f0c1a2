/*
 * Builds image lists through three factories that differ in what they check, then answers queries
 * on them. Only fromLevels compares sizes between levels; the other two check just that the images
 * are present. getLevel and pixelFormat treat a list whose first level is missing as having no
 * image.
 */
#include "imaging/ImagePyramid.h"

#include "assert/Assert.h"

namespace oru::imaging {

using math::Vec2i;

ImagePyramid::Ptr ImagePyramid::fromLevels(const ImageList& images)
{
    ORU_ASSERT(images.size() >= 1);
    for (std::size_t i = 0; i < images.size(); ++i)
        ORU_ASSERT(images[i]);
    if (!images.empty() && images[0]) {
        Vec2i size = images[0]->size();
        for (std::size_t i = 1; i < images.size(); ++i) {
            // Halves round up, so 5 x 3 must be followed by 3 x 2, 2 x 1 and 1 x 1; an axis at 1
            // stays there.
            size = Vec2i((size.x + 1) / 2, (size.y + 1) / 2);
            if (images[i])
                ORU_ASSERT(images[i]->size() == size);
        }
    }
    if (!images.empty() && images.back()) {
        ORU_ASSERT(images.back()->size() == Vec2i(1, 1));
        // The pyramid ends at its first 1 x 1 level.
        if (images.size() >= 2 && images[images.size() - 2])
            ORU_ASSERT(!(images[images.size() - 2]->size() == Vec2i(1, 1)));
    }
    return Ptr(new ImagePyramid(images, Pyramid));
}

ImagePyramid::Ptr ImagePyramid::fromImageList(const ImageList& images)
{
    ORU_ASSERT(images.size() >= 1);
    for (std::size_t i = 0; i < images.size(); ++i)
        ORU_ASSERT(images[i]);
    return Ptr(new ImagePyramid(images, ImageListKind));
}

ImagePyramid::Ptr ImagePyramid::fromImage(const Image::Ptr& image)
{
    ORU_ASSERT(image);
    return Ptr(new ImagePyramid(ImageList{image}, SingleImage));
}

Image::Ptr ImagePyramid::getLevel(std::int32_t i) const
{
    if (_levels.empty() || !_levels[0])
        return {};
    ORU_ASSERT(i >= 0);
    if (i >= 0 && i < levelCount())
        return _levels[static_cast<std::size_t>(i)];
    // An index past the end lands here: with 3 levels, index 7 gives level 2.
    return _levels.back();
}

PixelFormat ImagePyramid::pixelFormat() const
{
    if (_levels.empty() || !_levels[0])
        return PfInvalid;
    // Level 0 answers for the whole list; the factories do not compare the formats of the levels.
    return _levels[0]->source()->pixelFormat();
}

void ImagePyramid::cancelAllTileRequests()
{
    for (const Image::Ptr& level : _levels)
        if (level && level->source())
            level->source()->cancelAllTileRequests();
}

} // namespace oru::imaging
