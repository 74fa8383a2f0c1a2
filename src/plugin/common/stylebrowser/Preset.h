#pragma once
// One preset file in memory: its whole configuration, its name, its favourite mark and its
// thumbnail. Built-in (kind 0), custom (1) and imported (2) presets differ only by TypedPreset's kind.
// Presets are made on the loader thread and used on the GUI thread; the shared blank thumbnail is
// guarded, nothing else is.

#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <vector>

namespace oru::icc {
class ColorProfile;
}
namespace oru::imaging {
class Image;
}
namespace oru::gui {
class SimpleLogicalImage;
struct FileFilter;
}

namespace oru::plugin_common {

// The content of a preset file as this program writes it: a copy of a filter state under the
// preset root element.
class PresetFileConfiguration : public FilterModuleXMLConfiguration
{
public:
    // Copies groups and filters (of a filter-module configuration) and takes the preset root name.
    explicit PresetFileConfiguration(const util::SharedPtr<Configuration>& source);
    void setRootName(const text::FastString& name) { _rootName = name; }
};

class Preset
{
public:
    enum Kind
    {
        BuiltIn = 0,
        Custom = 1,
        Imported = 2,
    };

    // A configuration without "general"/"name" is named "NoName" (in memory only).
    explicit Preset(const util::SharedPtr<Configuration>& configuration);
    Preset(const Preset&) = delete;
    Preset& operator=(const Preset&) = delete;
    virtual ~Preset();

    virtual int kind() const = 0;

    text::FastString name() const { return _name; }
    // Writes the name into the configuration and saves the file; the result is the save's.
    bool setName(const text::FastString& name);
    const util::SharedPtr<Configuration>& configurationRef() const { return _configuration; }
    // The file path of the preset (the configuration's name).
    text::FastString path() const;
    // The filter state as the filter-module layer reads it; empty when the configuration is of
    // another class.
    virtual util::SharedPtr<FilterModuleXMLConfiguration> configuration() const;

    // The thumbnail as widgets draw it: the blank image until one is delivered.
    const util::SharedPtr<gui::SimpleLogicalImage>& image() const { return _image; }
    util::SharedPtr<imaging::Image> thumbnail() const;
    util::SharedPtr<const icc::ColorProfile> thumbnailProfile() const { return _profile; }

    bool isFavorite() const { return _favorite; }
    void setFavorite() { setFavorite(true); }
    void clearFavorite() { setFavorite(false); }
    void setFavorite(bool favorite);

    bool isThumbnailRequested() const { return _thumbnailRequested; }
    void markThumbnailRequested() { _thumbnailRequested = true; }
    bool isThumbnailReady() const { return _thumbnailReady; }
    math::Vec2i thumbnailSize() const { return _thumbnailSize; }
    void setThumbnailSize(const math::Vec2i& size) { _thumbnailSize = size; }

    // GUI thread; nothing happens when the preset is gone.
    static void deliverThumbnail(const util::WeakPtr<Preset>& preset, const util::SharedPtr<imaging::Image>& image,
                                 const util::SharedPtr<const icc::ColorProfile>& profile);
    void resetThumbnail();

    // Emitted when the mark really changes.
    util::Signal<> favoriteChanged;

    // The shared blank thumbnail (126 x 126, RGBA8, all zero); alive while any preset is.
    static util::SharedPtr<imaging::Image> blankImage();
    static size_t livePresetCount();

private:
    util::SharedPtr<Configuration> _configuration;
    text::FastString _name;
    util::SharedPtr<gui::SimpleLogicalImage> _image;
    util::SharedPtr<imaging::Image> _blank;
    util::SharedPtr<const icc::ColorProfile> _profile;
    bool _favorite = false;
    bool _thumbnailRequested = false;
    bool _thumbnailReady = false;
    math::Vec2i _thumbnailSize{210, 126};
};

template <int N>
class TypedPreset final : public Preset
{
public:
    explicit TypedPreset(const util::SharedPtr<Configuration>& configuration) : Preset(configuration) {}
    ~TypedPreset() override = default;
    int kind() const override { return N; }
};

using PresetList = std::vector<util::SharedPtr<Preset>>;
using ConfigurationList = std::vector<util::SharedPtr<Configuration>>;

// By name, then by file path, both in FastString's byte order.
bool presetLess(const util::SharedPtr<Preset>& a, const util::SharedPtr<Preset>& b);
// Inserts at the preset's place; false (nothing inserted) when an equal preset is there.
bool insertSorted(PresetList& list, const util::SharedPtr<Preset>& preset);

// The regular files of the folder whose extension is "op" in any letter case, not recursive.
std::vector<text::FastString> listPresetFiles(const text::FastString& folder);
// The files that load; the others are left out (their load logs why).
ConfigurationList loadConfigurations(const std::vector<text::FastString>& paths);
ConfigurationList loadPresetFolder(const text::FastString& folder);
// "Preset Files(*.OP )" with "op;OP", for the file dialogs.
std::vector<gui::FileFilter> presetFileFilters();

// The root element of every preset file this program writes: "<product with version>_preset".
text::FastString presetConfigurationName();
// "<local app data>/Ferrow/Tonvale 2/" (or the constants store's product folder), with trailing '/'.
text::FastString productDataFolder();
text::FastString userPresetFolder();
text::FastString importedPresetFolder();
// The stamp of a new custom preset: UTC "YYYY-MM-DDTHH:MM:SS" and (seconds mod 2^20) * 1000 + ms.
text::FastString creationStamp();

} // namespace oru::plugin_common
