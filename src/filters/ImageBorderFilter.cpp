/*
 * Draws a border around a picture, on the CPU with the kernels here or on the GPU through a shader
 * fed by uniforms. On the CPU, computeTiles chooses per tile between a plain copy, a flat frame
 * (frameKernel) and a textured border (texturedKernel); for the last it fills one BorderModel,
 * whose bands method gives two blend weights per pixel. Both variants share the table of border
 * types and the source order: picture 0, textures 1 to 5, style lookup 6.
 * ImageBorderFilterAutoSwitch holds both and hands the picture on for type 0.
 */
#include "filters/ImageBorderFilter.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "assert/Assert.h"
#include "imaging/ImageData.h"
#include "math/FastMath.h"

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

// Indexed by border type. In bands, border[0] is the amount of the stripes, [1] and [2] the
// steepness of the weights a and b, [3] an offset of b, [4] and [5] the corner amounts for a and
// b, and [6] to [8] the amounts of grunge and variation. On the CPU types 0, 13 and 14 never reach
// bands, so their numbers have no effect there.
const BorderTypeRow kBorderTypes[numBorderTypes] = {
    {0, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {0, 1, 0, {0, 20, 20, 0.07f, -0.15f, 0.02f, 0.016f, 0.016f, 0.04f}},
    {0, 1, 0, {0, 20, 20, 0.14f, -0.115f, -0.04f, 0.016f, 0.016f, 0.04f}},
    {0, 1, 0, {0, 20, 20, 0.21f, -0.06f, -0.1f, 0.016f, 0.016f, 0.04f}},
    {0, 5, 2, {0, 20, 20, 0.07f, -0.15f, 0.02f, 0.032f, 0.032f, 0.08f}},
    {0, 1, 0, {-0.4f, 20, 19.6f, 0.02f, -0.34f, -0.05f, 0.023f, 0.023f, 0.04f}},
    {0, 1, 0, {-0.4f, 20, 19.6f, 0.03f, -0.34f, -0.05f, 0.062f, 0.062f, 0.18f}},
    {0, 1, 0, {0.33f, 2, 22.6f, -0.15f, -0.17f, -0.09f, 0.016f, 0.016f, 0.04f}},
    {1, 1, 1, {-0.23f, 22.6f, 3.4f, 0.25f, 0, 0, 0.072f, 0.072f, 0.27f}},
    {0, 5, 0, {-0.4f, 20, 19.6f, 0.03f, -0.34f, -0.05f, 0.062f, 0.062f, 0.18f}},
    {1, 5, 1, {-0.23f, 22.6f, 3.4f, 0.12f, 0, 0, 0.072f, 0.072f, 0.2f}},
    {2, 1, 2, {0.37f, 12.6f, 1, 0.7f, -0.25f, 0.29f, 0.06f, 0.06f, 0.15f}},
    {2, 1, 2, {0.33f, 3, 16.6f, 0.1f, 0.03f, 0.42f, 0.07f, 0.07f, 0.25f}},
    {2, 1, 2, {0, 0, 16.6f, 0, 0.03f, 0.42f, 0.07f, 0.07f, 0.25f}},
    {2, 1, 2, {0, 0, 16.6f, 0, 0.03f, 0.42f, 0.07f, 0.07f, 0.25f}},
};

constexpr float kGreyZero = 0.498039216f; // 127 / 255: the grey that counts as zero in every texture
constexpr float kMargin = 0.15f;          // stripe and corner width in units of the shorter side

// Wraps negative input upwards: -0.25 gives 0.75. A tiny negative value can round to exactly 1,
// which TextureView::wrap catches.
inline float frac(float v)
{
    return v - std::floor(v);
}

// NaN fails the first comparison and becomes 0, so a conversion to an integer afterwards stays
// defined.
inline float clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// A texture, whatever its tiling, read as four floats per pixel with wrapped bilinear sampling.
class TextureView
{
public:
    TextureView() = default;
    // Fetches the pixel data of the tiles once, so that texel only has to index. An empty region
    // or grid sets the size to 0, which sample treats as no texture; a tile without storage leaves
    // a null entry.
    TextureView(const CPUTileGrid& grid, const imaging::TileLayout& layout, const Recti& region)
        : _w(region.width()), _h(region.height()), _origin(region.mins), _tw(layout.tileSize.x),
          _th(layout.tileSize.y), _columns(std::int32_t(grid.columns()))
    {
        if (_w <= 0 || _h <= 0 || _tw <= 0 || _th <= 0 || grid.columns() == 0) {
            _w = _h = 0;
            return;
        }
        _tiles.resize(grid.columns() * grid.rows());
        for (std::uint64_t r = 0; r < grid.rows(); ++r)
            for (std::uint64_t c = 0; c < grid.columns(); ++c)
                if (const ImageTile::Ptr& t = grid(c, r))
                    if (auto raw = t->getRawImageStorage())
                        _tiles[r * grid.columns() + c] = raw->getData<imaging::PfRGBA32F>();
    }

    std::int32_t width() const { return _w; }
    std::int32_t height() const { return _h; }

    // Dividing by the tile size gives the grid position, so the grid must start at tile (0, 0) of
    // the layout. A missing pixel reads as neutral grey, which cancels out wherever kGreyZero is
    // subtracted afterwards.
    float texel(std::int32_t i, std::int32_t j, int k) const
    {
        const std::int32_t x = i + _origin.x, y = j + _origin.y;
        const auto& d = _tiles[std::size_t((y / _th) * _columns + x / _tw)];
        if (!d)
            return kGreyZero;
        const std::int32_t lx = x % _tw, ly = y % _th;
        if (lx >= d->width() || ly >= d->height())
            return kGreyZero;
        return d->data()[std::int64_t(ly) * std::int64_t(d->stride()) + std::int64_t(lx) * 4 + k];
    }

    // Channel k at (u, v) in units of the texture's size, repeated in both directions.
    float sample(int k, float u, float v) const
    {
        if (_w == 0)
            return kGreyZero;
        // Texels sit at whole coordinates and the neighbour is wrapped on its own: in a texture
        // 512 wide, X = 511.5 blends texels 511 and 0, half each.
        const float Wt = float(_w), Ht = float(_h);
        const float X = u * Wt, Y = v * Ht;
        const std::int32_t x0 = wrap(Wt * frac(X / Wt), _w), y0 = wrap(Ht * frac(Y / Ht), _h);
        const std::int32_t x1 = wrap(Wt * frac((X + 1.0f) / Wt), _w), y1 = wrap(Ht * frac((Y + 1.0f) / Ht), _h);
        const float fx = frac(X), fy = frac(Y);
        const float p00 = texel(x0, y0, k), p10 = texel(x1, y0, k), p01 = texel(x0, y1, k), p11 = texel(x1, y1, k);
        const float top = p00 + (p10 - p00) * fx;
        const float bottom = p01 + (p11 - p01) * fx;
        return top + (bottom - top) * fy;
    }

private:
    // A wrapped coordinate can round up to the size itself (or be NaN): it then starts again at 0.
    static std::int32_t wrap(float t, std::int32_t size)
    {
        return t >= 0.0f && t < float(size) ? std::int32_t(t) : 0;
    }

    std::int32_t _w = 0, _h = 0;
    Vec2i _origin;
    std::int32_t _tw = 0, _th = 0, _columns = 0;
    std::vector<util::SharedPtr<imaging::ImageData<float, 4>>> _tiles;
};

struct Colour
{
    float c[4];
};

// Everything of the border model that does not depend on the pixel.
struct BorderModel
{
    std::int32_t type = 0;
    // W1 and H1 are the picture's size less one, D is one over the shorter of them, M one over the
    // longer, and Xn and Yn are the sides in units of the shorter. A 3001 x 2001 picture has W1 =
    // 3000, H1 = 2000, D = 1/2000, M = 1/3000, Xn = 1.5 and Yn = 1.
    float W1 = 0, H1 = 0, D = 0, M = 0, Xn = 0, Yn = 0;
    // As their settings go from -100 to 100, sz runs from 0.05 to 0.95 and sp from 0.1 down to
    // -0.1; c is the random setting unscaled.
    float sz = 0, sp = 0, c = 0;
    float g7 = 0, g8 = 0, g9 = 0;
    // Two small rotations, so that the same grunge channel read twice gives two different
    // patterns.
    float cos1 = 1, sin1 = 0, cos2 = 1, sin2 = 0;
    const BorderTypeRow* row = nullptr;
    TextureView grunge, variation, stripes, corners;
    int kg = 0, ks = 0;
    // Distance (in units of the shorter side) from which every pixel is the input pixel.
    float interior = 2.0f;

    // A smooth minimum of the distances to the four sides. Near one side the other powers vanish,
    // and (1 - d)^250 raised to 1/250 is 1 - d again, leaving about 16.67 * d, which is 1 at d =
    // 0.06. Where two sides are equally near the sum doubles, which lowers the result and rounds
    // the corner: at 0.06 from both it is about 0.96.
    float edgeDistance(float xf, float yf) const
    {
        const float dt = clamp01(yf * D), db = clamp01((H1 - yf) * D);
        const float dl = clamp01(xf * D), dr = clamp01((W1 - xf) * D);
        const float sum = math::fastPow(1.0f - db, 250.0f) + math::fastPow(1.0f - dt, 250.0f) +
                          math::fastPow(1.0f - dl, 250.0f) + math::fastPow(1.0f - dr, 250.0f);
        return 16.666668f * (1.0f - math::fastPow(sum, 0.004f));
    }

    // Cubic ease in and out: 0.25 gives 0.0625, 0.5 stays 0.5 and 0.75 gives 0.9375. The input
    // must already be clamped to 0 to 1.
    static float ease(float s)
    {
        return s <= 0.5f ? 0.5f * math::fastPow(2.0f * s, 3.0f) : 1.0f - 0.5f * math::fastPow(2.0f - 2.0f * s, 3.0f);
    }

    // The weights (a, b) of the dark and the light band at a pixel.
    void bands(float xf, float yf, float& a, float& b) const
    {
        const BorderTypeRow& r = *row;
        const float xn = xf * D, yn = yf * D;
        // Dividing by the texture's size makes one picture pixel step one texel, so the grunge
        // keeps its size in pixels whatever the picture's size. The variation texture below is
        // stretched instead and spans the longer side once.
        const float U = grunge.sample(kg, c * 0.239f + (xf * cos1 - yf * sin1) / float(grunge.width()),
                                      c * 0.765f + (xf * sin1 + yf * cos1) / float(grunge.height()));
        const float V = grunge.sample(kg, c * 0.392f + (xf * cos2 - yf * sin2) / float(grunge.width()),
                                      c * 0.565f + (xf * sin2 + yf * cos2) / float(grunge.height()));
        const float T = variation.sample(0, c * 0.92f + xf * M, c * 0.32f + yf * M) - kGreyZero;

        // Each side owns the strip nearest to it, cut along the diagonals so that stripes meet in
        // a mitre. Top and bottom test the diagonal; left and right take what remains. With Xn =
        // 1.5, the point xn = 0.05, yn = 0.1 fails yn < xn and goes to the left side. Along a side
        // the texture runs once from end to end; across it the factor 6.67, one over kMargin,
        // gives one period per strip.
        float S = 0.0f;
        const float e = Yn - yn;
        if (yn < kMargin && yn < xn && xn < Xn - yn)
            S = stripes.sample(ks, xn / Xn, frac(yn * 6.6666665f + c * 12.3578f)) - kGreyZero;
        else if (yn > Yn - kMargin && e < xn && xn < Xn - e)
            S = stripes.sample(ks, xn / Xn, frac(e * 6.6666665f + c * 7.9624f + 0.234f)) - kGreyZero;
        else if (xn < kMargin)
            S = stripes.sample(ks, yn / Yn, frac(xn * 6.6666665f + c * 5.4467f + 0.875f)) - kGreyZero;
        else if (xn > Xn - kMargin)
            S = stripes.sample(ks, yn / Yn, frac((Xn - xn) * 6.6666665f + c * 2.7326f + 0.345f)) - kGreyZero;

        float C0 = 1.0f, C1 = 0.0f;
        const bool top = yn < kMargin, bottom = yn > Yn - kMargin, left = xn < kMargin, right = xn > Xn - kMargin;
        // ux and vy run from 0 to 1 across the corner square and are later halved to fit one
        // quadrant of the texture. The offsets put each outer corner of the picture at the
        // texture's middle: top left has ux = 0 and u0 = 0.5, top right ux = 1 and u0 = 0, and
        // both read u = 0.5.
        if ((top || bottom) && (left || right)) {
            // Quadrant offsets and the jitter factors of the four corners, in test order.
            float u0, v0, f;
            float ux = 0.0f, vy = 0.0f;
            if (top && left) {
                ux = xn / kMargin, vy = yn / kMargin, u0 = 0.5f, v0 = 0.5f, f = 1.0f;
            } else if (top && right) {
                ux = (xn - (Xn - kMargin)) / kMargin, vy = yn / kMargin, u0 = 0.0f, v0 = 0.5f, f = 3.122f;
            } else if (bottom && left) {
                ux = xn / kMargin, vy = (yn - (Yn - kMargin)) / kMargin, u0 = 0.5f, v0 = 0.0f, f = 1.298f;
            } else {
                ux = (xn - (Xn - kMargin)) / kMargin, vy = (yn - (Yn - kMargin)) / kMargin, u0 = 0.0f, v0 = 0.0f, f = 1.783f;
            }
            // Shifts the second channel's read by less than 0.05 of the corner square; f differs
            // per corner so that the four do not shift alike.
            const float gx = c * 1.5234f, gy = c * 3.75356f;
            const float jx = frac(f * gx) * 0.05f, jy = frac(f * gy) * 0.05f;
            // C0 stays uncentred because it is a factor on the stripe, while C1 is centred on zero
            // because it is added to the distance.
            C0 = corners.sample(0, ux / 2.0f + u0, vy / 2.0f + v0);
            C1 = corners.sample(1, (ux + jx) / 2.0f + u0, (vy + jy) / 2.0f + v0) - kGreyZero;
        }

        const float E = edgeDistance(xf, yf);
        // Both weights grow with the distance E, and a larger sz moves them inwards. Take type 1
        // with settings at 0, neutral textures and a shorter side of 2000: b rises from 0 to 1
        // between E = 0.43 and 0.48, about 52 to 58 pixels from the edge, and a between 0.5 and
        // 0.55, 60 to 66 pixels. The edge is therefore light, then comes a thin dark line, then
        // the picture.
        const float tA = ((U - kGreyZero) * g7 + E + T * g9 + C1 * r.border[4] + sp - sz) * r.border[1];
        const float tB = ((V - kGreyZero) * g8 + E + S * C0 * r.border[0] + C1 * r.border[5] + r.border[3] - sz) *
                         r.border[2];
        a = ease(clamp01(tA));
        b = ease(clamp01(tB));
    }
};

template <std::uint32_t PF> struct Samples;
template <> struct Samples<imaging::PfRGB8> {
    using T = std::uint8_t;
    static constexpr int C = 3;
    static float in(T v) { return float(v) * 0.00392156886f; }
    // The conversion cuts off, so adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    static T out(float v) { return T(clamp01(v) * 255.0f + 0.5f); }
};
template <> struct Samples<imaging::PfRGBA8> : Samples<imaging::PfRGB8> {
    static constexpr int C = 4;
};
template <> struct Samples<imaging::PfRGB16> {
    using T = std::uint16_t;
    static constexpr int C = 3;
    static float in(T v) { return float(v) * 1.52590219e-05f; }
    static T out(float v) { return T(clamp01(v) * 65535.0f + 0.5f); }
};
template <> struct Samples<imaging::PfRGBA32F> {
    using T = float;
    static constexpr int C = 4;
    static float in(T v) { return v; }
    // Not clamped, so float picture values above 1 survive.
    static T out(float v) { return v; }
};

// Writes a flat frame, or for type 0 an unchanged copy. The frame covers bw pixels on each side:
// with W = 1000 and bw = 46, columns 0 to 45 and 954 to 999. Input and output must both have the
// format PF, as whole runs are copied byte for byte.
template <std::uint32_t PF>
void frameKernel(const CPUFilter::Task& task, const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
                 const std::vector<Vec2i>& offsets, std::int32_t type, std::int32_t bw, const Colour& colour)
{
    using S = Samples<PF>;
    const Recti& rect = task.info().rect;
    const std::int32_t W = task.info().layout.imageSize.x, H = task.info().layout.imageSize.y;
    auto in = task.inputIterator<PF>(0, sources, offsets);
    auto out = task.outputIterator<PF>(dst);
    typename S::T fill[4];
    for (int k = 0; k < 4; ++k)
        fill[k] = S::out(colour.c[k]);
    for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        const bool rowInFrame = type != 0 && (y < bw || y > H - 1 - bw);
        // The picture between the side frames is copied a tile run at a time.
        const std::int32_t copy0 = type != 0 ? std::max(bw, rect.mins.x) : rect.mins.x;
        const std::int32_t copy1 = type != 0 ? std::min(W - bw, rect.maxs.x) : rect.maxs.x;
        std::int32_t x = rect.mins.x;
        while (x < rect.maxs.x) {
            in.moveTo(x, y);
            out.moveTo(x, y);
            // A run ends at whichever tile border comes first, in the input or the output. A run
            // of 0 would never advance the loop, hence the return below.
            const std::int32_t run = std::min({in.runLength(), out.runLength(), rect.maxs.x - x});
            if (!ORU_VERIFY(run > 0))
                return;
            const typename S::T* p = in.pixel();
            typename S::T* o = out.pixel();
            // A run that crosses the edge of a side frame is decided pixel by pixel instead. If
            // the side frames overlap, copy1 lies below copy0 and no run qualifies.
            if (!rowInFrame && x >= copy0 && x + run <= copy1) {
                std::memcpy(o, p, sizeof(typename S::T) * S::C * std::size_t(run));
            } else {
                for (std::int32_t i = 0; i < run; ++i, p += S::C, o += S::C) {
                    const bool frame = rowInFrame || (type != 0 && (x + i < bw || x + i > W - 1 - bw));
                    for (int k = 0; k < S::C; ++k)
                        o[k] = frame ? fill[k] : p[k];
                }
            }
            x += run;
        }
    }
}

// Blends from the outside in: b = 0 shows the light colour, b = 1 with a = 0 the dark one, and
// both at 1 the picture pixel itself.
template <std::uint32_t PF>
void texturedKernel(const CPUFilter::Task& task, const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
                    const std::vector<Vec2i>& offsets, const BorderModel& model, const Colour& low, const Colour& high)
{
    using S = Samples<PF>;
    const Recti& rect = task.info().rect;
    auto in = task.inputIterator<PF>(0, sources, offsets);
    auto out = task.outputIterator<PF>(dst);
    for (std::int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        in.moveTo(rect.mins.x, y);
        out.moveTo(rect.mins.x, y);
        const float yf = float(y);
        // The run of the row that lies deep enough inside to be the input pixel.
        std::int32_t inside0 = 0, inside1 = 0;
        const float dy = std::min(yf, model.H1 - yf) * model.D;
        // Rows too near the top or bottom keep the empty range 0 to 0 and compute all their
        // pixels. With W1 = 3000 and a reach of 320 pixels, columns 321 to 2678 are copied; the
        // extra pixel on both ends leaves room for rounding.
        if (dy >= model.interior) {
            const float reach = model.interior / model.D;
            inside0 = std::int32_t(std::ceil(reach)) + 1;
            inside1 = std::int32_t(std::floor(model.W1 - reach)) - 1;
        }
        for (std::int32_t x = rect.mins.x; x < rect.maxs.x; ++x) {
            const typename S::T* p = in.pixel();
            typename S::T* o = out.pixel();
            if (x >= inside0 && x < inside1) {
                for (int k = 0; k < S::C; ++k)
                    o[k] = p[k];
            } else {
                float a, b;
                model.bands(float(x), yf, a, b);
                for (int k = 0; k < S::C; ++k)
                    o[k] = S::out((1.0f - b) * high.c[k] + b * ((1.0f - a) * low.c[k] + a * S::in(p[k])));
            }
            in.next();
            out.next();
        }
    }
}

// Deep inside, both band weights are exactly 1 and the pixel is the input pixel; finding where saves
// the texture reads there. The lower bound of both band terms at a distance d >= the margin from
// every edge (no stripes or corners there; texture samples within [0, 1]) must clear the point where
// the eased weight is 1.
float interiorDistance(const BorderModel& m)
{
    const BorderTypeRow& r = *m.row;
    // A sample in 0 to 1 is at most 1 - 0.498 = 0.502 away from kGreyZero, so 0.51 covers the
    // worst texture value.
    const float slackA = 0.51f * (std::fabs(m.g7) + std::fabs(m.g9));
    const float slackB = 0.51f * std::fabs(m.g8);
    for (float d = kMargin + 0.01f; d <= 1.0f; d += 0.01f) {
        // Takes all four sides to be at distance d, which gives the largest sum, and subtracts
        // 0.05 as a reserve. For type 1 with settings at 0, d = 0.16 gives E of about 2.54; the
        // test for a then compares about 40 with 2, and the first step already succeeds.
        const float sum = 4.0f * math::fastPow(1.0f - d, 250.0f);
        const float E = 16.666668f * (1.0f - math::fastPow(sum, 0.004f)) - 0.05f;
        const bool a = (E - slackA + m.sp - m.sz) * r.border[1] >= 1.0f + 0.05f * r.border[1];
        const bool b = (E - slackB + r.border[3] - m.sz) * r.border[2] >= 1.0f + 0.05f * r.border[2];
        if (a && b)
            return d;
    }
    // Turns the shortcut off, as no pixel is more than 0.5 from its nearest side. In a tall
    // picture dy can still pass 2, but the column range is empty then.
    return 2.0f;
}

// Black (0) or white (1) through the style lookup: its first or last pixel of the first row.
Colour lookup(const CPUTileGrid& styleLookup, bool white)
{
    // Kept when the lookup has no readable pixels; alpha is 1 in either case. In a lookup 256
    // pixels wide, the white end is read at offset 255 * 3 = 765.
    Colour out{{white ? 1.0f : 0.0f, white ? 1.0f : 0.0f, white ? 1.0f : 0.0f, 1.0f}};
    const ImageTile::Ptr& tile = styleLookup(0, 0);
    auto raw = tile ? tile->getRawImageStorage() : util::SharedPtr<imaging::RawImageStorage>();
    if (!raw)
        return out;
    const auto data = raw->getData<imaging::PfRGB8>();
    if (!data || data->width() <= 0 || data->height() <= 0)
        return out;
    const std::uint8_t* p = data->data() + (white ? std::int64_t(data->width() - 1) * 3 : 0);
    for (int k = 0; k < 3; ++k)
        out.c[k] = float(p[k]) / 255.0f;
    return out;
}

Vec2i gridSize(const CPUTileGrid& grid)
{
    return Vec2i(std::int32_t(grid.columns()), std::int32_t(grid.rows()));
}

template <std::uint32_t PF>
void copyKernel(const CPUFilter::Task& task, const ImageTile::Ptr& dst, const std::vector<CPUTileGrid>& sources,
                const std::vector<Vec2i>& offsets)
{
    // With type 0 no row or column counts as frame, so the width and colour given here have no
    // effect.
    frameKernel<PF>(task, dst, sources, offsets, 0, 0, Colour{{0, 0, 0, 1}});
}

} // namespace

const BorderTypeRow& borderTypeRow(std::int32_t type)
{
    if (!ORU_VERIFY(type >= 0 && type < numBorderTypes))
        return kBorderTypes[0];
    return kBorderTypes[type];
}

// Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -0.4 gives 0. The CPU
// path, the uniform lookups and the pass-through decision share it, so they agree on fractional
// values.
std::int32_t borderTypeIndex(float value)
{
    return value >= 0.0f ? std::int32_t(value + 0.5f) : std::int32_t(value - 0.5f);
}

void declareImageBorderSources(FilterData& f, bool canBeColorized)
{
    for (const char* name : {"inputImage", "texture1", "texture2", "texture3", "texture4", "texture5"})
        f.addSource(name);
    // A graph must bind every declared source; only colorize mode reads a style lookup.
    if (canBeColorized)
        f.addSource("styleLookup");
}

// Each triple holds default, minimum and maximum. The signed settings rest at 0, which the later
// formulas turn into sz = 0.5, sp = 0 and a grunge factor of 1.
void declareImageBorderParameters(FilterData& f, bool canBeColorized, std::uint8_t borderTypeFlags)
{
    const float type[3] = {1.0f, 0.0f, 14.0f};
    const float signedRange[3] = {0.0f, -100.0f, 100.0f};
    const float seed[3] = {0.0f, 0.0f, 9999.0f};
    f.addParameter("borderType", 1, &type[0], &type[1], &type[2], borderTypeFlags);
    f.addParameter("borderSize", 1, &signedRange[0], &signedRange[1], &signedRange[2]);
    f.addParameter("borderSpread", 1, &signedRange[0], &signedRange[1], &signedRange[2]);
    f.addParameter("borderGrunge", 1, &signedRange[0], &signedRange[1], &signedRange[2]);
    f.addParameter("borderRandom", 1, &seed[0], &seed[1], &seed[2]);
    if (canBeColorized) {
        const float colorize[3] = {0.0f, 0.0f, 1.0f};
        f.addParameter("colorize", 1, &colorize[0], &colorize[1], &colorize[2], 1);
    }
}

// Also false for a filter built without colour support, which does not declare the parameter.
bool isColorizing(const FilterData& data)
{
    const float* v = data.hasParameter("colorize") ? data.parameterValues("colorize") : nullptr;
    return v && v[0] > 0.0f;
}

ImageBorderFilterCPU::ImageBorderFilterCPU(bool cacheTiles, bool canBeColorized) : CPUFilter(0, cacheTiles)
{
    declareImageBorderSources(*this, canBeColorized);
    declareImageBorderParameters(*this, canBeColorized, 0);
}

ImageBorderFilterCPU::~ImageBorderFilterCPU() = default;

bool ImageBorderFilterCPU::usesSource(const FilterData& data, const std::vector<Vec2i>&, int32_t i) const
{
    return i != 6 || isColorizing(data);
}

imaging::Image::Ptr ImageBorderFilterCPU::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0] || !sources[0]->source())
        return {};
    // An unconnected style lookup arrives as no image; the CPU filter source leaves it alone as long
    // as colorize mode does not ask for it.
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources, maxTileSize(sources),
                                   sources[0]->source()->pixelFormat());
    return imaging::Image::create(source->selfPointer());
}

FilterTask::Ptr ImageBorderFilterCPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

Recti ImageBorderFilterCPU::ImageSource::sourceRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes,
                                                    int32_t i, const Recti& dst)
{
    if (i < 0 || i > 6 || std::size_t(i) >= sourceSizes.size()) {
        ORU_ASSERT(false);
        return Recti();
    }
    // A result pixel needs only the same picture pixel, while a texture can be read at any place
    // from any tile and is therefore requested whole.
    if (i == 0)
        return dst & Recti(sourceSizes[0]);
    // Nothing is fetched for a style lookup that colorize mode does not read.
    if (i == 6 && !isColorizing(data))
        return Recti();
    return Recti(sourceSizes[std::size_t(i)]);
}

void ImageBorderFilterCPU::Task::computeTiles(const ImageTile::Ptr& destinationTile,
                                              const std::vector<CPUTileGrid>& sources, const FilterData& data,
                                              const std::vector<Recti>& sourceRects,
                                              const std::vector<Vec2i>& sourceOffsets)
{
    if (!destinationTile || sources.empty() || sources[0].columns() == 0 || !sources[0](0, 0)) {
        ORU_ASSERT(false);
        return;
    }
    const std::int32_t borderType = borderTypeIndex(data.parameterValues("borderType")[0]);
    ORU_ASSERT(borderType >= 0 && borderType < numBorderTypes);
    const std::int32_t type = borderType;
    const std::int32_t W = info().layout.imageSize.x, H = info().layout.imageSize.y;

    enum Format { RGB8, RGB16, RGBA32F, RGBA8, Other };
    const imaging::PixelFormat pf = sources[0](0, 0)->pixelFormat();
    const Format format = pf == imaging::PfRGB8      ? RGB8
                          : pf == imaging::PfRGB16   ? RGB16
                          : pf == imaging::PfRGBA32F ? RGBA32F
                          : pf == imaging::PfRGBA8   ? RGBA8
                                                     : Other;
    // Any other format (half floats from a GPU stage among them) is drawn through float views
    // rather than leaving the tile unwritten.
    if (format == Other)
        ORU_ASSERT_MSG(false, "Add your Pixelformat");

    // Turns the format known at run time into a template argument: the kernel gets an
    // integral_constant and takes the format from its type.
    auto dispatch = [&](auto kernel) {
        switch (format) {
        case RGB8: kernel(std::integral_constant<std::uint32_t, imaging::PfRGB8>()); break;
        case RGB16: kernel(std::integral_constant<std::uint32_t, imaging::PfRGB16>()); break;
        case RGBA8: kernel(std::integral_constant<std::uint32_t, imaging::PfRGBA8>()); break;
        default: kernel(std::integral_constant<std::uint32_t, imaging::PfRGBA32F>()); break;
        }
    };
    auto copy = [&] {
        dispatch([&](auto pf) { copyKernel<decltype(pf)::value>(*this, destinationTile, sources, sourceOffsets); });
    };

    // A picture one pixel wide or high has no room for a border (and no shorter side to measure by).
    if (W < 2 || H < 2) {
        copy();
        return;
    }

    Colour low{{0, 0, 0, 1}}, high{{1, 1, 1, 1}};
    if (isColorizing(data)) {
        // lookup reads tile (0, 0) alone, so the style lookup has to arrive as a single tile;
        // otherwise the picture is copied unchanged.
        if (!(sources.size() == 7 && gridSize(sources[6]) == Vec2i(1, 1))) {
            ORU_ASSERT(sources.size() == 7 && gridSize(sources[6]) == Vec2i(1, 1));
            copy();
            return;
        }
        low = lookup(sources[6], false);
        high = lookup(sources[6], true);
    }

    const float W1 = float(W - 1), H1 = float(H - 1);
    if (type <= 0 || type > 12) {
        // Through the size term of the frame types, so that the smallest size keeps a one-pixel frame
        // (the expanded form 0.0003 * size + 0.03 rounds just below it).
        const float sz = data.parameterValues("borderSize")[0] * 0.005f + 0.5f;
        // The added 1 keeps at least one pixel. On a shorter side of 2000, size 0 gives 120 * 0.5
        // + 1 = 61 pixels, -100 gives 1 and 100 gives 121.
        const std::int32_t bw = std::int32_t(std::min(W1, H1) * 0.06f * sz + 1.0f);
        // Type 0 also comes through here and ends as a copy; type 13 takes the dark colour and
        // type 14 the light one.
        const Colour colour = type == 13 ? low : high;
        dispatch([&](auto pf) {
            frameKernel<decltype(pf)::value>(*this, destinationTile, sources, sourceOffsets, type, bw, colour);
        });
        return;
    }

    BorderModel m;
    m.type = type;
    m.row = &kBorderTypes[type];
    m.sz = data.parameterValues("borderSize")[0] * 0.0045f + 0.5f;
    m.sp = data.parameterValues("borderSpread")[0] * -0.001f;
    m.c = data.parameterValues("borderRandom")[0];
    // Doubles the grunge at 100, halves it at -100 and leaves the table's amounts alone at 0.
    const float G = math::fastPow(2.0f, data.parameterValues("borderGrunge")[0] * 0.01f);
    m.g7 = G * m.row->border[6];
    m.g8 = G * m.row->border[7];
    m.g9 = G * m.row->border[8];
    // Both angles lie between 0.05 and 0.2 radians, about 3 to 11 degrees. They depend on the
    // random setting alone, so the tiles of a picture share one pattern.
    const float theta1 = frac(m.c * 1242.765f) * 0.15f + 0.05f;
    const float theta2 = frac(m.c * 234.2341f + 2345.157f) * 0.15f + 0.05f;
    m.cos1 = std::cos(theta1), m.sin1 = std::sin(theta1);
    m.cos2 = std::cos(theta2), m.sin2 = std::sin(theta2);
    m.W1 = W1, m.H1 = H1;
    // Cannot divide by zero, since pictures under two pixels wide or high have returned above.
    m.D = 1.0f / std::min(W1, H1);
    m.M = 1.0f / std::max(W1, H1);
    m.Xn = W1 * m.D, m.Yn = H1 * m.D;
    m.kg = m.row->grungeChannelSelector;
    m.ks = m.row->stripeSelector;
    auto texture = [&](std::size_t i) {
        return i < sources.size() ? TextureView(sources[i], info().sourceLayouts[i], sourceRects[i]) : TextureView();
    };
    m.grunge = texture(m.row->grungeTextureSelector == 1 ? 1 : 5);
    m.variation = texture(2);
    m.stripes = texture(3);
    m.corners = texture(4);
    // Must come after row, sz, sp and the grunge amounts are set, because it reads them.
    m.interior = interiorDistance(m);
    dispatch([&](auto pf) {
        texturedKernel<decltype(pf)::value>(*this, destinationTile, sources, sourceOffsets, m, low, high);
    });
}

// --- GLSL twin

namespace {

class BorderGPUImageSource : public ShaderFilterGT::ImageSource
{
public:
    using ShaderFilterGT::ImageSource::ImageSource;

    // The textures are read whole (one is 2048 pixels wide): a patch holds the largest of them, up
    // to what the renderer takes, instead of the usual GPU tile that would leave every tile uncovered.
    math::Vec2i patchSizeLimit() const override { return imaging::ImageSource::maxTextureSize(); }

    Recti getInputRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes, int32_t i, const Recti& dst) override
    {
        if (i < 0 || i > 6 || std::size_t(i) >= sourceSizes.size()) {
            ORU_ASSERT(false);
            return Recti();
        }
        if (i == 6 && !isColorizing(data))
            return Recti();
        return i == 0 ? dst & Recti(sourceSizes[0]) : Recti(sourceSizes[std::size_t(i)]);
    }

    // A texture determines the whole picture, but only once it is all there.
    Recti getOutputRect(const FilterData&, const std::vector<Vec2i>& sourceSizes, int32_t i, const Recti& src) override
    {
        if (i < 0 || i > 6 || std::size_t(i) >= sourceSizes.size()) {
            ORU_ASSERT(false);
            return Recti();
        }
        if (i == 0)
            return src;
        return src.contains(Recti(sourceSizes[std::size_t(i)])) ? Recti(sourceSizes[0]) : Recti();
    }
};

using Values = ShaderFilterBase::Values;

// Row index for the uniforms. A type that is too large is held at the last row, where
// borderTypeRow would fall back to row 0; a negative one becomes 0.
std::int32_t snapshotType(const FilterData& data)
{
    const std::int32_t borderType = borderTypeIndex(data.parameterValues("borderType")[0]);
    if (!(borderType < numBorderTypes)) {
        ORU_ASSERT(borderType < numBorderTypes);
        return numBorderTypes - 1;
    }
    return borderType < 0 ? 0 : borderType;
}

// Expresses a channel number as a vector with a single 1: channel 1 is (0, 1, 0). A number outside
// 0 to 2 gives zeros after the assertion.
Values oneHot(std::int32_t v)
{
    switch (v) {
    case 0: return Values{1, 0, 0, 0};
    case 1: return Values{0, 1, 0, 0};
    case 2: return Values{0, 0, 1, 0};
    default: ORU_ASSERT(false); return Values{0, 0, 0, 0};
    }
}

// Takes the size from the image in the task's first info, else from the sizes kept by the image
// source, else (0, 0).
Vec2i sourceSize(const ShaderFilterTask& task, std::size_t i)
{
    const auto& sources = task.info(0).sources;
    if (i < sources.size() && sources[i].image)
        return sources[i].image->size();
    auto* source = static_cast<TiledFilter::ImageSource*>(task.imageSource());
    return source && i < source->sourceSizes().size() ? source->sourceSizes()[i] : Vec2i(0, 0);
}

} // namespace

// The uniform functions work from the FilterData handed to them and mirror what computeTiles puts
// into BorderModel, so a changed formula has to be changed in both places.
ImageBorderFilterGPU::ImageBorderFilterGPU(bool cacheTiles, bool canBeColorized)
    : ShaderFilterGT(cacheTiles, "filters/imageborder", imaging::PfRGBA16F)
{
    declareImageBorderSources(*this, canBeColorized);
    addUniformParameter(
        "imageSize", "",
        [](const Values&, const ShaderFilterTask& task, const FilterData&) {
            const Vec2i s = sourceSize(task, 0);
            return Values{float(s.x), float(s.y), 0, 0};
        },
        2);
    for (int k = 1; k <= 5; ++k)
        addUniformParameter(
            "texture" + std::to_string(k) + "Size", "",
            [k](const Values&, const ShaderFilterTask& task, const FilterData&) {
                const Vec2i s = sourceSize(task, std::size_t(k));
                return Values{float(s.x), float(s.y), 0, 0};
            },
            2);
    declareImageBorderParameters(*this, canBeColorized, 1);
    setShaderProperty("CAN_BE_COLORIZED", canBeColorized ? 1 : 0);
    addUniformParameter("borderType", "borderType", &ShaderFilterBase::identity);
    // As on the CPU, types 13 and 14 scale the size more strongly: 100 gives 1 there and 0.95 for
    // the textured types.
    addUniformParameter("borderSize", "borderSize", [](const Values& v, const ShaderFilterTask&, const FilterData& data) {
        return Values{snapshotType(data) > 12 ? v[0] * 0.005f + 0.5f : v[0] * 0.0045f + 0.5f, 0, 0, 0};
    });
    addUniformParameter("borderSpread", "borderSpread", [](const Values& v, const ShaderFilterTask&, const FilterData&) {
        return Values{v[0] * -0.001f, 0, 0, 0};
    });
    addUniformParameter("borderRandom", "borderRandom", &ShaderFilterBase::identity);
    if (canBeColorized)
        addUniformParameter("colorize", "colorize", &ShaderFilterBase::identity);
    // border7 to border9 carry the grunge factor, like g7 to g9: type 1 with grunge at 100 sends
    // 0.04 * 2 = 0.08 as border9.
    for (int k = 0; k < 9; ++k)
        addUniformParameter(
            "border" + std::to_string(k + 1), "",
            [k](const Values&, const ShaderFilterTask&, const FilterData& data) {
                const float v = borderTypeRow(snapshotType(data)).border[k];
                const float G = k >= 6 ? math::fastPow(2.0f, data.parameterValues("borderGrunge")[0] * 0.01f) : 1.0f;
                return Values{k >= 6 ? v * G : v, 0, 0, 0};
            },
            1);
    addUniformParameter(
        "stripe_selector", "",
        [](const Values&, const ShaderFilterTask&, const FilterData& data) {
            return oneHot(borderTypeRow(snapshotType(data)).stripeSelector);
        },
        3);
    addUniformParameter(
        "grunge_texture_selector", "",
        [](const Values&, const ShaderFilterTask&, const FilterData& data) {
            return Values{float(borderTypeRow(snapshotType(data)).grungeTextureSelector), 0, 0, 0};
        },
        1);
    addUniformParameter(
        "grunge_channel_selector", "",
        [](const Values&, const ShaderFilterTask&, const FilterData& data) {
            return oneHot(borderTypeRow(snapshotType(data)).grungeChannelSelector);
        },
        3);
}

ImageBorderFilterGPU::~ImageBorderFilterGPU() = default;

bool ImageBorderFilterGPU::usesSource(const FilterData& data, const std::vector<Vec2i>&, int32_t i) const
{
    return i != 6 || isColorizing(data);
}

imaging::Image::Ptr ImageBorderFilterGPU::createImageSource(const ImageList& sources)
{
    if (sources.empty() || !sources[0] || !sources[0]->source())
        return {};
    // As on the CPU, the picture stands in for an unconnected style lookup.
    ImageList inputs = sources;
    // Has to precede the collection of sizes below, which calls size() on each entry.
    for (auto& image : inputs)
        if (!image || !image->source())
            image = sources[0];
    std::vector<Vec2i> sizes;
    for (const auto& s : inputs)
        sizes.push_back(s->size());
    auto* source = new BorderGPUImageSource(selfReference(), resultSize(sizes), inputs, maxTileSize(sizes),
                                            sources[0]->source()->pixelFormat());
    // Width and height are maximised separately: a 512 x 512 tile and a 2048 x 256 texture give a
    // 2048 x 512 patch, which is then cut to the limit.
    Vec2i patch = maxTileSize(sizes);
    for (std::size_t k = 1; k < sizes.size(); ++k)
        patch = Vec2i(std::max(patch.x, sizes[k].x), std::max(patch.y, sizes[k].y));
    const Vec2i limit = source->patchSizeLimit();
    source->setMaxTileSize(Vec2i(std::min(patch.x, limit.x), std::min(patch.y, limit.y)));
    return imaging::Image::create(source->selfPointer());
}

ImageBorderFilterAutoSwitch::ImageBorderFilterAutoSwitch(bool cacheTiles, bool canBeColorized)
    : GPUAutoSwitchFilter((new ImageBorderFilterCPU(cacheTiles, canBeColorized))->sharedFromThis(),
                          (new ImageBorderFilterGPU(cacheTiles, canBeColorized))->sharedFromThis(), false)
{
    // Sets the pass-through state for the initial type, without waiting for a first change.
    onParameterChanged(parameterIndex("borderType"));
}

void ImageBorderFilterAutoSwitch::onParameterChanged(int32_t i)
{
    GPUAutoSwitchFilter::onParameterChanged(i);
    if (getParameterName(i) != "borderType")
        return;
    const float* type = parameterValues(i);
    // A value that rounds to 0 hands on source 0, the picture; other types give -1, which selects
    // no source.
    setPassThroughSource(type && borderTypeIndex(type[0]) == 0 ? 0 : -1);
}

ImageBorderFilterAutoSwitch::~ImageBorderFilterAutoSwitch() = default;

} // namespace oru::filtering
