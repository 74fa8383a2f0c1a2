#pragma once
// The options page "Improve the Oru Collection": the user's consent to anonymous usage statistics,
// kept as "Instrumentation"/"AllowSending" in the family's shared configuration (the usage report
// reads it), and a link to the page that explains the statistics.

#include "plugin/common/gui/optionsdialog/OptionsDialogPage.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

#include <memory>

namespace oru::gui {
class Checkbox;
class HyperlinkCtrl;
} // namespace oru::gui

namespace oru::plugin_common {

class Configuration;

class OptionsDialogSendDataSettingsPage : public OptionsDialogPage
{
public:
    // 0 read-only, 1 written back when released.
    using SharedConfigurationOpener = util::Function1<util::SharedPtr<Configuration>, int>;

    OptionsDialogSendDataSettingsPage(const SharedConfigurationOpener& openSharedConfiguration,
                                      const text::FastString& statisticsInfoAddress);
    ~OptionsDialogSendDataSettingsPage() override;

    void store() override;
    void load() override;
    void setDefaults() override;
    text::FastString title() const override;

    gui::Checkbox* checkbox() const { return _checkbox.get(); }
    gui::HyperlinkCtrl* link() const { return _link.get(); }

private:
    std::unique_ptr<gui::FrameLayout> _layout;
    std::unique_ptr<gui::Checkbox> _checkbox;
    std::unique_ptr<gui::HyperlinkCtrl> _link;
    SharedConfigurationOpener _openSharedConfiguration;
};

} // namespace oru::plugin_common
