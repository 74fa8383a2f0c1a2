#include "plugin/common/gui/overlay/OverlayView.h"

namespace oru::plugin_common {

double BaseOverlayView::controlToImageScale() const
{
    return controlToImage_.scale().x;
}

double BaseOverlayView::imageToControlScale() const
{
    return imageToControl_.scale().x;
}

} // namespace oru::plugin_common
