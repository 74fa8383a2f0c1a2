#pragma once
// The application's preset library: every preset sorted by name and path, the tags by name, the
// loader thread, and the operations on presets and their files. One per application controller.
// The loader alone writes the lists while it runs; the lists are also guarded by a mutex, and user
// operations wait for a running load to end, so the GUI never sees a half-written vector.

#include "math/Vec.h"
#include "plugin/common/stylebrowser/Preset.h"
#include "plugin/common/stylebrowser/PresetTag.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::plugin_common {

class ApplicationController;

class PresetDataController
{
public:
    explicit PresetDataController(const util::SharedPtr<ApplicationController>& controller);
    PresetDataController(const PresetDataController&) = delete;
    PresetDataController& operator=(const PresetDataController&) = delete;
    virtual ~PresetDataController();

    // Makes a custom preset of the filter state, tagged "Custom"; empty on failure.
    virtual util::SharedPtr<Preset> createUserPreset(const text::FastString& name,
                                                     const util::SharedPtr<Configuration>& configuration,
                                                     bool replace);
    // Copies a preset file's configuration into the imported preset folder; empty on failure.
    virtual util::SharedPtr<Preset> importConfiguration(const text::FastString& fileName,
                                                        const util::SharedPtr<Configuration>& configuration,
                                                        const std::vector<text::FastString>& tags);
    virtual util::SharedPtr<Preset> importPreset(const text::FastString& fileName,
                                                 const util::SharedPtr<Configuration>& configuration);

    // The controller the library serves; empty once it is gone.
    util::SharedPtr<ApplicationController> controller() const;

    PresetList presets() const;
    // The first preset of that name in the preset order.
    virtual util::SharedPtr<Preset> findPreset(const text::FastString& name);
    util::SharedPtr<PresetTag> findTag(const text::FastString& name) const;
    util::SharedPtr<PresetTag> tagOrCreate(const text::FastString& name);
    // All tags but those named "filter_...", in name order, then stably sorted by the sorter.
    std::vector<util::SharedPtr<PresetTag>> tags(const TagNameSorter& sorter) const;
    void addPresetToTag(const util::SharedPtr<Preset>& preset, const text::FastString& tagName);
    // False when nothing changed (already so, no favourites tag, or an unknown preset).
    bool setFavorite(const util::SharedPtr<Preset>& preset, bool favorite);
    void setThumbnailSize(const math::Vec2i& size);
    math::Vec2i thumbnailSize() const;
    void resetThumbnails();

    // Reads the three preset folders on a thread of its own; presetsChanged follows on the GUI thread.
    void startLoading();
    // The folder that holds "presets" and "styles"; the application's resource folder unless set.
    void setResourceFolder(const text::FastString& folder);
    // Blocks until a running load has ended (its presetsChanged may still be queued).
    void waitForLoading();
    // Used by the loader only.
    void createPresets(const ConfigurationList& configurations, int kind);

    // Shows the import error to the user when the file is refused.
    util::SharedPtr<Preset> importPresetFile(const text::FastString& fileName, const text::FastString& path);
    // Rewrites the preset's file with the configuration; on failure the old preset stays as it was.
    util::SharedPtr<Preset> updatePreset(const util::SharedPtr<Preset>& preset,
                                         const util::SharedPtr<Configuration>& configuration);
    // False when the file could not be deleted or the preset is not held; then nothing changes.
    bool deletePreset(const util::SharedPtr<Preset>& preset);
    // The result is the save's; a failed save keeps the old name.
    bool renamePreset(const util::SharedPtr<Preset>& preset, const text::FastString& name);
    void renamePresetByUser(const text::FastString& name, const util::SharedPtr<Preset>& preset);
    // The name, or the name with "_" and the smallest counter no other preset bears.
    text::FastString uniqueName(const text::FastString& name,
                                const util::SharedPtr<Preset>& excluded = util::SharedPtr<Preset>()) const;

    void applyPreset(const util::SharedPtr<Preset>& preset, bool add);
    void applyStyle(const util::SharedPtr<Preset>& preset, bool add);
    void addToRecentlyUsed(const util::SharedPtr<Preset>& preset);

    util::Signal<> presetsChanged;
    util::Signal<> tagsChanged;
    struct TagAndPreset
    {
        util::SharedPtr<PresetTag> tag;
        util::SharedPtr<Preset> preset;
    };
    util::Signal<TagAndPreset> presetAddedToTag;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
    util::WeakPtr<ApplicationController> _controller;
};

// The questions, messages and file choices of the user operations: the program's message and file
// dialogs unless another is registered (tests script the answers). Without an application nothing
// is asked, questions count as NO and names as cancelled, so nothing changes without consent.
class PresetUserDialogs
{
public:
    enum Answer
    {
        Yes = 1,
        Cancel = 2,
        No = 3,
    };

    virtual ~PresetUserDialogs() = default;
    // YES/NO with "Do not show again"; a YES with the box ticked stores false under stickyKey.
    virtual int askYesNo(const text::FastString& title, const text::FastString& text,
                         const text::FastString& stickyKey) = 0;
    // 2 (CANCEL) or 1; the name is edited in place.
    virtual int askForText(const text::FastString& title, const text::FastString& prompt, text::FastString& name) = 0;
    virtual void showWarning(const text::FastString& text) = 0;
    virtual void showError(const text::FastString& text) = 0;
    // Chosen paths, empty when cancelled.
    virtual std::vector<text::FastString> chooseFiles(int mode, bool save, bool multiSelect,
                                                      const text::FastString& title,
                                                      const text::FastString& initialPath) = 0;

    static void setInstance(const util::SharedPtr<PresetUserDialogs>& dialogs);
    static util::SharedPtr<PresetUserDialogs> instance();
};

struct PresetCreationTexts
{
    text::FastString title;
    text::FastString prompt;
    text::FastString failureText;
};

void deletePresetWithConfirmation(const util::SharedPtr<Preset>& preset);
void exportPreset(const util::SharedPtr<Preset>& preset);
void exportPresets(const PresetList& presets);
text::FastString replacePresetQuestion();
text::FastString replaceRecipeQuestion();
void replacePreset(const util::SharedPtr<Preset>& preset, const text::FastString& question,
                   bool includeControlPoints);
PresetCreationTexts presetCreationTexts();
PresetCreationTexts recipeCreationTexts();
util::SharedPtr<Preset> createPreset(const PresetCreationTexts& texts, bool includeControlPoints);
bool importPresetFiles();

} // namespace oru::plugin_common
