#pragma once
// The settings page on which the user chooses what OK does inside a host that offers the choice:
// the effect on the current layer or on a separate one. The choice is stored by its constant's
// name in "AfterOKClick Settings"/"action_after_ok", which the host's OK reads.

#include "plugin/common/gui/optionsdialog/EnumChoice.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPage.h"
#include "plugin/common/io/Configuration.h"
#include "util/NamedIdRegistry.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class OptionsDialogItem;

struct AfterOkAction
{
    static const util::NamedIdConstant<AfterOkAction> FILTER_TO_CURRENT_LAYER;
    static const util::NamedIdConstant<AfterOkAction> FILTER_TO_SEPERATE_LAYER;
};

class OptionsDialogAfterOKClickSettingsPage : public OptionsDialogPage
{
public:
    // Shows the stored choice at once; an expired configuration leaves the first entry shown.
    explicit OptionsDialogAfterOKClickSettingsPage(const util::WeakPtr<Configuration>& configuration);
    ~OptionsDialogAfterOKClickSettingsPage() override;

    void store() override;
    void load() override;
    // Selects the separate layer; writes nothing.
    void setDefaults() override;
    text::FastString title() const override;

    // Built afresh so that the texts follow the current language.
    static EnumChoiceList choices();

    OptionsDialogItem* item() const { return _item; }

private:
    util::WeakPtr<Configuration> _configuration;
    OptionsDialogItem* _item;
};

} // namespace oru::plugin_common
