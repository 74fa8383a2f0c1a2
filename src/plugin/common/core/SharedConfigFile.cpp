#include "plugin/common/core/SharedConfigFile.h"

#include "debug/Log.h"
#include "eos/AppFolders.h"
#include "filesystem/FSOperations.h"
#include "plugin/common/core/PluginConstantsStore.h"

#include <exception>

#include <sys/stat.h>
#include <unistd.h>

namespace oru::plugin_common {

using text::FastString;

namespace {

FastString familyPath(const FastString& dataFolder, const PluginConstantsStore& constants)
{
    const FastString folder = filesystem::join(dataFolder, constants.collectionFolder());
    return filesystem::toForwardSlashes(filesystem::join(folder, constants.collectionConfigFileName()));
}

// Only root or this user may be able to change it: the file names the update host and holds the
// consent to send data. A link is not followed.
bool ownedSafely(const FastString& path, bool directory)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (directory ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return false;
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The all-users copy serves only when it exists, is safe and this user may write it; otherwise
// the user's own copy does. Neither mode creates the all-users copy.
FastString sharedFilePath()
{
    auto constants = PluginConstantsStore::instance();
    if (!constants)
        return FastString();
    const FastString common = familyPath(eos::commonAppDataFolder(), *constants);
    if (ownedSafely(filesystem::parentPath(common), true) && ownedSafely(common, false) &&
        ::access(common.c_str(), R_OK | W_OK) == 0)
        return common;
    return familyPath(eos::localAppDataFolder(), *constants);
}

// Moves a file that does not load out of the way under a new name, so that nothing in it is lost.
void keepAside(const FastString& path)
{
    FastString aside = path + FastString(".damaged");
    for (int n = 2; filesystem::exists(aside); ++n)
        aside = path + FastString(".damaged-") + FastString::fromInt(n, 10);
    filesystem::rename(path, aside);
    ORU_LOG(debug::LogError, "The shared configuration file '%*' could not be read; it was kept as '%*'.") % path %
        aside;
}

} // namespace

SharedConfigFile::SharedConfigFile(int mode) : _mode(mode)
{
    try {
        const FastString path = sharedFilePath();
        if (path.empty())
            return;
        if (filesystem::exists(path)) {
            if (load(path))
                return;
            if (_mode != WriteBack) {
                ORU_LOG(debug::LogWarning, "The shared configuration file '%*' could not be read.") % path;
                return;
            }
            keepAside(path);
        } else if (_mode != WriteBack) {
            return;
        }
        filesystem::createDirectories(filesystem::parentPath(path));
        _name = path;
        save(true);
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogWarning, "The shared configuration file is not available: %*") % e.what();
        clear();
        _name = FastString();
    }
}

SharedConfigFile::~SharedConfigFile()
{
    if (_mode == WriteBack && !_name.empty())
        save(true);
}

namespace {

struct Conversion
{
    int from;
    const char* to;
};

const FastString GeneralSettings("General Settings");

// Steps 1 and 2 of every conversion: only an integer found in the table is rewritten.
bool convert(Configuration& configuration, const FastString& group, const FastString& key,
             std::initializer_list<Conversion> table, FastString& result)
{
    if (configuration.valueType(group, key) != Configuration::Int)
        return false;
    const int stored = configuration.getInt(group, key, -1);
    for (const Conversion& c : table) {
        if (c.from == stored) {
            result = FastString(c.to);
            return true;
        }
    }
    return false;
}

const std::initializer_list<Conversion> BackgroundColors{{0, "LAST_SETTING"}, {1, "BLACK"}, {2, "GRAY"}, {3, "WHITE"}};

} // namespace

void upgradeConfiguration(Configuration* configuration)
{
    if (!configuration)
        return;
    Configuration& c = *configuration;
    FastString value;

    if (convert(c, GeneralSettings, FastString("def_preview_mode"),
                {{0, "LAST_SETTING"}, {1, "SIDE_BY_SIDE_VIEW"}, {2, "SPLIT_VIEW"}, {3, "SINGLE_VIEW"}}, value))
        c.setString(GeneralSettings, FastString("def_preview_mode"), value, true);

    // Step 5 of the zoom used to be 12.5 % only in one sibling product's file.
    const bool keepsEighth = filesystem::fileName(c.name()) == FastString("Luxfold2.cfg");
    if (convert(c, GeneralSettings, FastString("def_zoom_state"),
                {{0, "Z_400"},
                 {1, "Z_200"},
                 {2, "Z_100"},
                 {3, "Z_050"},
                 {4, "Z_025"},
                 {5, keepsEighth ? "Z_012" : "LAST_SETTING"},
                 {6, "Z_006"},
                 {7, "LAST_SETTING"}},
                value))
        c.setString(GeneralSettings, FastString("def_zoom_state"), value, true);

    if (convert(c, GeneralSettings, FastString("def_backgroundColorMode"), BackgroundColors, value))
        c.setString(GeneralSettings, FastString("def_backgroundColorMode"), value, false);

    if (c.valueType(GeneralSettings, FastString("def_appearance")) == Configuration::Int) {
        if (convert(c, GeneralSettings, FastString("def_appearance"), BackgroundColors, value))
            c.setString(GeneralSettings, FastString("def_backgroundColorMode"), value, false);
        c.removeKey(GeneralSettings, FastString("def_appearance"));
    }

    const FastString afterOk("AfterOKClick Settings");
    if (convert(c, afterOk, FastString("action_after_ok"),
                {{0, "FILTER_TO_CURRENT_LAYER"}, {1, "FILTER_TO_SEPERATE_LAYER"}}, value))
        c.setString(afterOk, FastString("action_after_ok"), value, true);
}

} // namespace oru::plugin_common
