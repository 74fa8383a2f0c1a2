#pragma once
// A gradient fix of the input's own luma: source "inputImage", one 16-bit channel out. On the CPU
// each job works the luma out over its work area itself, so no luma picture is stored for it.

#include "filtering/CPUFilter.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "plugin/varnel/filters/SwitchTwins.h"

namespace oru::varnel {

class LuminanceGradfixFilterCPU : public filtering::CPUFilter {
public:
    class ImageSource;
    class Task;

    LuminanceGradfixFilterCPU(int32_t modifierMode, bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

private:
    int32_t _modifierMode;
};

// The CPU twin above, or on the GPU the luma's shader followed by the CPU gradient fix.
class LuminanceGradfixFilter : public filtering::GPUAutoSwitchFilter {
public:
    LuminanceGradfixFilter(int32_t modifierMode, bool cacheTiles);

private:
    explicit LuminanceGradfixFilter(const SwitchTwins& twins);
};

} // namespace oru::varnel
