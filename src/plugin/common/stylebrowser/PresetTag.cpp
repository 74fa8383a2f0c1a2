/*
 * Keeps presets in named collections and carries two of them over between runs in XML files.
 * createPresetTag picks a class by name: an ordinary tag just keeps a sorted list, while the
 * favourites and recently used tags fill themselves from readTagNames when made and write their
 * file when destroyed. Stored names are matched against the presets handed in, so those must be
 * loaded before the two tags are created. Changes go out through the tag's signals, with a new
 * count sent ahead of the preset itself.
 */
#include "plugin/common/stylebrowser/PresetTag.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/FSOperations.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/io/Configuration.h"
#include "xml/XmlException.h"

#include <algorithm>
#include <set>

namespace oru::plugin_common {

using text::FastString;

PresetTag::~PresetTag() = default;

// Walks the listed names and lets the first one that matches either tag decide. With All, Custom
// and Favorites listed, Custom against Favorites is settled at Custom and gives true. Testing b
// first makes two tags of the same name compare false, as a sort requires of its ordering, and two
// unlisted tags count as equivalent.
bool TagNameSorter::operator()(const util::SharedPtr<PresetTag>& a, const util::SharedPtr<PresetTag>& b) const
{
    const FastString nameA = a->name();
    const FastString nameB = b->name();
    for (const auto& name : _names) {
        if (nameB == name)
            return false;
        if (nameA == name)
            return true;
    }
    return false;
}

namespace {

// Set once before the preset library loads, read after.
FastString& tagFileFolderInstead()
{
    // Created at the first call, so it does not depend on the order in which static objects of
    // different files are set up.
    static FastString folder;
    return folder;
}

} // namespace

FastString tagFileFolder()
{
    const FastString& instead = tagFileFolderInstead();
    return instead.empty() ? filesystem::join(productDataFolder(), FastString("Favorites")) : instead;
}

void setTagFileFolder(const FastString& folder)
{
    tagFileFolderInstead() = folder;
}

namespace {

const FastString FavoritesName("Favorites");
const FastString RecentlyUsedName("RecentlyUsed");
constexpr size_t RecentlyUsedLimit = 10;

// Takes the preset out of the tag's list and tells the tag's listeners; false when it was not there.
bool removeAndNotify(PresetTag& tag, PresetList& presets, const util::SharedPtr<Preset>& preset)
{
    // Compares pointers, so a different preset object with the same name is not taken out.
    auto it = std::find(presets.begin(), presets.end(), preset);
    if (it == presets.end())
        return false;
    // The list is changed before either signal, so a listener that asks the tag for its presets
    // already sees it without this one.
    presets.erase(it);
    tag.countChanged.emit(presets.size());
    tag.presetRemoved.emit(preset);
    return true;
}

// A plain tag whose list can fall out of order, since nothing tells it when a preset is renamed.
// addPreset repairs the order before inserting, while presets() is const and sorts a copy.
class DefaultPresetTag : public PresetTag
{
public:
    explicit DefaultPresetTag(const FastString& name) : _name(name) {}

    FastString name() const override { return _name; }
    uint64_t count() const override { return _presets.size(); }
    bool isEmpty() const override { return _presets.empty(); }

    void addPreset(const util::SharedPtr<Preset>& preset) override
    {
        // Names may have changed since the last insertion: sort again before inserting. Only then:
        // sorting at every insertion made loading a large library quadratic in sorts.
        if (!std::is_sorted(_presets.begin(), _presets.end(), presetLess))
            std::stable_sort(_presets.begin(), _presets.end(), presetLess);
        // A false result ends the call without a signal, so listeners do not refresh for nothing.
        if (!insertSorted(_presets, preset))
            return;
        countChanged.emit(_presets.size());
        presetAdded.emit(preset);
    }

    bool removePreset(const util::SharedPtr<Preset>& preset) override
    {
        return removeAndNotify(*this, _presets, preset);
    }

    PresetList presets() const override
    {
        PresetList copy = _presets;
        std::stable_sort(copy.begin(), copy.end(), presetLess);
        return copy;
    }

protected:
    FastString _name;
    PresetList _presets;
};

enum class TagFile
{
    Favorites,
    RecentlyUsed,
};

FastString tagFileName(TagFile tag)
{
    return tag == TagFile::Favorites ? FastString("Favorites_Styles.xml") : FastString("RecentlyUsed_Styles.xml");
}

// For reading: the loaded file (empty when it does not load); a missing file is created empty.
util::SharedPtr<Configuration> openTagFile(TagFile tag, bool forReading)
{
    // The exceptions caught here turn into a null result, which readTagNames treats as a file
    // without names.
    try {
        const FastString folder = tagFileFolder();
        if (!filesystem::exists(folder))
            filesystem::createDirectories(folder);
        FastString path = filesystem::join(folder, tagFileName(tag));
        if (forReading && tag == TagFile::RecentlyUsed && !filesystem::exists(path)) {
            const FastString favorites = filesystem::join(folder, tagFileName(TagFile::Favorites));
            if (filesystem::exists(favorites))
                path = favorites;
        }
        auto configuration = util::makeShared<Configuration>();
        if (forReading && filesystem::exists(path)) {
            // A file that does not load is moved aside now: the next write of the tag replaces it.
            if (!configuration->load(path) && !filesystem::isDirectory(path) && !setBrokenFileAside(path).empty())
                ORU_LOG(debug::LogWarning, "Tag file '%*' could not be read; it was kept aside.") % path;
            return configuration;
        }
        if (!configuration->saveAs(path, true))
            return {};
        return configuration;
    } catch (const filesystem::FSException& e) {
        ORU_LOG(debug::LogError, "FSException: %*") % e.what();
    } catch (const xml::XmlException& e) {
        ORU_LOG(debug::LogError, "XMLException: %*") % e.what();
    }
    return {};
}

std::vector<FastString> readTagNames(TagFile tag)
{
    std::vector<FastString> names;
    auto configuration = openTagFile(tag, true);
    if (!configuration)
        return names;
    const FastString tagName = tag == TagFile::Favorites ? FavoritesName : RecentlyUsedName;
    // Three layouts are accepted and tried in this order: a PresetStickyState group with a string
    // array per tag, a Favorites group whose keys are the names, and a group per preset with a
    // name entry. The last is the one writeTagFile produces.
    const FastString sticky("PresetStickyState");
    if (configuration->groupIndex(sticky) >= 0)
        return configuration->getStringArray(sticky, tagName, {});
    if (tag == TagFile::Favorites && configuration->groupIndex(FavoritesName) >= 0)
        return configuration->keys(FavoritesName);
    for (const auto& group : configuration->groupNames()) {
        const FastString name = configuration->getString(group, FastString("name"), FastString());
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

// Stored names only count once the application holds its preset library.
bool canMatchNames()
{
    auto app = ApplicationController::instance();
    return app && app->presetDataController;
}

FastString displayName(const util::SharedPtr<Preset>& preset)
{
    return preset->kind() == Preset::BuiltIn ? i18n::translate(preset->name()) : preset->name();
}

// The whole file is built in memory and saved once through a temporary twin, so a failure leaves
// the previous file as it was.
void writeTagFile(TagFile tag, const PresetList& presets, const char* errorText)
{
    // The tag destructors call this, and an exception leaving a destructor would end the program,
    // so errors are logged here instead of passed on.
    try {
        const FastString folder = tagFileFolder();
        if (!filesystem::exists(folder))
            filesystem::createDirectories(folder);
        Configuration configuration;
        int counter = 1;
        for (const auto& preset : presets) {
            if (tag == TagFile::Favorites)
                ORU_ASSERT(preset->isFavorite());
            // Two presets give the groups 1 and 2. The name is stored untranslated because
            // readTagNames matches on it, so the entries still match after a change of language;
            // ui_name is not read back here.
            const FastString group = FastString::fromInt(counter++);
            configuration.setString(group, FastString("name"), preset->name(), true);
            configuration.setString(group, FastString("ui_name"), displayName(preset), false);
        }
        // Only a successful save returns here. A false result and a caught exception both go on to
        // the message at the end.
        if (configuration.saveAs(filesystem::join(folder, tagFileName(tag)), true))
            return;
    } catch (const filesystem::FSException& e) {
        ORU_LOG(debug::LogError, "FSException: %*") % e.what();
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogError, "Exception: %*") % e.what();
    }
    ORU_LOG(debug::LogError, errorText);
}

// The marks on the presets and this list have to agree: a stored favourite is marked before it is
// added, and writeTagFile asserts the mark. Later changes reach the file only when the tag is
// destroyed.
class FavoritePresetTag final : public DefaultPresetTag
{
public:
    explicit FavoritePresetTag(const PresetList& all) : DefaultPresetTag(FavoritesName)
    {
        const std::vector<FastString> names = readTagNames(TagFile::Favorites);
        if (names.empty() || !canMatchNames())
            return;
        // The set drops repeated names and keeps each lookup short. When two presets share a
        // stored name, both become favourites.
        const std::set<FastString> wanted(names.begin(), names.end());
        for (const auto& preset : all) {
            if (wanted.count(preset->name())) {
                preset->setFavorite(true);
                addPreset(preset);
            }
        }
    }
    ~FavoritePresetTag() override { writeTagFile(TagFile::Favorites, presets(), "Could not write favorites xml"); }
};

// Holds at most ten presets, oldest first inside and newest first from presets(). The file keeps
// the inner order, so read() can replay it through addPreset.
class RecentlyUsedPresetTag final : public PresetTag
{
public:
    FastString name() const override { return RecentlyUsedName; }
    uint64_t count() const override { return _presets.size(); }
    bool isEmpty() const override { return _presets.empty(); }

    void addPreset(const util::SharedPtr<Preset>& preset) override
    {
        // A preset already held moves to the end, a full list loses its front, and otherwise the
        // list grows. Only growth changes the count: with ten held, an eleventh pushes out the
        // oldest and the count stays 10. presetAdded is sent in all three cases, but no
        // presetRemoved for the one pushed out.
        auto it = std::find(_presets.begin(), _presets.end(), preset);
        if (it != _presets.end()) {
            _presets.erase(it);
            _presets.push_back(preset);
        } else if (_presets.size() >= RecentlyUsedLimit) {
            _presets.erase(_presets.begin());
            _presets.push_back(preset);
        } else {
            _presets.push_back(preset);
            countChanged.emit(_presets.size());
        }
        presetAdded.emit(preset);
    }

    bool removePreset(const util::SharedPtr<Preset>& preset) override
    {
        return removeAndNotify(*this, _presets, preset);
    }

    PresetList presets() const override { return PresetList(_presets.rbegin(), _presets.rend()); }

    void read(const PresetList& all)
    {
        const std::vector<FastString> names = readTagNames(TagFile::RecentlyUsed);
        if (names.empty() || !canMatchNames())
            return;
        // Each match is added at the end, so stored names A, B, C make presets() return C, B, A.
        // Names without a preset are skipped, and for a shared name the first preset in the list
        // is taken.
        for (const auto& name : names) {
            auto found = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p->name() == name; });
            if (found != all.end())
                addPreset(*found);
        }
    }

    ~RecentlyUsedPresetTag() override
    {
        // Passes the inner order and not presets(), whose reversed order would turn the list round
        // at every restart.
        writeTagFile(TagFile::RecentlyUsed, _presets, "Could not write recently used xml");
    }

private:
    // Oldest first.
    PresetList _presets;
};

} // namespace

util::SharedPtr<PresetTag> createPresetTag(const FastString& name, const PresetList& presets)
{
    if (name == FavoritesName)
        return util::makeShared<FavoritePresetTag>(presets);
    if (name == RecentlyUsedName) {
        auto tag = util::makeShared<RecentlyUsedPresetTag>();
        // Runs before the tag is handed out, so the signals sent while reading reach no listener.
        tag->read(presets);
        return tag;
    }
    return util::makeShared<DefaultPresetTag>(name);
}

} // namespace oru::plugin_common
