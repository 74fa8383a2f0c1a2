/*
 * Makes image loading read from the host's filter record instead of from files: create installs
 * the object as the shared FileIOUtilities instance, and its loaders are built on that record.
 */
#include "plugin/common/host_integration/photoshop/PhotoshopFilterFileIOUtilities.h"

#include "filesystem/RandomAccessFile.h"
#include "plugin/common/host_integration/photoshop/PhotoshopFilterImageLoader.h"

namespace oru::photoshop {

util::SharedPtr<PhotoshopFilterFileIOUtilities>
PhotoshopFilterFileIOUtilities::create(const PhotoshopFilterRecord::Ptr& record)
{
    util::SharedPtr<PhotoshopFilterFileIOUtilities> io(new PhotoshopFilterFileIOUtilities(record));
    plugin_common::FileIOUtilities::setInstance(io);
    return io;
}

util::SharedPtr<imgio::ImageLoaderInterface>
PhotoshopFilterFileIOUtilities::createLoader(const util::SharedPtr<filesystem::RandomAccessFile>&)
{
    // The file argument is ignored, so the empty pointer that openFile returns is enough here.
    return util::SharedPtr<imgio::ImageLoaderInterface>(new imageio::PhotoshopFilterImageLoader(_record));
}

util::SharedPtr<filesystem::RandomAccessFile>
PhotoshopFilterFileIOUtilities::openFile(const text::FastString&)
{
    return util::SharedPtr<filesystem::RandomAccessFile>();
}

} // namespace oru::photoshop
