#pragma once
// One preset in a browser's grid: the preset tile as a list-view item. A click, or the list's own
// selection (arrow keys), applies the preset and selects the entry.

#include "plugin/common/gui/ListView.h"
#include "plugin/common/stylebrowser/PresetImageWidget.h"

namespace oru::plugin_common {

class PresetDataController;

// The tile's texts in the preset (false) or recipe (true) wording, translated.
PresetEntryTexts presetEntryTexts(bool recipeMode);

class PresetWidget : public PresetImageWidget, public ListViewItem
{
public:
    // Applies through the library, which it does not keep alive, and follows the library's controller.
    PresetWidget(const util::SharedPtr<Preset>& preset, bool favoriteButton, const PresetEntryTexts& texts,
                 bool recipeMode, const util::SharedPtr<PresetDataController>& library);
    ~PresetWidget() override;

    // Shift is passed on but does not change how the preset is applied.
    virtual void apply(bool shift);
    // Selects the entry; applies the preset first when asked.
    void activate(bool applyPreset);
    bool recipeMode() const { return _recipeMode; }

    gui::Widget* widget() override { return this; }
    void select() override;
    void deselect() override;

private:
    void onClicked();
    void markSelected();

    bool _recipeMode;
    util::WeakPtr<PresetDataController> _library;
    util::ScopedConnection _clickConnection;
};

} // namespace oru::plugin_common
