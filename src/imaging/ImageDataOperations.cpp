/*
 * Scales and recolours four-channel images. resize shrinks by repeated halving until less than a
 * factor of two is left on each axis, then finishes with linear resampling, first across and then
 * down. The halving core can work in place, by cropping the view it has just overwritten. The tile
 * grid functions do no pixel arithmetic of their own: they pass float, four-channel grids to the
 * scaling templates.
 */
#include "imaging/ImageDataOperations.h"

#include "assert/Assert.h"
#include "imaging/ImageScalingOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace oru::imaging {

namespace {

// Averages integer samples, rounding down: two(3, 4) is 3 and four(1, 2, 3, 3) is 9 >> 2 = 2. The
// sum is formed in 32 bits because four 16-bit samples can reach 262140.
template <class T> struct HalfSum
{
    static T two(T a, T b) { return static_cast<T>((std::uint32_t(a) + std::uint32_t(b)) >> 1); }
    static T four(T a, T b, T c, T d)
    {
        return static_cast<T>((std::uint32_t(a) + std::uint32_t(b) + std::uint32_t(c) + std::uint32_t(d)) >> 2);
    }
};

template <> struct HalfSum<float>
{
    static float two(float a, float b) { return (a + b) * 0.5f; }
    static float four(float a, float b, float c, float d) { return (a + b + c + d) * 0.25f; }
};

// Writes rows top to bottom and pixels left to right, so a pixel is written only after every
// source sample it needs has been read: dst may be src.
template <class T, bool H, bool V> void halveImpl(const ImageData4Ptr<T>& dst, const ImageData4Ptr<T>& src)
{
    ORU_ASSERT(dst->width() <= src->width() && dst->height() <= src->height());
    // An odd last column or row is dropped: a width of 5 gives 2, made from columns 0 to 3. That
    // also keeps row 2 * y + 1 inside src.
    const std::int32_t rw = H ? src->width() / 2 : src->width();
    const std::int32_t rh = V ? src->height() / 2 : src->height();
    // A destination smaller than the result is reported by the narrowing below; write only inside it.
    const std::int32_t w = std::min(rw, dst->width());
    const std::int32_t h = std::min(rh, dst->height());
    for (std::int32_t y = 0; y < h; ++y) {
        const T* a = src->line(V ? 2 * y : y);
        const T* b = V ? src->line(2 * y + 1) : a;
        T* out = dst->line(y);
        for (std::int32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                if constexpr (H && V)
                    out[4 * x + c] = HalfSum<T>::four(a[8 * x + c], a[8 * x + 4 + c], b[8 * x + c], b[8 * x + 4 + c]);
                else if constexpr (H)
                    out[4 * x + c] = HalfSum<T>::two(a[8 * x + c], a[8 * x + 4 + c]);
                else
                    out[4 * x + c] = HalfSum<T>::two(a[4 * x + c], b[4 * x + c]);
            }
        }
    }
    // In place, this is what shrinks the image: an 8 x 6 view becomes 4 x 3 over the same memory
    // with the old stride. rw and rh are taken beforehand, as src may be the very view being
    // cropped.
    if (dst->width() != rw || dst->height() != rh)
        dst->crop(math::Recti(0, 0, rw, rh));
}

template <class T> ImageData4Ptr<T> createHalvedImpl(const ImageData4Ptr<T>& src)
{
    auto dst = ImageData<T, 4>::create(src->width() / 2, src->height() / 2);
    halve<T>(dst, src);
    return dst;
}

} // namespace

template <class T> void halve(const ImageData4Ptr<T>& dst, const ImageData4Ptr<T>& src)
{
    halveImpl<T, true, true>(dst, src);
}
template <class T> void halveHorizontally(const ImageData4Ptr<T>& dst, const ImageData4Ptr<T>& src)
{
    halveImpl<T, true, false>(dst, src);
}
template <class T> void halveVertically(const ImageData4Ptr<T>& dst, const ImageData4Ptr<T>& src)
{
    halveImpl<T, false, true>(dst, src);
}

// The template bodies live in this source file, so other sources can link only against the sample
// types instantiated here; a new type needs its own lines.
template void halve<std::uint8_t>(const ImageData4Ptr<std::uint8_t>&, const ImageData4Ptr<std::uint8_t>&);
template void halve<std::uint16_t>(const ImageData4Ptr<std::uint16_t>&, const ImageData4Ptr<std::uint16_t>&);
template void halve<float>(const ImageData4Ptr<float>&, const ImageData4Ptr<float>&);
template void halveHorizontally<std::uint8_t>(const ImageData4Ptr<std::uint8_t>&,
                                              const ImageData4Ptr<std::uint8_t>&);
template void halveHorizontally<std::uint16_t>(const ImageData4Ptr<std::uint16_t>&,
                                               const ImageData4Ptr<std::uint16_t>&);
template void halveHorizontally<float>(const ImageData4Ptr<float>&, const ImageData4Ptr<float>&);
template void halveVertically<std::uint8_t>(const ImageData4Ptr<std::uint8_t>&, const ImageData4Ptr<std::uint8_t>&);
template void halveVertically<std::uint16_t>(const ImageData4Ptr<std::uint16_t>&,
                                             const ImageData4Ptr<std::uint16_t>&);
template void halveVertically<float>(const ImageData4Ptr<float>&, const ImageData4Ptr<float>&);

ImageData4bPtr createHalved(const ImageData4bPtr& src)
{
    return createHalvedImpl<std::uint8_t>(src);
}

ImageData4Ptr<float> createHalved(const ImageData4Ptr<float>& src)
{
    return createHalvedImpl<float>(src);
}

// Returns src itself, not a copy, when the rounded size equals the present one, so writing to the
// result then changes the source. Otherwise the result is a new image and src keeps its pixels.
ImageData4bPtr resize(const ImageData4bPtr& src, std::int32_t width, std::int32_t height, bool keepAspect)
{
    ORU_ASSERT(width > 0 && height > 0);
    ORU_ASSERT(src->width() > 0 && src->height() > 0);
    const std::int32_t w = src->width(), h = src->height();
    double tw = width, th = height;
    if (keepAspect && w > 0 && h > 0) {
        // The tighter side sets the scale: for 400 x 200 into 100 x 100 the ratio 2 exceeds 1, so
        // the scale is 100 / 400 and the result 100 x 50.
        const double scale = double(w) * (1.0 / double(h)) > double(width) / double(height)
                                 ? double(width) / double(w)
                                 : (1.0 / double(h)) * double(height);
        tw = double(w) * scale;
        th = double(h) * scale;
    }
    // Rounds to nearest but never below 1: 1000 x 1 fitted into 100 x 100 has a height of 0.1,
    // which would round to 0.
    const auto target = [](double v) { return std::max<std::int32_t>(1, std::int32_t(std::floor(v + 0.5))); };
    const std::int32_t outW = target(tw), outH = target(th);
    if (outW == w && outH == h)
        return src;

    // The first halving writes into a buffer of our own, so the caller's pixels stay as they are.
    ImageData4bPtr work = src;
    const auto step = [&](auto halveFn, std::int32_t rw, std::int32_t rh) {
        if (work.get() == src.get()) {
            auto own = ImageData<std::uint8_t, 4>::create(rw, rh);
            halveFn(own, work);
            work = own;
        } else {
            halveFn(work, work);
        }
    };
    // The linear step blends only two neighbours per axis, so a larger reduction would skip
    // pixels. 1000 x 300 to 100 x 100 becomes 500 x 150 here, then 250 and 125 wide below, and is
    // resampled from 125 x 150. The loop conditions keep every halved size at or above the target.
    while (2 * outW <= work->width() && 2 * outH <= work->height())
        step([](const ImageData4bPtr& d, const ImageData4bPtr& s) { halve<std::uint8_t>(d, s); }, work->width() / 2,
             work->height() / 2);
    while (2 * outW <= work->width())
        step([](const ImageData4bPtr& d, const ImageData4bPtr& s) { halveHorizontally<std::uint8_t>(d, s); },
             work->width() / 2, work->height());
    while (2 * outH <= work->height())
        step([](const ImageData4bPtr& d, const ImageData4bPtr& s) { halveVertically<std::uint8_t>(d, s); },
             work->width(), work->height() / 2);
    return resampleLinear(work, outW, outH);
}

namespace {

using Weights = std::vector<LinearWeight<std::uint8_t>>;

// g is a weight in 256ths and must lie in 0 to 256 for the result to fit a byte. lerp8(100, 200,
// 64) is (6400 + 25600) >> 8 = 125; the fraction is dropped.
inline std::uint8_t lerp8(std::int32_t s0, std::int32_t s1, std::int32_t g)
{
    return static_cast<std::uint8_t>(((s1 - s0) * g + s0 * 256) >> 8);
}

// cloneRect returns a raw pointer that the shared pointer takes charge of. The copy keeps the
// resample functions from returning the caller's own pixels.
ImageData4bPtr copyOf(const ImageData4bPtr& src)
{
    return ImageData4bPtr(src->cloneRect(math::Recti(0, 0, src->width(), src->height())));
}

} // namespace

ImageData4bPtr resampleHorizontal(const ImageData4bPtr& src, std::int32_t width)
{
    if (width == src->width())
        return copyOf(src);
    auto dst = ImageData<std::uint8_t, 4>::create(width, src->height());
    Weights table;
    computeLinearWeights<std::uint8_t>(std::uint64_t(dst->width()), std::uint64_t(src->width()), table);
    const std::int32_t last = src->width() - 1;
    for (std::int32_t y = 0; y < dst->height(); ++y) {
        const std::uint8_t* in = src->line(y);
        std::uint8_t* out = dst->line(y);
        for (std::int32_t x = 0; x < dst->width(); ++x) {
            const std::uint64_t k = table[std::size_t(x)].index;
            // The last column has no right neighbour and is blended with itself, so a source one
            // pixel wide just repeats its pixel.
            const std::uint64_t k1 = std::min<std::uint64_t>(k + 1, std::uint64_t(last));
            const std::int32_t g = table[std::size_t(x)].weight;
            for (int c = 0; c < 4; ++c)
                out[4 * x + c] = lerp8(in[4 * k + c], in[4 * k1 + c], g);
        }
    }
    return dst;
}

// Blends whole rows with one weight per output row, so the channels need no separate handling and
// the inner loop runs over samples, leaving out the row padding.
ImageData4bPtr resampleVertical(const ImageData4bPtr& src, std::int32_t height)
{
    if (height == src->height())
        return copyOf(src);
    auto dst = ImageData<std::uint8_t, 4>::create(src->width(), height);
    Weights table;
    computeLinearWeights<std::uint8_t>(std::uint64_t(dst->height()), std::uint64_t(src->height()), table);
    const std::int32_t last = src->height() - 1;
    const std::size_t samples = std::size_t(src->width()) * 4;
    for (std::int32_t y = 0; y < dst->height(); ++y) {
        const auto k = std::int32_t(table[std::size_t(y)].index);
        const std::uint8_t* a = src->line(k);
        const std::uint8_t* b = src->line(std::min(k + 1, last));
        const std::int32_t g = table[std::size_t(y)].weight;
        std::uint8_t* out = dst->line(y);
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = lerp8(a[i], b[i], g);
    }
    return dst;
}

// The intermediate has the new width and the old height. Both passes allocate, even at an
// unchanged size, so the result never shares memory with src.
ImageData4bPtr resampleLinear(const ImageData4bPtr& src, std::int32_t width, std::int32_t height)
{
    return resampleVertical(resampleHorizontal(src, width), height);
}

ImageData4bPtr resampleNearest(const ImageData4bPtr& src, std::int32_t width, std::int32_t height)
{
    auto dst = ImageData<std::uint8_t, 4>::create(width, height);
    const std::int64_t w = src->width(), h = src->height();
    for (std::int32_t y = 0; y < dst->height(); ++y) {
        // The product is formed in 64 bits and the quotient rounded down, which stays below h
        // because y is below the output height. Columns work alike: ten to four picks 0, 2, 5 and
        // 7.
        const std::uint8_t* in = src->line(std::int32_t(std::int64_t(y) * h / dst->height()));
        std::uint8_t* out = dst->line(y);
        for (std::int32_t x = 0; x < dst->width(); ++x)
            std::memcpy(out + 4 * x, in + 4 * (std::int64_t(x) * w / dst->width()), 4);
    }
    return dst;
}

// Alpha is taken from the fourth sample and copied unchanged. The shift divides by 256: 200 at
// alpha 128 gives 100, and 255 at alpha 255 gives 254.
ImageData4bPtr premultiplyAlpha(const ImageData4bPtr& src)
{
    auto dst = ImageData<std::uint8_t, 4>::create(src->width(), src->height());
    for (std::int32_t y = 0; y < src->height(); ++y) {
        const std::uint8_t* in = src->line(y);
        std::uint8_t* out = dst->line(y);
        for (std::int32_t x = 0; x < src->width(); ++x, in += 4, out += 4) {
            const std::uint32_t a = in[3];
            out[0] = static_cast<std::uint8_t>((in[0] * a) >> 8);
            out[1] = static_cast<std::uint8_t>((in[1] * a) >> 8);
            out[2] = static_cast<std::uint8_t>((in[2] * a) >> 8);
            out[3] = in[3];
        }
    }
    return dst;
}

// Works in place on the three samples other than alpha. Pixels with zero alpha are left as they
// are, which also avoids a division by zero. At alpha 128 a colour of 100 becomes 25600 / 128 =
// 200; a colour at or above its alpha is held at 255.
void unpremultiplyAlpha(const ImageData4bPtr& image, int alphaPosition)
{
    const int q = alphaPosition & 3;
    for (std::int32_t y = 0; y < image->height(); ++y) {
        std::uint8_t* p = image->line(y);
        for (std::int32_t x = 0; x < image->width(); ++x, p += 4) {
            const std::uint32_t b = p[q];
            if (b == 0)
                continue;
            for (int i = 1; i < 4; ++i) {
                std::uint8_t& c = p[(q + i) & 3];
                c = static_cast<std::uint8_t>(std::min<std::uint32_t>((std::uint32_t(c) * 256u) / b, 255u));
            }
        }
    }
}

void swapRedBlue(const ImageData4bPtr& image)
{
    for (std::int32_t y = 0; y < image->height(); ++y) {
        std::uint8_t* p = image->line(y);
        for (std::int32_t x = 0; x < image->width(); ++x, p += 4)
            std::swap(p[0], p[2]);
    }
}

void resampleTileGrid(const ConstFloatGrid& src, const math::Recti& srcRect, const FloatGrid& dst,
                      const math::Recti& dstRect)
{
    if (dstRect.empty() || srcRect.empty())
        return;
    const std::int32_t dw = dstRect.width(), sh = srcRect.height();
    // The intermediate lives in the thread's kernel buffer, not the scratch pad: text and
    // assertion code may use the scratch pad on this thread while it is live.
    FloatGrid inter(1, 1);
    // Scaling 300 x 200 to 100 x 50 needs an intermediate of 100 x 200: the new width, the old
    // height. It is wrapped in a 1 x 1 grid because both passes take grids.
    inter(0, 0) = KernelIntermediate<float, 4>::create(dw, sh).view;
    const math::Recti interRect(0, 0, dw, sh);
    resampleHorizontalLinear<float, 4>(src, srcRect, inter, interRect);
    resampleVerticalLinear<float, 4>(readOnlyCopy(inter), interRect, dst, dstRect);
}

void downscaleTileGrid(const ConstFloatGrid& src, const math::Recti& srcRect, const FloatGrid& dst,
                       const math::Recti& dstRect)
{
    downscaleArbitrary<float, 4>(src, srcRect, dst, dstRect);
}

// The trailing flags choose the axes, across and then down; the two functions after this one each
// set just one of them.
void downscaleTileGridByTwo(const ConstFloatGrid& src, const math::Recti& srcRect, const FloatGrid& dst,
                            const math::Recti& dstRect)
{
    downscaleByTwo<float, 4, true, true>(src, srcRect, dst, dstRect);
}

void downscaleTileGridByTwoHorizontally(const ConstFloatGrid& src, const math::Recti& srcRect, const FloatGrid& dst,
                                        const math::Recti& dstRect)
{
    downscaleByTwo<float, 4, true, false>(src, srcRect, dst, dstRect);
}

void downscaleTileGridByTwoVertically(const ConstFloatGrid& src, const math::Recti& srcRect, const FloatGrid& dst,
                                      const math::Recti& dstRect)
{
    downscaleByTwo<float, 4, false, true>(src, srcRect, dst, dstRect);
}

} // namespace oru::imaging
