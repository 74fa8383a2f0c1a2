#include "plugin/varnel/app/VarnelLoadImagePostProcessing.h"

#include "debug/Log.h"
#include "exception/Exception.h"
#include "filesystem/RandomAccessFile.h"
#include "filtering/Filter.h"
#include "filtering/FilteringUtilities.h"
#include "filtermodule/DistributableProgress.h"
#include "filters/LSCFilter.h"
#include "filters/ScaledImageSource.h"
#include "filters/SinterFilter.h"
#include "gui/Application.h"
#include "i18n/Translate.h"
#include "imgio/ImageIOException.h"
#include "imgio/JpegLoader.h"
#include "sync/Mutex.h"
#include "thread/StartAsync.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace oru::varnel {

using imaging::Image;
using imaging::ImagePyramid;
using math::Vec2i;
using plugin_common::DistributableProgress;
using text::FastString;

namespace {

sync::Mutex& textureFolderMutex()
{
    static sync::Mutex mutex;
    return mutex;
}

FastString& textureFolderOverride()
{
    static FastString folder;
    return folder;
}

struct TransferSetting
{
    const char* name;
    bool sinter;
    float tileSize;
    float sigma2;
    float rgbMode;    // LSC only
    float maxDeriv;   // sinter only
    float lemmingType; // sinter only
};

const TransferSetting kTransfers[] = {
    {"transferLSCStructure", false, 0.03125f, 7.0f, 0.0f, 0.0f, 0.0f},
    {"transferLSCFineStructure", false, 0.02f, 5.0f, 0.0f, 0.0f, 0.0f},
    {"transferLSCSoftContrast", false, 0.05f, 41.0f, 0.0f, 0.0f, 0.0f},
    {"transferSinterAdaptiveBrightness", true, 0.02f, 28.4f, 0.0f, 2.4f, 0.0f},
    {"transferSinterHiKey", true, 0.15f, 50.4f, 0.0f, 4.0f, 1.0f},
    {"transferSinterLowKey", true, 0.2f, 50.4f, 0.0f, 4.0f, 2.0f},
    {"transferSinterHiKeyLowKey", true, 0.167f, 50.0f, 0.0f, 4.0f, 0.0f},
};

ImagePyramid::Ptr computeTransfer(const TransferSetting& s, const ImageList& inputImages)
{
    filtering::FilterReference filter = s.sinter ? filtering::SinterFilter::create(2, true)
                                                 : filtering::LSCFilter::create(true, 2);
    Image::Ptr result;
    {
        auto locked = filter->lock();
        locked->setParameter(FastString("tileSize"), s.tileSize, s.tileSize);
        locked->setParameter(FastString("sigma2"), s.sigma2);
        if (s.sinter) {
            locked->setParameter(FastString("maxDeriv"), s.maxDeriv);
            locked->setParameter(FastString("lemmingType"), s.lemmingType);
        } else {
            locked->setParameter(FastString("rgbMode"), s.rgbMode);
        }
        result = locked->createImageSource(inputImages);
    }
    Image::Ptr whole = result ? filtering::computeWholeImage(result) : Image::Ptr();
    // An input the conversion graph cannot have must not pass as a loaded image.
    if (!whole)
        throw Exception((FastString("could not compute ") + s.name).c_str());
    return ImagePyramid::fromImage(whole);
}

const TransferSetting& transferSetting(const char* name)
{
    for (const TransferSetting& s : kTransfers)
        if (FastString(s.name) == FastString(name))
            return s;
    return kTransfers[0];
}

// For each start size, the texture scaled to it and to each halving of it down to 1 x 1. Every
// level is scaled from the texture itself and is one tile, so one after another they ran on a
// single thread while the pre-processing waited for them: they are computed side by side.
std::vector<ImagePyramid::Ptr> scaledTexturePyramids(const Image::Ptr& texture, const std::vector<Vec2i>& starts)
{
    struct Level
    {
        std::size_t pyramid;
        std::size_t index;
        Vec2i size;
        Image::Ptr image;
    };
    std::vector<Level> levels;
    for (std::size_t p = 0; p < starts.size(); ++p) {
        const std::vector<Vec2i> sizes = textureLevelSizes(starts[p]);
        for (std::size_t i = 0; i < sizes.size(); ++i)
            levels.push_back({p, i, sizes[i], {}});
    }
    // Largest first: the last level taken should be a small one.
    std::stable_sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) {
        return std::int64_t(a.size.x) * a.size.y > std::int64_t(b.size.x) * b.size.y;
    });
    std::atomic<std::size_t> next{0};
    auto drain = [&] {
        for (std::size_t i = next++; i < levels.size(); i = next++) {
            Image::Ptr scaled =
                Image::create(filtering::ScaledImageSource::create(texture, levels[i].size, Vec2i(1024, 1024)));
            levels[i].image = filtering::computeWholeImage(scaled);
            if (!levels[i].image)
                throw imgio::ImageIOException("the texture could not be scaled");
        }
    };
    // Under a process limit only a few (see passingThreads).
    const std::size_t helpers = std::size_t(thread::passingThreads(
        int(std::min<std::size_t>(levels.size() > 0 ? levels.size() - 1 : 0,
                                  std::max<std::size_t>(std::thread::hardware_concurrency(), 2) - 1))));
    std::vector<std::future<void>> running;
    for (std::size_t h = 0; h < helpers; ++h)
        running.push_back(thread::startAsync(drain));
    std::exception_ptr error;
    try {
        drain();
    } catch (...) {
        error = std::current_exception();
    }
    // Every helper ends before the levels they write to go away.
    for (std::future<void>& f : running) {
        try {
            f.get();
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);

    std::vector<ImageList> lists(starts.size());
    std::sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) {
        return a.pyramid != b.pyramid ? a.pyramid < b.pyramid : a.index < b.index;
    });
    for (Level& level : levels)
        lists[level.pyramid].push_back(std::move(level.image));
    std::vector<ImagePyramid::Ptr> pyramids;
    for (const ImageList& list : lists)
        pyramids.push_back(ImagePyramid::fromLevels(list));
    return pyramids;
}

// One texture read and scaled for each of the sizes (largest first).
TextureLevels loadTexture(int i, const FastString& folder, const std::vector<Vec2i>& sizes,
                          const DistributableProgress::Ptr& progress)
{
    TextureLevels levels;
    // A missing texture file is an installation fault: it ends the whole pre-processing.
    filesystem::RandomAccessFileStd file(folder + "tex" + FastString::fromInt(i + 1, 10) + ".jpg",
                                         filesystem::RandomAccessFileStd::ReadOnly);
    try {
        imgio::JpegLoader loader(&file);
        if (!loader.readHeader()) {
            ORU_LOG(debug::LogError, "could not create texture %*") % i;
            return levels;
        }
        util::SharedPtr<imaging::ImageSource> source = loader.load([progress](double fraction) {
            if (progress)
                progress->setProgress(fraction);
        });
        if (!source) {
            ORU_LOG(debug::LogError, "could not create texture %*") % i;
            return levels;
        }
        // The loader reports before each line only; the texture is complete now.
        if (progress)
            progress->setProgress(1.0);
        const Image::Ptr texture = Image::create(source);
        if (i >= 1 && i <= 3) {
            const ImagePyramid::Ptr pyramid = ImagePyramid::fromImage(texture);
            for (const Vec2i& s : sizes)
                levels.emplace_back(s, pyramid);
            return levels;
        }
        const Vec2i native = texture->size();
        std::vector<Vec2i> starts;
        for (const Vec2i& s : sizes) {
            const float factor = static_cast<float>(s.x) / static_cast<float>(sizes.front().x);
            starts.emplace_back(static_cast<std::int32_t>(static_cast<float>(native.x) * factor),
                                static_cast<std::int32_t>(static_cast<float>(native.y) * factor));
        }
        const std::vector<ImagePyramid::Ptr> pyramids = scaledTexturePyramids(texture, starts);
        for (std::size_t k = 0; k < sizes.size(); ++k)
            levels.emplace_back(sizes[k], pyramids[k]);
    } catch (const imgio::ImageIOException& e) {
        ORU_LOG(debug::LogError, "could not create texture %*, err %*") % i % e.what();
        levels.clear();
    }
    return levels;
}

} // namespace

std::shared_ptr<PendingTextures>
startTextures(const std::vector<Vec2i>& sizes,
              const std::function<DistributableProgress::Ptr(int)>& progressOf)
{
    auto pending = std::make_shared<PendingTextures>();
    pending->sizes = sizes;
    const FastString folder = textureDirectory();
    for (int i = 0; i < 5; ++i) {
        DistributableProgress::Ptr progress = progressOf ? progressOf(i) : DistributableProgress::Ptr();
        // The job keeps its own copy of the sizes: it may outlive the caller's.
        pending->textures.push_back(thread::startAsync(
            [i, progress, folder, sizes] { return loadTexture(i, folder, sizes, progress); }));
    }
    return pending;
}

std::shared_ptr<PendingTextures> startTextures(const std::vector<Vec2i>& inputSizes)
{
    // Largest first and each size once, as the pre-processing lists them.
    std::set<Vec2i, plugin_common::BaseImageHandler::SizeOrder> sizeSet(inputSizes.begin(), inputSizes.end());
    return startTextures(std::vector<Vec2i>(sizeSet.rbegin(), sizeSet.rend()), {});
}

FastString textureDirectory()
{
    {
        sync::ScopedLock lock(textureFolderMutex());
        if (!textureFolderOverride().empty())
            return textureFolderOverride();
    }
    const FastString resources = gui::hasApplication() ? gui::application()->resourceFolder() : FastString("resource");
    return resources + "/textures/";
}

void setTextureDirectory(const FastString& folder)
{
    sync::ScopedLock lock(textureFolderMutex());
    textureFolderOverride() = folder;
}

std::vector<Vec2i> textureLevelSizes(Vec2i start)
{
    // A texture scaled for a very narrow image would come out with an empty side and never halve
    // down to 1 x 1.
    Vec2i size(std::max(start.x, 1), std::max(start.y, 1));
    std::vector<Vec2i> sizes{size};
    while (size.x != 1 || size.y != 1) {
        size = Vec2i((size.x + 1) / 2, (size.y + 1) / 2);
        sizes.push_back(size);
    }
    return sizes;
}

ImagePyramid::Ptr computeLscStructureTransfer(const ImageList& images)
{
    return computeTransfer(transferSetting("transferLSCStructure"), images);
}
ImagePyramid::Ptr computeLscFineStructureTransfer(const ImageList& images)
{
    return computeTransfer(transferSetting("transferLSCFineStructure"), images);
}
ImagePyramid::Ptr computeLscSoftContrastTransfer(const ImageList& images)
{
    return computeTransfer(transferSetting("transferLSCSoftContrast"), images);
}
ImagePyramid::Ptr computeSinterAdaptiveBrightnessTransfer(const ImageList& images)
{
    return computeTransfer(transferSetting("transferSinterAdaptiveBrightness"), images);
}
ImagePyramid::Ptr computeSinterHiKeyTransfer(const ImageList& images)
{
    return computeTransfer(transferSetting("transferSinterHiKey"), images);
}
ImagePyramid::Ptr computeSinterLowKeyTransfer(const ImageList& images)
{
    return computeTransfer(transferSetting("transferSinterLowKey"), images);
}
ImagePyramid::Ptr computeSinterHiKeyLowKeyTransfer(const ImageList& images)
{
    return computeTransfer(transferSetting("transferSinterHiKeyLowKey"), images);
}

InputImageData computeInputImageData(const plugin_common::BaseImageHandler::Ptr& handler,
                                     const PreprocessingProgressSignal& progressSignal,
                                     const std::shared_ptr<PendingTextures>& early)
{
    InputImageData data;
    if (!handler)
        return data;

    // Distinct level-0 sizes, largest first; the widest is the reference for texture scaling.
    std::set<Vec2i, plugin_common::BaseImageHandler::SizeOrder> sizeSet;
    for (const ImagePyramid::Ptr& pyramid : handler->getInputPyramids())
        if (pyramid && pyramid->getLevel(0))
            sizeSet.insert(pyramid->getLevel(0)->size());
    const std::vector<Vec2i> sizes(sizeSet.rbegin(), sizeSet.rend());
    if (sizes.empty())
        return data;
    for (const Vec2i& s : sizes)
        data[s];

    const FastString message = i18n::translate(FastString("Pre-processing image"));
    // The jobs below report from their own threads.
    std::mutex progressMutex;
    DistributableProgress::Ptr root =
        DistributableProgress::create([&progressSignal, &progressMutex, message](double fraction) {
            std::lock_guard<std::mutex> lock(progressMutex);
            progressSignal.emit(PreprocessingProgress{fraction, message});
        });
    progressSignal.emit(PreprocessingProgress{0.0, message});
    DistributableProgress::Ptr textureProgress = DistributableProgress::createChild(root, 0.125);

    // Each texture and each transfer is one job of its own thread, all at once: a transfer builds
    // its histograms in a single tile job, so one after another they kept all but one worker idle.
    // The jobs only wait for the pool; their results are put together in order afterwards.
    // Textures started while the image was set up are taken if they were made for these sizes
    // and not taken before (a job's result is there once).
    std::shared_ptr<PendingTextures> pending = early;
    const auto untaken = [](const PendingTextures& p) {
        return std::all_of(p.textures.begin(), p.textures.end(),
                           [](const std::future<TextureLevels>& f) { return f.valid(); });
    };
    if (pending && pending->sizes == sizes && untaken(*pending)) {
        ORU_LOG(debug::LogTrace, "Textures were started with the set-up.");
        textureProgress->setProgress(1.0);
    } else {
        pending = startTextures(sizes, [textureProgress](int) {
            return DistributableProgress::createChild(textureProgress, 0.2);
        });
    }
    std::vector<std::future<TextureLevels>>& textures = pending->textures;

    const ImageList inputImages = handler->getAllInputImages();
    std::vector<std::future<ImagePyramid::Ptr>> transfers;
    for (const TransferSetting& s : kTransfers) {
        DistributableProgress::Ptr progress = DistributableProgress::createChild(root, 0.125);
        transfers.push_back(thread::startAsync([&s, progress, &inputImages] {
            ImagePyramid::Ptr pyramid = computeTransfer(s, inputImages);
            ORU_LOG(debug::LogTrace, "Computed %*") % s.name;
            progress->setProgress(1.0);
            return pyramid;
        }));
    }

    // Every job ends before a failure is passed on: none may outlive what it refers to.
    std::exception_ptr error;
    for (int i = 0; i < 5; ++i) {
        try {
            const FastString name = FastString("texture") + FastString::fromInt(i + 1, 10);
            for (const auto& [size, pyramid] : textures[static_cast<std::size_t>(i)].get())
                data[size][name] = pyramid;
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    ORU_LOG(debug::LogTrace, "Textures made.");
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        try {
            const ImagePyramid::Ptr pyramid = transfers[i].get();
            for (const Vec2i& size : sizes)
                data[size][FastString(kTransfers[i].name)] = pyramid;
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
    // From the calling thread as well: the jobs' reports are queued to the GUI thread, which may be
    // this one, waiting here.
    progressSignal.emit(PreprocessingProgress{1.0, message});
    return data;
}

} // namespace oru::varnel
