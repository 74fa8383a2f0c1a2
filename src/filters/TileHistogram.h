#pragma once

#include "math/Rect.h"
#include "math/Vec.h"
#include "thread/SharedMutex.h"
#include "util/SharedPtr.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace oru::filtering {

class FilterData;

using Vec2f = math::GenVec<float, 2>;

// Tile grid and histogram width of the tile-histogram filter, read from its current parameters
// ("tileSize", "histogramWidth").
class IHistogramMetrics {
 public:
  virtual ~IHistogramMetrics() = default;
  virtual IHistogramMetrics* clone() const = 0;
  virtual math::Vec2i tileCount(const FilterData& filter, math::Vec2i imageSize) const = 0;
  virtual math::Vec2i tileIndex(const FilterData& filter, math::Vec2i imageSize, math::Vec2i pixel) const = 0;
  virtual Vec2f relativeTileSize(const FilterData& filter) const = 0;
  virtual math::Vec2i tileSizeInPixels(const FilterData& filter, math::Vec2i imageSize) const = 0;
  virtual int32_t histogramWidth(const FilterData& filter) const = 0;
};

// Tiles are a fraction of the image diagonal, at least one pixel, edge to edge from the origin.
class DefaultHistogramMetrics : public IHistogramMetrics {
 public:
  IHistogramMetrics* clone() const override { return new DefaultHistogramMetrics(); }
  math::Vec2i tileCount(const FilterData& filter, math::Vec2i imageSize) const override;
  math::Vec2i tileIndex(const FilterData& filter, math::Vec2i imageSize, math::Vec2i pixel) const override;
  Vec2f relativeTileSize(const FilterData& filter) const override;
  math::Vec2i tileSizeInPixels(const FilterData& filter, math::Vec2i imageSize) const override;
  int32_t histogramWidth(const FilterData& filter) const override;
};

// The pure rules behind the default metrics.
math::Vec2i histogramTileSizeInPixels(math::Vec2i imageSize, Vec2f relativeTileSize);
math::Vec2i histogramTileIndex(math::Vec2i tileSize, math::Vec2i pixel);
math::Vec2i histogramTileCount(math::Vec2i imageSize, math::Vec2i tileSize);

// Input rectangle that a rectangle of the tile-histogram image depends on.
math::Recti histogramRequiredInputRect(math::Recti outputRect, math::Vec2i inputSize, math::Vec2i tileSize,
                                       int32_t histogramWidth);

using Histograms = std::vector<std::vector<float>>;

// Per-channel rules for rgbMode 3, supplied by a composite (the program itself has none).
class IHistogramCalculator {
 public:
  virtual ~IHistogramCalculator() = default;
  virtual IHistogramCalculator* clone() const = 0;
  virtual int32_t channelCount(const FilterData& filter) const = 0;
  virtual void clear(const FilterData& filter, Histograms& local) const = 0;
  // `rect` is relative to the tile's pixels; `pixels` are RGBA8 (or RGB8 when bytesPerPixel is 3).
  virtual void accumulate(const FilterData& filter, math::Recti rect, const uint8_t* pixels, int64_t strideBytes,
                          int32_t bytesPerPixel, Histograms& local) const = 0;
  virtual void merge(const FilterData& filter, Histograms& local, const Histograms& stored) const = 0;
  virtual void scale(const FilterData& filter, Histograms& histograms, const float maxima[4]) const = 0;
};

// Histograms of every grid tile of one version of the input.
class TileHistogramData {
 public:
  TileHistogramData(int32_t columns, int32_t rows, int32_t histogramWidth, int32_t rgbMode);

  int32_t columns() const { return _columns; }
  int32_t rows() const { return _rows; }
  int32_t histogramWidth() const { return _histogramWidth; }
  int32_t rgbMode() const { return _rgbMode; }

  // Gives an untouched grid tile k histograms (the ones its rgbMode uses sized to W bins of 0). The
  // partial sums added so far are merged in first, in the order of their origins.
  Histograms& getOrCreate(math::Vec2i tile, int32_t k);
  // Keeps the sums of one input tile's part of a grid tile, whose top-left pixel is `origin`. Input
  // tiles finish in any order; merged as they come, float sums would round differently from run to
  // run, so they are merged in the order of their origins (rows, then columns) when first read.
  void addPartial(math::Vec2i tile, math::Vec2i origin, Histograms partial);
  // Empties the entry and frees its memory.
  void release(math::Vec2i tile);
  bool touched(math::Vec2i tile) const;

 private:
  using Partial = std::pair<math::Vec2i, Histograms>;
  std::vector<Histograms> _data;
  std::vector<std::vector<Partial>> _partials;
  int32_t _columns, _rows, _histogramWidth, _rgbMode;
};

// The lockable holder of the data: shared access for reading, exclusive for merging and taking out.
class LockedTileHistogramData {
 public:
  explicit LockedTileHistogramData(TileHistogramData* data) : _data(data) {}
  ~LockedTileHistogramData() { delete _data; }
  LockedTileHistogramData(const LockedTileHistogramData&) = delete;
  LockedTileHistogramData& operator=(const LockedTileHistogramData&) = delete;

  // The lock is held until the last copy of the returned pointer goes.
  util::SharedPtr<TileHistogramData> lockForWriting();
  util::SharedPtr<TileHistogramData> lockForReading();
  int32_t openAccesses() const { return _open.load(); }

 private:
  thread::SharedMutex _mutex;
  TileHistogramData* _data;
  std::atomic<int32_t> _open{0};
};

// Declares the source "inputImage" and the parameters "tileSize", "histogramWidth", "rgbMode" and
// "applySqrtAndScaleFnc" with their defaults and ranges, in that order.
void declareTileHistogramParameters(FilterData& filter);

// Size of the tile-histogram image of an input: (columns * W, rows).
math::Vec2i tileHistogramImageSize(const FilterData& filter, const IHistogramMetrics& metrics, math::Vec2i inputSize);

// Empty histograms for one version of the input, from the filter's current parameters.
TileHistogramData* createTileHistogramData(const FilterData& filter, const IHistogramMetrics& metrics,
                                           math::Vec2i inputSize);

// Channel count of the built-in rules: 1, 3, 4 for rgbMode 0, 1, 2; 0 for anything else.
int32_t histogramChannelCount(int32_t rgbMode);

// Counts the pixels of `rect` (relative to `pixels`) into `local` by the rules of rgbMode 0 to 2.
// `bytesPerPixel` is 3 (RGB8), 4 (RGBA8, alpha ignored) or, for rgbMode 0 only, 6 (RGB16, each value
// counted as the 8-bit value v / 257).
void accumulateHistograms(int32_t rgbMode, int32_t histogramWidth, const uint8_t* pixels, int64_t strideBytes,
                          int32_t bytesPerPixel, math::Recti rect, Histograms& local);

// Adds `in` to `inOut` bin by bin (1, 3 or 4 channels of equal size).
void addHistograms(Histograms& inOut, const Histograms& in);

// Gathers one input tile whose pixels cover `tileRect` (image coordinates, clipped to the image)
// into the grid tiles it overlaps. Answers false when nothing was gathered.
struct HistogramGatherInput {
  const uint8_t* pixels;  // pixel of tileRect.mins
  int64_t strideBytes;
  int32_t bytesPerPixel;
  math::Recti tileRect;
};
bool gatherTileHistograms(const FilterData& filter, const IHistogramMetrics& metrics,
                          const IHistogramCalculator* calculator, math::Vec2i imageSize,
                          const HistogramGatherInput& input, LockedTileHistogramData& data);

// Output formats of the tile-histogram image.
enum class HistogramOutputFormat { RGBA8, RGBA32, Red8, Red32 };

// Takes the grid tiles that `dstRect` of the tile-histogram image shows out of the data, normalises
// them when asked and writes them to `out` (the pixel of dstRect.mins, `strideSamples` per row).
// Answers false when nothing was written.
bool scatterTileHistograms(const FilterData& filter, const IHistogramMetrics& metrics,
                           const IHistogramCalculator* calculator, math::Recti dstRect, LockedTileHistogramData& data,
                           HistogramOutputFormat format, void* out, int64_t strideSamples);

// Square-root normalisation: the fullest bin becomes 1, an empty bin 1/255 (NaN for an empty channel).
void normaliseHistogram(std::vector<float>& bins, float maximum);

}  // namespace oru::filtering
