/*
 * Tests the smoothing kernels directly, without filters or image sources. A test builds pixels,
 * gets the source region for a destination from `ssbInputRect`, and runs the scalar or the vector
 * kernel, which writes Y, Cb and Cr as three 16-bit words per pixel. Float and fixed-point results
 * are compared with a small tolerance, whereas tiles against the whole image and one lane count
 * against another must match exactly. The tests that narrow the vector path change settings shared
 * by the process and set them back after use.
 */
#include "filters/SSBSmoothing.h"

#include "PhotoPixels.h"
#include "math/IntrinsicsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ssb_smoothing_test {

namespace {

using namespace oru;
using namespace oru::filtering;

// An RGBA float image with a region view for the kernels.
struct Image {
  int w, h;
  std::vector<float> px;
  // Each sample starts at 1; `set` writes only the three colours, so alpha stays 1.
  Image(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_) * 4, 1.0f) {}
  float* at(int x, int y) { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
  void set(int x, int y, float r, float g, float b) {
    float* p = at(x, y);
    p[0] = r, p[1] = g, p[2] = b;
  }
  // The pointer goes to the region's first pixel, while the stride stays that of a whole image
  // row. In an image 200 wide, a region at (16, 16) starts at float (16 * 200 + 16) * 4 = 12864.
  // The view points into `px`, so the image has to outlive it.
  SsbSource region(math::Recti r) {
    return {at(r.mins.x, r.mins.y), int64_t(w) * 4, r, SsbInput::Rgba32F};
  }
};

std::vector<uint16_t> smooth(Image& img, math::Recti dst, bool simd) {
  // The filling marks words the kernel has not written; the test of tiny images looks for it.
  std::vector<uint16_t> out(size_t(dst.width()) * size_t(dst.height()) * 3, 0xBEEF);
  // The two paths need different margins, so the region must be asked for with the same flag that
  // picks the kernel below.
  const math::Recti in = ssbInputRect(simd, {img.w, img.h}, dst);
  if (simd)
    ssbComputeSimd(img.region(in), {img.w, img.h}, dst, out.data(), dst.width() * 3);
  else
    ssbComputeScalar(img.region(in), {img.w, img.h}, dst, out.data(), dst.width() * 3);
  return out;
}

TEST(SSBSmoothing, ColourConversion) {
  float ycc[3];
  rgbToYCbCr(0.5f, 0.5f, 0.5f, ycc);
  EXPECT_NEAR(ycc[0], 0.5f, 1e-6f);
  EXPECT_NEAR(ycc[1], 0.5f, 1e-6f);
  EXPECT_NEAR(ycc[2], 0.5f, 1e-6f);
  rgbToYCbCr(0.0f, 0.0f, 1.0f, ycc);
  // Pure blue has to reach the top of the Cb range exactly.
  EXPECT_EQ(ycc[1], 1.0f);
  // NaN must come out as a number: converting it to an integer later would be undefined behaviour.
  rgbToYCbCr(NAN, 0.0f, 0.0f, ycc);
  EXPECT_EQ(ycc[0], 0.0f);
}

TEST(SSBSmoothing, Margins) {
  // The float path needs 84 pixels on each side: 100 - 84 = 16 and 150 + 84 = 234.
  EXPECT_EQ(ssbInputRect(false, {1000, 800}, math::Recti(100, 100, 50, 50)),
            math::Recti(math::Vec2i(16, 16), math::Vec2i(234, 234)));
  // The vector path needs 96: 700 - 96 = 604 and 50 + 96 = 146. The left and bottom sides stop at
  // the image border.
  EXPECT_EQ(ssbInputRect(true, {1000, 800}, math::Recti(0, 700, 50, 100)),
            math::Recti(math::Vec2i(0, 604), math::Vec2i(146, 800)));
  math::intrinsicsSupport();
  // An argument of 1 turns the vector path off whatever the processor offers.
  EXPECT_FALSE(ssbUsesSimd(1.0f));
}

TEST(SSBSmoothing, UniformGreyOnBothPaths) {
  Image img(70, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 70; ++x) img.set(x, y, 0.5f, 0.5f, 0.5f);
  for (bool simd : {false, true}) {
    // Both margins exceed this 70 x 40 image, so the region is clipped to the whole picture and
    // the border handling takes part. A width of 37 also leaves a remainder after groups of
    // sixteen.
    const std::vector<uint16_t> out = smooth(img, math::Recti(5, 3, 37, 30), simd);
    for (size_t i = 0; i < out.size(); i += 3) {
      ASSERT_NEAR(out[i], 32768, 1) << simd;
      ASSERT_EQ(out[i + 1], 32768) << simd;
      ASSERT_EQ(out[i + 2], 32768) << simd;
    }
  }
}

// A sharp vertical edge between two flat colours, plus a soft ramp elsewhere.
Image edgeAndRamp(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float v = x < w / 2 ? 0.2f : 0.8f;
      // The sine swings by 0.02, twenty times the slope of 0.001 per pixel, so neighbours on the
      // ramp differ mainly by this noise.
      const float ramp = 0.3f + 0.001f * float(x) + 0.02f * std::sin(float(x * 13 + y * 7));
      if (y < h / 2)
        img.set(x, y, v, v, v);
      else
        img.set(x, y, ramp, ramp, ramp);
    }
  return img;
}

TEST(SSBSmoothing, KeepsStepEdgeAndSmoothsRamp) {
  // The ramp rows lie more than three pattern reaches below the edge rows.
  const int w = 160, h = 260;
  Image img = edgeAndRamp(w, h);
  const math::Recti dst(0, 0, w, h);
  for (bool simd : {false, true}) {
    const std::vector<uint16_t> out = smooth(img, dst, simd);
    // Reads Y, the first of the three words, scaled back to the range 0 to 1.
    auto y = [&](int x, int yy) { return out[(size_t(yy) * w + size_t(x)) * 3] / 65535.0f; };
    // The edge stays sharp: the pixels either side keep their levels.
    EXPECT_NEAR(y(w / 2 - 1, 40), 0.2f, 0.002f) << simd;
    EXPECT_NEAR(y(w / 2, 40), 0.8f, 0.002f) << simd;
    // The noise on the ramp is smoothed: neighbours differ far less than in the input.
    double inDiff = 0, outDiff = 0;
    // Adds up 40 neighbour differences along row 200, in the ramp half of the picture. The ramp is
    // grey, so the input's red can stand for its Y.
    for (int x = 60; x < 100; ++x) {
      inDiff += std::fabs(img.at(x + 1, 200)[0] - img.at(x, 200)[0]);
      outDiff += std::fabs(y(x + 1, 200) - y(x, 200));
    }
    EXPECT_LT(outDiff, inDiff * 0.3) << simd;
  }
}

TEST(SSBSmoothing, PathsAgreeInsideAndTilesMatchWholeImage) {
  const int w = 200, h = 150;
  Image img = edgeAndRamp(w, h);
  // Replaces green by a slow wave. With the grey picture alone Cb and Cr would be flat, and the
  // comparisons would say nothing about them.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.at(x, y)[1] = 0.5f + 0.1f * std::sin(0.1f * float(x + 2 * y));
  const std::vector<uint16_t> scalar = smooth(img, math::Recti(0, 0, w, h), false);
  const std::vector<uint16_t> simd = smooth(img, math::Recti(0, 0, w, h), true);
  // The paths treat the margin at the image edge differently, so only pixels at least 56 away from
  // it are compared.
  for (int y = 56; y < h - 56; ++y)
    for (int x = 56; x < w - 56; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t i = (size_t(y) * w + size_t(x)) * 3 + size_t(c);
        ASSERT_NEAR(int(scalar[i]), int(simd[i]), 2) << x << "," << y;
      }
  // Tiles of odd widths give the pixels of the whole-image run and write nothing beyond themselves.
  for (bool useSimd : {false, true}) {
    const std::vector<uint16_t>& whole = useSimd ? simd : scalar;
    // One tile in the top left corner, one ending exactly at the bottom right corner (101 + 99 =
    // 200, 90 + 60 = 150), and a tiny one narrower than any vector group.
    for (math::Recti t : {math::Recti(0, 0, 37, 21), math::Recti(101, 90, 99, 60), math::Recti(63, 17, 5, 3)}) {
      // Exact equality holds only if the region from `ssbInputRect` contains every pixel that can
      // influence the tile; a margin too small would show up here.
      const std::vector<uint16_t> part = smooth(img, t, useSimd);
      for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_EQ(part[(size_t(y) * size_t(t.width()) + size_t(x)) * 3 + size_t(c)],
                      whole[(size_t(y + t.mins.y) * w + size_t(x + t.mins.x)) * 3 + size_t(c)])
                << useSimd << " " << x << "," << y;
    }
  }
}

// The fixed-point vector path against the float path on photographs, away from the image edge (where
// the two treat the margin differently): a crop of each as 16-bit values, a fine ramp added so that
// they are not all multiples of 257.
TEST(SSBSmoothing, VectorPathIsWithinAFewUnitsOfTheFloatPathOnPhotographs) {
  for (const char* name : {"Kite.jpg", "FallenLeaf.jpg"}) {
    math::Vec2i size;
    const std::vector<uint8_t> bytes = test_photos::rgb8(name, size);
    // `size` is not set when the photograph cannot be read, so the test must stop before using it.
    ASSERT_FALSE(bytes.empty()) << name;
    // A crop from the middle, at most 640 x 400: a photograph 1000 pixels wide gives x0 = 180. A
    // smaller one is taken whole.
    const int w = std::min(size.x, 640), h = std::min(size.y, 400), x0 = (size.x - w) / 2, y0 = (size.y - h) / 2;
    std::vector<uint16_t> px(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 3; ++x)
        px[size_t(y) * w * 3 + size_t(x)] = uint16_t(
            bytes[(size_t(y + y0) * size_t(size.x) + size_t(x0)) * 3 + size_t(x)] * 257 + (x * 7 + y * 13) % 257);
    const math::Recti all(0, 0, w, h);
    std::vector<uint16_t> scalar(px.size()), simd(px.size());
    ssbComputeScalar({px.data(), w * 3, all, SsbInput::Rgb16}, {w, h}, all, scalar.data(), w * 3);
    ssbComputeSimd({px.data(), w * 3, all, SsbInput::Rgb16}, {w, h}, all, simd.data(), w * 3);
    // Each pass rounds to 16 bits: a unit or two at the most, a few tenths on average.
    int worst = 0;
    double sum = 0.0;
    size_t n = 0;
    // Leaves out the 84 pixels along each border that the margin can influence. `n` counts
    // samples, three per pixel. A crop of 168 rows or columns or fewer would leave it at zero, and
    // the mean, then not a number, would fail the last check.
    for (int y = 84; y < h - 84; ++y)
      for (int x = 84 * 3; x < (w - 84) * 3; ++x, ++n) {
        const size_t i = size_t(y) * w * 3 + size_t(x);
        const int d = std::abs(int(scalar[i]) - int(simd[i]));
        worst = std::max(worst, d), sum += d;
      }
    EXPECT_LE(worst, 3) << name;
    EXPECT_LT(sum / double(n), 0.5) << name;
  }
}

TEST(SSBSmoothing, TinyImagesAreDefinedEverywhere) {
  Image img(9, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) img.set(x, y, 0.1f * float(x % 3), 0.5f, 0.2f);
  for (bool simd : {false, true}) {
    const std::vector<uint16_t> out = smooth(img, math::Recti(0, 0, 9, 5), simd);
    // The marker is 48879, well above what these colours give: no channel exceeds 0.5, so Y stays
    // near or below 32768, and with green strongest Cb and Cr lie below the middle.
    for (uint16_t v : out) ASSERT_NE(v, 0xBEEF);
  }
}

TEST(SSBSmoothing, InputLayoutsDifferOnlyByQuantisation) {
  const int w = 40, h = 30;
  Image f(w, h);
  std::vector<uint8_t> p8(size_t(w) * h * 3);
  std::vector<uint16_t> p16(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        // One value in three notations that mean the same level, since 65535 / 255 = 257 exactly:
        // 100 becomes 100 / 255 as a float, 100 as a byte and 25700 as a 16-bit word. What remains
        // between the results is rounding.
        const int v8 = (x * 5 + y * 3 + c * 40) % 256;
        f.at(x, y)[c] = float(v8) / 255.0f;
        p8[(size_t(y) * w + size_t(x)) * 3 + size_t(c)] = uint8_t(v8);
        p16[(size_t(y) * w + size_t(x)) * 3 + size_t(c)] = uint16_t(v8 * 257);
      }
  const math::Recti all(0, 0, w, h);
  const std::vector<uint16_t> ref = smooth(f, all, false);
  std::vector<uint16_t> out8(ref.size()), out16(ref.size());
  ssbComputeScalar({p8.data(), w * 3, all, SsbInput::Rgb8}, {w, h}, all, out8.data(), w * 3);
  ssbComputeScalar({p16.data(), w * 3, all, SsbInput::Rgb16}, {w, h}, all, out16.data(), w * 3);
  for (size_t i = 0; i < ref.size(); ++i) {
    ASSERT_NEAR(int(out8[i]), int(ref[i]), 2) << i;
    ASSERT_NEAR(int(out16[i]), int(ref[i]), 2) << i;
  }
}

TEST(SSBSmoothing, ThirtyTwoAndSixteenLanesGiveTheWordsOfThePixelByPixelModel) {
  math::IntrinsicsSupport& simd = math::intrinsicsSupport();
  if (!ssbUsesSimd(0.0f)) GTEST_SKIP() << "no vector path on this processor";
  // A 16-bit picture with edges and texture; rectangles whose widths are not multiples of sixteen or
  // thirty-two, at the image edge and inside.
  const int w = 300, h = 200;
  std::vector<uint16_t> px(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        px[(size_t(y) * w + size_t(x)) * 3 + size_t(c)] =
            uint16_t(((x / 23 + y / 17) % 2 ? 40000 : 9000) + ((x * 131 + y * 71 + c * 977) % 5000));
  // `simd` refers to the shared settings, so a copy is taken here, and assigning it back undoes
  // the level limit after each rectangle.
  const math::IntrinsicsSupport saved = simd;
  for (const math::Recti dst : {math::Recti(0, 0, 45, 61), math::Recti(120, 50, 128, 100), math::Recti(251, 150, 49, 50)}) {
    const math::Recti in = ssbInputRect(true, {w, h}, dst);
    // Points at the region's first sample, with the row stride of the whole picture.
    const SsbSource src{px.data() + (size_t(in.mins.y) * w + size_t(in.mins.x)) * 3, int64_t(w) * 3, in, SsbInput::Rgb16};
    std::vector<uint16_t> widest(size_t(dst.width()) * size_t(dst.height()) * 3), sixteen(widest.size()),
        one(widest.size()), sse2(widest.size());
    ssbComputeSimd(src, {w, h}, dst, widest.data(), dst.width() * 3);
    ssbLimitLaneGroup(16);
    ssbComputeSimd(src, {w, h}, dst, sixteen.data(), dst.width() * 3);
    // A group of one pixel is the plain model that the wider runs are measured against.
    ssbLimitLaneGroup(1);
    ssbComputeSimd(src, {w, h}, dst, one.data(), dst.width() * 3);
    // The group limit is lifted before the instruction level is lowered, so the last run is
    // narrowed by the level alone. It also leaves the full width for the next rectangle and for
    // later tests.
    ssbLimitLaneGroup(32);
    simd.setLimitLevel(2);
    ssbComputeSimd(src, {w, h}, dst, sse2.data(), dst.width() * 3);
    simd = saved;
    // No tolerance: the vector path works in fixed point, so the number of lanes must not change a
    // single word.
    EXPECT_EQ(widest, one) << dst.mins.x << "," << dst.mins.y;
    EXPECT_EQ(sixteen, one) << dst.mins.x << "," << dst.mins.y;
    EXPECT_EQ(sse2, one) << dst.mins.x << "," << dst.mins.y;
  }
}

}  // namespace

TEST(SSBSmoothing, SixteenLaneConversionOfFloatAndByteSourcesClampsAsTheModel) {
  math::IntrinsicsSupport& support = math::intrinsicsSupport();
  // The level must be exactly this one; on any other, higher ones included, the first run below
  // would not be the sixteen-lane kernel, so the test is skipped.
  if (!__builtin_cpu_supports("avx2") || support.kernelLevel() != math::SimdLevel::Avx)
    GTEST_SKIP() << "no sixteen-lane kernel on this processor";
  // Floats beyond [0, 1] and a NaN exercise the clamp; the tile touches the image's left edge.
  const int w = 150, h = 90;
  Image img(w, h);
  std::vector<uint16_t> u16(size_t(w) * h * 3);
  std::vector<uint8_t> u8(u16.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        // Runs from -0.2 to 1.2. The float image keeps these values, so the kernel has to clamp
        // them itself.
        const float v = 0.5f + 0.7f * std::sin(0.31f * float(x) + 0.17f * float(y * (c + 1)));
        img.at(x, y)[c] = v;
        // The integer copies are clamped first, as converting a negative or too large float to an
        // unsigned type is undefined.
        const float u = std::clamp(v, 0.0f, 1.0f);
        u16[(size_t(y) * w + size_t(x)) * 3 + size_t(c)] = uint16_t(u * 65535.0f);
        u8[(size_t(y) * w + size_t(x)) * 3 + size_t(c)] = uint8_t(u * 255.0f);
      }
  // Only the float image gets the NaN; the integer arrays are already filled. The pixel lies
  // inside the destination below, so it takes part in the result.
  img.at(40, 30)[1] = std::nanf("");
  // The width of 61 is three groups of sixteen and a rest of 13. Grown by 96 and clipped, the
  // source region becomes the whole 150 x 90 image.
  const math::Recti dst(0, 7, 61, 45);
  const math::Recti in = ssbInputRect(true, {w, h}, dst);
  const SsbSource sources[] = {
      img.region(in),
      {&u16[(size_t(in.mins.y) * w + size_t(in.mins.x)) * 3], int64_t(w) * 3, in, SsbInput::Rgb16},
      {&u8[(size_t(in.mins.y) * w + size_t(in.mins.x)) * 3], int64_t(w) * 3, in, SsbInput::Rgb8},
  };
  for (const SsbSource& src : sources) {
    std::vector<uint16_t> sixteen(size_t(dst.width()) * size_t(dst.height()) * 3), model(sixteen.size());
    ssbComputeSimd(src, {w, h}, dst, sixteen.data(), dst.width() * 3);
    // Sends the second run to the model. The switch is shared, so it is cleared again right after;
    // otherwise the next source's first run would use the model too and the comparison would prove
    // nothing.
    support.limitAvx = true;
    ssbComputeSimd(src, {w, h}, dst, model.data(), dst.width() * 3);
    support.limitAvx = false;
    EXPECT_EQ(model, sixteen) << int(src.layout);
  }
}

} // namespace ssb_smoothing_test
