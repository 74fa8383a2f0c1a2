/*
 * Exercises the lemming code on single columns and on rectangles, using small curves whose results
 * can be worked out by hand. Most tests turn a list of values into an RGBA row, process it as one
 * column and read one channel back, after checking that all four channels agree. Type 0 blends two
 * envelopes of the curve, type 1 forces the last sample to 255 and type 2 the first to 0. The last
 * tests check how rectangles snap to columns and that a patch matches columns computed one at a
 * time.
 */
#include "filters/ColumnLemming.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;

// One row of RGBA8 pixels whose four channels all carry `curve`.
std::vector<uint8_t> rowOf(const std::vector<int>& curve) {
  std::vector<uint8_t> px;
  for (int v : curve)
    for (int c = 0; c < 4; ++c) px.push_back(uint8_t(v));
  return px;
}

std::vector<int> channel(const std::vector<uint8_t>& px, int c) {
  std::vector<int> v;
  for (size_t i = size_t(c); i < px.size(); i += 4) v.push_back(px[i]);
  return v;
}

std::vector<int> run(const LemmingSettings& s, const std::vector<int>& curve) {
  const std::vector<uint8_t> in = rowOf(curve);
  std::vector<uint8_t> out(in.size(), 7);
  std::vector<int32_t> scratch;
  // The length is in pixels, not bytes. The fill of 7 above is a value that makes unwritten output
  // easy to tell apart.
  EXPECT_TRUE(lemmingColumn(s, in.data(), out.data(), int32_t(curve.size()), scratch));
  for (int c = 1; c < 4; ++c) EXPECT_EQ(channel(out, c), channel(out, 0)) << "channel " << c;
  return channel(out, 0);
}

LemmingSettings settings(int type, int n, float left, float right, float maxDeriv = 0.0f) {
  // The image width of 4096 is larger than any column used here, so the column size stays n
  // instead of being cut to the image.
  return lemmingSettings(float(n), 4096, maxDeriv, left, right, float(type));
}

TEST(ColumnLemming, SettingsFromParameters) {
  const LemmingSettings s = lemmingSettings(64.0f, 40, 0.0f, 0.5f, 1.25f, 1.0f);
  EXPECT_EQ(s.columnSize, 40);  // wider than the image: one column as wide as the image
  // Limits are stored in 1/256 steps: 0.5 becomes 128 and 1.25 becomes 320. In the second call
  // maxDeriv is 2, so both sides become 512 and the separate limits are ignored.
  EXPECT_EQ(s.leftLimit, 128);
  EXPECT_EQ(s.rightLimit, 320);
  const LemmingSettings o = lemmingSettings(64.0f, 256, 2.0f, 0.5f, 1.25f, 0.0f);
  EXPECT_EQ(o.leftLimit, 512);
  EXPECT_EQ(o.rightLimit, 512);
}

TEST(ColumnLemming, SingleSampleColumns) {
  EXPECT_EQ(run(settings(0, 1, 1, 1), {93}), std::vector<int>{93});
  EXPECT_EQ(run(settings(1, 1, 1, 1), {93}), std::vector<int>{255});
  EXPECT_EQ(run(settings(2, 1, 1, 1), {93}), std::vector<int>{0});
}

TEST(ColumnLemming, TypeZeroEnvelopes) {
  // Zero limits: running minimum from the left, running maximum from the right, cross-faded.
  const std::vector<int> curve = {50, 80, 30, 60, 40};
  const std::vector<int> out = run(settings(0, 5, 0, 0), curve);
  const int f[5] = {50, 50, 30, 30, 30}, b[5] = {80, 80, 60, 60, 40};
  // The weights add up to n + 1 = 6, so both envelopes count at every sample. At i = 0 this is (50
  // * 5 + 80) / 6 = 55, and at i = 4 it is 230 / 6, truncated to 38.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[size_t(i)], (f[i] * (5 - i) + b[i] * (i + 1)) / 6) << i;
  // A constant column stays constant; a slow rise passes the forward pass unchanged.
  EXPECT_EQ(run(settings(0, 6, 0, 0), {77, 77, 77, 77, 77, 77}), std::vector<int>(6, 77));
  // Each step rises by 10, exactly the limit, so a rise equal to the limit must still pass.
  const std::vector<int> slow = {10, 20, 30, 40};
  EXPECT_EQ(run(settings(0, 4, 10.0f, 10.0f), slow), slow);
}

TEST(ColumnLemming, PinnedEnds) {
  const std::vector<int> black(8, 0), white(8, 255), ramp = {0, 10, 40, 90, 100, 130, 200, 210};
  for (const auto& c : {black, white, ramp}) {
    const std::vector<int> t1 = run(settings(1, 8, 1, 1), c);
    EXPECT_EQ(t1.back(), 255);
    EXPECT_EQ(t1.front(), c.front() == 255 ? 255 : t1.front());
    const std::vector<int> t2 = run(settings(2, 8, 1, 1), c);
    EXPECT_EQ(t2.front(), 0);
    // Only the first sample is forced in type 2; the last keeps its input, 210 for the ramp.
    EXPECT_EQ(t2.back(), c.back());
  }
  // White already ends in 255 and black already starts at 0, so pinning must leave them unchanged.
  EXPECT_EQ(run(settings(1, 8, 1, 1), white), white);
  EXPECT_EQ(run(settings(2, 8, 1, 1), black), black);
}

TEST(ColumnLemming, WideColumnsOfPinnedTypesStayInBounds) {
  // Wider than 64 pixels: the work buffer follows the column.
  std::vector<int> curve(300);
  for (int i = 0; i < 300; ++i) curve[size_t(i)] = (i * 7) % 256;
  for (int type : {1, 2}) {
    const std::vector<int> out = run(settings(type, 300, 2, 2), curve);
    EXPECT_EQ(type == 1 ? out.back() : out.front(), type == 1 ? 255 : 0);
  }
}

TEST(ColumnLemming, UnknownTypeWritesNothing) {
  const std::vector<uint8_t> in = rowOf({1, 2, 3});
  std::vector<uint8_t> out(in.size(), 7);
  std::vector<int32_t> scratch;
  // Type 1.5 is neither rounded nor truncated to a known type. The call reports false and leaves
  // the output alone.
  EXPECT_FALSE(lemmingColumn(lemmingSettings(3, 100, 0, 0, 0, 1.5f), in.data(), out.data(), 3, scratch));
  EXPECT_EQ(out[0], 7);
}

TEST(ColumnLemming, Rectangles) {
  const math::Recti in = lemmingInputRect(64, math::Recti(math::Vec2i(70, 3), math::Vec2i(130, 9)));
  EXPECT_EQ(in, math::Recti(math::Vec2i(64, 3), math::Vec2i(192, 9)));
  // The output rectangle shrinks inwards to whole columns, 70 up to 128 and 200 down to 192, while
  // the input rectangle above grows outwards. Rows are untouched in both.
  const math::Recti out = lemmingOutputRect(64, math::Recti(math::Vec2i(70, 3), math::Vec2i(200, 9)));
  EXPECT_EQ(out, math::Recti(math::Vec2i(128, 3), math::Vec2i(192, 9)));
}

TEST(ColumnLemming, PatchWritesOnlyItsPixelsAndMatchesColumns) {
  // 3 columns of 8 plus a cut column of 5: the source is 29 wide.
  const int w = 29, h = 3;
  std::vector<uint8_t> src(size_t(w) * h * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t((i * 37) % 251);
  const LemmingSettings s = lemmingSettings(8, w, 0.5f, 0, 0, 0);
  // The patch starts at x = 10, inside the column 8..15, so the pixels before it must be read
  // although they are not written.
  const math::Recti dstRect(math::Vec2i(10, 1), math::Vec2i(29, 3));
  std::vector<uint8_t> dst(size_t(19) * 2 * 4, 0);
  lemmingRect(s, src.data(), w * 4, math::Recti(math::Vec2i(w, h)), dst.data(), 19 * 4, dstRect);
  std::vector<int32_t> scratch;
  std::vector<uint8_t> col(32);
  // This is row 2, column start 8. In the patch that row has index 1, hence the offset of 19
  // pixels, and x = 10 corresponds to sample 2 of the column.
  lemmingColumn(s, &src[(size_t(2) * w + 8) * 4], col.data(), 8, scratch);
  for (int x = 10; x < 16; ++x)
    for (int c = 0; c < 4; ++c) ASSERT_EQ(dst[(size_t(19) + size_t(x - 10)) * 4 + size_t(c)], col[size_t(x - 8) * 4 + size_t(c)]);
  // The cut column starts at 24 and has only 5 samples, so pixel 28 is its sample 4. The length
  // passed must be 5, since the blend depends on it.
  lemmingColumn(s, &src[(size_t(1) * w + 24) * 4], col.data(), 5, scratch);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(dst[size_t(28 - 10) * 4 + size_t(c)], col[4 * 4 + size_t(c)]);
}

}  // namespace
