#include "plugin/varnel/filtermodule/BorderControls.h"

#include "gui/Widget.h"

namespace oru::varnel {

void enableBorderControls(int borderType, const BorderControls& controls)
{
    const bool sliders = borderType != 0;
    // The two last types draw no random variation.
    const bool seed = sliders && borderType != 13 && borderType != 14;
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i])
            controls[i]->setEnabled(i < 3 ? sliders : seed);
}

} // namespace oru::varnel
