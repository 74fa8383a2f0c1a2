#pragma once
// Binds a drop-down item to a configuration key whose value is the name of a named enumeration
// constant. A choice list pairs each constant with its display text, in the drop-down's order.

#include "plugin/common/gui/optionsdialog/OptionsDialogItem.h"
#include "plugin/common/io/Configuration.h"
#include "util/NamedIdRegistry.h"

#include <vector>

namespace oru::plugin_common {

struct EnumChoice
{
    const util::NamedId* id;
    text::FastString text;
};

using EnumChoiceList = std::vector<EnumChoice>;

// The display texts of a list, in order.
std::vector<text::FastString> choiceTexts(const EnumChoiceList& choices);

// The text of the first entry whose constant is the given one; empty when none is.
text::FastString choiceText(const EnumChoiceList& choices, const util::NamedId& id);

// Shows the stored constant; a missing key or an unknown name shows the default constant.
template <class Type>
void loadChoice(const Configuration& configuration, const text::FastString& group, const text::FastString& key,
                const util::NamedId& defaultId, const EnumChoiceList& choices, OptionsDialogItem& item)
{
    const text::FastString stored = configuration.getString(group, key, text::FastString(defaultId.name));
    const util::NamedId& id = util::NamedIdRegistry<Type>::instance().findByName(stored.c_str(), defaultId);
    for (const EnumChoice& choice : choices) {
        if (*choice.id == id) {
            item.selectChoice(choice.text);
            return;
        }
    }
}

// Writes the name of the selected entry's constant (creating the group); nothing when no entry has
// the selected text.
void storeChoice(Configuration& configuration, const text::FastString& group, const text::FastString& key,
                 const EnumChoiceList& choices, const OptionsDialogItem& item);

} // namespace oru::plugin_common
