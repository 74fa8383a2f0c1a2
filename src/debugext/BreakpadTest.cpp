#include "debugext/BreakpadTest.h"

#include "assert/Assert.h"
#include "debugext/BreakpadTestLinux.h"
#include "filesystem/FSOperations.h"

#include <vector>

namespace oru::debugext {

namespace {
BreakpadTest* s_breakpadTest = nullptr;
text::FastString s_folder;
bool s_createdFolder = false;
} // namespace

BreakpadTest::~BreakpadTest() = default;

void BreakpadTest::initialize(const text::FastString& crashFolder, const CrashInformation& info)
{
    if (!ORU_VERIFY(!s_breakpadTest))
        return;
    s_folder = crashFolder;
    s_createdFolder = false;
    if (!filesystem::exists(crashFolder)) {
        try {
            filesystem::createDirectories(crashFolder);
            s_createdFolder = true;
        } catch (const filesystem::FSException&) {
            return;
        }
    }
    s_breakpadTest = new BreakpadTestLinux(crashFolder, info);
}

void BreakpadTest::addFileToCopy(const text::FastString& path)
{
    BreakpadTestLinux::prepareCopy(path);
}

void BreakpadTest::shutdown()
{
    delete s_breakpadTest;
    s_breakpadTest = nullptr;
    try {
        if (s_createdFolder && filesystem::isEmpty(s_folder))
            filesystem::removeAll(s_folder);
    } catch (...) {
    }
    s_createdFolder = false;
}

bool BreakpadTest::isInstalled()
{
    return s_breakpadTest != nullptr;
}

} // namespace oru::debugext
