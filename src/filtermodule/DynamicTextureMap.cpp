#include "filtermodule/DynamicTextureMap.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/MainThreadCaller.h"
#include "filesystem/FSOperations.h"
#include "filters/ScalingOperations.h"
#include "filters/SingleTileScalingFilter.h"
#include "filtermodule/ThumbnailCache.h"
#include "filtermodule/WeakLruCache.h"
#include "gui/Application.h"
#include "guiext/GuiBlockingPerformer.h"
#include "i18n/Translate.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TilingImageSource.h"

#include <string>

namespace oru::filtermodule {

using imaging::Image;
using imaging::ImagePyramid;
using math::Vec2i;
using text::FastString;

namespace {

// Holds the untranslated text; callers translate it at the time of use.
const FastString& loadingText()
{
    static const FastString text(i18n::translatable("Loading Texture"));
    return text;
}

// False when there is no application; the first test keeps application() from being used in that
// case.
bool onGuiThread() { return gui::hasApplication() && gui::application()->isGuiThread(); }

FastString resourceFolder()
{
    gui::Application* app = gui::application();
    return app ? app->resourceFolder() : FastString();
}

bool isLandscape(Vec2i s) { return s.x > s.y; }
bool isPortrait(Vec2i s) { return s.y > s.x; }

// One wider than high and the other higher than wide; a square turns nothing.
bool orientationsDiffer(Vec2i a, Vec2i b)
{
    return (isLandscape(a) && isPortrait(b)) || (isPortrait(a) && isLandscape(b));
}

// Mirrors the tile along its diagonal, which swaps width and height but is not a rotation. In a 3
// x 2 tile the pixel at x = 2, y = 1 moves to x = 1, y = 2 of a 2 x 3 tile.
template <std::uint32_t PF>
imaging::ImageTile::Ptr transposeTile(const imaging::ImageTile::Ptr& source)
{
    const Vec2i size = source->size();
    imaging::ImageTile::Ptr tile = imaging::ImageTile::createTile(Vec2i(size.y, size.x), source->pixelFormat());
    auto in = source->getRawImageStorage()->getData<PF>();
    auto out = tile->getOrCreateRawImageStorage()->getDataTarget<PF>();
    constexpr int C = imaging::PixelFormatTraits<PF>::NumChannels;
    const auto* src = in->data();
    auto* dst = out->data();
    // Strides count channel values, not pixels, which is why the pixel positions below are
    // multiplied by C before they are added.
    const std::uint64_t inStride = in->stride();
    const std::uint64_t outStride = out->stride();
    // The output has as many rows as the source has columns, so the bounds are swapped.
    for (int32_t y = 0; y < size.x; ++y) {
        auto* row = dst + y * outStride;
        for (int32_t x = 0; x < size.y; ++x) {
            const auto* p = src + x * inStride + std::uint64_t(y) * C;
            for (int c = 0; c < C; ++c)
                row[x * C + c] = p[c];
        }
    }
    return tile;
}

// Empty for a format that is not handled.
imaging::ImageTile::Ptr transposeTile(const imaging::ImageTile::Ptr& source)
{
    // Picks the template instance for the format known at run time.
    switch (source->pixelFormat()) {
    case imaging::PfRGB8:
        return transposeTile<imaging::PfRGB8>(source);
    case imaging::PfRGBA8:
        return transposeTile<imaging::PfRGBA8>(source);
    case imaging::PfRGB16:
        return transposeTile<imaging::PfRGB16>(source);
    case imaging::PfRGBA16:
        return transposeTile<imaging::PfRGBA16>(source);
    case imaging::PfRGB32F:
        return transposeTile<imaging::PfRGB32F>(source);
    case imaging::PfRGBA32F:
        return transposeTile<imaging::PfRGBA32F>(source);
    default:
        ORU_ASSERT(false);
        return imaging::ImageTile::Ptr();
    }
}

// Gamma 1 is the scaler's linear-float case; other inputs are then resampled through float.
Image::Ptr scaleWithGamma(const Image::Ptr& image, Vec2i target, float g)
{
    const bool floatInput = imaging::RAW_PF_EXTRACT_TYPE(image->source()->pixelFormat()) == imaging::RAW_PF_FLOAT;
    // Integer images with gamma 1 take the direct scaler; everything else takes the other one.
    return g != 1.0f || floatInput ? filters::scaleImage(image, target, g, g)
                                   : filters::scaleImageDirect(image, target, g, g);
}

} // namespace

struct DynamicTextureMap::Private
{
    // The callbacks keep the map as a plain pointer and call its loadImage and saveImage, so they
    // must not be used after the map is gone. Images read this way come without their colour
    // profile.
    Private(DynamicTextureMap* map, const FastString& cacheFolder)
        : thumbnails(
              cacheFolder,
              [map](const FastString& path) { return map->loadImage(ProgressFunction(), path).source; },
              [map](const ThumbnailCache::SaveRequest& r) { map->saveImage(r.path, r.image); },
              gui::hasApplication() ? gui::application()->resourceFolder() : FastString())
    {
        textures.setCapacity(TextureCacheCapacity);
    }

    // Small versions keyed by texture name, each stored with the size of the full image.
    ThumbnailCache thumbnails;
    // Replaced on the GUI thread, read by loads without a lock.
    std::vector<Vec2i> targetSizes;
    // Finished pyramids by name and mode, as the same texture has a different shape in different
    // modes.
    WeakLruCache<TextureKey, ImagePyramid> textures;
};

// Progress of one load shown by the GUI-blocking performer: reports made on the GUI thread reach it
// at once; reports from the load's worker are queued to the GUI thread holding only a weak
// reference, so those still queued when the load has ended are dropped.
class DynamicTextureMap::LoadProgress
{
public:
    explicit LoadProgress(const guiext::GuiBlockingPerformer::Ptr& performer)
        : _caller(eos::MainThreadCaller::instance()), _target(new Target{performer})
    {
    }

    void report(double fraction, const FastString& text)
    {
        if (onGuiThread()) {
            deliver(*_target, fraction, text);
            return;
        }
        util::WeakPtr<Target> weak(_target);
        // Fraction and text are captured by value because the call may run after report has
        // returned.
        _caller.postCall([weak, fraction, text] {
            if (util::SharedPtr<Target> target = weak.lock())
                deliver(*target, fraction, text);
        });
    }

private:
    // Kept in an object of its own so that its lifetime ends with the LoadProgress, whatever calls
    // are still queued.
    struct Target
    {
        guiext::GuiBlockingPerformer::Ptr performer;
    };

    static void deliver(Target& target, double fraction, const FastString& text)
    {
        target.performer->setProgress(fraction);
        target.performer->setText(text);
    }

    eos::MainThreadCaller& _caller;
    util::SharedPtr<Target> _target;
};

DynamicTextureMap::DynamicTextureMap(const FastString& cacheFolder) : _d(new Private(this, cacheFolder)) {}

DynamicTextureMap::~DynamicTextureMap() = default;

void DynamicTextureMap::setTargetSizes(std::vector<Vec2i> sizes) { _d->targetSizes = std::move(sizes); }

std::vector<Vec2i> DynamicTextureMap::targetSizes() const { return _d->targetSizes; }

bool DynamicTextureMap::hasThumbnailFolder() const { return !_d->thumbnails.ownFolder().empty(); }

// Gives an empty path for an empty name or a relative one with a ".." component. A name starting
// with '/' is returned as it is, and other names are placed below the textures folder.
FastString DynamicTextureMap::resolveTexturePath(const FastString& name)
{
    if (name.empty())
        return FastString();
    const FastString path = filesystem::toNativeSeparators(name);
    const std::string text = path.toStdString();
    if (text[0] == '/')
        return path;
    // A relative name stays inside the textures folder.
    size_t start = 0;
    // Compares whole components: "a/../b" is refused, while "a..b/c" passes. The last component
    // has no '/' after it and ends at the end of the text.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, end - start, "..") == 0)
            return FastString();
        start = end + 1;
    }
    return filesystem::join(filesystem::join(resourceFolder(), FastString("textures")), path);
}

// Shrinks the longer side to ThumbnailSide and keeps the proportions; an image with both sides
// below that is not enlarged. A 4000 x 2000 image gets half of ThumbnailSide as its height.
Vec2i DynamicTextureMap::thumbnailSize(Vec2i s)
{
    if (s.x < ThumbnailSide && s.y < ThumbnailSide)
        return s;
    // The lower bound of 1 keeps a very long, thin image from getting a height of 0.
    if (s.x > s.y)
        return Vec2i(ThumbnailSide, std::max(1, int32_t(double(s.y) / double(s.x) * ThumbnailSide)));
    return Vec2i(std::max(1, int32_t(double(s.x) / double(s.y) * ThumbnailSide)), ThumbnailSide);
}

// Halves both sides, rounding up, until 1 x 1 is reached: 5 x 3 is followed by 3 x 2, 2 x 1 and 1
// x 1. A side of 1 stays 1. A size with a side below 1 gives an empty list.
std::vector<Vec2i> DynamicTextureMap::pyramidLevelSizes(Vec2i size)
{
    std::vector<Vec2i> sizes;
    if (size.x < 1 || size.y < 1)
        return sizes;
    sizes.push_back(size);
    while (size.x > 1 || size.y > 1) {
        size = Vec2i((size.x + 1) / 2, (size.y + 1) / 2);
        sizes.push_back(size);
    }
    return sizes;
}

// Turns each tile by itself and also swaps its place in the grid, so the image is never assembled
// as a whole. If a tile has a format that cannot be turned, the image comes back unchanged.
Image::Ptr DynamicTextureMap::transpose(const Image::Ptr& image)
{
    const imaging::TileLayout layout = image->tileLayout();
    const Vec2i count = layout.tileCount;
    imaging::ImageTileGrid tiles(count.y, count.x);
    for (int32_t row = 0; row < count.y; ++row)
        for (int32_t col = 0; col < count.x; ++col) {
            imaging::ImageTile::Ptr tile =
                transposeTile(image->getTile(col, row, false, nullptr, imaging::RequestHandleCallback()));
            if (!tile)
                return image;
            // The tile from column col and row row goes to column row and row col.
            tiles(row, col) = tile;
        }
    const Vec2i size = image->size();
    imaging::ImageSource::Ptr source =
        imaging::TilingImageSource::create(Vec2i(size.y, size.x), Vec2i(layout.tileSize.y, layout.tileSize.x), tiles,
                                           image->source()->pixelFormat());
    if (!ORU_VERIFY(source))
        return image;
    return Image::create(source);
}

// An opaque red square of 256 x 256 pixels, built anew for each call.
Image::Ptr DynamicTextureMap::missingTextureImage()
{
    imaging::ImageTile::Ptr tile = imaging::ImageTile::createTile(Vec2i(256, 256), imaging::PfRGBA8);
    auto data = tile->getOrCreateRawImageStorage()->getDataTarget<imaging::PfRGBA8>();
    for (int32_t y = 0; y < 256; ++y) {
        std::uint8_t* row = data->data() + y * data->stride();
        for (int32_t x = 0; x < 256; ++x) {
            row[4 * x + 0] = 240;
            row[4 * x + 1] = 20;
            row[4 * x + 2] = 40;
            row[4 * x + 3] = 255;
        }
    }
    return Image::fromTile(tile);
}

// The first target size alone decides. Without target sizes, or if either shape is square, nothing
// is turned.
bool DynamicTextureMap::needsTurn(Vec2i size) const
{
    return !_d->targetSizes.empty() && orientationsDiffer(size, _d->targetSizes.front());
}

ImagePyramid::Ptr DynamicTextureMap::getTexture(const FastString& name, int32_t mode, bool useThumbnails,
                                                bool colorManaged, bool& found)
{
    found = true;
    const bool useThumbs = useThumbnails;
    // Full loads are expected on the GUI thread; requests served from thumbnails may come from
    // other threads.
    if (!useThumbs && !onGuiThread())
        assertionFailed(ORU_ASSERT_TEXT(useThumbs || oru::gui::application()->isGuiThread()));

    // Relies on FullSize being the lowest and SingleImage the highest mode value.
    if (mode < FullSize || mode > SingleImage) {
        found = false;
        return fallbackPyramid(mode);
    }
    // Without a target size these modes have nothing to scale or turn to.
    if (mode == FullSizeOriented || mode == TargetSize || mode == TargetSizeOriented) {
        const bool hasTargetSize = !_d->targetSizes.empty();
        if (!ORU_VERIFY(hasTargetSize)) {
            found = false;
            return fallbackPyramid(mode);
        }
    }

    // One path for the existence check and the read.
    const FastString path = resolveTexturePath(name);
    if (path.empty() || !filesystem::exists(path)) {
        found = false;
        return fallbackPyramid(mode);
    }

    ImagePyramid::Ptr ret;
    // SingleImage takes the full path even if thumbnails are wanted, as textureFromThumbnail has
    // no case for it.
    if (useThumbs && mode != SingleImage) {
        if (!_d->thumbnails.contains(ThumbnailCache::keyOf(name))) {
            // This flag is not looked at afterwards: whether textureFromThumbnail can build a
            // pyramid decides about success.
            bool read = true;
            runLoad(name, path, mode, colorManaged, true, read);
        }
        ret = textureFromThumbnail(name, mode);
    } else {
        ret = _d->textures.get(TextureKey{name, mode});
        if (!ret) {
            ret = runLoad(name, path, mode, colorManaged, false, found);
            ORU_ASSERT(ret);
        }
    }
    if (ret)
        return ret;
    found = false;
    return fallbackPyramid(mode);
}

// On the GUI thread the job runs inside the blocking performer and shows progress. On other
// threads, or without a performer, it runs directly and reports nothing.
ImagePyramid::Ptr DynamicTextureMap::runLoad(const FastString& name, const FastString& path, int32_t mode,
                                             bool colorManaged, bool thumbnailOnly, bool& found)
{
    const bool turn = mode == FullSizeOriented || mode == TargetSizeOriented;
    guiext::GuiBlockingPerformer::Ptr performer;
    if (onGuiThread())
        performer = guiext::GuiBlockingPerformer::instance();
    if (!performer)
        return loadJob(name, path, mode, turn, colorManaged, nullptr, thumbnailOnly, found);

    LoadProgress progress(performer);
    ImagePyramid::Ptr result;
    // The job writes to result and found and uses progress by reference, so perform has to finish
    // it before returning.
    performer->perform(
        0.0,
        [&] { result = loadJob(name, path, mode, turn, colorManaged, &progress, thumbnailOnly, found); },
        i18n::translate(loadingText()), FastString());
    return result;
}

// Reading takes the first 0.4 of the progress and building the pyramid the rest; half of the
// pyramid is shown as 0.4 + 0.6 * 0.5 = 0.7.
ImagePyramid::Ptr DynamicTextureMap::loadJob(const FastString& name, const FastString& path, int32_t mode, bool turn,
                                             bool colorManaged, LoadProgress* progress, bool thumbnailOnly,
                                             bool& found)
{
    const FastString text = i18n::translate(loadingText());
    Image::Ptr image = readTexture(name, path, colorManaged, progress, found);
    // readTexture has stored the thumbnail on its way, so a caller that wanted just that needs no
    // pyramid.
    if (thumbnailOnly)
        return ImagePyramid::Ptr();
    // The stand-in for an unreadable texture is never cached: the next request tries the file again
    // and is not told that it was found.
    if (!found)
        return fallbackPyramid(mode);
    // Turning comes before scaling; otherwise the image would be squeezed into the target's shape
    // the wrong way round.
    if (turn && needsTurn(image->size()))
        image = transpose(image);
    if (progress)
        progress->report(0.4, text);

    ImagePyramid::Ptr pyramid;
    if (mode == SingleImage) {
        pyramid = ImagePyramid::fromImage(image);
    } else {
        const float g = colorManaged ? workingGamma() : 1.0f;
        if (mode == TargetSize || mode == TargetSizeOriented) {
            // Scales to exactly the first target size, whatever the proportions of the image.
            image = scaleWithGamma(image, _d->targetSizes.front(), g);
        }
        pyramid = filters::createScaledImagePyramid(image, g, g, [progress, &text](double f) {
            if (progress)
                progress->report(0.4 + 0.6 * f, text);
        });
    }
    _d->textures.put(TextureKey{name, mode}, pyramid);
    if (progress)
        progress->report(1.0, text);
    return pyramid;
}

Image::Ptr DynamicTextureMap::readTexture(const FastString& name, const FastString& path, bool colorManaged,
                                          LoadProgress* progress, bool& found)
{
    const FastString text = i18n::translate(loadingText());
    LoadedImage loaded = loadImage(
        [progress, &text](double p) {
            if (progress)
                progress->report(0.4 * p, text);
        },
        path);
    // An image without a profile is taken to be sRGB, so the conversion below has one to start
    // from.
    if (!loaded.profile)
        loaded.profile = icc::ColorProfile::fromStandard(icc::SRGB);
    if (!loaded.source) {
        found = false;
        ORU_LOG(debug::LogWarning, "Tried to load '%*' but failed") % path;
        return missingTextureImage();
    }

    Image::Ptr image = Image::create(loaded.source);
    if (colorManaged)
        image = convertToWorkingSpace(image, loaded.profile);
    if (progress)
        progress->report(0.4, text);

    // The key is made from the name as requested, not from the resolved path, since getTexture
    // looks it up in the same way.
    const ThumbnailCache::Key key = ThumbnailCache::keyOf(name);
    if (!_d->thumbnails.contains(key)) {
        const float g = workingGamma();
        const Vec2i size = image->size();
        const Vec2i thumbSize = thumbnailSize(size);
        // An image that is small enough already serves as its own thumbnail.
        Image::Ptr thumbnail = thumbSize == size ? image : scaleWithGamma(image, thumbSize, g);
        // The full size is stored as well because FullSize requests rebuild their levels from it.
        _d->thumbnails.put(key, ThumbnailEntry{thumbnail, size});
    }
    return image;
}

// Builds the pyramid without opening the texture file. Each level is scaled from the same
// thumbnail and not from the level above. The result is empty if there is no thumbnail or a level
// cannot be made.
ImagePyramid::Ptr DynamicTextureMap::textureFromThumbnail(const FastString& name, int32_t mode)
{
    ThumbnailEntry entry = _d->thumbnails.get(ThumbnailCache::keyOf(name));
    if (entry.empty())
        return ImagePyramid::Ptr();
    Image::Ptr thumbnail = entry.image;
    Vec2i fullSize = entry.size;
    if ((mode == FullSizeOriented || mode == TargetSizeOriented) && needsTurn(thumbnail->size())) {
        thumbnail = transpose(thumbnail);
        // The stored size has to turn with the thumbnail, or the full-size levels would be
        // distorted.
        fullSize = Vec2i(fullSize.y, fullSize.x);
    }
    Vec2i wanted;
    switch (mode) {
    case Square1024:
        wanted = Vec2i(SquareSide, SquareSide);
        break;
    case TargetSize:
    case TargetSizeOriented:
        // The list is not empty here, as getTexture turns away target modes that have no target
        // size.
        wanted = _d->targetSizes.front();
        break;
    case FullSize:
    case FullSizeOriented:
        wanted = fullSize;
        break;
    default:
        ORU_ASSERT(false);
        return ImagePyramid::Ptr();
    }

    ImagePyramid::ImageList levels;
    // For a stored size of 4000 x 2000, FullSize starts with a level of that size, enlarged from
    // the thumbnail, and goes on with 2000 x 1000.
    for (const Vec2i& size : pyramidLevelSizes(wanted)) {
        // Nothing is computed until a level's tiles are asked for.
        filtering::FilterReference filter = (new filtering::SingleTileScalingFilter(size, true))->sharedFromThis();
        Image::Ptr level = filter->lock()->createImageSource({thumbnail});
        if (!level)
            return ImagePyramid::Ptr();
        levels.push_back(level);
    }
    // Happens when the wanted size has a side below 1.
    if (levels.empty())
        return ImagePyramid::Ptr();
    return ImagePyramid::fromLevels(levels);
}

ImagePyramid::Ptr DynamicTextureMap::fallbackPyramid(int32_t mode) const
{
    if (mode >= FullSize && mode <= TargetSizeOriented)
        return filters::createScaledImagePyramid(missingTextureImage(), 1.0f, 1.0f, filters::ProgressFunction());
    if (mode == SingleImage)
        return ImagePyramid::fromImage(missingTextureImage());
    ORU_ASSERT(false);
    return ImagePyramid::Ptr();
}

} // namespace oru::filtermodule
