/*
 * Checks how a user identifier is made, stored and read again, once through the real file store
 * under a temporary XDG_CONFIG_HOME and otherwise through an in-memory store. The stored form is
 * the 36 characters of the identifier plus a closing NUL, 37 bytes in all, and a value of that
 * size is taken as it stands. The in-memory store is shared with the FerrowUserID under test, so a
 * test can plant a value beforehand and look at what was written afterwards.
 */
#include "plugin/common/io/FerrowUserID.h"

#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace oru::plugin_common {
namespace {

class MemoryStore : public UserValueStore
{
public:
    std::map<std::string, std::string> values;
    bool failWrites = false;

    // A missing name returns false with an empty error, which keeps "nothing stored yet" apart
    // from a read that failed; bytes is left untouched then.
    bool query(const std::string& name, std::string& bytes, std::string& error) override
    {
        auto it = values.find(name);
        if (it == values.end()) {
            error.clear();
            return false;
        }
        bytes = it->second;
        return true;
    }
    bool set(const std::string& name, const std::string& bytes, std::string& error) override
    {
        if (failWrites) {
            error = "Permission denied";
            return false;
        }
        values[name] = bytes;
        return true;
    }
};

// The size is checked first, so the fixed positions below are in range. Dashes belong at 8, 13, 18
// and 23, lower-case hex digits elsewhere, and position 14, the start of the third group, holds
// the version digit 4 of a random UUID.
bool isLowerCaseUuid(const std::string& id)
{
    if (id.size() != 36)
        return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i])) || std::isupper(id[i]))
            return false;
    }
    return id[14] == '4';
}

TEST(FerrowUserID, FileStoreKeepsOnePrivateIdentifier)
{
    char pattern[] = "/tmp/oru-userid-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string config = pattern;
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv; later on the pointer
    // serves only to tell set from unset.
    const std::string saved = previous ? previous : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string folder = FileUserValueStore::defaultFolder();
    EXPECT_EQ(folder, config + "/Ferrow/registry/Software/Ferrow");

    test::TestLogWriter log;
    const std::string first = FerrowUserID().get();
    const std::string second = FerrowUserID().get();
    EXPECT_TRUE(isLowerCaseUuid(first)) << first;
    EXPECT_EQ(first, second);
    EXPECT_EQ(log.count(), 0u) << "a first run is no error";

    struct stat st;
    ASSERT_EQ(stat((folder + "/UserID").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 37);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Cuts one path component per round, from the inner Ferrow folder up to the outer one, and
    // stops before the temporary folder itself: four folders are checked.
    for (std::string f = folder; f.size() > config.size(); f = f.substr(0, f.rfind('/'))) {
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
    }
    // The temporary stream lives until the end of this whole declaration, so its buffer is still
    // valid while the string is filled.
    std::string stored((std::istreambuf_iterator<char>(std::ifstream(folder + "/UserID").rdbuf())),
                       std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, first + std::string(1, '\0'));

    if (previous)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // The deepest folder goes first because rmdir removes only empty ones. In the folders without
    // a UserID file the unlink simply fails.
    for (std::string f = folder; f.size() > config.size(); f = f.substr(0, f.rfind('/'))) {
        unlink((f + "/UserID").c_str());
        rmdir(f.c_str());
    }
    rmdir(config.c_str());
}

TEST(FerrowUserID, ValueOfWrongSizeIsLoggedAndReplaced)
{
    auto store = std::make_shared<MemoryStore>();
    // 19 characters and the NUL make the 20 bytes that the log message reports against the
    // expected 37.
    store->values["UserID"] = std::string(19, 'x') + std::string(1, '\0');
    test::TestLogWriter log;
    FerrowUserID id(store);
    const std::string made = id.get();
    EXPECT_TRUE(isLowerCaseUuid(made));
    EXPECT_EQ(log.countContaining("Invalid size for FerrowUserID value retrieved from registry (20 instead 37"), 1u);
    EXPECT_EQ(store->values["UserID"], made + std::string(1, '\0'));
    EXPECT_EQ(id.get(), made);
}

TEST(FerrowUserID, AnyValueOfTheRightSizeIsAccepted)
{
    auto store = std::make_shared<MemoryStore>();
    const std::string odd = "not a uuid but thirty-six characters";
    ASSERT_EQ(odd.size(), 36u);
    store->values["UserID"] = odd + std::string(1, '\0');
    EXPECT_EQ(FerrowUserID(store).get(), odd);
}

TEST(FerrowUserID, FailedWriteIsLoggedAndTheNewIdentifierStillServes)
{
    auto store = std::make_shared<MemoryStore>();
    store->failWrites = true;
    test::TestLogWriter log;
    FerrowUserID id(store);
    const std::string first = id.get();
    EXPECT_TRUE(isLowerCaseUuid(first));
    EXPECT_EQ(log.countContaining("Failed writing UserID to registry: Permission denied"), 1u);
    // Nothing could be stored, so the second call finds no value and makes another identifier: the
    // object itself does not remember the first.
    EXPECT_NE(id.get(), first);
}

} // namespace
} // namespace oru::plugin_common
