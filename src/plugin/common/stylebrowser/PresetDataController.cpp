/*
 * Keeps the preset library: a sorted preset list and a map of named tags, filled from the
 * built-in, user and imported folders by a loader thread. Operations that change presets or tags
 * first join that thread, then write the file, and only then touch the list and the tags, so a
 * failed write leaves the library as it was. One recursive mutex guards the list and the map, but
 * not the contents of a tag or preset. Applying a preset goes the other way, from its
 * configuration through the serializer to the module list controller.
 */
#include "plugin/common/stylebrowser/PresetDataController.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/AppFolders.h"
#include "eos/MainThreadCaller.h"
#include "filesystem/FSOperations.h"
#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "gui/Application.h"
#include "gui/AutoSignal.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "plugin/common/modules/FilterModuleListControllerBase.h"
#include "thread/Thread.h"
#include "undo/CommandManager.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <unistd.h>

namespace oru::plugin_common {

using text::FastString;

namespace {

const FastString General("general");

// The test is case-sensitive and "filter_" alone already matches. tags() uses it to leave such
// tags out of its result; findTag still finds them.
bool isFilterTagName(const FastString& name)
{
    const std::string s = name.toStdString();
    return s.size() >= 7 && s.compare(0, 7, "filter_") == 0;
}

// Posts to the GUI thread when an application runs, else calls at once (tests without a loop).
void callOnGuiThread(const util::Function0<void>& call)
{
    if (gui::hasApplication())
        gui::callOnMainThread(call);
    else
        call();
}

} // namespace

struct PresetDataController::Impl
{
    // Carries the end of loading to presetsChanged: the loader emits this signal and the
    // constructor's connection passes it on.
    gui::AutoSignal<> _loaded{gui::AutoSignal<>::DirectOrQueued};
    // Guards _presets and _tags: the loader writes them while the GUI thread may read.
    mutable std::recursive_mutex _mutex;
    // Kept in presetLess order without equal entries, because additions go through insertSorted.
    PresetList _presets;
    // Keyed by the tag's own name.
    std::map<FastString, util::SharedPtr<PresetTag>> _tags;
    // The file that updatePreset last wrote over, or empty after a failed save. createUserPreset
    // uses it when asked to replace.
    FastString _replacePath;
    // Empty means that the loader asks the running application for its folder.
    FastString _resourceFolder;
    math::Vec2i _thumbnailSize{210, 126};
    // Set from startLoading until waitForLoading has joined it; null means there is nothing to
    // wait for.
    std::unique_ptr<thread::Thread> _loaderThread;
    util::ScopedConnection _imageAvailableConnection;
    util::ScopedConnection _imageHandlerConnection;
    util::ScopedConnection _loadedConnection;

    // Returns the tag and whether it was made now.
    std::pair<util::SharedPtr<PresetTag>, bool> tagOrCreate(const FastString& name)
    {
        // Lookup and insertion share one lock, so the loader and the GUI thread cannot both make a
        // tag of the same name.
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        auto it = _tags.find(name);
        if (it != _tags.end())
            return {it->second, false};
        auto tag = createPresetTag(name, _presets);
        _tags[tag->name()] = tag;
        return {tag, true};
    }

    // Compares pointers, not names: a second object made from the same file is not held.
    bool holds(const util::SharedPtr<Preset>& preset) const
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        return std::find(_presets.begin(), _presets.end(), preset) != _presets.end();
    }
};

PresetDataController::PresetDataController(const util::SharedPtr<ApplicationController>& controller)
    : _impl(std::make_unique<Impl>()), _controller(controller)
{
    // Without a controller, or in about mode, no image is followed and thumbnails are reset just
    // on request.
    if (controller && !controller->isAboutMode()) {
        ORU_ASSERT(!controller->imageAvailable.get());
        _impl->_imageAvailableConnection = util::ScopedConnection(
            controller->imageAvailable.OnValueChange.connect(util::Function1<void, const bool&>([this](const bool& on) {
                auto app = _controller.lock();
                if (on && app) {
                    // While an image is available, a change of handler resets the thumbnails,
                    // since they were rendered from the former photograph. Assigning the new
                    // connection drops the one before it.
                    _impl->_imageHandlerConnection = util::ScopedConnection(
                        app->imageHandler.OnChange.connect(util::Function0<void>([this] { resetThumbnails(); })));
                } else {
                    // Without an image there is no handler to follow, and the thumbnails go back
                    // to blank.
                    _impl->_imageHandlerConnection = util::ScopedConnection();
                    resetThumbnails();
                }
            })));
    }
    _impl->_loadedConnection =
        util::ScopedConnection(_impl->_loaded.connect(util::Function0<void>([this] { presetsChanged.emit(); })));
}

util::SharedPtr<ApplicationController> PresetDataController::controller() const
{
    return _controller.lock();
}

PresetDataController::~PresetDataController()
{
    // The loader's function captures this and writes to _impl, so it must have ended before
    // anything is torn down.
    waitForLoading();
    {
        std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
        _impl->_presets.clear();
        // Dropping the tags writes the favourite and recently-used files.
        _impl->_tags.clear();
    }
    _impl->_imageAvailableConnection = util::ScopedConnection();
    _impl->_imageHandlerConnection = util::ScopedConnection();
    _impl->_loadedConnection = util::ScopedConnection();
}

// Returns a copy of the list, so callers can walk it without the lock while the library changes.
PresetList PresetDataController::presets() const
{
    std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
    return _impl->_presets;
}

// If several presets share the name, the one with the smallest path is returned, as the list is
// sorted by name and then path. Empty when there is none.
util::SharedPtr<Preset> PresetDataController::findPreset(const FastString& name)
{
    std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
    for (const auto& preset : _impl->_presets)
        if (preset->name() == name)
            return preset;
    return {};
}

// A pure lookup: an unknown name gives an empty pointer, where tagOrCreate would make the tag.
util::SharedPtr<PresetTag> PresetDataController::findTag(const FastString& name) const
{
    std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
    auto it = _impl->_tags.find(name);
    return it == _impl->_tags.end() ? util::SharedPtr<PresetTag>() : it->second;
}

util::SharedPtr<PresetTag> PresetDataController::tagOrCreate(const FastString& name)
{
    return _impl->tagOrCreate(name).first;
}

std::vector<util::SharedPtr<PresetTag>> PresetDataController::tags(const TagNameSorter& sorter) const
{
    std::vector<util::SharedPtr<PresetTag>> result;
    {
        std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
        for (const auto& [name, tag] : _impl->_tags)
            if (!isFilterTagName(name))
                result.push_back(tag);
    }
    const TagNameSorter copy = sorter;
    // Sorted on the local copy, outside the lock. The sort is stable, so tags the sorter holds
    // equal stay in the map's name order.
    std::stable_sort(result.begin(), result.end(), copy);
    return result;
}

void PresetDataController::addPresetToTag(const util::SharedPtr<Preset>& preset, const FastString& tagName)
{
    waitForLoading();
    auto [tag, created] = _impl->tagOrCreate(tagName);
    tag->addPreset(preset);
    // The preset is in the tag before either signal goes out, and a new tag is announced before
    // the preset in it, so a listener meets the tag first.
    if (created)
        tagsChanged.emit();
    presetAddedToTag.emit(TagAndPreset{tag, preset});
}

// True means that the mark really changed. An unknown preset, an unchanged mark and a library
// without the "Favorites" tag all give false.
bool PresetDataController::setFavorite(const util::SharedPtr<Preset>& preset, bool favorite)
{
    // Tags have no lock of their own: the loader must be done with them.
    waitForLoading();
    if (!preset || !_impl->holds(preset)) {
        // Nothing changed, so the caller is told so.
        ORU_LOG(debug::LogWarning, " Preset does not exist.");
        return false;
    }
    if (preset->isFavorite() == favorite)
        return false;
    // Looked up before the mark is touched: without the tag, neither changes and the two stay in
    // agreement.
    auto tag = findTag(FastString("Favorites"));
    if (!tag)
        return false;
    preset->setFavorite(favorite);
    if (favorite)
        tag->addPreset(preset);
    else
        tag->removePreset(preset);
    return true;
}

// Applies to the presets present now; createUserPreset and updatePreset give the stored size to
// the ones they make.
void PresetDataController::setThumbnailSize(const math::Vec2i& size)
{
    std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
    _impl->_thumbnailSize = size;
    for (const auto& preset : _impl->_presets)
        preset->setThumbnailSize(size);
}

math::Vec2i PresetDataController::thumbnailSize() const
{
    std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
    return _impl->_thumbnailSize;
}

void PresetDataController::resetThumbnails()
{
    // Walks a copy of the list, so the mutex is not held during the resets.
    for (const auto& preset : presets())
        preset->resetThumbnail();
}

// Loading

void PresetDataController::startLoading()
{
    // A second call lets the first load finish, since replacing the thread object while its thread
    // still runs must not happen.
    waitForLoading();
    // Runs on the loader thread, or on the caller's when no thread can be had. Nothing called from
    // here may use waitForLoading: the loader would try to join itself.
    const util::Function0<void> load([this] {
        ConfigurationList builtIn;
        FastString resources = _impl->_resourceFolder;
        if (resources.empty() && gui::hasApplication())
            resources = gui::application()->resourceFolder();
        // Both folders count as built-in; one that does not exist is passed over.
        for (const char* folder : {"presets", "styles"}) {
            const FastString path = filesystem::join(resources, FastString(folder));
            if (!resources.empty() && filesystem::exists(path)) {
                ConfigurationList some = loadPresetFolder(path);
                builtIn.insert(builtIn.end(), some.begin(), some.end());
            }
        }
        createPresets(builtIn, Preset::BuiltIn);
        createPresets(loadPresetFolder(filesystem::join(productDataFolder(), FastString("/UserPresets"))),
                      Preset::Custom);
        createPresets(loadPresetFolder(filesystem::join(productDataFolder(), FastString("/ImportedPresets"))),
                      Preset::Imported);
        // These tags exist even if no file names them, and setFavorite and addToRecentlyUsed
        // depend on that because they only look their tag up. Coming after the three createPresets
        // calls, a tag first made here is handed the complete preset list.
        for (const char* name : {"All", "Custom", "Imported", "Favorites", "RecentlyUsed"})
            tagOrCreate(FastString(name));
        // Last step, so listeners of presetsChanged find presets and tags in place.
        _impl->_loaded.emit();
    });
    try {
        _impl->_loaderThread = std::make_unique<thread::Thread>(load);
    } catch (const std::exception& e) {
        // Slower, but the library is there all the same.
        ORU_LOG(debug::LogWarning,
                "The system refused the preset loader's thread (%*): the presets load on this "
                "thread") %
            e.what();
        load();
    }
}

void PresetDataController::setResourceFolder(const FastString& folder)
{
    // Call this before startLoading: the loader reads the value without taking the mutex.
    _impl->_resourceFolder = folder;
}

void PresetDataController::waitForLoading()
{
    // A thread is joined once; the object goes with it.
    if (_impl->_loaderThread) {
        // With the pointer reset, later calls return at once. This must not be reached on the
        // loader thread.
        _impl->_loaderThread->join();
        _impl->_loaderThread.reset();
    }
}

void PresetDataController::createPresets(const ConfigurationList& configurations, int kind)
{
    for (const auto& configuration : configurations) {
        if (!configuration)
            continue;
        // One faulty file never hides the ones after it: it is skipped and logged.
        try {
            // A file without the "general" group is passed over without a log entry.
            const int group = configuration->groupIndex(General);
            if (group < 0)
                continue;
            // Tested before construction, because the Preset constructor would name such a file
            // "NoName" and let it in.
            if (configuration->getString(group, FastString("name"), FastString()).empty()) {
                ORU_LOG(debug::LogWarning, "Preset file without a name is skipped: %*") % configuration->name();
                continue;
            }
            util::SharedPtr<Preset> preset;
            switch (kind) {
            case Preset::Custom: preset = util::makeShared<TypedPreset<Preset::Custom>>(configuration); break;
            case Preset::Imported: preset = util::makeShared<TypedPreset<Preset::Imported>>(configuration); break;
            default: preset = util::makeShared<TypedPreset<Preset::BuiltIn>>(configuration); break;
            }
            {
                std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
                // An equal preset, with the same name and path, is dropped here before it can
                // reach a tag.
                if (!insertSorted(_impl->_presets, preset))
                    continue;
            }
            // The file's own tags win over the fallback. A custom file without tags goes to
            // "Custom", one tagged "Warm" goes to "Warm" alone, and a built-in file without tags
            // gets none here.
            std::vector<FastString> tagNames = configuration->getStringArray(group, FastString("tags"), {});
            if (tagNames.empty() && kind == Preset::Custom)
                tagNames.push_back(FastString("Custom"));
            if (tagNames.empty() && kind == Preset::Imported)
                tagNames.push_back(FastString("Imported"));
            for (const auto& name : tagNames) {
                // Only marked presets belong to the favourites, so that the mark and the tag agree.
                if (name == FastString("Favorites"))
                    preset->setFavorite(true);
                // Goes to the tag directly instead of through addPresetToTag, which would wait for
                // the loader this runs on.
                tagOrCreate(name)->addPreset(preset);
            }
        } catch (const filesystem::FSException& e) {
            ORU_LOG(debug::LogError, "FSException: %*") % e.what();
        }
    }
}

// Applying

void PresetDataController::applyPreset(const util::SharedPtr<Preset>& preset, bool add)
{
    auto app = _controller.lock();
    if (!preset || !app || !app->imageAvailable.get())
        return;
    // The command manager may be absent; the change is then made without an undo group.
    auto commands = app->commandManager.get();
    if (commands)
        commands->beginCommandGroup();
    // The posted call may run after the controller is gone, so it holds a weak reference and looks
    // the library up again. The preset itself is held strongly.
    util::WeakPtr<ApplicationController> weakApp = app;
    callOnGuiThread(util::Function0<void>([weakApp, preset] {
        if (auto a = weakApp.lock(); a && a->presetDataController)
            a->presetDataController->addToRecentlyUsed(preset);
    }));
    BaseFilterModuleSerializer::ModuleList modules;
    if (app->filterModuleSerializer)
        modules = app->filterModuleSerializer->deserializeModuleList(preset->configurationRef(), true);
    // Just the first module is applied, even if the configuration holds several; applyStyle takes
    // the whole list.
    if (!modules.empty() && modules.front() && app->filterModuleListController) {
        // A module of the same kind takes the preset's values in place, so the change is undoable.
        app->filterModuleListController->addFilterModule(modules.front(), add, true);
    } else {
        ORU_LOG(debug::LogWarning, "PresetListBrowser::setFilterList:: Filter module can not be created for preset: %* ") %
            preset->name();
    }
    // Reached whether or not a module was made, so the group opened above is closed in both cases.
    if (commands)
        commands->endCommandGroup(i18n::translate(FastString("PRESET")) + FastString("\t") +
                                  i18n::translate(preset->name()) + FastString("\t"));
}

// Hands the preset's complete module list to the list controller, with add passed along. Unlike
// applyPreset, it does not enter the preset in the recently used ones.
void PresetDataController::applyStyle(const util::SharedPtr<Preset>& preset, bool add)
{
    auto app = _controller.lock();
    if (!preset || !app || !app->imageAvailable.get())
        return;
    BaseFilterModuleSerializer::ModuleList modules;
    if (app->filterModuleSerializer)
        modules = app->filterModuleSerializer->deserializeModuleList(preset->configurationRef(), true);
    // Tested before the command group is opened, so this return leaves no group unfinished.
    if (modules.empty()) {
        ORU_LOG(debug::LogWarning, "Preset filter module can not be created");
        return;
    }
    auto commands = app->commandManager.get();
    if (commands)
        commands->beginCommandGroup();
    if (app->filterModuleListController)
        app->filterModuleListController->setModuleList(modules, add);
    const auto& configuration = preset->configurationRef();
    if (configuration->hasKey(General, FastString("expanded"))) {
        // Counted after setModuleList, so the limit is the list as it now stands. With three
        // modules, an "expanded" value of 5 is logged and ignored, 2 is taken, and the index
        // already active causes neither a change nor a warning.
        const int32_t count = static_cast<int32_t>(app->filterModules.get().size());
        const int32_t index =
            configuration->getInt(General, FastString("expanded"), static_cast<int32_t>(modules.size()) - 1);
        // The index comes from a file: only an index of a module that exists is taken.
        if (index >= 0 && index < count && index != app->activeFilterModuleIndex.get())
            app->activeFilterModuleIndex.set(index);
        else if (index < 0 || index >= count)
            ORU_LOG(debug::LogWarning, "Preset '%*' names module %* of %*; ignored.") % preset->name() % index % count;
    }
    if (app->filterModuleListController)
        app->filterModuleListController->setAppliedPresetName(i18n::translate(preset->name()));
    if (commands)
        commands->endCommandGroup(i18n::translate(FastString("PRESET")) + FastString("\t") +
                                  i18n::translate(preset->name()) + FastString("\t"));
}

void PresetDataController::addToRecentlyUsed(const util::SharedPtr<Preset>& preset)
{
    // The tag may still be in the loader's hands, and tags have no lock.
    waitForLoading();
    if (!preset)
        return;
    if (auto tag = findTag(FastString("RecentlyUsed")))
        tag->addPreset(preset);
}

// Creating, importing and changing

FastString PresetDataController::uniqueName(const FastString& name, const util::SharedPtr<Preset>& excluded) const
{
    // Works on a copy of the list. If "Warm" and "Warm_1" are taken, "Warm" becomes "Warm_2"; a
    // free name comes back unchanged.
    const PresetList all = presets();
    auto taken = [&](const FastString& candidate) {
        return std::any_of(all.begin(), all.end(), [&](const auto& p) {
            // The excluded preset is recognised by its path, so a preset that is renamed or
            // updated may keep its own name instead of gaining a number.
            return p->name() == candidate && !(excluded && p->path() == excluded->path());
        });
    };
    if (!taken(name))
        return name;
    // Repeat until the candidate is free: one pass in name order misses "X_10" after "X_1".
    for (int64_t counter = 1;; ++counter) {
        const FastString candidate = name + FastString("_") + FastString::fromInt(counter);
        if (!taken(candidate))
            return candidate;
    }
}

namespace {

// Finds a path that does not exist yet. With startAtOne, "Warm" and "_up_" give "Warm_up_1.op"
// straight away; without it, "Warm.op" is tried first and "Warm_1.op" follows if that is taken.
FastString numberedPath(const FastString& folder, const FastString& stem, const char* infix, bool startAtOne)
{
    if (!startAtOne) {
        const FastString plain = folder + FastString("/") + stem + FastString(".op");
        if (!filesystem::exists(plain))
            return plain;
    }
    for (int64_t n = 1;; ++n) {
        const FastString path =
            folder + FastString("/") + stem + FastString(infix) + FastString::fromInt(n) + FastString(".op");
        if (!filesystem::exists(path))
            return path;
    }
}

// Whether the file just written loads into the same state: the copy is all that is kept of an import.
bool readsBack(const Configuration& written, const FastString& path)
{
    // The copy needs the same class as the original, because a plain Configuration has no filter
    // content to compare.
    util::SharedPtr<Configuration> copy;
    if (dynamic_cast<const FilterModuleXMLConfiguration*>(&written))
        copy = util::makeShared<FilterModuleXMLConfiguration>();
    else
        copy = util::makeShared<Configuration>();
    return copy->load(path) && copy->toXmlText() == written.toXmlText();
}

// The stem of an imported file name; path parts are dropped so the copy stays in its folder.
FastString safeStem(const FastString& fileName)
{
    // "../x/Warm.op" gives "Warm". An empty stem or one made of dots alone, "." or "..", becomes
    // "Preset", as it could not name a file.
    FastString stem = filesystem::removeExtension(filesystem::fileName(fileName));
    stem = filesystem::sanitizeFileName(stem, FastString("_"));
    if (stem.empty() || stem == FastString(".") || stem == FastString(".."))
        stem = FastString("Preset");
    return stem;
}

} // namespace

// Writes the given state as a new file and adds it to the library as a custom preset under a free
// name. Returns empty when the folder or the file cannot be written.
util::SharedPtr<Preset> PresetDataController::createUserPreset(const FastString& requestedName,
                                                               const util::SharedPtr<Configuration>& configuration,
                                                               bool replace)
{
    if (!configuration)
        return {};
    waitForLoading();
    try {
        const FastString name = uniqueName(requestedName);
        // A copy is stored, so the caller's configuration keeps its own name, tags and root name.
        auto stored = util::makeShared<PresetFileConfiguration>(configuration);
        stored->setString(General, FastString("name"), name, true);
        stored->setStringArray(General, FastString("tags"), {FastString("Custom")}, false);
        const FastString folder = userPresetFolder();
        ORU_LOG(debug::LogDebug, "Getting User Preset Path Directory '%*'") % folder;
        if (!filesystem::exists(folder)) {
            try {
                filesystem::createDirectories(folder);
            } catch (const filesystem::FSException& e) {
                ORU_LOG(debug::LogError, "Could not create directory '%1'! Exception was %2") % folder % e.what();
                return {};
            }
        }
        // With replace, the file remembered by updatePreset is written over. With no file
        // remembered, replace has no effect and a new numbered path is taken.
        const FastString path =
            replace && !_impl->_replacePath.empty()
                ? _impl->_replacePath
                : numberedPath(folder, filesystem::sanitizeFileName(name, FastString("_")), "_up_", true);
        stored->setString(General, FastString("uid"), creationStamp(), false);
        // Saved before a preset object exists, so a failure leaves list and tags untouched. The
        // remembered path is forgotten as well.
        if (!stored->saveAs(path, true)) {
            _impl->_replacePath = FastString();
            return {};
        }
        auto preset = util::makeShared<TypedPreset<Preset::Custom>>(stored);
        preset->setThumbnailSize(thumbnailSize());
        {
            std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
            insertSorted(_impl->_presets, preset);
        }
        // Called after the lock's scope has closed, because it emits signals and listeners should
        // not run under the mutex.
        addPresetToTag(preset, FastString("Custom"));
        return preset;
    } catch (const filesystem::FSException& e) {
        ORU_LOG(debug::LogError, "FSException: %*") % e.what();
    }
    return {};
}

// Checks the format, writes a copy into the import folder and adds it to the library. The name and
// tags are set on the passed configuration itself, which then belongs to the new preset, so a
// caller should not go on using it as its own.
util::SharedPtr<Preset> PresetDataController::importConfiguration(const FastString& fileName,
                                                                  const util::SharedPtr<Configuration>& configuration,
                                                                  const std::vector<FastString>& tagNames)
{
    if (!configuration)
        return {};
    waitForLoading();
    const FastString product = presetConfigurationName();
    try {
        const FastString folder = importedPresetFolder();
        if (!filesystem::exists(folder))
            filesystem::createDirectories(folder);
        // The root element must be exactly the one this program writes; a file with another
        // product's name is refused here.
        if (configuration->rootName() != product) {
            ORU_LOG(debug::LogError, "getConfigurationName is false: The imported file can not be loaded by preset "
                                     "browser. Data format differs from the one used in %*") %
                product;
            return {};
        }
        const int group = configuration->groupIndex(General);
        if (group < 0) {
            ORU_LOG(debug::LogError,
                    " The imported file can not be loaded by preset browser. Data format differs from the used one in %*") %
                product;
            return {};
        }
        const FastString name = configuration->getString(group, FastString("name"), FastString());
        if (name.empty()) {
            ORU_LOG(debug::LogError, "The imported preset does not have a name.");
            return {};
        }
        // The name is made free before the save, so the file and the library agree on it.
        configuration->setString(group, FastString("name"), uniqueName(name));
        configuration->setStringArray(General, FastString("tags"), tagNames, false);
        const FastString path = numberedPath(folder, safeStem(fileName), "_", false);
        // A copy that did not reach the disk is no import: the preset would vanish at the next start.
        if (!configuration->saveAs(path, true)) {
            ORU_LOG(debug::LogError, "Imported preset could not be written to %*") % path;
            return {};
        }
        if (!readsBack(*configuration, path)) {
            ORU_LOG(debug::LogError, "Imported preset written to %* does not read back; it was removed.") % path;
            ::unlink(path.c_str());
            return {};
        }
        // Made only after the file has been written and read back, so each refusal above leaves
        // list and tags unchanged.
        auto preset = util::makeShared<TypedPreset<Preset::Imported>>(configuration);
        {
            std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
            insertSorted(_impl->_presets, preset);
        }
        // Each tag name leads to its own presetAddedToTag signal; an empty list puts the preset in
        // the library without tagging it here.
        for (const auto& tag : tagNames)
            addPresetToTag(preset, tag);
        return preset;
    } catch (const filesystem::FSException& e) {
        ORU_LOG(debug::LogError, "FSException: %*") % e.what();
    }
    return {};
}

util::SharedPtr<Preset> PresetDataController::importPreset(const FastString& fileName,
                                                           const util::SharedPtr<Configuration>& configuration)
{
    return importConfiguration(fileName, configuration, {FastString("Imported")});
}

// The state is read from path, while fileName just supplies the stem of the copy's name. On
// failure the user sees an error if the application controller is still alive, and the caller gets
// an empty pointer.
util::SharedPtr<Preset> PresetDataController::importPresetFile(const FastString& fileName, const FastString& path)
{
    auto configuration = util::makeShared<FilterModuleXMLConfiguration>();
    configuration->load(path);
    auto preset = importPreset(fileName, configuration);
    if (!preset) {
        if (auto app = _controller.lock())
            app->showError(i18n::translate(FastString("Preset cannot be imported, it is an invalid file format.")));
    }
    return preset;
}

// Replaces a preset by a new object that is stored in the same file. Callers must go on with the
// returned pointer, as the old object is no longer in the library afterwards.
util::SharedPtr<Preset> PresetDataController::updatePreset(const util::SharedPtr<Preset>& old,
                                                           const util::SharedPtr<Configuration>& configuration)
{
    waitForLoading();
    if (!old || !_impl->holds(old)) {
        ORU_LOG(debug::LogWarning, "Update preset: Preset %* is missing.") % (old ? old->name() : FastString());
        return {};
    }
    if (!configuration)
        return {};
    // The new state is written over the old file first; only a written file replaces the old preset,
    // so a failed save loses nothing.
    try {
        auto stored = util::makeShared<PresetFileConfiguration>(configuration);
        // Passing old as the exception lets the preset keep its name; otherwise "Warm" would
        // collide with itself and become "Warm_1".
        stored->setString(General, FastString("name"), uniqueName(old->name(), old), true);
        stored->setStringArray(General, FastString("tags"), {FastString("Custom")}, false);
        stored->setString(General, FastString("uid"), creationStamp(), false);
        _impl->_replacePath = old->path();
        if (!stored->saveAs(_impl->_replacePath, true)) {
            _impl->_replacePath = FastString();
            return {};
        }
        // Read before the old preset leaves its tags, then given to the new one at the end, since
        // a new object starts unmarked.
        const bool favorite = old->isFavorite();
        {
            std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
            // The old preset leaves the tags and the list under one lock, so a lookup in the
            // library does not find it half removed.
            for (const auto& [name, tag] : _impl->_tags)
                tag->removePreset(old);
            auto& list = _impl->_presets;
            list.erase(std::remove(list.begin(), list.end(), old), list.end());
        }
        auto preset = util::makeShared<TypedPreset<Preset::Custom>>(stored);
        preset->setThumbnailSize(thumbnailSize());
        {
            std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
            insertSorted(_impl->_presets, preset);
        }
        addPresetToTag(preset, FastString("Custom"));
        // For an unmarked preset this returns early, as the new object is unmarked already.
        setFavorite(preset, favorite);
        return preset;
    } catch (const filesystem::FSException& e) {
        ORU_LOG(debug::LogError, "FSException: %*") % e.what();
    }
    return {};
}

bool PresetDataController::deletePreset(const util::SharedPtr<Preset>& preset)
{
    waitForLoading();
    // Only a preset of this library has its file deleted.
    if (!preset || !_impl->holds(preset)) {
        ORU_LOG(debug::LogWarning, "Preset deleting fails. No Preset %* is available.") %
            (preset ? preset->name() : FastString());
        return false;
    }
    try {
        // The file goes first: if that throws, the preset stays in the list and in its tags.
        filesystem::removeAll(preset->path());
    } catch (const filesystem::FSException& e) {
        ORU_LOG(debug::LogError, "FSException: %*") % e.what();
        return false;
    }
    std::vector<util::SharedPtr<PresetTag>> tags;
    {
        std::lock_guard<std::recursive_mutex> lock(_impl->_mutex);
        // The tags are copied so that removePreset can be called on them after the mutex is
        // released.
        for (const auto& [name, tag] : _impl->_tags)
            tags.push_back(tag);
        auto& list = _impl->_presets;
        list.erase(std::remove(list.begin(), list.end(), preset), list.end());
    }
    for (const auto& tag : tags)
        tag->removePreset(preset);
    return true;
}

bool PresetDataController::renamePreset(const util::SharedPtr<Preset>& preset, const FastString& name)
{
    waitForLoading();
    if (!preset)
        return false;
    const FastString oldName = preset->name();
    // uniqueName may add a number, so the name actually given can differ from the requested one.
    if (preset->setName(uniqueName(name, preset)))
        return true;
    // The file keeps the old name, so memory does too.
    preset->configurationRef()->setString(General, FastString("name"), oldName, true);
    // Sets the name in memory again and tries another save, whose result is not used: the rename
    // has failed either way.
    preset->setName(oldName);
    return false;
}

void PresetDataController::renamePresetByUser(const FastString& name, const util::SharedPtr<Preset>& preset)
{
    ORU_ASSERT(!name.empty());
    auto app = _controller.lock();
    if (name.empty() || !preset || !app)
        return;
    auto list = app->filterModuleListController;
    // Compared before the rename, because afterwards the preset no longer has the name the
    // controller knows.
    const bool current = list && preset->name() == list->appliedPresetName();
    if (!renamePreset(preset, name))
        app->showError(i18n::translate(FastString("Preset could not be renamed.")));
    // Read back from the preset, which may have received a numbered name, or its old one after a
    // failure.
    if (current)
        list->setAppliedPresetName(preset->name());
}

} // namespace oru::plugin_common
