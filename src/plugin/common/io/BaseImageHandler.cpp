/*
 * Supplies neutral answers for an image handler: pyramids, images and input data come back empty,
 * and the data and module setters ignore what they are given. What it really keeps sits in Impl: a
 * file description handed in on creation and two preview images. The save name and the metadata
 * are read straight from that file description, and a new save name is written into it. The
 * preview images are made on the first request and handed out again on later ones.
 */
#include "plugin/common/io/BaseImageHandler.h"

#include "plugin/common/gui/ScreenScaledImage.h"

namespace oru::plugin_common {

struct BaseImageHandler::Impl
{
    // Null when the handler was made without a file, so each access tests it first. The object is
    // shared, so a changed file name shows for its other holders too.
    ImageFileAbstraction::Ptr file;
    util::SharedPtr<ScreenScaledImage> screenScaledImage;
    util::SharedPtr<ScreenScaledImage> otherScreenScaledImage;
};

BaseImageHandler::BaseImageHandler() : _impl(new Impl) {}
// Defined after Impl, because destroying it needs the complete type.
BaseImageHandler::~BaseImageHandler() = default;

BaseImageHandler::Ptr BaseImageHandler::create()
{
    return Ptr(new BaseImageHandler);
}

// Only the file is used; the size and the two numbers are ignored.
BaseImageHandler::Ptr BaseImageHandler::create(const ImageFileAbstraction::Ptr& file, const math::Vec2i&, double,
                                               double)
{
    Ptr handler(new BaseImageHandler);
    handler->_impl->file = file;
    return handler;
}

BaseImageHandler::PyramidList BaseImageHandler::getInputPyramids() const { return {}; }
BaseImageHandler::ImageList BaseImageHandler::getAllInputImages() const { return {}; }
imaging::Image::Ptr BaseImageHandler::getPresetImage() const { return {}; }
imaging::ImagePyramid::Ptr BaseImageHandler::getPresetAlphaPyramid() const { return {}; }
math::Vec2i BaseImageHandler::getOriginalImageSize() const { return {}; }
imaging::Image::Ptr BaseImageHandler::getResultImageForSize(double, double, int) const { return {}; }
imaging::Image::Ptr BaseImageHandler::getInputImageForSize(double, double, int) const { return {}; }
BaseImageHandler::ImageList BaseImageHandler::getResultImages() const { return {}; }
BaseImageHandler::ImageList BaseImageHandler::getComparisonResultImages() const { return {}; }

util::SharedPtr<ScreenScaledImage> BaseImageHandler::getScreenScaledImage()
{
    // The test and the creation are not locked, so calls belong on the GUI thread, where the image
    // itself lives.
    if (!_impl->screenScaledImage)
        _impl->screenScaledImage = ScreenScaledImage::create();
    return _impl->screenScaledImage;
}

util::SharedPtr<ScreenScaledImage> BaseImageHandler::getOtherScreenScaledImage()
{
    // Separate from the image above, so both can be shown with different content.
    if (!_impl->otherScreenScaledImage)
        _impl->otherScreenScaledImage = ScreenScaledImage::create();
    return _impl->otherScreenScaledImage;
}

BaseImageHandler::ImageDataMap BaseImageHandler::getInputImageData() const { return {}; }
void BaseImageHandler::setInputImageData(const ImageDataMap&) {}
void BaseImageHandler::addInputImageData(const ImageDataMap&) {}
void BaseImageHandler::setFilterModules(const ModuleList&) {}
void BaseImageHandler::setComparisonFilterModules(const ModuleList&) {}

text::FastString BaseImageHandler::getSaveFileName() const
{
    return _impl->file ? _impl->file->fileName : text::FastString();
}

void BaseImageHandler::setSaveFileName(const text::FastString& fileName)
{
    // Without a file the name is dropped, and getSaveFileName goes on answering an empty one.
    if (_impl->file)
        _impl->file->fileName = fileName;
}

util::SharedPtr<imgio::Metadata> BaseImageHandler::getMetadata() const
{
    return _impl->file ? _impl->file->metadata : util::SharedPtr<imgio::Metadata>();
}

ImageFileAbstraction::Ptr BaseImageHandler::createSaveImageFile() { return {}; }

imaging::Image::Ptr BaseImageHandler::pickImageForSize(const ImageList&, double, double, int) { return {}; }
BaseImageHandler::ImageList BaseImageHandler::mergeLevels(const imaging::ImagePyramid::Ptr&, const ImageList&)
{
    return {};
}
BaseImageHandler::ImageList BaseImageHandler::mergeLevels(const imaging::ImagePyramid::Ptr&,
                                                          const imaging::ImagePyramid::Ptr&)
{
    return {};
}

} // namespace oru::plugin_common
