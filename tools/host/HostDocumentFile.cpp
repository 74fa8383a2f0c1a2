#include "HostDocumentFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "filesystem/RandomAccessFile.h"
#include "icc/ColorProfile.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "imgio/TiffSaver.h"

namespace oru::hostapp {

using math::Recti;
using math::Vec2i;

namespace {

template <class View, class Put>
void copyTile(const View& view, const Recti& rect, const Recti& clip, Put put)
{
    for (int y = clip.mins.y; y < clip.maxs.y; ++y) {
        const auto* line = view->line(y - rect.mins.y);
        for (int x = clip.mins.x; x < clip.maxs.x; ++x)
            put(x, y, line + std::size_t(x - rect.mins.x) * View::element_type::NumChannels);
    }
}

} // namespace

HostDocumentFile loadHostDocument(const std::string& path, const HostCore::Options& options)
{
    std::unique_ptr<filesystem::RandomAccessFileStd> file;
    try {
        file = std::make_unique<filesystem::RandomAccessFileStd>(text::FastString(path.c_str()),
                                                                 filesystem::RandomAccessFileStd::ReadOnly);
    } catch (const std::exception&) {
        throw std::runtime_error("input " + path + ": cannot be opened");
    }
    util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(*file);
    if (!loader)
        throw std::runtime_error("input " + path + ": not a JPEG, TIFF or PNG image");
    HostDocumentFile doc;
    doc.metadata = loader->metadata();
    doc.profile = loader->colorProfile();
    util::SharedPtr<imaging::ImageSource> source = loader->load();
    if (!source)
        throw std::runtime_error("input " + path + ": the image data cannot be read");
    const std::uint32_t pf = source->pixelFormat();
    const bool deep = pf == imaging::PfRGB16 || pf == imaging::PfRGBA16;
    const bool alpha = pf == imaging::PfRGBA8 || pf == imaging::PfRGBA16;
    if (pf != imaging::PfRGB8 && pf != imaging::PfRGB16 && pf != imaging::PfRGBA8 && pf != imaging::PfRGBA16)
        throw std::runtime_error("input " + path + ": not an 8- or 16-bit RGB image");
    imaging::Image::Ptr image = imaging::Image::create(source);
    const Vec2i size = image->size();
    if (size.x < 1 || size.y < 1)
        throw std::runtime_error("input " + path + ": the image is empty");
    doc.host = std::make_unique<HostCore>(size.x, size.y, deep ? 2 : 1, alpha, options);
    HostCore& host = *doc.host;
    const imaging::TileLayout layout = image->tileLayout();
    for (int r = 0; r < layout.tileCount.y; ++r)
        for (int c = 0; c < layout.tileCount.x; ++c) {
            imaging::ImageTile::Ptr tile = image->getTile(c, r, false, nullptr, {});
            auto storage = tile ? tile->getRawImageStorage() : util::SharedPtr<imaging::RawImageStorage>();
            if (!storage)
                throw std::runtime_error("input " + path + ": a tile cannot be read");
            const Recti rect = image->tileRect(c, r);
            const Recti clip = rect & Recti(Vec2i(0, 0), size);
            const int planes = host.planes();
            if (deep) {
                auto put = [&](int x, int y, const std::uint16_t* px) {
                    for (int p = 0; p < planes; ++p)
                        host.setSample16(x, y, p, toHost16(px[p]));
                };
                if (alpha)
                    copyTile(storage->getDataRGBA16(), rect, clip, put);
                else
                    copyTile(storage->getDataRGB16(), rect, clip, put);
            } else {
                auto put = [&](int x, int y, const std::uint8_t* px) {
                    std::memcpy(host.pixel(x, y), px, planes);
                };
                if (alpha)
                    copyTile(storage->getDataRGBA8(), rect, clip, put);
                else
                    copyTile(storage->getDataRGB8(), rect, clip, put);
            }
        }
    if (doc.profile) {
        const std::vector<unsigned char>& bytes = doc.profile->data();
        host.setIccProfile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    return doc;
}

void saveHostDocument(HostCore& host, const std::string& path, const imgio::MetadataPtr& metadata,
                      const imgio::ColorProfilePtr& profile)
{
    host.commitOutput();
    std::string ext = path.substr(std::min(
        path.size(), path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.')));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    const bool jpeg = ext == ".jpg" || ext == ".jpeg";
    if (!jpeg && ext != ".tif" && ext != ".tiff")
        throw std::runtime_error("output " + path + ": unknown format (use .tif or .jpg)");
    const int w = host.width(), h = host.height();
    imaging::Image::Ptr image;
    std::uint32_t format;
    if (host.bytesPerChannel() == 2 && !jpeg) {
        auto data = imaging::ImageData<std::uint16_t, 3>::create(w, h);
        for (int y = 0; y < h; ++y) {
            std::uint16_t* line = data->line(y);
            for (int x = 0; x < w; ++x)
                for (int p = 0; p < 3; ++p)
                    line[x * 3 + p] = fromHost16(host.sample16(x, y, p));
        }
        image = imaging::Image::fromImageData(data);
        format = imaging::PfRGB16;
    } else {
        auto data = imaging::ImageData<std::uint8_t, 3>::create(w, h);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* line = data->line(y);
            for (int x = 0; x < w; ++x)
                for (int p = 0; p < 3; ++p)
                    line[x * 3 + p] = host.bytesPerChannel() == 2
                                          ? std::uint8_t(fromHost16(host.sample16(x, y, p)) >> 8)
                                          : host.pixel(x, y)[p];
        }
        image = imaging::Image::fromImageData(data);
        format = imaging::PfRGB8;
    }
    int rc;
    if (jpeg)
        rc = imgio::JpegSaver::create(image, profile, metadata, 95)
                 ->save(text::FastString(path.c_str()), format, {});
    else
        rc = imgio::TiffSaver::create(image, profile, metadata, imgio::TiffSaver::None, 0)
                 ->save(text::FastString(path.c_str()), format, {});
    if (rc != 0)
        throw std::runtime_error("output " + path + ": cannot be written");
}

} // namespace oru::hostapp
