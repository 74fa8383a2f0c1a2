#include "plugin/common/gui/optionsdialog/EnumChoice.h"

namespace oru::plugin_common {

using text::FastString;

std::vector<FastString> choiceTexts(const EnumChoiceList& choices)
{
    std::vector<FastString> texts;
    texts.reserve(choices.size());
    for (const EnumChoice& choice : choices)
        texts.push_back(choice.text);
    return texts;
}

FastString choiceText(const EnumChoiceList& choices, const util::NamedId& id)
{
    for (const EnumChoice& choice : choices)
        if (*choice.id == id)
            return choice.text;
    return FastString();
}

void storeChoice(Configuration& configuration, const FastString& group, const FastString& key,
                 const EnumChoiceList& choices, const OptionsDialogItem& item)
{
    const FastString selected = item.selectedText();
    for (const EnumChoice& choice : choices) {
        if (choice.text == selected) {
            configuration.setString(group, key, FastString(choice.id->name), true);
            return;
        }
    }
}

} // namespace oru::plugin_common
