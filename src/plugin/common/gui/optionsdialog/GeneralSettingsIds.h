#pragma once
// The named constants of the editor's start-up defaults; settings store their names. Each type has
// its own "LAST_SETTING": keep the remembered value of the previous run.

#include "util/NamedIdRegistry.h"

namespace oru::plugin_common {

// Ids 0..6 are the zoom control's stage indexes, 400 % first.
struct DefaultZoomState
{
    static const util::NamedIdConstant<DefaultZoomState> Z_400;
    static const util::NamedIdConstant<DefaultZoomState> Z_200;
    static const util::NamedIdConstant<DefaultZoomState> Z_100;
    static const util::NamedIdConstant<DefaultZoomState> Z_050;
    static const util::NamedIdConstant<DefaultZoomState> Z_025;
    static const util::NamedIdConstant<DefaultZoomState> Z_012;
    static const util::NamedIdConstant<DefaultZoomState> Z_006;
    static const util::NamedIdConstant<DefaultZoomState> LAST_SETTING;
};

struct DefaultPreviewMode
{
    static const util::NamedIdConstant<DefaultPreviewMode> SINGLE_VIEW;
    static const util::NamedIdConstant<DefaultPreviewMode> SPLIT_VIEW;
    static const util::NamedIdConstant<DefaultPreviewMode> SIDE_BY_SIDE_VIEW;
    static const util::NamedIdConstant<DefaultPreviewMode> LAST_SETTING;
};

struct DefaultBackgroundColor
{
    static const util::NamedIdConstant<DefaultBackgroundColor> WHITE;
    static const util::NamedIdConstant<DefaultBackgroundColor> GRAY;
    static const util::NamedIdConstant<DefaultBackgroundColor> BLACK;
    static const util::NamedIdConstant<DefaultBackgroundColor> LAST_SETTING;
};

} // namespace oru::plugin_common
