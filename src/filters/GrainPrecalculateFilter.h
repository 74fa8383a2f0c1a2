#pragma once
// Film grain. The pre-calculation attaches to every pixel a grain value in its fourth channel: a
// binomial count of grains for the pixel's luminance, read from a per-level table at a column chosen
// by a hash of the position, so the grain depends only on content, position, strength and level. The
// grain filter computes both it and the blur and mix (in one pass on the CPU), and passes the picture
// through when there is no grain.

#include "filtering/CombinedFilter.h"
#include "filters/GrainBlurAndMixFilter.h"

namespace oru::filtering {

class GrainPrecalculateFilter : public CombinedFilter
{
public:
    explicit GrainPrecalculateFilter(bool cacheTiles);
    ~GrainPrecalculateFilter() override;

private:
    FilterReference _binomialLookup;
    FilterReference _switch;
};

// The grain on the CPU alone, its lookup table included; with a stage (see GrainFilterCPU) the
// stage's parameters follow the grain's own.
class GrainFilterCPUWithTable : public CombinedFilter
{
public:
    explicit GrainFilterCPUWithTable(bool cacheTiles, GrainStage stage = {});
    ~GrainFilterCPUWithTable() override;

private:
    FilterReference _table;
    FilterReference _grain;
};

class GrainFilter : public CombinedFilter
{
public:
    explicit GrainFilter(bool cacheTiles);
    ~GrainFilter() override;

    // Strength 500 (no grain) passes the input through; both stages are then never computed.
    void onParameterChanged(int32_t i) override;

private:
    FilterReference _switch; // on the CPU one pass, on the GPU the two shaders
};

} // namespace oru::filtering
