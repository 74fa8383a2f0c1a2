/*
 * Reads the host's filter rectangle into an image source made of 256 x 256 tiles, going through
 * the shared filter record one tile at a time. load() picks a pixel format from the host's sample
 * size and transparency, asks the record for each tile's rectangle and planes, checks the steps of
 * the buffer it gets and copies the samples into a tile of its own. If the document has both
 * transparency and a selection, a second request per tile fetches the mask and scales the alpha by
 * it. The record carries the request state, so set, advance and read must stay in that order.
 */
#include "plugin/common/host_integration/photoshop/PhotoshopFilterImageLoader.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "debug/Log.h"
#include "icc/ColorProfile.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileGrid.h"
#include "imaging/TilingImageSource.h"
#include "imgio/Metadata.h"

namespace oru::photoshop::imageio {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

constexpr int kTile = 256;

// The general template has no body: a pair of types without a specialization below fails at link
// time instead of being converted by default.
template <class S, class D> D convertSample(S s);
template <> std::uint8_t convertSample(std::uint8_t s)
{
    return s;
}
// Host 0..32768 to 0..65535, in single precision and truncated.
template <> std::uint16_t convertSample(std::uint16_t s)
{
    // The factor is 65535 / 32768, so 32768 becomes 65535 and 16384 becomes 32767.5, cut to 32767.
    return std::uint16_t(float(s) * 1.999969482421875f);
}
template <> float convertSample(float s)
{
    return s;
}

// The value for destination channels that the source does not have, in the sample type's own full
// scale. Three source channels copied to four would leave the fourth at 255, 65535 or 1.0.
template <class D> D fullValue();
template <> std::uint8_t fullValue()
{
    return 255;
}
template <> std::uint16_t fullValue()
{
    return 65535;
}
template <> float fullValue()
{
    return 1.0f;
}

// Walks rows, pixels and channels by byte steps, so interleaved and planar host layouts read alike.
template <class S, class D>
void copyConvertSamples(int width, int height, int srcChannels, int dstChannels, const std::uint8_t* src,
                        std::int64_t srcPixel, std::int64_t srcRow, std::int64_t srcSample, std::uint8_t* dst,
                        std::int64_t dstPixel, std::int64_t dstRow, std::int64_t dstSample)
{
    const int common = std::min(srcChannels, dstChannels);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + y * srcRow;
        std::uint8_t* d = dst + y * dstRow;
        for (int x = 0; x < width; ++x, s += srcPixel, d += dstPixel) {
            int c = 0;
            for (; c < common; ++c) {
                S v;
                // Samples go through memcpy because the host's byte steps need not keep them
                // aligned for S.
                std::memcpy(&v, s + c * srcSample, sizeof(S));
                const D out = convertSample<S, D>(v);
                std::memcpy(d + c * dstSample, &out, sizeof(D));
            }
            for (; c < dstChannels; ++c) {
                const D out = fullValue<D>();
                std::memcpy(d + c * dstSample, &out, sizeof(D));
            }
        }
    }
}

// The host's steps must describe a buffer in which no two samples of the tile meet: interleaved
// pixels or whole planes one after the other. Anything else is refused rather than read.
bool sensibleLayout(int width, int height, int planes, int sampleSize, std::int64_t col, std::int64_t row,
                    std::int64_t plane)
{
    // Zero or negative steps are refused first, so the tests below work on positive numbers. The
    // plane step has no meaning for a single plane and is then not looked at here.
    if (col <= 0 || row <= 0 || (planes > 1 && plane <= 0))
        return false;
    // For a 256 x 256 tile of three 8-bit planes, interleaved means plane step 1, pixel step at
    // least 3 and row step at least 256 times the pixel step. Padding after a pixel or a row is
    // accepted.
    const bool interleaved =
        plane == sampleSize && col >= std::int64_t(planes) * sampleSize && row >= width * col;
    // The same tile in planar form has pixel step 1, row step at least 256 and, with rows of 256
    // bytes, a plane step of at least 65536.
    const bool planar = col == sampleSize && row >= std::int64_t(width) * sampleSize &&
                        (planes == 1 || plane >= std::int64_t(height) * row);
    return interleaved || planar;
}

// Ties a pixel format constant to its sample type and to the storage accessor for it, so that
// makeTile can be written once. A format without an ORU_TARGET line does not compile there.
template <std::uint32_t PF> struct Target;
#define ORU_TARGET(name, T)                                                                                  \
    template <> struct Target<imaging::Pf##name>                                                             \
    {                                                                                                        \
        using Sample = T;                                                                                    \
        static auto view(imaging::RawImageStorage& s) { return s.getDataTarget##name(); }                    \
    };
ORU_TARGET(RGB8, std::uint8_t)
ORU_TARGET(RGBA8, std::uint8_t)
ORU_TARGET(RGB16, std::uint16_t)
ORU_TARGET(RGBA16, std::uint16_t)
ORU_TARGET(RGB32F, float)
ORU_TARGET(RGBA32F, float)
#undef ORU_TARGET

struct TileSpec
{
    // One host buffer as makeTile needs it: size in pixels, the three steps in bytes. The data
    // pointer is borrowed from the host and must be used up before the next advanceState().
    Vec2i size;
    int planes;
    const std::uint8_t* data;
    std::int64_t col, row, plane;
};

// Allocates a tile and copies the host's pixels into it as interleaved samples. Source and
// destination share the type S, so 8-bit and float samples pass unchanged while 16-bit ones are
// rescaled by convertSample.
template <std::uint32_t PF> ImageTile::Ptr makeTile(const TileSpec& t)
{
    using S = typename Target<PF>::Sample;
    constexpr int channels = imaging::PixelFormatTraits<PF>::NumChannels;
    ImageTile::Ptr tile = ImageTile::createTile(t.size, imaging::PixelFormat(PF));
    auto view = Target<PF>::view(*tile->getOrCreateRawImageStorage());
    auto* dst = reinterpret_cast<std::uint8_t*>(view->data());
    // The view's stride counts samples, while copyConvertSamples steps in bytes.
    const std::int64_t dstRow = std::int64_t(view->stride() * sizeof(S));
    copyConvertSamples<S, S>(t.size.x, t.size.y, t.planes, channels, t.data, t.col, t.row, t.plane, dst,
                             channels * std::int64_t(sizeof(S)), dstRow, sizeof(S));
    return tile;
}

} // namespace

imgio::MetadataPtr PhotoshopFilterImageLoader::metadata() const
{
    return _record->metadata();
}

imgio::ColorProfilePtr PhotoshopFilterImageLoader::colorProfile() const
{
    return _record->colorProfile();
}

util::SharedPtr<imaging::ImageSource>
PhotoshopFilterImageLoader::load(const imgio::ProgressFunction& progress)
{
    PhotoshopFilterRecord& fr = *_record;
    const Recti rect = fr.filterRect();
    const int W = rect.width();
    const int H = rect.height();
    const int bytes = fr.bytesPerChannel();
    const bool transparency = fr.hasTransparency();
    const bool selection = fr.hasSelectionMask();
    if (W <= 0 || H <= 0)
        return util::SharedPtr<imaging::ImageSource>();
    // Rounds up so that a partial tile at the right or lower edge is counted: a width of 600 gives
    // (600 + 255) / 256 = 3 columns.
    const int columns = (W + kTile - 1) / kTile;
    const int rows = (H + kTile - 1) / kTile;
    imaging::ImageTileGrid grid{std::uint64_t(columns), std::uint64_t(rows)};
    std::uint32_t format;
    int sampleSize;
    // Sample sizes other than 1 and 4 are read as 16-bit. The format and sampleSize must be chosen
    // together, since sensibleLayout checks the host's steps against sampleSize.
    if (bytes == 1) {
        format = transparency ? imaging::PfRGBA8 : imaging::PfRGB8;
        sampleSize = 1;
    } else if (bytes == 4) {
        format = transparency ? imaging::PfRGBA32F : imaging::PfRGB32F;
        sampleSize = 4;
    } else {
        format = transparency ? imaging::PfRGBA16 : imaging::PfRGB16;
        sampleSize = 2;
    }
    const int planes = transparency ? 4 : 3;
    // Progress is reported before each tile, so it starts at 0 and the last call gives (n - 1) / n
    // for n tiles.
    const double step = 1.0 / (double(rows) * double(columns));
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            if (progress)
                progress(double(row * columns + col) * step);
            // The rectangle is in the host's coordinates and clipped to the filter rectangle. With
            // a width of 600 the third column covers offsets 512 to 600 and is 88 pixels wide.
            const Recti tileRect(Vec2i(rect.mins.x + kTile * col, rect.mins.y + kTile * row),
                                 Vec2i(rect.mins.x + std::min(W, kTile * (col + 1)),
                                       rect.mins.y + std::min(H, kTile * (row + 1))));
            // Rectangle and planes must be set before advanceState(), which acts on them. They are
            // set again for each tile because the mask request below overwrites both. The plane
            // range includes its last plane.
            fr.setInRect(tileRect);
            fr.setInPlanes(0, std::int16_t(planes - 1));
            const int rc = fr.advanceState();
            TileSpec t{Vec2i(tileRect.width(), tileRect.height()), planes, nullptr, 0, 0, 0};
            void* data = nullptr;
            fr.inputBuffer(&data, &t.col, &t.row, &t.plane);
            t.data = static_cast<const std::uint8_t*>(data);
            if (rc != 0 || !t.data)
                return util::SharedPtr<imaging::ImageSource>();
            // Checked before the first sample is read, because copyConvertSamples trusts the steps
            // completely.
            if (!sensibleLayout(t.size.x, t.size.y, planes, sampleSize, t.col, t.row, t.plane)) {
                ORU_LOG(debug::LogError, "Photoshop: input buffer steps %* %* %* do not fit a %*x%* tile") %
                    t.col % t.row % t.plane % t.size.x % t.size.y;
                return util::SharedPtr<imaging::ImageSource>();
            }
            // The pixels are copied before the mask is asked for: that call may reuse the buffer.
            ImageTile::Ptr tile;
            // The format is known only at run time but makeTile needs it as a template argument,
            // so each case names its own instance.
            switch (format) {
            case imaging::PfRGB8:
                tile = makeTile<imaging::PfRGB8>(t);
                break;
            case imaging::PfRGBA8:
                tile = makeTile<imaging::PfRGBA8>(t);
                break;
            case imaging::PfRGB16:
                tile = makeTile<imaging::PfRGB16>(t);
                break;
            case imaging::PfRGBA16:
                tile = makeTile<imaging::PfRGBA16>(t);
                break;
            case imaging::PfRGB32F:
                tile = makeTile<imaging::PfRGB32F>(t);
                break;
            default:
                tile = makeTile<imaging::PfRGBA32F>(t);
                break;
            }
            // The mask is folded into the alpha channel, so it is fetched only when the tile has
            // one.
            if (transparency && selection) {
                fr.setMaskRect(tileRect);
                // The empty input rectangle keeps this request to the mask alone, as the tile's
                // pixels are already copied.
                fr.setInRect(Recti());
                fr.setInPlanes(0, 0);
                const int mrc = fr.advanceState();
                void* mask = nullptr;
                std::int64_t maskRow = 0;
                fr.maskBuffer(&mask, &maskRow);
                // The mask has one byte per pixel, so a row step below the tile's width could not
                // hold a row.
                if (mrc == 0 && mask && maskRow >= t.size.x) {
                    const auto* maskData = static_cast<const std::uint8_t*>(mask);
                    // Apply the mask to the alpha already in the tile.
                    auto apply = [&](auto* px, int stride) {
                        using S = std::remove_pointer_t<decltype(px)>;
                        for (int y = 0; y < t.size.y; ++y) {
                            const std::uint8_t* mk = maskData + y * maskRow;
                            S* line = px + std::int64_t(y) * stride;
                            for (int x = 0; x < t.size.x; ++x) {
                                S& a = line[x * 4 + 3];
                                // Integer alpha is multiplied first and then divided with
                                // truncation: mask 128 on alpha 200 gives 25600 / 255 = 100. The
                                // largest product, 255 * 65535, fits in 32 bits.
                                if constexpr (std::is_same_v<S, float>)
                                    a = (float(mk[x]) * a) * (1.0f / 255.0f);
                                else
                                    a = S((std::uint32_t(mk[x]) * a) / 255u);
                            }
                        }
                    };
                    auto storage = tile->getOrCreateRawImageStorage();
                    if (format == imaging::PfRGBA8) {
                        auto v = storage->getDataTargetRGBA8();
                        apply(v->data(), int(v->stride()));
                    } else if (format == imaging::PfRGBA16) {
                        auto v = storage->getDataTargetRGBA16();
                        apply(v->data(), int(v->stride()));
                    } else {
                        auto v = storage->getDataTargetRGBA32F();
                        apply(v->data(), int(v->stride()));
                    }
                }
            }
            grid(std::uint64_t(col), std::uint64_t(row)) = tile;
        }
    }
    // The source is given the true size W x H next to the nominal tile size, since edge tiles may
    // be smaller than 256.
    return imaging::TilingImageSource::create(Vec2i(W, H), Vec2i(kTile, kTile), grid,
                                              imaging::PixelFormat(format));
}

} // namespace oru::photoshop::imageio
