/*
 * Builds the label for plain help text; empty style or font names are skipped, so the label keeps
 * its own settings for them.
 */
#include "plugin/common/gui/helpsystem/UserInfoContainer.h"

#include "gui/Label.h"

namespace oru::plugin_common {

gui::Widget* InfoTextContainer::createWidget()
{
    auto* label = new gui::Label;
    label->setCaption(_text);
    label->setWrapMode(_format.wrapMode);
    if (!_format.styleName.empty())
        label->setStyleName(_format.styleName);
    if (!_format.fontStyle.empty())
        label->setFontStyle(_format.fontStyle);
    return label;
}

} // namespace oru::plugin_common
