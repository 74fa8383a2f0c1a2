/*
 * Separates RGBA images into colour and alpha, joins them again through a filter, and runs a
 * filter over a whole pyramid. Splitting fetches all tiles of a source, copies the samples into
 * two new tile grids and wraps each grid in an image with the input's subrect. The pyramid
 * overload flattens its levels into a list, uses the list overload and rebuilds pyramids of the
 * same kind. Merging only sets up a lazy result, whereas applyFilterToPyramid computes its result
 * before returning.
 */
#include "plugin/common/filtering/ImageProcessingUtils.h"

#include "assert/Assert.h"
#include "filtering/FilteringUtilities.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/TilingImageSource.h"
#include "plugin/common/filtering/MergeAlphaChannelFilter.h"

namespace oru::plugin_common {

using imaging::Image;
using imaging::ImagePyramid;
using imaging::ImageTile;
using imaging::ImageTileGrid;
using imaging::PixelFormat;

namespace {

// These formats must match the cases of the splitTile switch: one added only here would reach its
// default branch, and the image would then stay unsplit.
bool hasAlpha(std::uint32_t pf)
{
    return pf == imaging::PfRGBA8 || pf == imaging::PfRGBA16 || pf == imaging::PfRGBA16F ||
           pf == imaging::PfRGBA32F;
}

// Copies one tile without converting samples. Each row is fetched afresh through line(y), so the
// three buffers may have different row strides; within a row the pointers advance by 4, 3 and 1
// samples. Missing data in any of the buffers returns false before anything is written.
template <class In, class Rgb, class Alpha>
bool splitTile(const In& in, const Rgb& outRgb, const Alpha& outAlpha, std::int32_t w, std::int32_t h)
{
    if (!in || !outRgb || !outAlpha)
        return false;
    for (std::int32_t y = 0; y < h; ++y) {
        const auto* s = in->line(y);
        auto* c = outRgb->line(y);
        auto* a = outAlpha->line(y);
        for (std::int32_t x = 0; x < w; ++x, s += 4, c += 3, ++a) {
            c[0] = s[0];
            c[1] = s[1];
            c[2] = s[2];
            *a = s[3];
        }
    }
    return true;
}

// Chooses the typed accessors for pf. The output tiles must already have the matching RGB and
// alpha formats and at least the size of src, whose width and height drive the copy.
bool splitTile(std::uint32_t pf, const ImageTile::Ptr& src, const ImageTile::Ptr& rgb,
               const ImageTile::Ptr& alpha)
{
    using namespace imaging;
    const std::int32_t w = src->width(), h = src->height();
    switch (pf) {
    case PfRGBA8:
        return splitTile(src->getDataRGBA8(), rgb->getDataTargetRGB8(), alpha->getDataTargetAlpha8(), w, h);
    case PfRGBA16:
        return splitTile(src->getDataRGBA16(), rgb->getDataTargetRGB16(), alpha->getDataTargetAlpha16(), w,
                         h);
    case PfRGBA16F:
        return splitTile(src->getDataRGBA16F(), rgb->getDataTargetRGB16F(), alpha->getDataTargetAlpha16F(), w,
                         h);
    case PfRGBA32F:
        return splitTile(src->getDataRGBA32F(), rgb->getDataTargetRGB32F(), alpha->getDataTargetAlpha32F(), w,
                         h);
    default:
        return false;
    }
}

// The new image shows the same part of its new source as the input showed of its source.
Image::Ptr viewLike(const Image::Ptr& input, const imaging::ImageSource::Ptr& source)
{
    if (!source)
        return {};
    Image::Ptr whole = Image::create(source);
    // The subrect can be reused because the new source has the same image size as the old one. For
    // a 100 x 80 source, an input showing all of it gets a plain image, while one showing only a
    // part gets an image with that same part.
    const math::Recti full(0, 0, source->size().x, source->size().y);
    if (input->subrect() == full)
        return whole;
    return Image::Ptr(new Image(source, input->subrect()));
}

} // namespace

// For inputs RGBA8, RGB and RGBA16 the result has three rgb entries but two alpha entries, the
// second belonging to input 2. Indices into alpha therefore do not match the input's.
SplitImages splitAlphaChannel(const std::vector<Image::Ptr>& images)
{
    SplitImages result;
    for (const Image::Ptr& image : images) {
        // The const reference keeps the temporary pointer alive for the whole loop body. A null
        // image or one without a source ends up with pf 0 and is passed through, which keeps rgb
        // aligned with the input.
        const imaging::ImageSource::Ptr& source = image ? image->source() : imaging::ImageSource::Ptr();
        const std::uint32_t pf = source ? static_cast<std::uint32_t>(source->pixelFormat()) : 0;
        if (!hasAlpha(pf)) {
            result.rgb.push_back(image);
            continue;
        }
        const imaging::TileLayout layout = source->tileLayout();
        const math::Vec2i count = layout.tileCount;
        imaging::TileIndexSet indices;
        layout.allTiles(indices);
        ImageTileGrid tiles(static_cast<std::uint64_t>(count.x), static_cast<std::uint64_t>(count.y));
        // All tiles are requested even when the image shows just a part, because the new sources
        // cover the full image and viewLike applies the subrect afterwards.
        source->requestTiles(tiles, indices, false, nullptr, {});

        // The low twelve bits come from the input format and the higher ones are replaced, giving
        // tiles that answer to the accessors splitTile uses for pf.
        const auto rgbFormat = static_cast<PixelFormat>((pf & 0xFFFu) | 0x3B000u);
        const auto alphaFormat = static_cast<PixelFormat>((pf & 0xFFFu) | 0x41000u);
        ImageTileGrid rgbTiles(tiles.columns(), tiles.rows());
        ImageTileGrid alphaTiles(tiles.columns(), tiles.rows());
        bool complete = true;
        // Testing complete in both loops stops the copying at the first tile that is missing or
        // cannot be split.
        for (std::int32_t r = 0; r < count.y && complete; ++r)
            for (std::int32_t c = 0; c < count.x && complete; ++c) {
                const ImageTile::Ptr& tile = tiles(c, r);
                if (!tile) {
                    complete = false;
                    break;
                }
                // Sized from the input tile itself and not from the layout, so a tile smaller than
                // the nominal size is copied within its bounds.
                rgbTiles(c, r) = ImageTile::createTile(tile->size(), rgbFormat);
                alphaTiles(c, r) = ImageTile::createTile(tile->size(), alphaFormat);
                complete = splitTile(pf, tile, rgbTiles(c, r), alphaTiles(c, r));
            }
        // A source that cannot deliver all its tiles gives no split: the image stays whole, so its
        // alpha is never lost.
        if (!complete) {
            ORU_ASSERT_MSG(false, "splitAlphaChannel: missing source tile");
            result.rgb.push_back(image);
            continue;
        }
        result.rgb.push_back(viewLike(image, imaging::TilingImageSource::create(
                                                 layout.imageSize, layout.tileSize, rgbTiles, rgbFormat)));
        result.alpha.push_back(
            viewLike(image, imaging::TilingImageSource::create(layout.imageSize, layout.tileSize, alphaTiles,
                                                               alphaFormat)));
    }
    return result;
}

// When there is no alpha, or the pyramid is null, the alpha argument is left untouched, not
// cleared; pass in an empty pointer to be able to tell.
ImagePyramid::Ptr splitAlphaChannel(const ImagePyramid::Ptr& pyramid, ImagePyramid::Ptr& alpha)
{
    if (!pyramid)
        return {};
    std::vector<Image::Ptr> levels;
    for (std::int32_t i = 0; i < pyramid->levelCount(); ++i)
        levels.push_back(pyramid->getLevel(i));
    SplitImages split = splitAlphaChannel(levels);
    if (pyramid->isSingleImage()) {
        ORU_ASSERT(split.rgb.size() == 1);
        if (split.rgb.empty())
            return pyramid;
        if (!split.alpha.empty())
            alpha = ImagePyramid::fromImage(split.alpha.front());
        return ImagePyramid::fromImage(split.rgb.front());
    }
    if (!split.alpha.empty())
        alpha = ImagePyramid::fromLevels(split.alpha);
    return ImagePyramid::fromLevels(split.rgb);
}

ImagePyramid::Ptr mergeAlphaChannel(const ImagePyramid::Ptr& rgb, const ImagePyramid::Ptr& alpha)
{
    if (!alpha || alpha->levelCount() == 0)
        return rgb;
    filtering::FilterReference filter = (new MergeAlphaChannelFilter(true))->sharedFromThis();
    auto locked = filter->lock();
    // The order is the filter's source order: colour is source 0 and alpha is source 1.
    return locked->createResultImagePyramid({rgb, alpha});
}

ImagePyramid::Ptr applyFilterToPyramid(const filtering::FilterReference& filter,
                                       const ImagePyramid::Ptr& pyramid)
{
    if (!filter)
        return {};
    // The inner block releases the filter's lock before the computation starts, so work that has
    // to lock the same filter is not held up by this function.
    ImagePyramid::Ptr result;
    {
        auto locked = filter->lock();
        result = locked->createResultImagePyramid({pyramid});
    }
    return filtering::computeWholePyramid(result);
}

} // namespace oru::plugin_common
