/*
 * Counts the colours of an image into one set of histograms per cell of a regular grid and writes
 * them out side by side as an image. gatherTileHistograms takes one input tile, splits it along
 * the grid, counts each piece without a lock and files the sums in the shared TileHistogramData.
 * scatterTileHistograms merges a cell's pieces, scales and encodes them, and frees the cell, so
 * the gathers that touch a cell must be finished before it is scattered. Both reach the shared
 * data through the handles of LockedTileHistogramData.
 */
#include "filters/TileHistogram.h"

#include "filters/ChannelShuffles.h"
#include "filters/EightLanes.h"
#include "filters/SixteenLanes.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtering/FilterData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace oru::filtering {

namespace {

// Rounds towards minus infinity, where C++ division rounds towards zero: -1 over 10 gives -1, so a
// pixel left of the image falls in tile -1 and not in tile 0. b must not be zero.
int32_t floorDiv(int32_t a, int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// Rounding up is rounding the negated value down: 65 over 64 goes through floorDiv(-65, 64) = -2
// and gives 2.
int32_t ceilDiv(int32_t a, int32_t b) { return -floorDiv(-a, b); }

float parameter(const FilterData& filter, const char* name, int component) {
  // A null here reads as 0. For histogramWidth that makes gather and scatter return false.
  const float* v = filter.parameterValues(name);
  return v ? v[component] : 0.0f;
}

}  // namespace

// Both sides are fractions of the image diagonal, so equal fractions give square tiles whatever
// the aspect ratio: 300 by 400 pixels have the diagonal 500, and 0.02 gives 10 by 10. The minimum
// of one pixel keeps a small image from getting empty tiles.
math::Vec2i histogramTileSizeInPixels(math::Vec2i imageSize, Vec2f rel) {
  const float w = static_cast<float>(imageSize.x);
  const float h = static_cast<float>(imageSize.y);
  const float d = std::sqrt(w * w + h * h);
  return {static_cast<int32_t>(std::max(d * rel.x, 1.0f)), static_cast<int32_t>(std::max(d * rel.y, 1.0f))};
}

math::Vec2i histogramTileIndex(math::Vec2i tileSize, math::Vec2i pixel) {
  return {floorDiv(pixel.x, std::max(tileSize.x, 1)), floorDiv(pixel.y, std::max(tileSize.y, 1))};
}

// Taking the index of the last pixel counts a partly covered tile at the edge: 100 pixels in tiles
// of 30 give 99 / 30 = 3, so 4 tiles. A size of 0 gives index -1 and so no tiles.
math::Vec2i histogramTileCount(math::Vec2i imageSize, math::Vec2i tileSize) {
  const math::Vec2i last = histogramTileIndex(tileSize, {imageSize.x - 1, imageSize.y - 1});
  return {last.x + 1, last.y + 1};
}

Vec2f DefaultHistogramMetrics::relativeTileSize(const FilterData& filter) const {
  return {parameter(filter, "tileSize", 0), parameter(filter, "tileSize", 1)};
}

math::Vec2i DefaultHistogramMetrics::tileSizeInPixels(const FilterData& filter, math::Vec2i imageSize) const {
  return histogramTileSizeInPixels(imageSize, relativeTileSize(filter));
}

math::Vec2i DefaultHistogramMetrics::tileIndex(const FilterData& filter, math::Vec2i imageSize,
                                               math::Vec2i pixel) const {
  return histogramTileIndex(tileSizeInPixels(filter, imageSize), pixel);
}

math::Vec2i DefaultHistogramMetrics::tileCount(const FilterData& filter, math::Vec2i imageSize) const {
  return histogramTileCount(imageSize, tileSizeInPixels(filter, imageSize));
}

int32_t DefaultHistogramMetrics::histogramWidth(const FilterData& filter) const {
  return static_cast<int32_t>(parameter(filter, "histogramWidth", 0));
}

// Input pixels needed for a rectangle of the histogram image, where every w pixels across stand
// for one grid tile and every row for one row of tiles. With w = 64 and tiles of 10 by 10, output
// x 64 to 192 and y 2 to 3 need input x 10 to 30 and y 20 to 30, clamped to the input.
math::Recti histogramRequiredInputRect(math::Recti outputRect, math::Vec2i inputSize, math::Vec2i tileSize,
                                       int32_t histogramWidth) {
  const int32_t w = std::max(histogramWidth, 1);
  ORU_ASSERT(outputRect.mins.x % w == 0);
  ORU_ASSERT(outputRect.maxs.x % w == 0);
  const int32_t c0 = floorDiv(outputRect.mins.x, w);
  const int32_t c1 = ceilDiv(outputRect.maxs.x, w);
  // Sixty-four bits, because a tile index times the tile side may pass the 32-bit range before the
  // clamp brings it back.
  const int64_t tw = tileSize.x, th = tileSize.y;
  auto clampTo = [](int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(std::clamp(v, lo, hi)); };
  return math::Recti(math::Vec2i(clampTo(c0 * tw, 0, inputSize.x), clampTo(outputRect.mins.y * th, 0, inputSize.y)),
                     math::Vec2i(clampTo(c1 * tw, 0, inputSize.x), clampTo(outputRect.maxs.y * th, 0, inputSize.y)));
}

void declareTileHistogramParameters(FilterData& filter) {
  filter.addSource("inputImage");
  const float ts[2] = {0.02f, 0.02f}, tsMin[2] = {0.005f, 0.005f}, tsMax[2] = {1.0f, 1.0f};
  filter.addParameter("tileSize", 2, ts, tsMin, tsMax, 0);
  const float w = 64.0f, wMin = 1.0f, wMax = 512.0f;
  filter.addParameter("histogramWidth", 1, &w, &wMin, &wMax, 0);
  // Stored as a float and cut back to an integer where it is read. Mode 3 hands the counting to an
  // IHistogramCalculator.
  const float mode = 0.0f, modeMin = 0.0f, modeMax = 3.0f;
  filter.addParameter("rgbMode", 1, &mode, &modeMin, &modeMax, 1);
  const float scale = 1.0f, scaleMin = 0.0f, scaleMax = 1.0f;
  filter.addParameter("applySqrtAndScaleFnc", 1, &scale, &scaleMin, &scaleMax, 1);
}

// One tile column takes histogramWidth pixels across, one tile row a single pixel row: 10 by 8
// tiles of 64 bins make 640 by 8.
math::Vec2i tileHistogramImageSize(const FilterData& filter, const IHistogramMetrics& metrics, math::Vec2i inputSize) {
  const math::Vec2i n = metrics.tileCount(filter, inputSize);
  return {n.x * metrics.histogramWidth(filter), n.y};
}

TileHistogramData* createTileHistogramData(const FilterData& filter, const IHistogramMetrics& metrics,
                                           math::Vec2i inputSize) {
  const math::Vec2i n = metrics.tileCount(filter, inputSize);
  return new TileHistogramData(n.x, n.y, metrics.histogramWidth(filter),
                               static_cast<int32_t>(parameter(filter, "rgbMode", 0)));
}

// 0 means that this table has no answer: for mode 3 channelCountOf asks the calculator.
int32_t histogramChannelCount(int32_t rgbMode) {
  switch (rgbMode) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 4;
    default: return 0;
  }
}

// Entries start empty and get their bins in getOrCreate. _partials takes its length from _data,
// which therefore has to be declared before it. Negative counts give an empty grid.
TileHistogramData::TileHistogramData(int32_t columns, int32_t rows, int32_t histogramWidth, int32_t rgbMode)
    : _data(static_cast<size_t>(std::max(columns, 0)) * static_cast<size_t>(std::max(rows, 0))),
      _partials(_data.size()),
      _columns(std::max(columns, 0)),
      _rows(std::max(rows, 0)),
      _histogramWidth(histogramWidth),
      _rgbMode(rgbMode) {}

// Returns the tile's sums with all waiting parts merged in. This changes the entry, so the caller
// must hold the write lock, and the tile must lie in the grid, since the index is not checked. The
// reference is good until the tile is released.
Histograms& TileHistogramData::getOrCreate(math::Vec2i tile, int32_t k) {
  Histograms& entry = _data[static_cast<size_t>(tile.y) * static_cast<size_t>(_columns) + static_cast<size_t>(tile.x)];
  if (entry.empty()) {
    entry.resize(static_cast<size_t>(std::max(k, 0)));
    // rgbMode 3 sizes only the first histogram; its calculator's merge sizes the others.
    const int32_t sized = std::min(std::max(histogramChannelCount(_rgbMode), 1), k);
    for (int32_t i = 0; i < sized; ++i) entry[static_cast<size_t>(i)].assign(static_cast<size_t>(_histogramWidth), 0.0f);
  }
  std::vector<Partial>& partials =
      _partials[static_cast<size_t>(tile.y) * static_cast<size_t>(_columns) + static_cast<size_t>(tile.x)];
  // Each part is added to the sum so far, as the parts were merged when they came.
  for (Partial& p : partials) {
    // The part takes up the sum so far and the swap then makes it the entry, so no further buffer
    // is needed.
    addHistograms(p.second, entry);
    entry.swap(p.second);
  }
  // Swapping with an empty vector gives the storage back, which clear() would keep.
  std::vector<Partial>().swap(partials);
  return entry;
}

// Keeps a tile's parts sorted by origin, top to bottom and then left to right. Workers may deliver
// them in any order, and float sums depend on the order of adding; sorting lets getOrCreate add
// them the same way on every run.
void TileHistogramData::addPartial(math::Vec2i tile, math::Vec2i origin, Histograms partial) {
  std::vector<Partial>& partials =
      _partials[static_cast<size_t>(tile.y) * static_cast<size_t>(_columns) + static_cast<size_t>(tile.x)];
  const auto before = [](const Partial& a, math::Vec2i o) {
    return a.first.y != o.y ? a.first.y < o.y : a.first.x < o.x;
  };
  partials.emplace(std::lower_bound(partials.begin(), partials.end(), origin, before), origin, std::move(partial));
}

// Frees the sums and any parts still waiting. A later getOrCreate for the tile starts again from
// zeros.
void TileHistogramData::release(math::Vec2i tile) {
  ORU_ASSERT(tile.x < (int)_columns && tile.y < (int)_rows);
  if (tile.x < 0 || tile.y < 0 || tile.x >= _columns || tile.y >= _rows) return;
  const size_t i = static_cast<size_t>(tile.y) * static_cast<size_t>(_columns) + static_cast<size_t>(tile.x);
  Histograms().swap(_data[i]);
  std::vector<Partial>().swap(_partials[i]);
}

bool TileHistogramData::touched(math::Vec2i tile) const {
  const size_t i = static_cast<size_t>(tile.y) * static_cast<size_t>(_columns) + static_cast<size_t>(tile.x);
  return !_data[i].empty() || !_partials[i].empty();
}

// The handle is the lock: its deleter unlocks instead of deleting, so the handle must not outlive
// this object. _open is raised before waiting for the mutex and lowered after unlocking, so it
// counts waiting threads too.
util::SharedPtr<TileHistogramData> LockedTileHistogramData::lockForWriting() {
  ++_open;
  _mutex.lock();
  return util::SharedPtr<TileHistogramData>(_data, [this] {
    _mutex.unlock();
    --_open;
  });
}

// Readers share the lock with each other but not with a writer. A thread must drop this handle
// before it asks for lockForWriting, or it waits for itself.
util::SharedPtr<TileHistogramData> LockedTileHistogramData::lockForReading() {
  ++_open;
  _mutex.lockShared();
  return util::SharedPtr<TileHistogramData>(_data, [this] {
    _mutex.unlockShared();
    --_open;
  });
}

namespace {

// Shares one unit of weight between bin i and the next (the last bin takes both at the top).
inline void splitIntoBins(float* bins, int32_t w, float p, int32_t i) {
  // The fraction is taken from the clamped bin, so the two shares add up to 1 whatever i was. With
  // 64 bins, p = 10.25 gives 0.75 to bin 10 and 0.25 to bin 11, while p = 63.75 leaves both shares
  // in bin 63.
  i = std::clamp(i, 0, w - 1);
  const float f = p - static_cast<float>(i);
  bins[i] += 1.0f - f;
  bins[std::min(i + 1, w - 1)] += f;
}

// The channels of eight pixels as floats. Pixels of three 16-bit channels (Bpp 6) count as the 8-bit
// value each stands for: v / 257, which the high half of v * 0xFF01 shifted by 8 is for every 16-bit v.
template <int Bpp>
[[gnu::target("avx2"), gnu::always_inline]] inline void channelsOfEight(const uint8_t* p, __m256 out[3]) {
  __m128i x[3];
  if constexpr (Bpp == 3) {
    lanes::rgb8Channels(p, x);
    for (int c = 0; c < 3; ++c) out[c] = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(x[c]));
  } else if constexpr (Bpp == 6) {
    lanes::word16Channels<3>(reinterpret_cast<const uint16_t*>(p), x);
    // 0xFF01 times 257 is 2^24 + 1, so the product over 2^24 exceeds v / 257 by too little to
    // reach the next whole number: 65535 gives 255 and 65534 gives 254.
    const __m128i by257 = _mm_set1_epi16(int16_t(0xFF01));
    for (int c = 0; c < 3; ++c)
      out[c] = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_srli_epi16(_mm_mulhi_epu16(x[c], by257), 8)));
  } else {
    // Each 32-bit lane holds one pixel of four bytes; shifts by 0, 8 and 16 bits bring out the
    // first three. The fourth byte is not counted.
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i byte = _mm256_set1_epi32(0xFF);
    for (int c = 0; c < 3; ++c)
      out[c] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, 8 * c), byte));
  }
}

// Luminance bins are summed exactly, in integers: each pixel adds one 64-bit word to its bin, the
// count 1 above bit 40 and below it its share of the next bin, in units of 2^-24. Integer sums do not
// depend on their order, so alternate pixels go to four copies of the bins (adds to one bin through
// memory no longer wait for each other), the eight-lane and pixel-by-pixel paths agree to the bit,
// and each bin is rounded to float once. Summed in floats pixel by pixel, a bin of a large tile
// rounded at every add and the adds to one bin formed a chain that set the pace.
class LuminanceSums {
 public:
  static constexpr int kCopies = 4;
  static constexpr int kShareBits = 24;
  static constexpr int kCountShift = 40;
  // Below this many pixels between flushes, the shares of one word stay under 2^40.
  static constexpr int32_t kFlushPixels = 1 << 16;

  explicit LuminanceSums(int32_t w)
      : _w(w), _words(static_cast<size_t>(w) * kCopies, 0), _counts(static_cast<size_t>(w), 0),
        _shares(static_cast<size_t>(w), 0) {}

  // Bin i of copy k is word k * w + i. The pointer stays good across reserve, because flush zeroes
  // the words in place.
  uint64_t* words() { return _words.data(); }

  // Makes room for n more pixels (n <= kFlushPixels).
  void reserve(int32_t n) {
    // Has to run before the pixels are added, so that a flush leaves room for them. A share is at
    // most 2^24 - 1 units, so 65536 of them stay below 2^40 and do not carry into the count.
    if (_pending + n > kFlushPixels) flush();
    _pending += n;
  }

  static uint64_t word(float share) {
    // A share of 0.25 gives 2^40 + 4194304. nearbyint and the conversions of the vector paths both
    // follow the current rounding mode, so ties go the same way.
    return (uint64_t(1) << kCountShift) + static_cast<uint64_t>(std::nearbyint(share * 16777216.0f));
  }

  // Adds the sums to `bins`: bin j holds its pixels' counts less their shares, plus the shares of the
  // bin below; the top bin keeps its pixels' shares.
  void addTo(float* bins) {
    flush();
    const int32_t w = _w;
    for (int32_t j = 0; j < w; ++j) {
      // A pixel at 10.25 leaves count 1 and share 4194304 in bin 10: bin 10 gets 16777216 -
      // 4194304 units, which is 0.75, and bin 11 gets 0.25. The difference cannot fall below zero,
      // since each share is less than the unit its pixel's count adds.
      uint64_t v = _counts[static_cast<size_t>(j)] << kShareBits;
      if (j < w - 1) v -= _shares[static_cast<size_t>(j)];
      if (j > 0) v += _shares[static_cast<size_t>(j - 1)];
      // A double holds the sum exactly up to 2^53 units, so the only rounding before the add is
      // the cast to float.
      bins[j] += static_cast<float>(std::ldexp(static_cast<double>(v), -kShareBits));
    }
  }

 private:
  void flush() {
    const size_t w = static_cast<size_t>(_w);
    for (size_t j = 0; j < w; ++j) {
      uint64_t sum = 0;
      for (size_t k = 0; k < kCopies; ++k) {
        // The copies can be added while still packed, because reserve bounds the pixels of all
        // four together.
        sum += _words[k * w + j];
        _words[k * w + j] = 0;
      }
      _counts[j] += sum >> kCountShift;
      _shares[j] += sum & ((uint64_t(1) << kCountShift) - 1);
    }
    _pending = 0;
  }

  int32_t _w;
  // Pixels announced through reserve since the last flush.
  int32_t _pending = 0;
  // _words holds the packed sums since the last flush, four copies of w bins one after another;
  // _counts and _shares hold the unpacked totals of what has been flushed.
  std::vector<uint64_t> _words, _counts, _shares;
};

// Eight pixels' bins and shares worked out side by side, with the pixel-by-pixel path's operations.
template <int Bpp>
[[gnu::target("avx2")]] const uint8_t* luminanceEights(int32_t w, const uint8_t* p, int32_t n, float s,
                                                       uint64_t* words) {
  using lanes::F8;
  using lanes::I8;
  alignas(32) int32_t index[8];
  alignas(32) uint64_t add[8];
  const __m256i count = _mm256_set1_epi64x(int64_t(1) << LuminanceSums::kCountShift);
  // Offset of the copy each lane adds to: with w = 64, lanes 0 to 3 start at words 0, 64, 128 and
  // 192, and lanes 4 to 7 repeat them.
  const I8 copy = I8{0, 1, 2, 3, 0, 1, 2, 3} * w;
  for (int32_t x = 0; x + 8 <= n; x += 8, p += 8 * Bpp) {
    __m256 c[3];
    channelsOfEight<Bpp>(p, c);
    // Same order of operations as the single-pixel loop in accumulateLuminance; another order
    // could round differently and shift a share.
    const F8 pos = (0.299f * reinterpret_cast<F8>(c[0]) + 0.587f * reinterpret_cast<F8>(c[1]) +
                    0.114f * reinterpret_cast<F8>(c[2])) *
                   s;
    I8 i = __builtin_convertvector(reinterpret_cast<F8>(_mm256_floor_ps(reinterpret_cast<__m256>(pos))), I8);
    i = i < 0 ? I8{} : i;
    i = w - 1 < i ? I8{} + (w - 1) : i;
    const F8 f = pos - __builtin_convertvector(i, F8);
    const __m256i q = _mm256_cvtps_epi32(reinterpret_cast<__m256>(f * 16777216.0f));
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), reinterpret_cast<__m256i>(i + copy));
    // The shares are widened from 32 to 64 bits, four to a store, and each gets its count of 1
    // above bit 40.
    _mm256_store_si256(reinterpret_cast<__m256i*>(add),
                       _mm256_add_epi64(count, _mm256_cvtepu32_epi64(_mm256_castsi256_si128(q))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(add + 4),
                       _mm256_add_epi64(count, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(q, 1))));
    // Added one by one, because lanes 0 and 4 use the same copy and may name the same bin; a
    // gather and scatter would lose one of the two.
    for (int k = 0; k < 8; ++k) words[index[k]] += add[k];
  }
  return p;
}

// luminanceEights for sixteen 16-bit RGB pixels per register where the processor has AVX-512: the
// same operations lane by lane, so the same words. The bins' adds stay one by one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::target(ORU_LANES16_TARGET)]] const uint8_t* luminanceSixteens(int32_t w, const uint8_t* p, int32_t n, float s,
                                                                    uint64_t* words) {
  alignas(64) int32_t index[16];
  alignas(64) uint64_t add[16];
  const __m512i count = _mm512_set1_epi64(int64_t(1) << LuminanceSums::kCountShift);
  const __m512i copy = _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3),
                                          _mm512_set1_epi32(w));
  const __m256i by257 = _mm256_set1_epi16(int16_t(0xFF01));
  const __m512 weight[3] = {_mm512_set1_ps(0.299f), _mm512_set1_ps(0.587f), _mm512_set1_ps(0.114f)};
  const __m512i top = _mm512_set1_epi32(w - 1);
  for (int32_t x = 0; x + 16 <= n; x += 16, p += 16 * 6) {
    const uint16_t* q = reinterpret_cast<const uint16_t*>(p);
    // Sixteen pixels are 48 samples: 32 in lo and 16 in hi, whose masked load does not touch the
    // memory behind the last one.
    const __m512i lo = _mm512_loadu_si512(q), hi = _mm512_maskz_loadu_epi16(0xFFFF, q + 32);
    __m512 c[3];
    for (int k = 0; k < 3; ++k) {
      const __m256i words16 =
          _mm512_castsi512_si256(_mm512_permutex2var_epi16(lo, _mm512_load_si512(lanes::kRgb16Picks.at[k]), hi));
      c[k] = _mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(_mm256_srli_epi16(_mm256_mulhi_epu16(words16, by257), 8)));
    }
    const __m512 pos = _mm512_mul_ps(
        _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(weight[0], c[0]), _mm512_mul_ps(weight[1], c[1])),
                      _mm512_mul_ps(weight[2], c[2])),
        _mm512_set1_ps(s));
    __m512i i = _mm512_cvttps_epi32(_mm512_roundscale_ps(pos, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    i = _mm512_min_epi32(_mm512_max_epi32(i, _mm512_setzero_si512()), top);
    const __m512 f = _mm512_sub_ps(pos, _mm512_cvtepi32_ps(i));
    const __m512i share = _mm512_cvtps_epi32(_mm512_mul_ps(f, _mm512_set1_ps(16777216.0f)));
    _mm512_store_si512(index, _mm512_add_epi32(i, copy));
    _mm512_store_si512(add, _mm512_add_epi64(count, _mm512_cvtepu32_epi64(_mm512_castsi512_si256(share))));
    _mm512_store_si512(add + 8, _mm512_add_epi64(count, _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(share, 1))));
    // Four lanes share each copy here, lanes 0, 4, 8 and 12 the first, so the adds must again
    // follow one another.
    for (int k = 0; k < 16; ++k) words[index[k]] += add[k];
  }
  return p;
}
#pragma GCC diagnostic pop

template <int Bpp>
void accumulateLuminance(int32_t w, const uint8_t* pixels, int64_t stride, math::Recti rect, float* bins) {
  // 0.00390625 is 1/256, so luminance 0 to 255 is spread over w bins: at 64 bins a luminance of 41
  // sits at 10.25.
  const float s = static_cast<float>(w) * 0.00390625f;
  const bool eight = lanes::eightLanes(), sixteen = eight && lanes::sixteenLanes();
  LuminanceSums sums(w);
  uint64_t* words = sums.words();
  for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
    for (int32_t x = rect.mins.x; x < rect.maxs.x;) {
      // A row longer than kFlushPixels is counted in stretches, since reserve takes no more than
      // that at a time.
      const int32_t end = std::min(rect.maxs.x, x + LuminanceSums::kFlushPixels);
      sums.reserve(end - x);
      const uint8_t* p = pixels + y * stride + static_cast<int64_t>(x) * Bpp;
      if constexpr (Bpp == 6)
        if (sixteen) {
          // Rounded down to a multiple of 16; the eight-lane step and then the single pixels take
          // the rest. A stretch of 29 pixels goes as 16, 8 and 5.
          const int32_t n = (end - x) & ~15;
          p = luminanceSixteens(w, p, n, s, words);
          x += n;
        }
      if (eight) {
        const int32_t n = (end - x) & ~7;
        p = luminanceEights<Bpp>(w, p, n, s, words);
        x += n;
      }
      for (; x < end; ++x, p += Bpp) {
        int32_t c[3];
        for (int k = 0; k < 3; ++k) {
          if constexpr (Bpp == 6) {
            uint16_t v;
            std::memcpy(&v, p + 2 * k, sizeof v);
            // Integer division cuts the fraction off as the multiplication in the vector paths
            // does, so all paths see the same byte.
            c[k] = v / 257;
          } else {
            c[k] = p[k];
          }
        }
        const float pos = (0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]) * s;
        const int32_t i = std::clamp(static_cast<int32_t>(std::floor(pos)), 0, w - 1);
        // Single pixels go to the first copy. flush adds the copies together, so the choice does
        // not affect the result.
        words[i] += LuminanceSums::word(pos - static_cast<float>(i));
      }
    }
  }
  sums.addTo(bins);
}

template <int Bpp>
void accumulateRgb(int32_t w, const uint8_t* pixels, int64_t stride, math::Recti rect, Histograms& h) {
  float* b[3] = {h[0].data(), h[1].data(), h[2].data()};
  for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
    const uint8_t* p = pixels + y * stride + static_cast<int64_t>(rect.mins.x) * Bpp;
    if (w == 256) {
      // Bins are the byte values themselves.
      for (int32_t x = rect.mins.x; x < rect.maxs.x; ++x, p += Bpp) {
        // The general loop would give these bins 1 and their neighbours 0, so the sums are the
        // same without the arithmetic.
        b[0][p[0]] += 1.0f;
        b[1][p[1]] += 1.0f;
        b[2][p[2]] += 1.0f;
      }
      continue;
    }
    const float s = static_cast<float>(w) * 0.00390625f;
    for (int32_t x = rect.mins.x; x < rect.maxs.x; ++x, p += Bpp) {
      for (int c = 0; c < 3; ++c) {
        const float pos = static_cast<float>(p[c]) * s;
        splitIntoBins(b[c], w, pos, static_cast<int32_t>(std::floor(pos)));
      }
    }
  }
}

template <int Bpp>
void accumulateYCbCr(int32_t w, const uint8_t* pixels, int64_t stride, math::Recti rect, Histograms& h) {
  // Scaled by w - 1, where the other modes use w: 0.00392156886 is 1/255, so byte 255 lands on the
  // last bin.
  const float n = static_cast<float>(w - 1);
  const float s = n * 0.00392156886f;
  // The negative weights of the second and third channel sum to -0.5, so half the range added
  // keeps them between 0 and w - 1. A grey pixel lands in the middle, near 127.5 for 256 bins.
  const float half = 0.5f * n;
  for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
    const uint8_t* p = pixels + y * stride + static_cast<int64_t>(rect.mins.x) * Bpp;
    for (int32_t x = rect.mins.x; x < rect.maxs.x; ++x, p += Bpp) {
      const float r = p[0] * s, g = p[1] * s, bl = p[2] * s;
      const float pos[3] = {0.299f * r + 0.587f * g + 0.114f * bl, -0.169f * r - 0.331f * g + 0.5f * bl + half,
                            0.5f * r - 0.419f * g - 0.081f * bl + half};
      // Truncation serves as floor, because positions are not negative apart from rounding errors,
      // which truncate to 0 as well.
      for (int c = 0; c < 3; ++c) splitIntoBins(h[static_cast<size_t>(c)].data(), w, pos[c], static_cast<int32_t>(pos[c]));
    }
  }
}

template <int Bpp>
void accumulateAll(int32_t rgbMode, int32_t w, const uint8_t* pixels, int64_t stride, math::Recti rect,
                   Histograms& local) {
  if constexpr (Bpp == 6) {
    // Sixteen-bit pixels are read as they are for the luminance only.
    ORU_ASSERT(rgbMode == 0);
    if (rgbMode == 0) accumulateLuminance<Bpp>(w, pixels, stride, rect, local[0].data());
  } else {
    // local must already hold the histograms the mode writes, one for mode 0 and at least three
    // for modes 1 and 2, each with w bins.
    switch (rgbMode) {
      case 0: accumulateLuminance<Bpp>(w, pixels, stride, rect, local[0].data()); break;
      case 1: accumulateRgb<Bpp>(w, pixels, stride, rect, local); break;
      case 2: accumulateYCbCr<Bpp>(w, pixels, stride, rect, local); break;
      default: ORU_ASSERT(false); break;
    }
  }
}

}  // namespace

// Adds the pixels of rect to local without clearing it first. rect is relative to `pixels`, stride
// is in bytes, and a bpp other than 3 or 6 is read as four bytes per pixel.
void accumulateHistograms(int32_t rgbMode, int32_t w, const uint8_t* pixels, int64_t stride, int32_t bpp,
                          math::Recti rect, Histograms& local) {
  if (bpp == 3)
    accumulateAll<3>(rgbMode, w, pixels, stride, rect, local);
  else if (bpp == 6)
    accumulateAll<6>(rgbMode, w, pixels, stride, rect, local);
  else
    accumulateAll<4>(rgbMode, w, pixels, stride, rect, local);
}

void addHistograms(Histograms& inOut, const Histograms& in) {
  const size_t k = inOut.size();
  if (k == 1) {
    ORU_ASSERT(inOut.size() == 1 && inOut.size() == in.size());
    ORU_ASSERT(inOut[0].size() == in[0].size());
  } else if (k == 3) {
    ORU_ASSERT(inOut.size() == 3 && inOut.size() == in.size());
    ORU_ASSERT(inOut[0].size() == inOut[1].size());
    ORU_ASSERT(inOut[0].size() == inOut[2].size());
    ORU_ASSERT(inOut[0].size() == in[0].size());
    ORU_ASSERT(inOut[1].size() == in[1].size());
    ORU_ASSERT(inOut[2].size() == in[2].size());
  } else {
    ORU_ASSERT(inOut.size() == 4 && inOut.size() == in.size());
    ORU_ASSERT(inOut[0].size() == inOut[1].size());
    ORU_ASSERT(inOut[0].size() == inOut[2].size());
    ORU_ASSERT(inOut[0].size() == inOut[3].size());
    ORU_ASSERT(inOut[0].size() == in[0].size());
    ORU_ASSERT(inOut[1].size() == in[1].size());
    ORU_ASSERT(inOut[2].size() == in[2].size());
    ORU_ASSERT(inOut[3].size() == in[3].size());
  }
  // The smaller size bounds each loop, so a mismatch leaves the surplus bins of inOut as they are
  // and does not read past the end of `in`.
  const size_t channels = std::min(inOut.size(), in.size());
  for (size_t c = 0; c < channels; ++c) {
    const size_t n = std::min(inOut[c].size(), in[c].size());
    for (size_t i = 0; i < n; ++i) inOut[c][i] += in[c][i];
  }
}

namespace {

// Channels of a histogram in rgbMode m; mode 3 asks the calculator, and fails without one.
bool channelCountOf(const FilterData& filter, const IHistogramCalculator* calculator, int32_t m, int32_t& k) {
  // For mode 3 this is 0 until the calculator replaces it, so k stays 0 when the function fails.
  k = histogramChannelCount(m);
  if (m != 3) return true;
  if (!calculator) {
    const IHistogramCalculator* _calculator = calculator;
    ORU_ASSERT(_calculator);
    ORU_LOG(debug::LogCritical, "No calculator provided for rgbMode 3!");
    return false;
  }
  k = calculator->channelCount(filter);
  return true;
}

}  // namespace

// Returns false with nothing stored when the tile misses the image, rgbMode is outside 0 to 3,
// mode 3 has no calculator or the histogram width is below 1. Counting goes into buffers of this
// call; the shared data are changed under the write lock.
bool gatherTileHistograms(const FilterData& filter, const IHistogramMetrics& metrics,
                          const IHistogramCalculator* calculator, math::Vec2i imageSize,
                          const HistogramGatherInput& input, LockedTileHistogramData& data) {
  const math::Recti rect = input.tileRect & math::Recti(imageSize);
  if (rect.empty()) return false;
  const int32_t m = static_cast<int32_t>(parameter(filter, "rgbMode", 0));
  const int32_t rgbMode = m;
  ORU_ASSERT(rgbMode >= 0 && rgbMode < 4);
  if (m < 0 || m > 3) {
    ORU_ASSERT(false);
    return false;
  }
  int32_t k = 0;
  if (!channelCountOf(filter, calculator, m, k)) return false;
  const int32_t w = metrics.histogramWidth(filter);
  if (w < 1) return false;
  const math::Vec2i c0 = metrics.tileIndex(filter, imageSize, rect.mins);
  // The tile of the last pixel plus one makes c1 an exclusive end: with tiles of 10 and x from 5
  // to 25, c0 is 0 and c1 is 3.
  math::Vec2i c1 = metrics.tileIndex(filter, imageSize, {rect.maxs.x - 1, rect.maxs.y - 1});
  c1 = {c1.x + 1, c1.y + 1};
  const math::Vec2i ts = metrics.tileSizeInPixels(filter, imageSize);

  // The calculator's sums of one grid tile at a time; the built-in rules keep parts instead.
  Histograms local;
  if (m == 3) local.assign(static_cast<size_t>(k), std::vector<float>(static_cast<size_t>(w), 0.0f));
  // The built-in rules count every grid tile's part first and hand all parts over under one lock:
  // taken once per grid tile, the lock was what the workers waited on while histograms were gathered.
  struct Part {
    math::Vec2i tile, origin;
    Histograms sums;
  };
  std::vector<Part> parts;
  // The pixel pointer is at the input tile's own origin.
  const math::Vec2i origin = input.tileRect.mins;
  // Moved from the input tile's origin to the corner of the clipped rectangle, to which `sub`
  // below is relative.
  const uint8_t* base = input.pixels + static_cast<int64_t>(rect.mins.y - origin.y) * input.strideBytes +
                        static_cast<int64_t>(rect.mins.x - origin.x) * input.bytesPerPixel;
  for (int32_t r = c0.y; r < c1.y; ++r) {
    for (int32_t c = c0.x; c < c1.x; ++c) {
      // The grid tile cut to the rectangle, in image coordinates. Tiles of 10 and x from 5 to 25
      // give 5 to 10, 10 to 20 and 20 to 25, and `sub` becomes 0 to 5, 5 to 15 and 15 to 20.
      const int64_t x0 = std::max<int64_t>(int64_t(c) * ts.x, rect.mins.x);
      const int64_t y0 = std::max<int64_t>(int64_t(r) * ts.y, rect.mins.y);
      const int64_t x1 = std::min<int64_t>(int64_t(c + 1) * ts.x, rect.maxs.x);
      const int64_t y1 = std::min<int64_t>(int64_t(r + 1) * ts.y, rect.maxs.y);
      if (x0 >= x1 || y0 >= y1) continue;
      const math::Recti sub(math::Vec2i(int32_t(x0 - rect.mins.x), int32_t(y0 - rect.mins.y)),
                            math::Vec2i(int32_t(x1 - rect.mins.x), int32_t(y1 - rect.mins.y)));
      if (m != 3) {
        // The piece's corner in image coordinates is the key by which addPartial sorts.
        parts.push_back(Part{{c, r}, {int32_t(x0), int32_t(y0)},
                             Histograms(static_cast<size_t>(k), std::vector<float>(static_cast<size_t>(w), 0.0f))});
        accumulateHistograms(m, w, base, input.strideBytes, input.bytesPerPixel, sub, parts.back().sums);
        continue;
      }
      // local serves every grid tile in turn, so the previous tile's sums have to go first.
      calculator->clear(filter, local);
      calculator->accumulate(filter, sub, base, input.strideBytes, input.bytesPerPixel, local);
      // Held to the end of this pass of the loop; the `continue` below releases it too.
      util::SharedPtr<TileHistogramData> locked = data.lockForWriting();
      if (c < 0 || r < 0 || c >= locked->columns() || r >= locked->rows()) continue;
      Histograms& stored = locked->getOrCreate({c, r}, k);
      // The total is taken from local after the merge, so the copy back to stored is needed.
      calculator->merge(filter, local, stored);
      stored = local;
    }
  }
  if (!parts.empty()) {
    util::SharedPtr<TileHistogramData> locked = data.lockForWriting();
    for (Part& part : parts) {
      const math::Vec2i t = part.tile;
      // Parts outside the grid are dropped here, since addPartial indexes without a check.
      if (t.x < 0 || t.y < 0 || t.x >= locked->columns() || t.y >= locked->rows()) continue;
      locked->addPartial(t, part.origin, std::move(part.sums));
    }
  }
  return true;
}

// Each bin becomes sqrt(v / maximum) * 254/255 + 1/255, so in 8-bit output an empty bin reads 1
// and the fullest 255; with a maximum of 100, a bin of 25 gives 128. In a histogram without any
// counts the division is 0 / 0, and encode8 and encode32 turn the NaN into 0.
void normaliseHistogram(std::vector<float>& bins, float maximum) {
  const float k = 0.996078432f;
  const float q = std::sqrt(maximum) + std::sqrt(maximum);
  for (float& v : bins) {
    const float r = std::sqrt(v);
    v = (r * k + r * k) / q + 0.00392156886f;
  }
}

namespace {

inline uint8_t encode8(float v) {
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v > 1.0f) v = 1.0f;
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

inline uint32_t encode32(float v) {
  if (!(v > 0.0f)) return 0;
  if (v > 1.0f) v = 1.0f;
  // In double, since a float has only 24 bits of precision. The scale is 2^32: 0.5 gives
  // 2147483648, while 1.0 would come out one past the largest value, which the next line catches.
  const double e = static_cast<double>(v) * 4294967296.0 + 0.5;
  return e >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(e);
}

inline uint32_t nearestEven(float v) {
  if (!(v > 0.0f)) return 0;
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  const float r = std::nearbyint(v);
  // No float equals 4294967295; the literal rounds to 2^32, so every value that fails the
  // comparison fits the cast.
  return r >= 4294967295.0f ? 4294967295u : static_cast<uint32_t>(r);
}

template <class T>
T encode(float v, bool normalised) {
  // Normalised bins are fractions of the full range. Raw bins are counts, rounded and, for bytes,
  // cut off at 255.
  if constexpr (sizeof(T) == 1) {
    if (normalised) return encode8(v);
    return static_cast<T>(std::min<uint32_t>(nearestEven(v), 255u));
  } else {
    return normalised ? encode32(v) : nearestEven(v);
  }
}

template <class T, int C>
void writeBins(T* out, const Histograms& h, int32_t w, bool normalised) {
  const size_t k = h.size();
  // A one-channel output carries histogram 0 only.
  if (k == 3) ORU_ASSERT(C >= 3);
  if (k == 4) ORU_ASSERT(C == 4);
  for (int32_t i = 0; i < w; ++i, out += C) {
    auto bin = [&](size_t c) {
      // Missing channels and bins past a histogram's end read as 0, so w pixels are written
      // whatever the histogram's length.
      return c < k && static_cast<size_t>(i) < h[c].size() ? h[c][static_cast<size_t>(i)] : 0.0f;
    };
    if constexpr (C == 1) {
      out[0] = encode<T>(bin(0), normalised);
    } else {
      if (k == 1) {
        out[0] = out[1] = out[2] = encode<T>(bin(0), normalised);
        out[3] = 0;
      } else {
        out[0] = encode<T>(bin(0), normalised);
        out[1] = encode<T>(bin(1), normalised);
        out[2] = encode<T>(bin(2), normalised);
        out[3] = k >= 4 ? encode<T>(bin(3), normalised) : T(0);
      }
    }
  }
}

}  // namespace

// Writes the histograms of the tiles in dstRect and consumes them: a second call for the same tile
// finds no counts. dstRect must start and end on multiples of the histogram width, and rows beyond
// the grid are left unwritten. strideSamples counts samples of the output type, not bytes or
// pixels.
bool scatterTileHistograms(const FilterData& filter, const IHistogramMetrics& metrics,
                           const IHistogramCalculator* calculator, math::Recti dstRect, LockedTileHistogramData& data,
                           HistogramOutputFormat format, void* out, int64_t strideSamples) {
  math::Recti dst = dstRect;
  const int32_t w = metrics.histogramWidth(filter);
  if (w < 1) return false;
  // The read handle is a temporary and unlocks at the end of this statement; kept longer, it would
  // block the write lock taken below.
  dst.maxs.y = std::min(dst.maxs.y, data.lockForReading()->rows());
  const math::Vec2i histogramSize(w, 1);
  ORU_ASSERT(dstRect.mins.x % histogramSize.x == 0);
  ORU_ASSERT(dstRect.maxs.x % histogramSize.x == 0);
  const bool normalise = parameter(filter, "applySqrtAndScaleFnc", 0) > 0.0f;
  const bool eightBit = format == HistogramOutputFormat::RGBA8 || format == HistogramOutputFormat::Red8;
  const bool scaledOutput = normalise;
  ORU_ASSERT(scaledOutput || !eightBit);

  const int32_t m = static_cast<int32_t>(parameter(filter, "rgbMode", 0));
  int32_t k = 0;
  if (!channelCountOf(filter, calculator, m, k)) return false;
  if (m != 3 && k == 0) {
    ORU_ASSERT(false);
    return false;
  }
  // These are the shapes writeBins can lay out; in mode 3 the number comes from the calculator.
  if (k != 1 && k != 3 && k != 4) {
    ORU_ASSERT(false);
    ORU_LOG(debug::LogCritical, "Unsupported number of channels");
    return false;
  }

  const int32_t c0 = dst.mins.x / w, c1 = dst.maxs.x / w;
  Histograms local(static_cast<size_t>(k), std::vector<float>(static_cast<size_t>(w), 0.0f));
  for (int32_t r = dst.mins.y; r < dst.maxs.y; ++r) {
    for (int32_t c = c0; c < c1; ++c) {
      {
        // A write lock, because getOrCreate merges the waiting parts and release frees the tile.
        // The block ends before scaling and encoding, which work on the copy in local.
        util::SharedPtr<TileHistogramData> locked = data.lockForWriting();
        if (c < 0 || r < 0 || c >= locked->columns()) continue;
        Histograms& stored = locked->getOrCreate({c, r}, k);
        for (size_t h = 0; h < local.size(); ++h) {
          // local still holds the previous tile's scaled bins, and stored may have fewer bins to
          // overwrite them with.
          std::fill(local[h].begin(), local[h].end(), 0.0f);
          if (h < stored.size())
            std::copy_n(stored[h].begin(), std::min(stored[h].size(), local[h].size()), local[h].begin());
        }
        locked->release({c, r});
      }
      float maxima[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      // One maximum per channel, so that normaliseHistogram brings each channel to full height by
      // itself.
      for (size_t h = 0; h < local.size() && h < 4; ++h)
        for (float v : local[h]) maxima[h] = std::max(maxima[h], v);
      if (normalise) {
        if (m == 3)
          calculator->scale(filter, local, maxima);
        else
          for (size_t h = 0; h < local.size(); ++h) normaliseHistogram(local[h], maxima[h]);
      }
      const int64_t offset = static_cast<int64_t>(r - dst.mins.y) * strideSamples;
      // In pixels from the left edge of the output: with w = 64 and dst.mins.x = 128, tile column
      // 3 starts at x = 64, which is sample 256 of a four-channel row.
      const int64_t x = static_cast<int64_t>(c) * w - dst.mins.x;
      switch (format) {
        case HistogramOutputFormat::RGBA8:
          writeBins<uint8_t, 4>(static_cast<uint8_t*>(out) + offset + x * 4, local, w, normalise);
          break;
        case HistogramOutputFormat::RGBA32:
          writeBins<uint32_t, 4>(static_cast<uint32_t*>(out) + offset + x * 4, local, w, normalise);
          break;
        case HistogramOutputFormat::Red8:
          writeBins<uint8_t, 1>(static_cast<uint8_t*>(out) + offset + x, local, w, normalise);
          break;
        case HistogramOutputFormat::Red32:
          writeBins<uint32_t, 1>(static_cast<uint32_t*>(out) + offset + x, local, w, normalise);
          break;
      }
    }
  }
  return true;
}

}  // namespace oru::filtering
