/*
 * Pairs a caption label with a combo box and keeps no copy of the choices or the selection: both
 * are read from the combo box at each call. A page adds the choices first, then selects one by
 * index or by exact text. Changes of the selection come back out through OnChoiceChanged.
 */
#include "plugin/common/gui/optionsdialog/OptionsDialogItem.h"

#include "gui/ComboBox.h"
#include "gui/Label.h"

namespace oru::plugin_common {

using text::FastString;

OptionsDialogItem::OptionsDialogItem(const FastString& name)
    : _label(new gui::Label()), _name(name), _comboBox(new gui::ComboBox(false, FastString("ComboBox")))
{
    _label->setStyleName(FastString("OptionsDialogLabel"));
    addOwned(_label, Left);
    addOwned(_comboBox, Right);
    _comboBox->applyStyleName(FastString("ZuComboBoxLight"));
    _label->setAutoSize(true);
    // Equal minimum and maximum hold the box at 232 by 19, however long its choices are.
    _comboBox->setMinimumSize(gui::GuiVec2(232, 19));
    _comboBox->setMaximumSize(gui::GuiVec2(232, 19));
    setAutoSize(true);
    _comboBox->indexChanged.connect([this](const int& index) { OnChoiceChanged.emit(index); });
}

OptionsDialogItem::~OptionsDialogItem() = default;

void OptionsDialogItem::setCaption(const FastString& caption)
{
    _label->setCaption(caption);
}

FastString OptionsDialogItem::caption() const
{
    return _label->caption();
}

void OptionsDialogItem::addChoice(const FastString& text)
{
    if (text == FastString("---")) {
        // The separator goes after the last entry, so after index 1 when there are two. With no
        // entry yet, count() - 1 would be -1 and wrap in the unsigned cast, so a leading "---" is
        // dropped.
        if (_comboBox->count() > 0)
            _comboBox->addSeparatorAfter(unsigned(_comboBox->count() - 1));
        return;
    }
    _comboBox->addEntry(text);
}

void OptionsDialogItem::addChoices(const std::vector<FastString>& texts)
{
    for (const FastString& text : texts)
        addChoice(text);
}

FastString OptionsDialogItem::selectedText() const
{
    return _comboBox->currentText();
}

int OptionsDialogItem::selectedIndex() const
{
    return _comboBox->currentIndex();
}

void OptionsDialogItem::selectIndex(int index)
{
    _comboBox->setCurrentIndex(index);
}

void OptionsDialogItem::selectChoice(const FastString& text)
{
    _comboBox->setCurrentEntry(text);
}

std::vector<FastString> OptionsDialogItem::choices() const
{
    return _comboBox->entries();
}

} // namespace oru::plugin_common
