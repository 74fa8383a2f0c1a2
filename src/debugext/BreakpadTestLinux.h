#pragma once

#include "debugext/BreakpadTest.h"

namespace oru::debugext {

// Signal handlers for the crash signals. The handler does only async-signal-safe work: every
// path is prepared beforehand, the report is written with write(2), and the previous handler
// (or the default action) runs afterwards, so a host's own crash handling still sees the crash.
class BreakpadTestLinux final : public BreakpadTest
{
public:
    BreakpadTestLinux(const text::FastString& crashFolder, const CrashInformation& info);
    ~BreakpadTestLinux() override;

    // Prepares the copy of one more file (called by BreakpadTest::addFileToCopy).
    static void prepareCopy(const text::FastString& path);
};

} // namespace oru::debugext
