#include "plugin/common/gui/optionsdialog/GeneralSettingsIds.h"

namespace oru::plugin_common {

// Definition order is registration order: it gives the ids.
const util::NamedIdConstant<DefaultZoomState> DefaultZoomState::Z_400("Z_400");
const util::NamedIdConstant<DefaultZoomState> DefaultZoomState::Z_200("Z_200");
const util::NamedIdConstant<DefaultZoomState> DefaultZoomState::Z_100("Z_100");
const util::NamedIdConstant<DefaultZoomState> DefaultZoomState::Z_050("Z_050");
const util::NamedIdConstant<DefaultZoomState> DefaultZoomState::Z_025("Z_025");
const util::NamedIdConstant<DefaultZoomState> DefaultZoomState::Z_012("Z_012");
const util::NamedIdConstant<DefaultZoomState> DefaultZoomState::Z_006("Z_006");
const util::NamedIdConstant<DefaultZoomState> DefaultZoomState::LAST_SETTING("LAST_SETTING");

const util::NamedIdConstant<DefaultPreviewMode> DefaultPreviewMode::SINGLE_VIEW("SINGLE_VIEW");
const util::NamedIdConstant<DefaultPreviewMode> DefaultPreviewMode::SPLIT_VIEW("SPLIT_VIEW");
const util::NamedIdConstant<DefaultPreviewMode> DefaultPreviewMode::SIDE_BY_SIDE_VIEW("SIDE_BY_SIDE_VIEW");
const util::NamedIdConstant<DefaultPreviewMode> DefaultPreviewMode::LAST_SETTING("LAST_SETTING");

const util::NamedIdConstant<DefaultBackgroundColor> DefaultBackgroundColor::WHITE("WHITE");
const util::NamedIdConstant<DefaultBackgroundColor> DefaultBackgroundColor::GRAY("GRAY");
const util::NamedIdConstant<DefaultBackgroundColor> DefaultBackgroundColor::BLACK("BLACK");
const util::NamedIdConstant<DefaultBackgroundColor> DefaultBackgroundColor::LAST_SETTING("LAST_SETTING");

} // namespace oru::plugin_common
