/*
 * Gives the pages derived from it a common background style; their content is their own.
 */
#include "plugin/common/gui/optionsdialog/OptionsDialogPage.h"

namespace oru::plugin_common {

OptionsDialogPage::OptionsDialogPage()
{
    setStyleName(text::FastString("OptionsDialogBackground"));
}

OptionsDialogPage::~OptionsDialogPage() = default;

} // namespace oru::plugin_common
