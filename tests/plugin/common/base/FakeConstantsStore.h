/*
 * Gives a test fixed product constants and its own data folders. DataHomeScope builds a temporary
 * tree, saves three environment variables, points them into the tree and registers a
 * FakeConstantsStore; its destructor puts the variables back and deletes the tree. The environment
 * belongs to the whole process, so the scope must be created before the code that looks up folders
 * and must outlive its use of them.
 */
#pragma once
// The product's constants for tests, and a scope that points the per-user data folder at a fresh
// temporary folder with a registered store for its lifetime.

#include "plugin/common/core/PluginConstantsStore.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace oru::test {

// The folder and file names here are repeated in DataHomeScope::productFolder and configPath and
// in the paths some tests build, so they have to change together.
struct FakeConstantsStore : plugin_common::PluginConstantsStore
{
    using FastString = text::FastString;
    FastString productName() const override { return "Tonvale 2"; }
    FastString applicationName() const override { return "Tonvale 2"; }
    FastString productNameWithoutBlanks() const override { return "Tonvale2"; }
    FastString codeName() const override { return "varnel"; }
    FastString productAbbreviation() const override { return "tvl2"; }
    FastString version() const override { return "5.0.1.61"; }
    FastString collectionFolder() const override { return "/Ferrow/Oru Collection/"; }
    FastString collectionConfigFileName() const override { return "OruCollection.cfg"; }
    FastString productFolder() const override { return "/Ferrow/Tonvale 2/"; }
    FastString windowTitle() const override { return "Tonvale 2"; }
    FastString configFileName() const override { return "Tonvale2.cfg"; }
    FastString revision() const override { return "61"; }
    FastString defaultLanguage() const override { return "en"; }
    FastString hostAbbreviation() const override { return "ps"; }
    bool isPhotoshopHost() const override { return true; }
    bool hostOffersAfterOkChoice() const override { return true; }
    bool hostShowsDialog() const override { return true; }
    bool isLightroomHost() const override { return false; }
    bool isStandalone() const override { return false; }
};

// XDG_DATA_HOME, XDG_DATA_DIRS and XDG_RUNTIME_DIR in a fresh temporary folder, a registered
// constants store. The private runtime folder keeps stand-alone editors of tests that run at the same
// time from taking each other for the program's first instance.
class DataHomeScope
{
public:
    DataHomeScope() : store(new FakeConstantsStore)
    {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/oru_datahome_XXXXXX";
        root = mkdtemp(pattern);
        home = root + "/home";
        shared = root + "/shared";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(shared);
        const std::string runtime = root + "/runtime";
        std::filesystem::create_directories(runtime);
        // Replaces whatever mode the umask left with 0700, since a runtime folder is expected to
        // be accessible to its owner alone.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        // All three values are saved before the first setenv; later the originals would be lost.
        saveEnv("XDG_DATA_HOME", _oldHome, _hadHome);
        saveEnv("XDG_DATA_DIRS", _oldDirs, _hadDirs);
        saveEnv("XDG_RUNTIME_DIR", _oldRuntime, _hadRuntime);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("XDG_DATA_DIRS", shared.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        plugin_common::PluginConstantsStore::registerInstance(store);
    }
    ~DataHomeScope()
    {
        store.reset();
        restoreEnv("XDG_DATA_HOME", _oldHome, _hadHome);
        restoreEnv("XDG_DATA_DIRS", _oldDirs, _hadDirs);
        restoreEnv("XDG_RUNTIME_DIR", _oldRuntime, _hadRuntime);
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // A copy would restore the environment and delete the folder a second time, while the other
    // scope still used them.
    DataHomeScope(const DataHomeScope&) = delete;
    DataHomeScope& operator=(const DataHomeScope&) = delete;

    // Has no trailing slash, unlike the store's productFolder, so callers append "/" themselves.
    std::string productFolder() const { return home + "/Ferrow/Tonvale 2"; }
    std::string configPath() const { return productFolder() + "/Tonvale2.cfg"; }

    std::string root;
    std::string home;
    std::string shared;
    util::SharedPtr<plugin_common::PluginConstantsStore> store;

private:
    static void saveEnv(const char* name, std::string& value, bool& had)
    {
        const char* v = std::getenv(name);
        // Remembers whether the variable existed, because an unset one and an empty one both leave
        // value empty. Only the flag tells restoreEnv to unset it again.
        had = v != nullptr;
        value = v ? v : "";
    }
    static void restoreEnv(const char* name, const std::string& value, bool had)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    std::string _oldHome, _oldDirs, _oldRuntime;
    bool _hadHome = false, _hadDirs = false, _hadRuntime = false;
};

} // namespace oru::test
