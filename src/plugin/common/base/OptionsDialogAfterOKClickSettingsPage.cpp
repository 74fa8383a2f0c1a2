/*
 * Connects one choice item with one configuration entry. Loading, storing and resetting all go
 * through the same freshly built choice list, which ties each constant to its translated text. The
 * page holds the configuration weakly, so loading and storing do nothing once it is gone.
 */
#include "plugin/common/base/OptionsDialogAfterOKClickSettingsPage.h"

#include "gui/FrameLayout.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogItem.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

// These two texts address the stored entry; changing either one loses the choices users have
// already saved.
const FastString Group("AfterOKClick Settings");
const FastString Key("action_after_ok");

} // namespace

// Definition order is registration order: it gives the ids.
const util::NamedIdConstant<AfterOkAction> AfterOkAction::FILTER_TO_CURRENT_LAYER("FILTER_TO_CURRENT_LAYER");
// Inserting a constant before this one would shift its id.
const util::NamedIdConstant<AfterOkAction> AfterOkAction::FILTER_TO_SEPERATE_LAYER("FILTER_TO_SEPERATE_LAYER");

EnumChoiceList OptionsDialogAfterOKClickSettingsPage::choices()
{
    return {EnumChoice{&AfterOkAction::FILTER_TO_CURRENT_LAYER,
                       i18n::translate(FastString("apply the filtered effect to the current layer"))},
            EnumChoice{&AfterOkAction::FILTER_TO_SEPERATE_LAYER,
                       i18n::translate(FastString("apply the filtered effect to a separate layer"))}};
}

OptionsDialogAfterOKClickSettingsPage::OptionsDialogAfterOKClickSettingsPage(
    const util::WeakPtr<Configuration>& configuration)
    : _configuration(configuration), _item(new OptionsDialogItem(FastString()))
{
    _item->setCaption(i18n::translate(FastString("After clicking OK")));
    _item->addChoices(choiceTexts(choices()));
    // The page never deletes _item itself: the item is handed to the layout and the layout to the
    // page, while _item stays a plain pointer for later access.
    auto* inner = new gui::FrameLayout();
    inner->addOwned(_item, Top, 12, 10, 30, 2, 0);
    setOwnedClient(inner);
    // Runs after addChoices, since a stored choice can be selected only among entries that exist.
    load();
    setAutoSize(false);
}

OptionsDialogAfterOKClickSettingsPage::~OptionsDialogAfterOKClickSettingsPage() = default;

void OptionsDialogAfterOKClickSettingsPage::store()
{
    if (auto configuration = _configuration.lock())
        storeChoice(*configuration, Group, Key, choices(), *_item);
}

void OptionsDialogAfterOKClickSettingsPage::load()
{
    if (auto configuration = _configuration.lock())
        loadChoice<AfterOkAction>(*configuration, Group, Key, AfterOkAction::FILTER_TO_SEPERATE_LAYER, choices(),
                                  *_item);
}

void OptionsDialogAfterOKClickSettingsPage::setDefaults()
{
    // The same constant is the fallback in load; change both together, or a reset and a missing
    // entry would give different choices.
    _item->selectChoice(choiceText(choices(), AfterOkAction::FILTER_TO_SEPERATE_LAYER));
}

FastString OptionsDialogAfterOKClickSettingsPage::title() const
{
    return i18n::translate(FastString("After clicking OK"));
}

} // namespace oru::plugin_common
