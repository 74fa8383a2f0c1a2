#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace oru::icc {

// One sample of the cube: an RGB colour with float channels.
struct ColorCubeEntry {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

// Three-dimensional table of RGB colours on a regular grid of A x B x C points (each 2 to 256).
// Plane i holds B * C entries; grid point (i, j, k) is element k + j * C of plane i. The planes lie
// one after another in one block, so a reader may copy them straight into image rows.
class ColorCube {
 public:
  using Size = std::array<int32_t, 3>;
  using Entry = ColorCubeEntry;

  // A size outside 2 to 256 on any axis is a programming error: it is logged and ends the process.
  explicit ColorCube(const Size& size);
  ColorCube(int32_t a, int32_t b, int32_t c) : ColorCube(Size{a, b, c}) {}

  ColorCube(const ColorCube&) = delete;
  ColorCube& operator=(const ColorCube&) = delete;
  ColorCube(ColorCube&&) noexcept = default;
  ColorCube& operator=(ColorCube&&) noexcept = default;

  const Size& size() const { return _size; }

  Entry* plane(int32_t i) { return _entries.get() + planeOffset(i); }
  const Entry* plane(int32_t i) const { return _entries.get() + planeOffset(i); }

  Entry& at(int32_t i, int32_t j, int32_t k) { return plane(i)[k + j * _size[2]]; }
  const Entry& at(int32_t i, int32_t j, int32_t k) const { return plane(i)[k + j * _size[2]]; }

  // Trilinear interpolation at (r, g, b): each channel is clamped to [0, 1] (NaN gives 0) and scaled
  // to its axis; the eight surrounding grid points are blended per output channel.
  Entry lookup(float r, float g, float b) const;

  // Maps `count` pixels of a row through lookup. 8-bit channels are scaled by 1/255 on the way in and
  // leave as the integer part of c * 255 + 0.5; 16-bit likewise with 65535; float channels pass as
  // they are. With four channels the alpha is copied unchanged. Source and destination may be the
  // same row. Best runs eight pixels at a time where the processor allows it, with results equal bit
  // for bit to Scalar's; tests and benchmarks ask for Scalar to compare.
  enum class LineKernel { Best, Scalar };
  void applyToLine(const uint8_t* src, uint8_t* dst, int count, int channels,
                   LineKernel kernel = LineKernel::Best) const;
  void applyToLine(const uint16_t* src, uint16_t* dst, int count, int channels,
                   LineKernel kernel = LineKernel::Best) const;
  void applyToLine(const float* src, float* dst, int count, int channels,
                   LineKernel kernel = LineKernel::Best) const;

 private:
  size_t planeOffset(int32_t i) const { return size_t(i) * size_t(_size[1]) * size_t(_size[2]); }

  Size _size;
  std::unique_ptr<Entry[]> _entries;
};

}  // namespace oru::icc
