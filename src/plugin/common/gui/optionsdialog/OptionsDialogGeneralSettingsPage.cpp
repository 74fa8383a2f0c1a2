/*
 * Offers the interface language and the start values for preview mode, background and zoom as
 * drop-downs. The constructor fills the lists and then calls load(), which selects the entries
 * matching the configuration; store() writes the selections back. Languages go through a language
 * control made over the same configuration and folder, while the other three share choice lists
 * that pair an identifier with its translated text.
 */
#include "plugin/common/gui/optionsdialog/OptionsDialogGeneralSettingsPage.h"

#include "gui/Label.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/optionsdialog/GeneralSettingsIds.h"
#include "plugin/common/gui/optionsdialog/LanguageControl.h"
#include "plugin/common/gui/optionsdialog/LanguageOptionsDialogItem.h"

#include <algorithm>

namespace oru::plugin_common {

using text::FastString;

namespace {

// The language control keeps the user's language in the group of this name too, so all values of
// the page lie together.
const FastString GeneralSettings("General Settings");
const FastString PreviewModeKey("def_preview_mode");
const FastString BackgroundColorKey("def_backgroundColorMode");
const FastString ZoomStateKey("def_zoom_state");

// Keeps the address of the identifier, not a copy. Pass only objects that outlive the list, such
// as the constants used below; a temporary would leave a dangling pointer.
EnumChoice choice(const util::NamedId& id, const char* text)
{
    return EnumChoice{&id, i18n::translate(FastString(text))};
}

// Compares whole display texts, so a language is found by its name and not by its code.
bool hasChoice(const OptionsDialogItem& item, const FastString& text)
{
    const std::vector<FastString> choices = item.choices();
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

// The list may lack the entry (a language file without it): that is no reason for an alarm.
void selectListedLanguage(LanguageOptionsDialogItem& item, const LanguageEntry& language)
{
    if (hasChoice(item, language.name))
        item.selectLanguage(language);
}

} // namespace

// The drop-down, load() and store() all take their choices from here, so a new mode needs only one
// more line. The texts are translated anew at each call.
EnumChoiceList OptionsDialogGeneralSettingsPage::previewModeChoices()
{
    return {choice(DefaultPreviewMode::SINGLE_VIEW, "Single image view"),
            choice(DefaultPreviewMode::SPLIT_VIEW, "Split preview"),
            choice(DefaultPreviewMode::SIDE_BY_SIDE_VIEW, "Side-by-side preview"),
            choice(DefaultPreviewMode::LAST_SETTING, "Use Last Settings")};
}

EnumChoiceList OptionsDialogGeneralSettingsPage::backgroundColorChoices()
{
    return {choice(DefaultBackgroundColor::WHITE, "White"), choice(DefaultBackgroundColor::GRAY, "Gray"),
            choice(DefaultBackgroundColor::BLACK, "Black"),
            choice(DefaultBackgroundColor::LAST_SETTING, "Use Last Settings")};
}

// The identifiers drop the fraction that the texts show: Z_012 stands for 12.5 % and Z_006 for
// 6.25 %.
EnumChoiceList OptionsDialogGeneralSettingsPage::zoomStateChoices()
{
    return {choice(DefaultZoomState::Z_400, "400 %"),  choice(DefaultZoomState::Z_200, "200 %"),
            choice(DefaultZoomState::Z_100, "100 %"),  choice(DefaultZoomState::Z_050, "50 %"),
            choice(DefaultZoomState::Z_025, "25 %"),   choice(DefaultZoomState::Z_012, "12.5 %"),
            choice(DefaultZoomState::Z_006, "6.25 %"), choice(DefaultZoomState::LAST_SETTING, "Use Last Settings")};
}

// All items are created whether or not they will be seen, so the other methods can use the
// language item without a null test.
OptionsDialogGeneralSettingsPage::OptionsDialogGeneralSettingsPage(const OptionsDialogContext& context)
    : _configuration(context.configuration),
      _resourceFolder(context.resourceFolder),
      _content(new gui::FrameLayout()),
      _language(new LanguageOptionsDialogItem(FastString("Set Language"))),
      _languageNote(new gui::Label()),
      _previewMode(new OptionsDialogItem(FastString("Default Preview Mode"))),
      _backgroundColor(new OptionsDialogItem(FastString("Default Appearance"))),
      _zoomState(new OptionsDialogItem(FastString("Default Zoom State")))
{
    _language->setCaption(i18n::translate(FastString("Interface Language:")));
    // Read once, so the entries offered and the count that decides whether the item is shown come
    // from the same list.
    const std::vector<LanguageEntry> languages = languageControl().availableLanguages();
    for (const LanguageEntry& language : languages)
        _language->addLanguage(language);
    // The translations are read only while the editor starts.
    _languageNote->setStyleName(FastString("OptionsDialogLabel"));
    _languageNote->setCaption(i18n::translate(FastString("A new language takes effect at the next start.")));
    _languageNote->setAutoSize(true);
    _previewMode->setCaption(i18n::translate(FastString("Default Preview Mode:")));
    _previewMode->addChoices(choiceTexts(previewModeChoices()));
    _backgroundColor->setCaption(i18n::translate(FastString("Default Background Color:")));
    _backgroundColor->addChoices(choiceTexts(backgroundColorChoices()));
    _zoomState->setCaption(i18n::translate(FastString("Default Zoom State:")));
    _zoomState->addChoices(choiceTexts(zoomStateChoices()));

    // With a single language there is nothing to choose: the item stays out of sight.
    _languageShown = languages.size() >= 2;
    // From here on the layout owns the two language widgets; if they are not added, the destructor
    // has to delete them.
    if (_languageShown) {
        _content->addOwned(_language, Top, 14, 14, 22, 2, 0);
        _content->addOwned(_languageNote, Top, 14, 14, 2, 2, 0);
    }
    // The topmost item gets 22 where later ones get 7, so the preview mode takes over the larger
    // value when the language item is left out.
    _content->addOwned(_previewMode, Top, 14, 14, _languageShown ? 7 : 22, 2, 0);
    _content->addOwned(_backgroundColor, Top, 14, 14, 7, 2, 0);
    _content->addOwned(_zoomState, Top, 14, 14, 7, 2, 0);

    setOwnedClient(_content);
    // Comes after the lists are filled, because only an entry already in a list can be selected.
    load();
    setAutoSize(false);
}

OptionsDialogGeneralSettingsPage::~OptionsDialogGeneralSettingsPage()
{
    // Widgets that were never added have no other owner. Deleting them when they are shown would
    // free them twice, since the layout owns them then.
    if (!_languageShown) {
        delete _language;
        delete _languageNote;
    }
}

// Made anew for each use; it holds no more than the weak reference and the folder, so nothing has
// to be kept in step.
LanguageControl OptionsDialogGeneralSettingsPage::languageControl() const
{
    return LanguageControl(_configuration, _resourceFolder);
}

FastString OptionsDialogGeneralSettingsPage::title() const
{
    return i18n::translate(FastString("Interface Settings"));
}

void OptionsDialogGeneralSettingsPage::store()
{
    // An empty list (no language file) offers nothing to store: the earlier choice stays.
    if (!_language->choices().empty())
        languageControl().storeLanguage(_language->selectedLanguage());
    // The language control locks the configuration for itself. The reference taken here keeps it
    // alive through the three writes below.
    const util::SharedPtr<Configuration> configuration = _configuration.lock();
    if (!configuration)
        return;
    storeChoice(*configuration, GeneralSettings, PreviewModeKey, previewModeChoices(), *_previewMode);
    storeChoice(*configuration, GeneralSettings, BackgroundColorKey, backgroundColorChoices(), *_backgroundColor);
    storeChoice(*configuration, GeneralSettings, ZoomStateKey, zoomStateChoices(), *_zoomState);
}

void OptionsDialogGeneralSettingsPage::load()
{
    const util::SharedPtr<Configuration> configuration = _configuration.lock();
    // Without a configuration the drop-downs keep the selection they have.
    if (!configuration)
        return;
    // The current language may be the built-in English entry. If the list does not contain its
    // name, the selection stays as it is.
    selectListedLanguage(*_language, languageControl().currentLanguage());
    // For each of the three settings, LAST_SETTING is passed as the value to fall back on.
    loadChoice<DefaultPreviewMode>(*configuration, GeneralSettings, PreviewModeKey, DefaultPreviewMode::LAST_SETTING,
                                   previewModeChoices(), *_previewMode);
    loadChoice<DefaultBackgroundColor>(*configuration, GeneralSettings, BackgroundColorKey,
                                       DefaultBackgroundColor::LAST_SETTING, backgroundColorChoices(),
                                       *_backgroundColor);
    loadChoice<DefaultZoomState>(*configuration, GeneralSettings, ZoomStateKey, DefaultZoomState::LAST_SETTING,
                                 zoomStateChoices(), *_zoomState);
}

// Touches only the drop-downs; nothing reaches the configuration before store(). It needs no
// configuration, since the installer's language then counts as "en".
void OptionsDialogGeneralSettingsPage::setDefaults()
{
    // Goes back to the installer's language, not to the one the user stored earlier.
    selectListedLanguage(*_language, languageControl().defaultLanguage());
    _previewMode->selectChoice(choiceText(previewModeChoices(), DefaultPreviewMode::LAST_SETTING));
    _backgroundColor->selectChoice(choiceText(backgroundColorChoices(), DefaultBackgroundColor::LAST_SETTING));
    _zoomState->selectChoice(choiceText(zoomStateChoices(), DefaultZoomState::LAST_SETTING));
}

} // namespace oru::plugin_common
