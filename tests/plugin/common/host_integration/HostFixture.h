#pragma once
// A host document and the plug-in's wrapper over its filter record.

#include <memory>

#include "HostCore.h"
#include "imaging/ImageStorageManager.h"
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterRecord.h"

namespace oru::test {

namespace host = platform::host;

struct HostFixture
{
    HostFixture(int w, int h, int bytes, bool transparency = false,
                const hostapp::HostCore::Options& options = hostapp::HostCore::Options())
        : core(std::make_unique<hostapp::HostCore>(w, h, bytes, transparency, options))
    {
        // The program makes the storage manager before any worker uses it; so does the test.
        imaging::ImageStorageManager::instance();
        if (core->record()->bigDocumentData)
            core->record()->bigDocumentData->PluginUsing32BitCoordinates = 1;
        record = photoshop::PhotoshopFilterRecord::Ptr(new photoshop::PhotoshopFilterRecord(core->record()));
    }
    ~HostFixture()
    {
        record.reset();
        core.reset();
    }

    std::unique_ptr<hostapp::HostCore> core;
    photoshop::PhotoshopFilterRecord::Ptr record;
};

} // namespace oru::test
