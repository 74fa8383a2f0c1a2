#pragma once
// Operations on four-channel pixel buffers: exact halving, resizing and resampling of 8-bit
// data, alpha premultiplication, channel exchange, and resampling or reduction of float RGBA
// tile grids.

#include "imaging/ImageData.h"
#include "imaging/PixelIterator.h"
#include "math/Rect.h"
#include "util/SharedPtr.h"

#include <cstdint>

namespace oru::imaging {

template <class T> using ImageData4Ptr = util::SharedPtr<ImageData<T, 4>>;
using ImageData4bPtr = ImageData4Ptr<std::uint8_t>;

// 2:1 means of the source written into dst; an odd last column or row is ignored and the sums
// truncate. dst may be src itself. dst ends narrowed to the result size (same memory and stride).
// Instantiated for std::uint8_t, std::uint16_t and float.
template <class T> void halve(const ImageData4Ptr<T>& dst, const ImageData4Ptr<T>& src);
template <class T> void halveHorizontally(const ImageData4Ptr<T>& dst, const ImageData4Ptr<T>& src);
template <class T> void halveVertically(const ImageData4Ptr<T>& dst, const ImageData4Ptr<T>& src);

// In place: the buffer reports the halved size afterwards.
template <class T> void halve(const ImageData4Ptr<T>& image) { halve<T>(image, image); }
template <class T> void halveHorizontally(const ImageData4Ptr<T>& image) { halveHorizontally<T>(image, image); }
template <class T> void halveVertically(const ImageData4Ptr<T>& image) { halveVertically<T>(image, image); }

// A new buffer of (width / 2, height / 2) holding the halved source (8-bit and float).
ImageData4bPtr createHalved(const ImageData4bPtr& src);
ImageData4Ptr<float> createHalved(const ImageData4Ptr<float>& src);

// Resizes by halving a private copy while an axis is at least twice the target, then linear
// resampling. The source is never changed; at its own size it is returned itself. With
// keepAspect the result fits into (width, height) with the source's aspect ratio.
ImageData4bPtr resize(const ImageData4bPtr& src, std::int32_t width, std::int32_t height, bool keepAspect);

// Two-tap linear resampling, first pixels aligned; new buffers.
ImageData4bPtr resampleLinear(const ImageData4bPtr& src, std::int32_t width, std::int32_t height);
ImageData4bPtr resampleHorizontal(const ImageData4bPtr& src, std::int32_t width);
ImageData4bPtr resampleVertical(const ImageData4bPtr& src, std::int32_t height);
ImageData4bPtr resampleNearest(const ImageData4bPtr& src, std::int32_t width, std::int32_t height);

// Channels 0..2 times channel 3, divided by 256 (the GUI's device bitmaps rely on this form).
ImageData4bPtr premultiplyAlpha(const ImageData4bPtr& src);
// The inverse, in place; alphaPosition is the alpha channel (0..3), pixels with alpha 0 are kept.
void unpremultiplyAlpha(const ImageData4bPtr& image, int alphaPosition);
void swapRedBlue(const ImageData4bPtr& image);

// Float RGBA tile grids: each writes only dstRect of dst.
using FloatGrid = ImageDataGrid<float, 4>;
using ConstFloatGrid = ConstImageDataGrid<float, 4>;
void resampleTileGrid(const ConstFloatGrid& src, const math::Recti& srcRect, const FloatGrid& dst,
                      const math::Recti& dstRect);
void downscaleTileGrid(const ConstFloatGrid& src, const math::Recti& srcRect, const FloatGrid& dst,
                       const math::Recti& dstRect);
void downscaleTileGridByTwo(const ConstFloatGrid& src, const math::Recti& srcRect, const FloatGrid& dst,
                            const math::Recti& dstRect);
void downscaleTileGridByTwoHorizontally(const ConstFloatGrid& src, const math::Recti& srcRect, const FloatGrid& dst,
                                        const math::Recti& dstRect);
void downscaleTileGridByTwoVertically(const ConstFloatGrid& src, const math::Recti& srcRect, const FloatGrid& dst,
                                      const math::Recti& dstRect);

} // namespace oru::imaging
