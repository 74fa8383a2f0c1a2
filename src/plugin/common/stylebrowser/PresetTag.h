#pragma once
// A named, observable collection of presets. The controller keeps one per name; createPresetTag
// picks the kind: "Favorites" and "RecentlyUsed" persist in tag files, every other name is a plain
// sorted set. Only one thread uses a tag at a time (the loader, then the GUI thread).

#include "plugin/common/stylebrowser/Preset.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::plugin_common {

class PresetTag
{
public:
    PresetTag() = default;
    PresetTag(const PresetTag&) = delete;
    PresetTag& operator=(const PresetTag&) = delete;
    virtual ~PresetTag();

    virtual text::FastString name() const = 0;
    virtual uint64_t count() const = 0;
    virtual bool isEmpty() const = 0;
    virtual void addPreset(const util::SharedPtr<Preset>& preset) = 0;
    // True when the preset (the same object) was in the tag.
    virtual bool removePreset(const util::SharedPtr<Preset>& preset) = 0;
    // In display order.
    virtual PresetList presets() const = 0;

    util::Signal<uint64_t> countChanged;
    util::Signal<util::SharedPtr<Preset>> presetAdded;
    util::Signal<util::SharedPtr<Preset>> presetRemoved;
};

// Tags whose names are listed come first, in the list's order; under a stable sort the others keep
// their order.
class TagNameSorter
{
public:
    virtual ~TagNameSorter() = default;
    void addName(const text::FastString& name) { _names.push_back(name); }
    bool operator()(const util::SharedPtr<PresetTag>& a, const util::SharedPtr<PresetTag>& b) const;

private:
    std::vector<text::FastString> _names;
};

// "Favorites" and "RecentlyUsed" fill themselves from their tag files against the presets given.
util::SharedPtr<PresetTag> createPresetTag(const text::FastString& name, const PresetList& presets);

// The tag files' folder: the product data folder joined with "Favorites", or the one set.
text::FastString tagFileFolder();
// Moves the tag files (favourites, recently used) to another folder; empty restores the product
// data folder's. A batch run that must leave the person's settings as they were reads and writes a
// copy of theirs there. Set before the preset library loads.
void setTagFileFolder(const text::FastString& folder);

} // namespace oru::plugin_common
