/*
 * Shows the consent to usage statistics as a checkbox, with a link that explains them. The value
 * lives in a shared configuration, which the page does not hold open: load() and store() each
 * obtain it through the opener, in the mode they need, and release it on return. Without an opener
 * or a configuration, load() shows no consent and store() does nothing.
 */
#include "plugin/common/gui/optionsdialog/OptionsDialogSendDataSettingsPage.h"

#include "debug/Log.h"
#include "gui/Checkbox.h"
#include "gui/HyperlinkCtrl.h"
#include "i18n/Translate.h"
#include "plugin/common/io/Configuration.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

const FastString Instrumentation("Instrumentation");
const FastString AllowSending("AllowSending");

} // namespace

OptionsDialogSendDataSettingsPage::OptionsDialogSendDataSettingsPage(
    const SharedConfigurationOpener& openSharedConfiguration, const FastString& statisticsInfoAddress)
    : _layout(new gui::FrameLayout),
      _checkbox(new gui::Checkbox(FastString(), FastString("Checkbox"), FastString("Checkbox"), true)),
      _link(new gui::HyperlinkCtrl),
      _openSharedConfiguration(openSharedConfiguration)
{
    _checkbox->setCaption(i18n::translate(
        FastString("Help to improve this product by sending anonymous usage statistics to Ferrow")));
    _checkbox->setToolTip(i18n::translate(FastString("By clicking this box, you agree to send anonymous usage "
                                                     "statistics to Ferrow that will be used to improve the Oru "
                                                     "Collection")));
    _checkbox->setStyleName(FastString("ZuCheckboxLight"));
    _checkbox->resize(80.0, 28.0);

    _link->setAutoSize(true);
    _link->setCaption(i18n::translate(FastString("Learn more about usage statistics ...")));
    _link->setLinkAddress(statisticsInfoAddress);
    _link->setIsFile(false);
    ORU_LOG(debug::LogDebug, "Opening URL: %*") % statisticsInfoAddress;

    _layout->add(_checkbox.get(), gui::FrameLayout::Top, 14, 14, 30, 2, 0);
    _layout->add(_link.get(), gui::FrameLayout::Top, 14, 14, 10, 2, 0);
    add(_layout.get(), gui::FrameLayout::Fill);

    // Needs the checkbox and the stored opener, so it comes after both are set up.
    load();
    setAutoSize(false);
}

OptionsDialogSendDataSettingsPage::~OptionsDialogSendDataSettingsPage()
{
    // Members are destroyed before the FrameLayout base. Both layouts let go of their children
    // first, so neither is left with pointers to widgets the unique_ptr members have already
    // deleted.
    removeAllChildren();
    _layout->removeAllChildren();
}

void OptionsDialogSendDataSettingsPage::load()
{
    // Mode 0 opens read-only, so showing the page cannot alter the shared file.
    util::SharedPtr<Configuration> shared =
        _openSharedConfiguration.empty() ? util::SharedPtr<Configuration>() : _openSharedConfiguration(0);
    // Consent counts only when it was stored as true; a missing configuration or a missing entry
    // leaves the box clear.
    const bool allowed = shared && shared->getBool(Instrumentation, AllowSending, false);
    _checkbox->setChecked(allowed, true);
}

void OptionsDialogSendDataSettingsPage::store()
{
    // Mode 1 writes back when the configuration is released, here when the local pointer goes at
    // the end of the function.
    util::SharedPtr<Configuration> shared =
        _openSharedConfiguration.empty() ? util::SharedPtr<Configuration>() : _openSharedConfiguration(1);
    if (!shared)
        return;
    // The group is created: a choice confirmed with OK must be kept even on a fresh shared file.
    shared->setBool(Instrumentation, AllowSending, _checkbox->isChecked(), true);
}

void OptionsDialogSendDataSettingsPage::setDefaults()
{
    _checkbox->setChecked(true, true);
}

FastString OptionsDialogSendDataSettingsPage::title() const
{
    return i18n::translate(FastString("Improve the Oru Collection"));
}

} // namespace oru::plugin_common
