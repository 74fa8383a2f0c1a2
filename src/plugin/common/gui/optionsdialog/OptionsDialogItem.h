#pragma once
// A labelled drop-down of text choices on a settings page: the caption on the left, a fixed-size
// combo box on the right.

#include "gui/FrameLayout.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <vector>

namespace oru::gui {
class ComboBox;
class Label;
} // namespace oru::gui

namespace oru::plugin_common {

class OptionsDialogItem : public gui::FrameLayout
{
public:
    // The name identifies the item ("Default Zoom State", ...); it is not shown.
    explicit OptionsDialogItem(const text::FastString& name);
    ~OptionsDialogItem() override;

    static OptionsDialogItem* create(const text::FastString& name) { return new OptionsDialogItem(name); }

    const text::FastString& name() const { return _name; }
    void setCaption(const text::FastString& caption);
    text::FastString caption() const;

    // "---" puts a separator after the last choice; anything else is appended. The first choice
    // added is selected.
    void addChoice(const text::FastString& text);
    void addChoices(const std::vector<text::FastString>& texts);

    text::FastString selectedText() const;
    int selectedIndex() const;
    void selectIndex(int index);
    // Selects the first choice with exactly this text; an unknown text is reported and changes nothing.
    void selectChoice(const text::FastString& text);
    std::vector<text::FastString> choices() const;

    gui::Label* label() const { return _label; }
    gui::ComboBox* comboBox() const { return _comboBox; }

    // The new index, only when the selection really changes.
    util::Signal<int> OnChoiceChanged;

private:
    gui::Label* _label;
    text::FastString _name;
    gui::ComboBox* _comboBox;
};

} // namespace oru::plugin_common
