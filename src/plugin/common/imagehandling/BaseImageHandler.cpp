#include "plugin/common/imagehandling/BaseImageHandler.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/AppFolders.h"
#include "filesystem/FSOperations.h"
#include "filtering/FilteringUtilities.h"
#include "filtermodule/DynamicTextureMap.h"
#include "filtermodule/FilterGraphGenerator.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/IFilterModule.h"
#include "filters/GammaFilter.h"
#include "filters/ImagePyramidBuilder.h"
#include "filters/ScaledImageSource.h"
#include "filters/ScalingOperations.h"
#include "gui/Application.h"
#include "guiext/GuiBlockingPerformer.h"
#include "guiext/zonepin/ControlPointSet.h"
#include "guiext/zonepin/FilterLocker.h"
#include "i18n/Translate.h"
#include "imaging/ImageSource.h"
#include "imaging/ImagingException.h"
#include "imaging/SystemInfo.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/filtering/ImageProcessingUtils.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"
#include "plugin/common/imagehandling/CustomIODynamicTextureMap.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "sync/Mutex.h"
#include "thread/StartAsync.h"

#include <algorithm>
#include <cmath>
#include <future>

namespace oru::plugin_common {

using imaging::Image;
using imaging::ImagePyramid;
using math::Vec2i;
using text::FastString;

namespace {

constexpr std::uint32_t ChannelMaskAndOrder = 0x1F8000;
constexpr std::uint32_t RgbaNormalOrder = 0x78000;

const FastString OriginalImage("originalImage");
const FastString OriginalImageAlpha("originalImageAlpha");

bool smallerSomewhere(const Vec2i& a, const Vec2i& b)
{
    return a.x < b.x || a.y < b.y;
}

BaseImageHandler::ImageList levelsOf(const ImagePyramid::Ptr& pyramid)
{
    BaseImageHandler::ImageList levels;
    if (!pyramid)
        return levels;
    levels.reserve(static_cast<std::size_t>(pyramid->levelCount()));
    for (std::int32_t i = 0; i < pyramid->levelCount(); ++i)
        levels.push_back(pyramid->getLevel(i));
    return levels;
}

Vec2i levelZeroSize(const ImagePyramid::Ptr& pyramid)
{
    const Image::Ptr level = pyramid ? pyramid->getLevel(0) : Image::Ptr();
    return level ? level->size() : Vec2i(0, 0);
}

// The folder of the product's configuration file, which also holds its per-user caches.
FastString userFolder()
{
    if (auto config = GlobalConfiguration::Instance().lock())
        if (!config->name().empty())
            return filesystem::parentPath(config->name());
    return eos::localAppDataFolder();
}

// Progress of the set-up jobs: shown in the progress dialog, which lives on the GUI thread.
void reportProgress(double value)
{
    auto performer = guiext::GuiBlockingPerformer::instance();
    if (!performer)
        return;
    if (gui::isGuiThreadOrNoApplication()) {
        performer->setProgress(value);
        return;
    }
    gui::callOnMainThread([performer, value] { performer->setProgress(value); });
}

ImagePyramid::Ptr linearPyramidFromLinear(const Image::Ptr& linear, const BaseImageHandler::Progress& progress)
{
    switch (imaging::RAW_PF_EXTRACT_NUM_CHANNELS(linear->source()->pixelFormat())) {
    case 1: return filters::buildImagePyramid<imaging::PfRed32F>(linear, progress);
    case 3: return filters::buildImagePyramid<imaging::PfRGB32F>(linear, progress);
    case 4: return filters::buildImagePyramid<imaging::PfRGBA32F>(linear, progress);
    default: return {};
    }
}

// The image in linear light as 32-bit floats, halved level by level down to 1 x 1. Level 0 is
// computed only if asked for: the halvings start from the image's own samples.
ImagePyramid::Ptr linearPyramid(const Image::Ptr& image, float gamma, const BaseImageHandler::Progress& progress)
{
    return filters::buildLinearPyramid(image, gamma, progress);
}

// The levels of a linear pyramid back in the image's own gamma and format. Level 0 is the image
// itself: its round trip through linear light would only cost time and add rounding. The other
// levels are encoded lazily, tile by tile as views and filters ask for them, and keep their tiles:
// the first preview reads one level, and encoding every level up front kept it waiting.
ImagePyramid::Ptr encodedPyramid(const ImagePyramid::Ptr& linear, const Image::Ptr& level0, float gamma)
{
    const imaging::PixelFormat pf = level0->source()->pixelFormat();
    ImagePyramid::ImageList levels{level0};
    for (std::int32_t i = 1; i < linear->levelCount(); ++i)
        levels.push_back(filters::applyGammaToFormat(linear->getLevel(i), 1.0f / gamma, pf));
    return ImagePyramid::fromLevels(levels);
}

// What scaling to the preferred size makes of an image of this size: twice the fitted size when
// the image has it, the fitted size otherwise, or the size itself when it fits already.
Vec2i screenSizeFor(const Vec2i& size, const Vec2i& preferred)
{
    const double rx = std::min(1.0, static_cast<double>(preferred.x) / size.x);
    const double ry = std::min(1.0, static_cast<double>(preferred.y) / size.y);
    if (rx == 1.0 && ry == 1.0)
        return size;
    Vec2i fitted = preferred;
    if (rx >= ry)
        fitted.x = static_cast<std::int32_t>(size.x * ry);
    else
        fitted.y = static_cast<std::int32_t>(size.y * rx);
    const Vec2i twice(2 * fitted.x, 2 * fitted.y);
    return twice.x > size.x || twice.y > size.y ? fitted : twice;
}

// The preset image's size when scaled from an image of this size: it covers a portrait box of
// 103 x 126 screen units entirely, and is never enlarged.
Vec2i presetSizeFrom(const Vec2i& size, double scaleX, double scaleY)
{
    const double w = size.x, h = size.y;
    const double f = w / h <= (103.0 * scaleX) / (126.0 * scaleY) ? 103.0 * scaleX / w : 126.0 * scaleY / h;
    const Vec2i target(static_cast<std::int32_t>(std::round(w * f)), static_cast<std::int32_t>(std::round(h * f)));
    return target.x < size.x || target.y < size.y ? target : size;
}

} // namespace

struct BaseImageHandler::Impl
{
    // Pool jobs read the image data and the input pyramids while the GUI thread may replace them.
    mutable sync::Mutex mutex;
    ImageDataMap inputImageData;
    util::SharedPtr<filtermodule::DynamicTextureMap> textureMap;
    ImageFileAbstraction::Ptr file;
    ModuleList filterModules;
    ModuleList comparisonFilterModules;
    ImagePyramid::Ptr fullInput;
    ImagePyramid::Ptr screenInput;
    ImagePyramid::Ptr presetInput;
    ImagePyramid::Ptr fullAlpha;
    ImagePyramid::Ptr screenAlpha;
    ImagePyramid::Ptr presetAlpha;
    ImageList resultImages;
    ImageList screenResultImages;
    ImageList comparisonResultImages;
    util::SharedPtr<ScreenScaledImage> screenScaledImage;
    util::SharedPtr<ScreenScaledImage> otherScreenScaledImage;
};

BaseImageHandler::BaseImageHandler() : _impl(new Impl)
{
    _impl->textureMap = createCustomIODynamicTextureMap(userFolder());
}

BaseImageHandler::~BaseImageHandler()
{
    ORU_LOG(debug::LogDebug, "Delete BaseImageHandler");
    // Trimming the heap costs tens of milliseconds on the GUI thread, and the placeholder handler
    // that the first opened image replaces frees nothing worth it.
    const bool heldImages = _impl->fullInput || _impl->screenInput || _impl->presetInput;
    clearImages();
    if (heldImages)
        imaging::returnFreedMemory();
}

BaseImageHandler::Ptr BaseImageHandler::create()
{
    return Ptr(new BaseImageHandler);
}

BaseImageHandler::Ptr BaseImageHandler::create(const ImageFileAbstraction::Ptr& file, const Vec2i& preferredSize,
                                               double scaleX, double scaleY)
{
    Ptr handler(new BaseImageHandler);
    ORU_ASSERT(file);
    if (!file)
        return handler;
    handler->setImage(file, preferredSize, scaleX, scaleY);
    handler->setUpOtherScreenScaledImage();
    handler->setUpScreenScaledImage();
    return handler;
}

void BaseImageHandler::perform(const char* title, const util::Function0<void>& job)
{
    auto performer = guiext::GuiBlockingPerformer::instance();
    if (performer)
        performer->perform(0.0, job, i18n::translate(FastString(title)), FastString());
    else
        job();
}

void BaseImageHandler::showStep(const char* title)
{
    if (auto performer = guiext::GuiBlockingPerformer::instance())
        performer->setText(i18n::translate(FastString(title)));
}

void BaseImageHandler::setImage(const ImageFileAbstraction::Ptr& file, const Vec2i& preferredSize, double scaleX,
                                double scaleY)
{
    if (!file->image) {
        ORU_ASSERT(false);
        return;
    }
    clearImages();
    _impl->file = file;

    const icc::ColorProfile::Ptr profile =
        file->colorProfile ? file->colorProfile : icc::ColorProfile::fromStandard(icc::SRGB);
    auto format = static_cast<std::uint32_t>(file->image->source()->pixelFormat());
    // The working colour space never carries alpha: it is split off and put back on the results.
    if ((format & ChannelMaskAndOrder) == RgbaNormalOrder)
        format = (format & 0xFFFu) + 0x3B000u;
    const auto inputFormat = static_cast<imaging::PixelFormat>(format);

    auto manager = WorkingColorSpaceManager::instance().lock();
    ORU_ASSERT(manager);
    if (!manager)
        return;
    if (manager->setupWorkingColorSpaceFromImage())
        manager->setupWorkingColorSpace(profile, inputFormat, profile, {}, imaging::PfInvalid);
    // A fixed working space needs an output too: unless one was fixed as well, the results go back
    // to the image's own profile and format.
    if (manager->setupOutputFromImage())
        manager->setupOutput(profile, inputFormat);
    const Image::Ptr working = manager->convertFromInputToWorkingColorSpace(file->image, profile, true);
    const float gamma = manager->gamma();

    ORU_LOG(debug::LogTrace, "Starting creation of scaled image pyramid.");
    const Progress progress = util::Function1<void, double>(&reportProgress);
    const Vec2i screenSize = screenSizeFor(working->size(), preferredSize);
    // One blocking job for every step: each further job would close the progress dialog and open
    // another, and the GUI thread's round trips between them delay the first preview.
    perform("Preparing image", [&] {
        ImagePyramid::Ptr full, screen;
        Image::Ptr screenImage;
        if (gamma == 1.0f || screenSize == working->size()) {
            full = filters::createScaledImagePyramid(working, gamma, gamma, progress);
            showStep("Scaling image");
            screenImage = filters::scaleToPreferredSize(working, preferredSize, gamma, gamma, progress);
            showStep("Preparing images.");
            screen = filters::createScaledImagePyramid(screenImage, gamma, gamma, progress);
        } else {
            // The photograph goes into linear light once: the full pyramid, the screen image and
            // its pyramid are all made from that one linear pyramid. The full pyramid and the
            // screen's images depend on each other only through it, so they are made side by
            // side: each alone left most workers idle at its small, single-tile levels.
            const Vec2i half((working->size().x + 1) / 2, (working->size().y + 1) / 2);
            // Scaled from the photograph itself when its first halving no longer covers the screen
            // size: its samples are decoded into linear light as they are read (a float copy would
            // be twice the size of the 16-bit photograph), and the linear pyramid is not waited for.
            const bool fromPhotograph = half.x < screenSize.x || half.y < screenSize.y;
            ImagePyramid::Ptr linear;
            std::future<ImagePyramid::Ptr> fullJob;
            if (fromPhotograph) {
                // After the screen's images, not beside them: both read the photograph's tiles
                // with blocking requests from the pool, and side by side they could take every
                // worker while the jobs that make those tiles waited for one.
                fullJob = std::async(std::launch::deferred, [&working, gamma] {
                    return encodedPyramid(linearPyramid(working, gamma, {}), working, gamma);
                });
            } else {
                linear = linearPyramid(working, gamma, progress);
                fullJob = thread::startAsync(
                    [&linear, &working, gamma] { return encodedPyramid(linear, working, gamma); });
            }
            showStep("Scaling image");
            Image::Ptr scaled;
            if (fromPhotograph) {
                scaled = filters::scaleImageBicubicLinear(working, screenSize, gamma, false);
            } else {
                // The smallest linear level that still covers the screen size: the halvings down
                // to it are the ones scaling the whole image would make.
                Image::Ptr from = linear->getLevel(1);
                for (std::int32_t i = 2; i < linear->levelCount(); ++i) {
                    const Vec2i s = linear->getLevel(i)->size();
                    if (s.x < screenSize.x || s.y < screenSize.y)
                        break;
                    from = linear->getLevel(i);
                }
                scaled = filters::scaleImageBicubic(from, screenSize, 1.0f, 1.0f);
            }
            std::future<Image::Ptr> encoding = thread::startAsync([&scaled, &working, gamma] {
                return filtering::computeWholeImage(
                    filters::applyGammaToFormat(scaled, 1.0f / gamma, working->source()->pixelFormat()));
            });
            const ImagePyramid::Ptr screenLinear = linearPyramidFromLinear(scaled, progress);
            screenImage = encoding.get();
            showStep("Preparing images.");
            screen = encodedPyramid(screenLinear, screenImage, gamma);
            ORU_LOG(debug::LogTrace, "Screen pyramid made.");
            full = fullJob.get();
            ORU_LOG(debug::LogTrace, "Full pyramid made.");
        }
        {
            sync::ScopedLock lock(_impl->mutex);
            _impl->fullInput = full;
            _impl->screenInput = screen;
        }
        showStep("Preparing preset image");
        createPresetImagePyramid(progress, scaleX, scaleY);
        ORU_LOG(debug::LogTrace, "Preset pyramid made.");
        splitAlphaAndRegister(_impl->fullInput, _impl->fullAlpha);
        splitAlphaAndRegister(_impl->screenInput, _impl->screenAlpha);
        splitAlphaAndRegister(_impl->presetInput, _impl->presetAlpha);
        // The intermediates of the set-up are freed; their pages go back to the system.
        imaging::returnFreedMemory();
    });
    ORU_LOG(debug::LogTrace, "Finished creation of scaled image pyramid.");

    _impl->textureMap->setTargetSizes(
        {levelZeroSize(_impl->fullInput), levelZeroSize(_impl->screenInput), levelZeroSize(_impl->presetInput)});

    rebuildComparisonResults();
    rebuildResults();
}

void BaseImageHandler::createPresetImagePyramid(const Progress& progress, double scaleX, double scaleY)
{
    Image::Ptr image = getInputImageForSize(210.0 * scaleX, 126.0 * scaleY, SmallestCovering);
    if (!image)
        return;
    const Vec2i target = presetSizeFrom(image->size(), scaleX, scaleY);
    if (target != image->size())
        image = Image::create(filtering::ScaledImageSource::create(image, target, Vec2i(1024, 1024)));

    auto manager = WorkingColorSpaceManager::instance().lock();
    const float gamma = manager ? manager->gamma() : 1.8f;
    const ImagePyramid::Ptr preset = filters::createScaledImagePyramid(image, gamma, gamma, progress);
    sync::ScopedLock lock(_impl->mutex);
    _impl->presetInput = preset;
}

void BaseImageHandler::splitAlphaAndRegister(ImagePyramid::Ptr& pyramid, ImagePyramid::Ptr& alpha)
{
    if (!pyramid)
        return;
    ImagePyramid::Ptr alphaPyramid;
    ImagePyramid::Ptr colour = splitAlphaChannel(pyramid, alphaPyramid);
    sync::ScopedLock lock(_impl->mutex);
    pyramid = colour;
    alpha = alphaPyramid;
    _impl->inputImageData[levelZeroSize(colour)].emplace(OriginalImage, colour);
    if (alphaPyramid)
        _impl->inputImageData[levelZeroSize(alphaPyramid)].emplace(OriginalImageAlpha, alphaPyramid);
}

std::vector<Vec2i> BaseImageHandler::inputSizesFor(const Vec2i& imageSize, const Vec2i& preferredSize, double scaleX,
                                                   double scaleY)
{
    if (imageSize.x < 1 || imageSize.y < 1)
        return {};
    const Vec2i screen = screenSizeFor(imageSize, preferredSize);
    // The levels of both pyramids, largest first, as getAllInputImages() lists them.
    std::vector<Vec2i> levels;
    for (Vec2i size : {imageSize, screen}) {
        levels.push_back(size);
        while (size.x != 1 || size.y != 1) {
            size = Vec2i((size.x + 1) / 2, (size.y + 1) / 2);
            levels.push_back(size);
        }
    }
    std::sort(levels.begin(), levels.end(), [](const Vec2i& a, const Vec2i& b) { return SizeOrder()(b, a); });
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    // The smallest level that covers the preset's box, as createPresetImagePyramid picks it.
    const double w = 210.0 * scaleX, h = 126.0 * scaleY;
    Vec2i from = levels.front();
    for (auto it = levels.rbegin(); it != levels.rend(); ++it)
        if (it->x >= w && it->y >= h) {
            from = *it;
            break;
        }
    return {imageSize, screen, presetSizeFrom(from, scaleX, scaleY)};
}

BaseImageHandler::PyramidList BaseImageHandler::getInputPyramids() const
{
    sync::ScopedLock lock(_impl->mutex);
    return {_impl->fullInput, _impl->screenInput, _impl->presetInput};
}

BaseImageHandler::ImageList BaseImageHandler::getAllInputImages() const
{
    const PyramidList inputs = getInputPyramids();
    if (!inputs[0] && !inputs[2])
        return inputs[1] ? levelsOf(inputs[1]) : ImageList();
    const ImageList fullAndPreset = mergeLevels(inputs[0], inputs[2]);
    return inputs[1] ? mergeLevels(inputs[1], fullAndPreset) : fullAndPreset;
}

Image::Ptr BaseImageHandler::getPresetImage() const
{
    sync::ScopedLock lock(_impl->mutex);
    return _impl->presetInput ? _impl->presetInput->getLevel(0) : Image::Ptr();
}

ImagePyramid::Ptr BaseImageHandler::getPresetAlphaPyramid() const
{
    sync::ScopedLock lock(_impl->mutex);
    return _impl->presetAlpha;
}

Vec2i BaseImageHandler::getOriginalImageSize() const
{
    return _impl->file && _impl->file->image ? _impl->file->image->size() : Vec2i(0, 0);
}

Image::Ptr BaseImageHandler::getResultImageForSize(double width, double height, int mode) const
{
    if (_impl->resultImages.empty()) {
        ORU_ASSERT(false);
        return {};
    }
    // Without the largest input, which closes the list.
    const ImageList results(_impl->resultImages.begin(), _impl->resultImages.end() - 1);
    return pickImageForSize(results, width, height, mode);
}

Image::Ptr BaseImageHandler::getInputImageForSize(double width, double height, int mode) const
{
    return pickImageForSize(getAllInputImages(), width, height, mode);
}

BaseImageHandler::ImageList BaseImageHandler::getResultImages() const
{
    return _impl->resultImages;
}

BaseImageHandler::ImageList BaseImageHandler::getComparisonResultImages() const
{
    return _impl->comparisonResultImages;
}

util::SharedPtr<ScreenScaledImage> BaseImageHandler::getScreenScaledImage()
{
    if (!_impl->screenScaledImage) {
        _impl->screenScaledImage = ScreenScaledImage::create();
        setUpScreenScaledImage();
    }
    return _impl->screenScaledImage;
}

util::SharedPtr<ScreenScaledImage> BaseImageHandler::getOtherScreenScaledImage()
{
    if (!_impl->otherScreenScaledImage) {
        _impl->otherScreenScaledImage = ScreenScaledImage::create();
        setUpOtherScreenScaledImage();
    }
    return _impl->otherScreenScaledImage;
}

BaseImageHandler::ImageDataMap BaseImageHandler::getInputImageData() const
{
    sync::ScopedLock lock(_impl->mutex);
    return _impl->inputImageData;
}

void BaseImageHandler::setInputImageData(const ImageDataMap& data)
{
    const PyramidList inputs = getInputPyramids();
    if (!data.empty())
        for (const ImagePyramid::Ptr& input : inputs)
            if (input)
                ORU_ASSERT(data.count(levelZeroSize(input)));
    ORU_ASSERT(data.size() <= inputs.size());
    sync::ScopedLock lock(_impl->mutex);
    _impl->inputImageData = data;
    const ImagePyramid::Ptr alphas[] = {_impl->fullAlpha, _impl->screenAlpha, _impl->presetAlpha};
    for (const ImagePyramid::Ptr& input : inputs)
        if (input)
            _impl->inputImageData[levelZeroSize(input)].emplace(OriginalImage, input);
    for (const ImagePyramid::Ptr& alpha : alphas)
        if (alpha)
            _impl->inputImageData[levelZeroSize(alpha)].emplace(OriginalImageAlpha, alpha);
}

void BaseImageHandler::addInputImageData(const ImageDataMap& data)
{
    const PyramidList inputs = getInputPyramids();
    for (const ImagePyramid::Ptr& input : inputs)
        if (input)
            ORU_ASSERT(data.count(levelZeroSize(input)));
    ORU_ASSERT(data.size() <= inputs.size());
    sync::ScopedLock lock(_impl->mutex);
    for (const auto& [size, group] : data)
        for (const auto& [name, pyramid] : group)
            _impl->inputImageData[size][name] = pyramid;
}

void BaseImageHandler::setFilterModules(const ModuleList& modules)
{
    _impl->filterModules = modules;
    rebuildResults();
}

void BaseImageHandler::setComparisonFilterModules(const ModuleList& modules)
{
    _impl->comparisonFilterModules = modules;
    rebuildComparisonResults();
}

void BaseImageHandler::cancelScreenWork()
{
    if (_impl->otherScreenScaledImage)
        _impl->otherScreenScaledImage->cancelRequests();
    if (_impl->screenScaledImage)
        _impl->screenScaledImage->cancelRequests();
}

BaseImageHandler::ImageList BaseImageHandler::computeResults(const ModuleList& modules) const
{
    const ImageList inputs = getAllInputImages();
    if (inputs.empty())
        return {};
    const filtermodule::FilterGraphGenerator generator(modules);
    const Vec2i fullSize = inputs.front()->size();
    auto manager = WorkingColorSpaceManager::instance().lock();
    const PyramidList pyramids = getInputPyramids();
    const ImagePyramid::Ptr alphas[] = {_impl->fullAlpha, _impl->screenAlpha, _impl->presetAlpha};
    ImagePyramid::Ptr results[3];
    for (std::size_t i = 0; i < 3; ++i) {
        if (!pyramids[i])
            continue;
        NamedPyramids group;
        {
            sync::ScopedLock lock(_impl->mutex);
            group = _impl->inputImageData[levelZeroSize(pyramids[i])];
        }
        ImagePyramid::Ptr result = generator.createResultImage(pyramids[i], fullSize, group);
        if (result && manager)
            result = manager->convertFromWorkingColorSpaceToOutput(result);
        results[i] = result ? mergeAlphaChannel(result, alphas[i]) : result;
    }
    // Of equal sizes the preset's result wins over the screen's, and either over the full one's.
    ImageList merged;
    if (results[1] || results[2])
        merged = mergeLevels(results[1], results[2]);
    return results[0] ? mergeLevels(results[0], merged) : merged;
}

void BaseImageHandler::rebuildResults()
{
    const ImageList inputs = getAllInputImages();
    if (inputs.empty())
        return;
    cancelScreenWork();
    _impl->resultImages.clear();
    _impl->screenResultImages = computeResults(_impl->filterModules);
    _impl->resultImages = _impl->screenResultImages;
    _impl->resultImages.push_back(inputs.front());
    setUpScreenScaledImage();
}

void BaseImageHandler::rebuildComparisonResults()
{
    if (getAllInputImages().empty())
        return;
    _impl->comparisonResultImages.clear();
    cancelScreenWork();
    _impl->comparisonResultImages = computeResults(_impl->comparisonFilterModules);
    setUpOtherScreenScaledImage();
}

void BaseImageHandler::setUpScreenScaledImage()
{
    if (_impl->screenResultImages.empty() || !_impl->screenScaledImage)
        return;
    auto manager = WorkingColorSpaceManager::instance().lock();
    _impl->screenScaledImage->setColorProfile(manager ? manager->outputColorProfile() : icc::ColorProfile::Ptr());
    _impl->screenScaledImage->setImages(_impl->screenResultImages);
}

void BaseImageHandler::setUpOtherScreenScaledImage()
{
    if (_impl->comparisonResultImages.empty() || !_impl->otherScreenScaledImage)
        return;
    auto manager = WorkingColorSpaceManager::instance().lock();
    _impl->otherScreenScaledImage->setColorProfile(manager ? manager->outputColorProfile()
                                                           : icc::ColorProfile::Ptr());
    _impl->otherScreenScaledImage->setImages(_impl->comparisonResultImages);
}

void BaseImageHandler::clearImages()
{
    cancelScreenWork();
    if (_impl->otherScreenScaledImage)
        _impl->otherScreenScaledImage->clear(true);
    if (_impl->screenScaledImage)
        _impl->screenScaledImage->clear(true);
    _impl->comparisonResultImages.clear();
    _impl->screenResultImages.clear();
    _impl->resultImages.clear();
    sync::ScopedLock lock(_impl->mutex);
    _impl->fullInput.reset();
    _impl->screenInput.reset();
    _impl->presetInput.reset();
    _impl->fullAlpha.reset();
    _impl->screenAlpha.reset();
    _impl->presetAlpha.reset();
}

FastString BaseImageHandler::getSaveFileName() const
{
    return _impl->file ? _impl->file->fileName : FastString();
}

void BaseImageHandler::setSaveFileName(const FastString& fileName)
{
    if (_impl->file)
        _impl->file->fileName = fileName;
}

util::SharedPtr<imgio::Metadata> BaseImageHandler::getMetadata() const
{
    return _impl->file ? _impl->file->metadata : util::SharedPtr<imgio::Metadata>();
}

util::SharedPtr<filtermodule::DynamicTextureMap> BaseImageHandler::getTextureMap() const
{
    return _impl->textureMap;
}

ImageFileAbstraction::Ptr BaseImageHandler::createSaveImageFile()
{
    if (_impl->resultImages.empty())
        return {};
    // The saved image carries no control-point inking; the locker makes the filter update once.
    for (const auto& module : _impl->filterModules) {
        auto model = module ? module->filterModel() : util::SharedPtr<filtermodule::FilterModel>();
        if (!model)
            continue;
        std::unique_ptr<guiext::FilterLocker::WriteLock> lock;
        if (auto locker = model->filterLocker())
            lock = std::make_unique<guiext::FilterLocker::WriteLock>(locker);
        for (int i = 0; i < model->numControlPoints(); ++i)
            if (auto point = model->controlPoint(i))
                point->setParam(FastString("inking"), 0.0f);
    }
    auto manager = WorkingColorSpaceManager::instance().lock();
    ImageFileAbstraction::Ptr save(new ImageFileAbstraction);
    save->fileName = _impl->file ? _impl->file->fileName : FastString();
    save->image = _impl->resultImages.front();
    save->metadata = getMetadata();
    save->colorProfile = manager ? manager->outputColorProfile() : icc::ColorProfile::Ptr();
    return save;
}

Image::Ptr BaseImageHandler::pickImageForSize(const ImageList& images, double width, double height, int mode)
{
    if (images.empty())
        return {};
    if (mode == LargestInside) {
        for (const Image::Ptr& image : images)
            if (image->size().x <= width && image->size().y <= height)
                return image;
        return images.back();
    }
    for (auto it = images.rbegin(); it != images.rend(); ++it)
        if ((*it)->size().x >= width && (*it)->size().y >= height)
            return *it;
    return images.front();
}

BaseImageHandler::ImageList BaseImageHandler::mergeLevels(const ImagePyramid::Ptr& first, const ImageList& second)
{
    for (std::size_t i = 1; i < second.size(); ++i)
        ORU_ASSERT(second[i - 1]->size().x > second[i]->size().x || second[i - 1]->size().y > second[i]->size().y);
    if (!first)
        return second;
    ImageList result;
    result.reserve(static_cast<std::size_t>(first->levelCount()) + second.size());
    std::int32_t i = 0;
    std::size_t j = 0;
    while (i < first->levelCount()) {
        const Image::Ptr level = first->getLevel(i);
        if (j >= second.size()) {
            result.push_back(level);
            ++i;
            continue;
        }
        const Image::Ptr& other = second[j];
        if (smallerSomewhere(other->size(), level->size())) {
            ORU_ASSERT(level->size().x >= other->size().x);
            ORU_ASSERT(level->size().y >= other->size().y);
            result.push_back(level);
            ++i;
        } else {
            ORU_ASSERT(level->size().x <= other->size().x);
            ORU_ASSERT(level->size().y <= other->size().y);
            // Of two images of one size the list's enters the result.
            result.push_back(other);
            ++j;
            if (other->size() == level->size())
                ++i;
        }
    }
    result.insert(result.end(), second.begin() + static_cast<std::ptrdiff_t>(j), second.end());
    ORU_ASSERT(result.size() <= std::size_t(first->levelCount()) + second.size());
    ORU_ASSERT(!result.empty() && result.back()->size() == Vec2i(1, 1));
    return result;
}

BaseImageHandler::ImageList BaseImageHandler::mergeLevels(const ImagePyramid::Ptr& first,
                                                          const ImagePyramid::Ptr& second)
{
    ORU_ASSERT(first || second);
    if (!first || !second)
        return levelsOf(first ? first : second);
    return mergeLevels(first, levelsOf(second));
}

} // namespace oru::plugin_common
