/*
 * Checks when the shared collection settings reach the disk. Each block builds a SharedConfigFile,
 * changes or reads a value and destroys it, and the file is examined afterwards.
 */
#include "plugin/common/base/SharedConfigFile.h"

#include "plugin/common/base/FakeConstantsStore.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace oru::plugin_common {
namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SharedConfigFile, WritesBackOnlyInItsModeAndNeverOverAnUnreadableFile)
{
    test::DataHomeScope scope;
    const std::string folder = scope.home + "/Ferrow/Oru Collection";
    const std::string path = folder + "/OruCollection.cfg";
    {
        SharedConfigFile readOnly(SharedConfigFile::ReadOnly);
        readOnly.setString("EULA", "Accepted", "1", true);
    }
    // The value was set in memory, but the read-only mode left no file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        SharedConfigFile shared(SharedConfigFile::WriteBack);
        shared.setString("EULA", "Accepted", "1", true);
    }
    // The folder didn't exist before, so writing back must have created it as well.
    EXPECT_NE(readFile(path).find("name=\"Accepted\" type=\"string\" value=\"1\""), std::string::npos);
    {
        SharedConfigFile shared(SharedConfigFile::ReadOnly);
        EXPECT_EQ(shared.getString("EULA", "Accepted", "").toStdString(), "1");
    }

    // Cut off inside a tag, so it can't be parsed as XML.
    std::ofstream(path) << "<configuration><group";
    test::TestLogWriter log;
    {
        SharedConfigFile shared(SharedConfigFile::WriteBack);
        shared.setString("EULA", "Accepted", "2", true);
    }
    // The broken content must survive byte for byte, even though a value was set in write-back
    // mode.
    EXPECT_EQ(readFile(path), "<configuration><group");
}

} // namespace
} // namespace oru::plugin_common
