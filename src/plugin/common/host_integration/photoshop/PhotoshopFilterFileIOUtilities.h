#pragma once
// The file input and output object while the plug-in runs in the host: every load reads the
// host's document, whatever path is asked for, and nothing is opened on disc.

#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterRecord.h"
#include "plugin/common/fileio/FileIOUtilities.h"

namespace oru::photoshop {

class PhotoshopFilterFileIOUtilities : public plugin_common::FileIOUtilities
{
public:
    // Made and registered as the process-wide instance.
    static util::SharedPtr<PhotoshopFilterFileIOUtilities> create(const PhotoshopFilterRecord::Ptr& record);

    util::SharedPtr<imgio::ImageLoaderInterface>
    createLoader(const util::SharedPtr<filesystem::RandomAccessFile>& file) override;
    util::SharedPtr<filesystem::RandomAccessFile> openFile(const text::FastString& path) override;

private:
    explicit PhotoshopFilterFileIOUtilities(const PhotoshopFilterRecord::Ptr& record) : _record(record) {}

    PhotoshopFilterRecord::Ptr _record;
};

} // namespace oru::photoshop
