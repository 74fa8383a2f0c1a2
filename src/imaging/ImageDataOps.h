#pragma once
// Rectangle copies between two buffers of one pixel type, straight or mirrored. The image
// sources extend images beyond their borders with mirrored copies; the mirror directions come
// down to here as copy flags.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "assert/Assert.h"
#include "imaging/ImageData.h"
#include "math/Rect.h"
#include "util/SharedPtr.h"

namespace oru::imaging {

enum CopyFlags : unsigned
{
    HFlip = 2, // every row taken right to left
    VFlip = 4, // rows taken bottom to top
};

// Writes `count` samples so that the pixel order is reversed while each pixel keeps its
// channel order. The two runs do not overlap.
template <class T, int C> void copyPixelsReversed(T* dst, const T* src, std::size_t count)
{
    if (!ORU_VERIFY(count % C == 0))
        count -= count % C;
    const std::size_t pixels = count / C;
    T* out = dst + count;
    for (std::size_t p = 0; p < pixels; ++p) {
        out -= C;
        for (int c = 0; c < C; ++c)
            out[c] = src[p * C + c];
    }
}

// Copies srcrect of src to dst in target; target(dst.x + j, dst.y + k) receives
// src(HFlip ? xmax - 1 - j : xmin + j, VFlip ? ymax - 1 - k : ymin + k).
template <class T, int C>
void copyRect(const util::SharedPtr<ImageData<T, C>>& target, const util::SharedPtr<ImageData<T, C>>& src,
              const math::Recti& srcrect, const math::Vec2i& dst, unsigned flags)
{
    if (srcrect.empty())
        return;
    const bool ok1 = ORU_VERIFY(srcrect.xmin() >= 0 && srcrect.xmax() <= src->width());
    const bool ok2 = ORU_VERIFY(srcrect.ymin() >= 0 && srcrect.ymax() <= src->height());
    const bool ok3 = ORU_VERIFY(dst.x >= 0 && dst.x + srcrect.width() <= target->width());
    const bool ok4 = ORU_VERIFY(dst.y >= 0 && dst.y + srcrect.height() <= target->height());
    const bool hflip = flags & HFlip, vflip = flags & VFlip;
    const std::int32_t w = srcrect.width(), h = srcrect.height();

    if (!(ok1 && ok2 && ok3 && ok4)) {
        // After a reported violation, copy only the pixels whose source and target both exist.
        for (std::int32_t k = 0; k < h; ++k) {
            const std::int32_t sy = vflip ? srcrect.ymax() - 1 - k : srcrect.ymin() + k;
            const std::int32_t ty = dst.y + k;
            if (sy < 0 || sy >= src->height() || ty < 0 || ty >= target->height())
                continue;
            for (std::int32_t j = 0; j < w; ++j) {
                const std::int32_t sx = hflip ? srcrect.xmax() - 1 - j : srcrect.xmin() + j;
                const std::int32_t tx = dst.x + j;
                if (sx < 0 || sx >= src->width() || tx < 0 || tx >= target->width())
                    continue;
                std::memcpy(target->line(ty) + static_cast<std::size_t>(tx) * C,
                            src->line(sy) + static_cast<std::size_t>(sx) * C, C * sizeof(T));
            }
        }
        return;
    }

    const std::size_t samples = static_cast<std::size_t>(w) * C;
    for (std::int32_t k = 0; k < h; ++k) {
        const std::int32_t sy = vflip ? srcrect.ymax() - 1 - k : srcrect.ymin() + k;
        const T* in = src->line(sy) + static_cast<std::size_t>(srcrect.xmin()) * C;
        T* out = target->line(dst.y + k) + static_cast<std::size_t>(dst.x) * C;
        if (!hflip) {
            std::memcpy(out, in, samples * sizeof(T));
        } else if constexpr (C == 1) {
            for (std::int32_t j = 0; j < w; ++j)
                out[j] = in[w - 1 - j];
        } else {
            copyPixelsReversed<T, C>(out, in, samples);
        }
    }
}

} // namespace oru::imaging
