#pragma once
// "Interface Settings": the interface language (used from the next start) and the preview mode,
// background colour and zoom the editor opens with, each also "Use Last Settings".

#include "plugin/common/gui/optionsdialog/EnumChoice.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPage.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPageFactory.h"

namespace oru::gui {
class Label;
}

namespace oru::plugin_common {

class LanguageControl;
class LanguageOptionsDialogItem;

class OptionsDialogGeneralSettingsPage : public OptionsDialogPage
{
public:
    explicit OptionsDialogGeneralSettingsPage(const OptionsDialogContext& context);
    ~OptionsDialogGeneralSettingsPage() override;

    void store() override;
    void load() override;
    void setDefaults() override;
    text::FastString title() const override;

    // The translated choice lists, in display order.
    static EnumChoiceList previewModeChoices();
    static EnumChoiceList backgroundColorChoices();
    static EnumChoiceList zoomStateChoices();

    LanguageOptionsDialogItem* languageItem() const { return _language; }
    OptionsDialogItem* previewModeItem() const { return _previewMode; }
    OptionsDialogItem* backgroundColorItem() const { return _backgroundColor; }
    OptionsDialogItem* zoomStateItem() const { return _zoomState; }
    gui::FrameLayout* content() const { return _content; }

    bool languageShown() const { return _languageShown; }
    // Under the language item: the choice is used from the next start.
    gui::Label* languageNote() const { return _languageNote; }

private:
    LanguageControl languageControl() const;

    util::WeakPtr<Configuration> _configuration;
    text::FastString _resourceFolder;
    gui::FrameLayout* _content;
    LanguageOptionsDialogItem* _language;
    gui::Label* _languageNote;
    OptionsDialogItem* _previewMode;
    OptionsDialogItem* _backgroundColor;
    OptionsDialogItem* _zoomState;
    bool _languageShown = false;
};

} // namespace oru::plugin_common
