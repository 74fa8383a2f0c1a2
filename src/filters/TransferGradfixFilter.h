#pragma once
// A tile transfer at full resolution giving one channel, re-integrated by a gradient fix against the
// same input: sources "inputImage" and "transferFunctions", one 16-bit channel out. On the CPU one
// job per tile computes the transfer over the fix's work area from the luminance it reads for the
// fix, so no transferred picture is stored between them.

#include "filtering/CPUFilter.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filters/TwinFilters.h"

namespace oru::filtering {

class TransferGradfixFilterCPU : public CPUFilter
{
public:
    class ImageSource;
    class Task;

    // The gradient fix's modifier mode and the transfer's options (bit value 2 the structure curve);
    // the transfer works on the luminance.
    TransferGradfixFilterCPU(int32_t modifierMode, int32_t transferOptions, bool cacheTiles);

    imaging::Image::Ptr createImageSource(const ImageList& sources) override;

private:
    int32_t _modifierMode;
    int32_t _transferOptions;
};

// The CPU twin above, or on the GPU the transfer's shader followed by the CPU gradient fix.
class TransferGradfixFilter : public GPUAutoSwitchFilter
{
public:
    TransferGradfixFilter(int32_t modifierMode, int32_t transferOptions, bool cacheTiles);

private:
    explicit TransferGradfixFilter(const TwinFilters& twins);
};

} // namespace oru::filtering
