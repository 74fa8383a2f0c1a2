/*
 * Holds a preset's configuration, name and thumbnail state, and supplies the helpers that order
 * presets, find and load their files and name their folders. A preset starts with a blank image
 * shared by the live presets; a delivered thumbnail replaces it and a reset puts it back. The
 * blank is counted by construction and destruction, so it exists from the first preset to the
 * last. The folder helpers feed loadConfigurations, whose results become presets elsewhere.
 */
#include "plugin/common/stylebrowser/Preset.h"

#include "debug/Log.h"
#include "eos/AppFolders.h"
#include "filesystem/FSOperations.h"
#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "gui/FileOpenDialog.h"
#include "gui/LogicalImage.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "plugin/common/core/PluginConstantsStore.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

namespace oru::plugin_common {

using text::FastString;

namespace {

const FastString General("general");
const FastString NameKey("name");

// Presets are made on the loader thread while the GUI thread drops others: the count and the
// blank image change together under this lock.
std::mutex& blankMutex()
{
    static std::mutex m;
    return m;
}
// The returned reference may be used only while blankMutex() is held; the same goes for
// blankSlot().
size_t& liveCount()
{
    static size_t count = 0;
    return count;
}
util::SharedPtr<imaging::Image>& blankSlot()
{
    static util::SharedPtr<imaging::Image> image;
    return image;
}

// The count goes up on each call, because the increment stands left of the ||. The second test
// makes the image anew if the slot is empty although presets are counted, as after an allocation
// that threw.
util::SharedPtr<imaging::Image> acquireBlank()
{
    std::lock_guard<std::mutex> lock(blankMutex());
    if (liveCount()++ == 0 || !blankSlot()) {
        auto data = imaging::ImageData<std::uint8_t, 4>::createShared(126, 126);
        // Cleared row by row, since the stride may be larger than the 126 * 4 = 504 bytes of
        // pixels in a row.
        for (int32_t y = 0; y < data->height(); ++y)
            std::memset(data->data() + y * data->stride(), 0, static_cast<size_t>(data->width()) * 4);
        blankSlot() = imaging::Image::fromImageData(data);
    }
    return blankSlot();
}

void releaseBlank()
{
    std::lock_guard<std::mutex> lock(blankMutex());
    if (liveCount() > 0 && --liveCount() == 0)
        blankSlot().reset();
}

} // namespace

PresetFileConfiguration::PresetFileConfiguration(const util::SharedPtr<Configuration>& source)
{
    // The filters are added one by one after copyFrom, with the ids, parameters and control points
    // matched by index. A source of another class has its base content copied, and a null source
    // leaves just the root name.
    if (auto filters = util::dynamicPointerCast<FilterModuleXMLConfiguration>(source)) {
        const FilterModuleXMLConfiguration copy(filters);
        copyFrom(copy);
        for (size_t i = 0; i < copy.filterIds().size(); ++i)
            addFilter(copy.filterIds()[i], copy.filterParameters(i), copy.filterControlPoints(i));
    } else if (source) {
        copyFrom(*source);
    }
    // Set after the copying, so the preset root name stands whatever the source was.
    _rootName = presetConfigurationName();
}

Preset::Preset(const util::SharedPtr<Configuration>& configuration) : _configuration(configuration)
{
    if (!_configuration)
        _configuration = util::makeShared<FilterModuleXMLConfiguration>();
    _name = _configuration->getString(General, NameKey, FastString());
    if (_name.empty()) {
        ORU_LOG(debug::LogWarning, "Can not find preset name in configuration.");
        _name = FastString("NoName");
        _configuration->setString(General, NameKey, _name, true);
    }
    _blank = acquireBlank();
    _image = util::staticPointerCast<gui::SimpleLogicalImage>(gui::SimpleLogicalImage::create(_blank));
}

// Both references go before the count does, so the last preset's releaseBlank really frees the
// image.
Preset::~Preset()
{
    _image.reset();
    _blank.reset();
    releaseBlank();
}

// The name in memory changes even when the save fails; a caller that needs the old one back must
// restore it, as renamePreset does.
bool Preset::setName(const FastString& name)
{
    _configuration->setString(General, NameKey, name, true);
    _name = name;
    return _configuration->save(true);
}

FastString Preset::path() const
{
    return _configuration->name();
}

util::SharedPtr<FilterModuleXMLConfiguration> Preset::configuration() const
{
    return util::dynamicPointerCast<FilterModuleXMLConfiguration>(_configuration);
}

util::SharedPtr<imaging::Image> Preset::thumbnail() const
{
    return _image ? _image->image(math::Vec2i(0, 0)) : util::SharedPtr<imaging::Image>();
}

void Preset::setFavorite(bool favorite)
{
    if (_favorite == favorite)
        return;
    // Stored before the signal, so a listener that asks isFavorite() reads the new mark.
    _favorite = favorite;
    favoriteChanged.emit();
}

void Preset::deliverThumbnail(const util::WeakPtr<Preset>& weak, const util::SharedPtr<imaging::Image>& image,
                              const util::SharedPtr<const icc::ColorProfile>& profile)
{
    auto preset = weak.lock();
    if (!preset || !image)
        return;
    preset->_profile = profile;
    // Profile, image and ready flag are in place before the area signal, so a redraw it causes
    // finds them together.
    preset->_image->setImage(image, math::Vec2i(0, 0));
    preset->_thumbnailReady = true;
    preset->_image->_onAreaChanged.emit(math::Recti(0, 0, image->size().x, image->size().y));
}

// Clearing the requested flag lets the thumbnail be asked for again. No area signal is sent from
// here.
void Preset::resetThumbnail()
{
    _profile.reset();
    _image->setImage(_blank, math::Vec2i(0, 0));
    _thumbnailRequested = false;
    _thumbnailReady = false;
}

// Empty while no preset is alive.
util::SharedPtr<imaging::Image> Preset::blankImage()
{
    std::lock_guard<std::mutex> lock(blankMutex());
    return blankSlot();
}

size_t Preset::livePresetCount()
{
    std::lock_guard<std::mutex> lock(blankMutex());
    return liveCount();
}

bool presetLess(const util::SharedPtr<Preset>& a, const util::SharedPtr<Preset>& b)
{
    const int byName = a->name().compare(b->name());
    if (byName != 0)
        return byName < 0;
    return a->path() < b->path();
}

// lower_bound finds the first entry that is not less than the preset; if the preset is not less
// than that entry either, name and path are both equal. Two presets that share a name but not a
// path are both kept. The list must already be in presetLess order.
bool insertSorted(PresetList& list, const util::SharedPtr<Preset>& preset)
{
    auto at = std::lower_bound(list.begin(), list.end(), preset, presetLess);
    if (at != list.end() && !presetLess(preset, *at))
        return false;
    list.insert(at, preset);
    return true;
}

std::vector<FastString> listPresetFiles(const FastString& folder)
{
    std::vector<FastString> paths;
    if (!filesystem::exists(folder))
        return paths;
    try {
        for (filesystem::DirectoryIterator it(folder), end; it != end; ++it) {
            const FastString path = it.path();
            if (filesystem::isDirectory(path))
                continue;
            const std::string s = path.toStdString();
            // "/x/Warm.Op" gives "Op", which matches after toUpper. If the walk throws, the paths
            // found so far are still returned.
            const size_t dot = s.rfind('.');
            const FastString ext(dot == std::string::npos ? s : s.substr(dot + 1));
            if (ext.toUpper() == FastString("OP"))
                paths.push_back(path);
        }
    } catch (const filesystem::FSException& e) {
        ORU_LOG(debug::LogError, "FSException: %*") % e.what();
    }
    return paths;
}

ConfigurationList loadConfigurations(const std::vector<FastString>& paths)
{
    ConfigurationList result;
    for (const auto& path : paths) {
        auto configuration = util::makeShared<FilterModuleXMLConfiguration>();
        if (configuration->load(path))
            result.push_back(configuration);
    }
    return result;
}

ConfigurationList loadPresetFolder(const FastString& folder)
{
    return loadConfigurations(listPresetFiles(folder));
}

std::vector<gui::FileFilter> presetFileFilters()
{
    return {gui::FileFilter{FastString("Preset Files(*.OP )"), FastString("op;OP")}};
}

// Written as the root name by PresetFileConfiguration and demanded by importConfiguration, so a
// change here makes files with the former root unimportable.
FastString presetConfigurationName()
{
    auto store = PluginConstantsStore::instance();
    const FastString product = store ? store->productNameWithoutBlanks() : FastString("Tonvale2");
    return product + FastString("_preset");
}

FastString productDataFolder()
{
    auto store = PluginConstantsStore::instance();
    const FastString folder = store ? store->productFolder() : FastString("/Ferrow/Tonvale 2/");
    return eos::localAppDataFolder() + folder;
}

FastString userPresetFolder()
{
    return productDataFolder() + FastString("UserPresets");
}

FastString importedPresetFolder()
{
    return productDataFolder() + FastString("ImportedPresets");
}

FastString creationStamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const int64_t seconds = ms / 1000;
    const time_t whole = static_cast<time_t>(seconds);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // For second 1048577 and 5 ms the suffix is 1 * 1000 + 5 = 1005. The largest value,
    // 1048575999, still fits 32 signed bits.
    const int64_t suffix = (seconds % 1048576) * 1000 + ms % 1000;
    return FastString(text) + FastString::fromInt(suffix);
}

} // namespace oru::plugin_common
