/*
 * Chooses the settings pages from the host flags in the context and builds them on request. A
 * caller takes the order from pageIds(), then passes each id to createPage(). Three kinds of page
 * are built here, the other two by a callback in the context.
 */
#include "plugin/common/gui/optionsdialog/OptionsDialogPageFactory.h"

#include "assert/Assert.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogGPUSettingsPage.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogGeneralSettingsPage.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogSaveSettingsPage.h"

namespace oru::plugin_common {

OptionsDialogPageFactory::OptionsDialogPageFactory(OptionsDialogContext context) : _context(std::move(context)) {}

OptionsDialogPageFactory::~OptionsDialogPageFactory() = default;

std::vector<std::int32_t> OptionsDialogPageFactory::pageIds() const
{
    // The context's default flags give 0, 1, 4; with both optional pages the list is 0, 1, 2, 3,
    // 4.
    std::vector<std::int32_t> ids{GeneralSettingsPageId, GpuSettingsPageId};
    if (_context.offersAfterOkChoice)
        ids.push_back(AfterOkClickSettingsPageId);
    if (!_context.isPhotoshopHost)
        ids.push_back(SaveSettingsPageId);
    ids.push_back(SendDataSettingsPageId);
    return ids;
}

OptionsDialogPage* OptionsDialogPageFactory::createPage(std::int32_t id)
{
    switch (id) {
    case GeneralSettingsPageId:
        return new OptionsDialogGeneralSettingsPage(_context);
    case GpuSettingsPageId:
        return new OptionsDialogGPUSettingsPage(_context);
    case SaveSettingsPageId:
        return new OptionsDialogSaveSettingsPage(_context);
    case AfterOkClickSettingsPageId:
    case SendDataSettingsPageId:
        // Without the callback the result is null and nothing is asserted, so even a listed id can
        // yield no page.
        return _context.createApplicationPage.empty() ? nullptr : _context.createApplicationPage(id);
    default:
        ORU_ASSERT(false);
        return nullptr;
    }
}

} // namespace oru::plugin_common
