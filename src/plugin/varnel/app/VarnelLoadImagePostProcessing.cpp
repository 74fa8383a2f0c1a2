#include "plugin/varnel/app/VarnelLoadImagePostProcessing.h"

namespace oru::varnel {

InputImageData computeInputImageData(const plugin_common::BaseImageHandler::Ptr&, const PreprocessingProgressSignal&)
{
    return {};
}

} // namespace oru::varnel
