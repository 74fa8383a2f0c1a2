#include "plugin/common/stylebrowser/PresetWidget.h"

#include "gui/Event.h"
#include "gui/GenericViewport.h"
#include "i18n/Translate.h"
#include "plugin/common/stylebrowser/PresetDataController.h"

namespace oru::plugin_common {

using text::FastString;

PresetEntryTexts presetEntryTexts(bool recipeMode)
{
    auto t = [](const char* s) { return i18n::translate(FastString(s)); };
    if (recipeMode)
        return {t("Apply Recipe %*"), t("Add to Favorites"), t("Rename this recipe."),
                t("Click to update this recipe with the current settings"), t("Click to delete this recipe"),
                t("Click to export this recipe")};
    return {t("Apply Preset %*"), t("Add to Favorites"), t("Rename this preset."),
            t("Click to update this preset with the current settings"), t("Click to delete this preset"),
            t("Click to export this preset")};
}

PresetWidget::PresetWidget(const util::SharedPtr<Preset>& preset, bool favoriteButton, const PresetEntryTexts& texts,
                           bool recipeMode, const util::SharedPtr<PresetDataController>& library)
    : PresetImageWidget(preset, texts, favoriteButton,
                        library ? library->controller() : util::SharedPtr<ApplicationController>()),
      _recipeMode(recipeMode), _library(library)
{
    _clickConnection = util::ScopedConnection(clicked.connect(util::Function0<void>([this] { onClicked(); })));
}

PresetWidget::~PresetWidget() = default;

void PresetWidget::apply(bool)
{
    auto library = _library.lock();
    if (!library)
        return;
    if (_recipeMode)
        library->applyStyle(preset(), false);
    else
        library->applyPreset(preset(), false);
}

void PresetWidget::onClicked()
{
    apply((keyModifiers() & gui::ModShift) != 0);
    markSelected();
}

void PresetWidget::activate(bool applyPreset)
{
    if (applyPreset)
        apply(false);
    markSelected();
}

void PresetWidget::select()
{
    apply(false);
    markSelected();
}

void PresetWidget::markSelected()
{
    setFocus();
    setSelected(true);
    ListViewItem::select();
}

void PresetWidget::deselect()
{
    setSelected(false);
}

} // namespace oru::plugin_common
