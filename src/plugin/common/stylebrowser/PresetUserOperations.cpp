// The user's operations on presets: questions, names, files and folders, then the controller's work.

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/AppFolders.h"
#include "filesystem/FSOperations.h"
#include "gui/FileOpenDialog.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/BaseFactory.h"
#include "plugin/common/gui/MessageDialog.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "plugin/common/modules/FilterModuleListControllerBase.h"
#include "plugin/common/stylebrowser/PresetDataController.h"

#include <exception>
#include <memory>

namespace oru::plugin_common {

using text::FastString;

namespace {

const FastString Sticky("Sticky UI States");

// The program's own message and file dialogs over the editor's main window.
class WindowDialogs final : public PresetUserDialogs
{
public:
    int askYesNo(const FastString& title, const FastString& text, const FastString& stickyKey) override
    {
        std::unique_ptr<MessageDialog> dialog(MessageDialog::create(windowFactory(), title, text, 5));
        if (!dialog)
            return No;
        const int result = dialog->exec();
        // Only a YES makes the choice stick.
        if (result == MessageDialog::Accepted) {
            dialog->storeDoNotShowAgain(stickyKey);
            return Yes;
        }
        return No;
    }
    int askForText(const FastString& title, const FastString& prompt, FastString& name) override
    {
        return MessageDialog::getText(windowFactory(), title, prompt, name) == MessageDialog::Accepted ? Yes : Cancel;
    }
    void showWarning(const FastString& text) override
    {
        std::unique_ptr<MessageDialog> dialog(
            MessageDialog::create(windowFactory(), i18n::translate(FastString("Warning")), text, 0));
        if (dialog)
            dialog->exec();
    }
    void showError(const FastString& text) override
    {
        if (auto app = ApplicationController::instance())
            app->showError(text);
    }
    std::vector<FastString> chooseFiles(int mode, bool save, bool multiSelect, const FastString& title,
                                        const FastString& initialPath) override
    {
        auto app = ApplicationController::instance();
        if (!app)
            return {};
        std::unique_ptr<gui::FileOpenDialog> dialog(app->factory().createFileDialog(app->mainWindow(), title));
        if (!dialog)
            return {};
        dialog->_mode = mode;
        dialog->_filters = presetFileFilters();
        dialog->_multiSelect = multiSelect;
        if (!title.empty())
            dialog->setTitle(title);
        if (!initialPath.empty())
            dialog->setInitialPath(initialPath);
        if (save)
            dialog->showSaveDialog();
        else
            dialog->showOpenDialog();
        return dialog->_fileNames;
    }

private:
    static MessageDialog::WindowFactory windowFactory()
    {
        return MessageDialog::WindowFactory([](unsigned flags) -> gui::Window* {
            auto app = ApplicationController::instance();
            return app ? app->factory().createWindow(static_cast<int>(flags), app->mainWindow()) : nullptr;
        });
    }
};

util::SharedPtr<PresetUserDialogs>& dialogSlot()
{
    static util::SharedPtr<PresetUserDialogs> dialogs;
    return dialogs;
}

bool readBool(const char* key, bool fallback)
{
    auto config = GlobalConfiguration::Instance().lock();
    return config ? config->getBool(Sticky, FastString(key), fallback) : fallback;
}

FastString readString(const char* key)
{
    auto config = GlobalConfiguration::Instance().lock();
    return config ? config->getString(Sticky, FastString(key), FastString()) : FastString();
}

void storeString(const char* key, const FastString& value)
{
    if (auto config = GlobalConfiguration::Instance().lock())
        config->setString(Sticky, FastString(key), value, true);
}

// YES only when the user said so; without dialogs nothing is confirmed.
bool confirm(const FastString& text, const char* stickyKey)
{
    auto dialogs = PresetUserDialogs::instance();
    if (!dialogs)
        return false;
    return dialogs->askYesNo(i18n::translate(FastString("Warning")), text, FastString(stickyKey)) ==
           PresetUserDialogs::Yes;
}

void showWarning(const FastString& text)
{
    if (auto dialogs = PresetUserDialogs::instance())
        dialogs->showWarning(text);
}

void showError(const FastString& text)
{
    if (auto app = ApplicationController::instance())
        app->showError(text);
}

std::vector<FastString> choose(int mode, bool save, bool multi, const FastString& title, const FastString& initial)
{
    auto dialogs = PresetUserDialogs::instance();
    return dialogs ? dialogs->chooseFiles(mode, save, multi, title, initial) : std::vector<FastString>();
}

util::SharedPtr<PresetDataController> controller()
{
    auto app = ApplicationController::instance();
    return app ? app->presetDataController : util::SharedPtr<PresetDataController>();
}

// The preset's stored state, copied as it is in memory (the file on disk may be gone or changed).
bool writeCopy(const util::SharedPtr<Preset>& preset, const FastString& path)
{
    FilterModuleXMLConfiguration copy(preset->configuration()
                                          ? preset->configuration()
                                          : util::makeShared<PresetFileConfiguration>(preset->configurationRef()));
    return copy.saveAs(path, true);
}

} // namespace

void PresetUserDialogs::setInstance(const util::SharedPtr<PresetUserDialogs>& dialogs)
{
    dialogSlot() = dialogs;
}

util::SharedPtr<PresetUserDialogs> PresetUserDialogs::instance()
{
    if (!dialogSlot() && ApplicationController::instance())
        dialogSlot() = util::makeShared<WindowDialogs>();
    return dialogSlot();
}

void deletePresetWithConfirmation(const util::SharedPtr<Preset>& preset)
{
    auto presets = controller();
    if (!preset || !presets)
        return;
    if (readBool("ShowAgainDeletePreset", true) &&
        !confirm(i18n::translate(FastString("Are you sure you want to delete this recipe?")), "ShowAgainDeletePreset"))
        return;
    presets->deletePreset(preset);
}

void exportPreset(const util::SharedPtr<Preset>& preset)
{
    if (!preset)
        return;
    const FastString documents = eos::documentsFolder();
    const FastString remembered = readString("ExportPresetFileOpenerPath");
    const FastString proposed = filesystem::sanitizeFileName(preset->name(), FastString("_"));
    FastString initial;
    if (!remembered.empty())
        initial = filesystem::join(remembered, proposed);
    else if (filesystem::exists(documents))
        initial = filesystem::join(documents, proposed);
    const auto chosen = choose(gui::FileOpenDialog::FOD_FILE, true, false, FastString(), initial);
    if (chosen.empty())
        return;
    const FastString path = chosen.front();
    const FastString folder = filesystem::parentPath(path);
    if (folder == FastString(".") || !filesystem::exists(folder)) {
        ORU_LOG(debug::LogError, "Directory to save to does not exist. filePathName: %*") % path;
        showError(i18n::translate(FastString("Directory to save to does not exist.")));
        return;
    }
    if (!folder.empty())
        storeString("ExportPresetFileOpenerPath", folder);
    if (filesystem::fileName(path).empty()) {
        ORU_LOG(debug::LogError, "No file name given to save to. filePathName: %*") % path;
        showError(i18n::translate(FastString("No file name provided")));
        return;
    }
    if (!writeCopy(preset, path)) {
        ORU_LOG(debug::LogWarning, "Write to file %* failed*") % path;
        showWarning(i18n::translate(FastString("Preset cannot be exported.")));
    }
}

void exportPresets(const PresetList& presets)
{
    const FastString documents = eos::documentsFolder();
    const FastString remembered = readString("ExportPresetFileOpenerPath");
    FastString initial;
    if (!remembered.empty())
        initial = remembered;
    else if (filesystem::exists(documents))
        initial = documents;
    const auto chosen = choose(gui::FileOpenDialog::FOD_FOLDER, false, false,
                               i18n::translate(FastString("Select an export folder")), initial);
    if (chosen.empty()) {
        ORU_LOG(debug::LogError, "Directory to save to does not exist");
        return;
    }
    const FastString folder = chosen.front();
    for (const auto& preset : presets) {
        if (!preset)
            continue;
        const FastString base =
            filesystem::sanitizeFileName(filesystem::fileName(preset->name()), FastString("_"));
        FastString name = base;
        for (int64_t counter = 1; filesystem::exists(folder + FastString("/") + name + FastString(".op")); ++counter)
            name = base + FastString("_") + FastString::fromInt(counter);
        const FastString path = folder + FastString("/") + name + FastString(".op");
        // The in-memory state is exported: a preset file that cannot be read never becomes an empty copy.
        if (!writeCopy(preset, path)) {
            ORU_LOG(debug::LogWarning, "Write to file %* failed*") % path;
            showWarning(i18n::translate(FastString("Preset cannot be exported.")));
        }
    }
}

FastString replacePresetQuestion()
{
    return i18n::translate(FastString("Are you sure you want to replace this preset?"));
}

FastString replaceRecipeQuestion()
{
    return i18n::translate(FastString("Are you sure you want to replace this recipe?"));
}

void replacePreset(const util::SharedPtr<Preset>& preset, const FastString& question, bool includeControlPoints)
{
    auto app = ApplicationController::instance();
    if (!app || !preset)
        return;
    const auto modules = app->filterModules.get();
    if (modules.empty())
        return;
    if (readBool("ShowAgainReplacePreset", true) && !confirm(question, "ShowAgainReplacePreset"))
        return;
    if (!app->imageHandler.get() || !app->filterModuleSerializer || !app->presetDataController)
        return;
    auto state = app->filterModuleSerializer->serializeModuleList(modules, includeControlPoints);
    auto updated = app->presetDataController->updatePreset(preset, state);
    if (!updated) {
        showWarning(i18n::translate(FastString("Preset could not be created. An error occurred.")));
        return;
    }
    if (app->filterModuleListController)
        app->filterModuleListController->setAppliedPresetName(updated->name());
}

PresetCreationTexts presetCreationTexts()
{
    return {i18n::translate(FastString("Custom Preset")), i18n::translate(FastString("Please enter a preset name")),
            i18n::translate(FastString("Preset could not be created. An error occurred."))};
}

PresetCreationTexts recipeCreationTexts()
{
    return {i18n::translate(FastString("Custom Recipe")), i18n::translate(FastString("Please enter a recipe name")),
            i18n::translate(FastString("Recipe could not be created. An error occurred."))};
}

util::SharedPtr<Preset> createPreset(const PresetCreationTexts& texts, bool includeControlPoints)
{
    auto dialogs = PresetUserDialogs::instance();
    if (!dialogs)
        return {};
    FastString name;
    do {
        if (dialogs->askForText(texts.title, texts.prompt, name) == PresetUserDialogs::Cancel)
            return {};
    } while (name.empty());
    auto app = ApplicationController::instance();
    if (!app || !app->imageHandler.get() || !app->filterModuleSerializer || !app->presetDataController)
        return {};
    try {
        auto state = app->filterModuleSerializer->serializeModuleList(app->filterModules.get(), includeControlPoints);
        auto preset = app->presetDataController->createUserPreset(name, state, false);
        if (preset) {
            if (app->filterModuleListController)
                app->filterModuleListController->setAppliedPresetName(preset->name());
        } else {
            dialogs->showWarning(texts.failureText);
        }
        return preset;
    } catch (const std::exception& e) {
        ORU_ASSERT(false);
        ORU_LOG(debug::LogError, "Could not create recipe '%1'! Exception was %2") % name % e.what();
    }
    return {};
}

bool importPresetFiles()
{
    auto presets = controller();
    const FastString documents = eos::documentsFolder();
    const FastString remembered = readString("ImportPresetFileOpenerPath");
    FastString initial;
    if (!remembered.empty() && filesystem::exists(remembered))
        initial = remembered;
    else if (filesystem::exists(documents))
        initial = documents;
    const auto chosen = choose(gui::FileOpenDialog::FOD_FILE, false, true, FastString(), initial);
    if (chosen.empty() || !presets)
        return false;
    for (const auto& path : chosen) {
        const FastString fileName = filesystem::fileName(path);
        if (fileName.empty()) {
            ORU_LOG(debug::LogError, "No file name given to save to. filePathName: %*") % path;
            showError(i18n::translate(FastString("No file name provided")));
            return false;
        }
        presets->importPresetFile(fileName, path);
    }
    const FastString folder = filesystem::parentPath(chosen.front());
    if (!folder.empty() && filesystem::exists(folder))
        storeString("ImportPresetFileOpenerPath", folder);
    return true;
}

} // namespace oru::plugin_common
