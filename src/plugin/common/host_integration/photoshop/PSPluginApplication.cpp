/*
 * Decides whether a warning is due, builds its text and remembers the user's wish not to see it
 * again. Both public warnings pass through warn, which checks the stored flag, runs the dialog
 * through the virtual runWarning and clears the flag when that answers true. The smart-object
 * warning has a further gate in the object itself, so it gets past that at most once.
 */
#include "plugin/common/host_integration/photoshop/PSPluginApplication.h"

#include <memory>

#include "assert/Assert.h"
#include "gui/Application.h"
#include "i18n/Translate.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/PluginConstantsStore.h"
#include "plugin/common/gui/MessageDialog.h"
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterInterface.h"
#include "text/Format.h"

namespace oru::photoshop {

using text::FastString;

namespace {

const char* const kStickyGroup = "Sticky UI States";

FastString productName()
{
    auto store = plugin_common::PluginConstantsStore::instance();
    // Without a constants store the warnings still appear, with an empty product name.
    return store ? store->productName() : FastString();
}

} // namespace

PSPluginApplication::PSPluginApplication(PhotoshopFilterInterface* instance) : _filterInstance(instance) {}

PSPluginApplication::~PSPluginApplication() = default;

void PSPluginApplication::showSmartObjectWarning(gui::Window* window)
{
    if (_smartObjectWarningHandled)
        return;
    // Set before the conditions are tested, so a first call that shows nothing also uses up the
    // one chance.
    _smartObjectWarningHandled = true;
    if (!_filterInstance || !_filterInstance->isSmartObject() || _filterInstance->runsWithoutDialog())
        return;
    warn(window, "ShowWarningSmartObject",
         "%* has identified that the active layer is a Smart Object and will now operate as a Smart Filter. "
         "The Brush button will be deactivated, and the effect will be applied to the current layer.");
}

void PSPluginApplication::showCreateLayerWarning(gui::Window* window)
{
    warn(
        window, "ShowWarningCreateLayer",
        "%1 was not able to apply the filter's effect to a separate layer. The effect will be applied to the "
        "active layer. If you would like to apply %1 to a separate layer or selectively, please check to "
        "make "
        "sure your application supports the Oru Lacemark and that you are not working in a limited "
        "functionality mode, such as the Quick Fix mode of Adobe Photoshop Elements, or that you are not "
        "working with a 16-bit image.");
}

void PSPluginApplication::warn(gui::Window* window, const char* stickyKey, const char* message)
{
    ORU_ASSERT_MSG(window, "Expected to have a parent window set.");
    if (auto configuration = plugin_common::GlobalConfiguration::Instance().lock())
        if (!configuration->getBool(FastString(kStickyGroup), FastString(stickyKey), true))
            return;
    // Translation comes before the product name is filled in, because the lookup needs the literal
    // text with its placeholders.
    const FastString translated = i18n::translate(FastString(message));
    const FastString text = (text::FormatStream(translated.c_str()) % productName()).str();
    if (runWarning(window, stickyKey, text.c_str()))
        if (auto configuration = plugin_common::GlobalConfiguration::Instance().lock())
            configuration->setBool(FastString(kStickyGroup), FastString(stickyKey), false, true);
}

bool PSPluginApplication::runWarning(gui::Window* window, const char* stickyKey, const char* message)
{
    (void)stickyKey;
    // False here, as for a dialog that could not be created, leaves the stored flag alone, so the
    // warning stays due for a later call.
    if (!gui::hasApplication())
        return false;
    const plugin_common::MessageDialog::WindowFactory factory = [window](unsigned flags) {
        return gui::application()->createWindow(int(flags), window);
    };
    std::unique_ptr<plugin_common::MessageDialog> dialog(plugin_common::MessageDialog::create(
        factory, i18n::translate(FastString("Warning")), FastString(message), 1));
    if (!dialog)
        return false;
    dialog->exec();
    // Read after exec returns and before the unique_ptr destroys the dialog.
    return dialog->isDoNotShowAgainChecked();
}

} // namespace oru::photoshop
