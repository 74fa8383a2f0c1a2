// oru_host: the stand-in image editor's host. It opens a photograph as its document and serves it
// to the filter through the filter record, then writes the document back to a file.
//
//   oru_host [--filter-rect X0,Y0,X1,Y1] [--small-coordinates] [--planar]
//            [--from-temp FILE] [--play DESCRIPTOR] [--record DESCRIPTOR] INPUT OUTPUT
//
// Without --from-temp the filter rectangle goes through the plug-in's host image reader and result
// writer unchanged (a pass-through run). --from-temp copies a temporary image file written by the
// result writer into the document. --play hands a recorded descriptor in; --record keeps the one the
// run leaves. Any failure is one line on standard error and exit status 1.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "HostCore.h"
#include "HostDocumentFile.h"
#include "imaging/Image.h"
#include "plugin/common/host_integration/photoshop/PhotoshopDescriptor.h"
#include "plugin/common/host_integration/photoshop/PhotoshopFilterImageLoader.h"
#include "plugin/common/host_integration/photoshop/PhotoshopImageSaver.h"
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterInterface.h"
#include "text/Encode.h"

using namespace oru;
namespace host = platform::host;

namespace {

const char* const kUsage = "usage: oru_host [--filter-rect X0,Y0,X1,Y1] [--small-coordinates] [--planar] "
                           "[--from-temp FILE] [--play DESCRIPTOR] [--record DESCRIPTOR] INPUT OUTPUT";

struct Options
{
    hostapp::HostCore::Options host;
    bool hasRect = false;
    math::Recti rect;
    std::string fromTemp, play, record, input, output;
};

math::Recti parseRect(const std::string& text)
{
    int v[4];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4)
        throw std::runtime_error("--filter-rect needs X0,Y0,X1,Y1, got '" + text + "'");
    return math::Recti(math::Vec2i(v[0], v[1]), math::Vec2i(v[2], v[3]));
}

Options parse(int argc, char** argv)
{
    Options o;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--filter-rect") {
            o.rect = parseRect(value());
            o.hasRect = true;
        } else if (a == "--small-coordinates") {
            o.host.bigDocument = false;
        } else if (a == "--planar") {
            o.host.planarInput = true;
        } else if (a == "--from-temp") {
            o.fromTemp = value();
        } else if (a == "--play") {
            o.play = value();
        } else if (a == "--record") {
            o.record = value();
        } else if (a.size() > 1 && a[0] == '-') {
            throw std::runtime_error(a == "--help" ? kUsage : "unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        throw std::runtime_error(kUsage);
    o.input = files[0];
    o.output = files[1];
    return o;
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot be opened");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The filter side of a run without a product: only the temp-file run is its own.
class HostRunFilter : public photoshop::PhotoshopFilterInterface
{
public:
    using PhotoshopFilterInterface::PhotoshopFilterInterface;
    std::int32_t runAbout() override { return 0; }
    std::int32_t runWithDialog() override { return runWithoutDialog(); }
    std::int32_t runWithoutDialog() override
    {
        photoshop::imageio::PhotoshopFilterImageLoader loader(_filterRecord);
        imaging::Image::Ptr image;
        imgio::ColorProfilePtr profile;
        hostapp::HostCore::runServingHostCalls([&] {
            profile = loader.colorProfile();
            auto source = loader.load();
            if (!source)
                throw std::runtime_error("the host refused its image");
            image = imaging::Image::create(source);
        });
        photoshop::PhotoshopImageSaver saver(image, profile, _filterRecord);
        hostapp::HostCore::runServingHostCalls([&] { saver.run({}); });
        return 0;
    }
};

int run(const Options& o)
{
    hostapp::HostDocumentFile doc = hostapp::loadHostDocument(o.input, o.host);
    hostapp::HostCore& core = *doc.host;
    if (o.hasRect)
        core.setFilterRect(o.rect);
    if (!o.play.empty()) {
        if (!core.setDescriptorBytes(readFile(o.play)))
            throw std::runtime_error(o.play + ": not a recorded descriptor");
        core.setPlayInfo(0);
    }
    if (!o.fromTemp.empty())
        core.setDescriptor(
            {hostapp::DescriptorEntry::integer(host::fourCC("cpTI"), 1),
             hostapp::DescriptorEntry::text(
                 host::fourCC("TIfn"),
                 text::base64Encode(o.fromTemp.c_str(), o.fromTemp.size() + 1).toStdString())});
    core.record()->bigDocumentData ? (void)(core.record()->bigDocumentData->PluginUsing32BitCoordinates = 1)
                                   : (void)0;
    std::intptr_t data = 0;
    std::int16_t result = 0;
    std::int32_t answer;
    {
        photoshop::PhotoshopFilterRecord::Ptr record(new photoshop::PhotoshopFilterRecord(core.record()));
        HostRunFilter filter(record, &data, &result);
        answer = filter.pasteFromTempFile()   ? filter.runFromTempFile()
                 : filter.runsWithoutDialog() ? filter.runWithoutDialog()
                                              : filter.runWithDialog();
        if (answer == 0) {
            std::unique_ptr<photoshop::PhotoshopDescriptorWriter> writer(record->createDescriptorWriter());
            if (writer)
                writer->writeInteger(host::fourCC("dRes"), 5104);
        }
    }
    if (answer != 0)
        throw std::runtime_error("the filter answered " + std::to_string(answer));
    core.commitOutput();
    hostapp::saveHostDocument(core, o.output, doc.metadata, doc.profile);
    if (!o.record.empty()) {
        const std::vector<std::uint8_t> bytes = core.descriptorBytes();
        std::ofstream out(o.record, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
            throw std::runtime_error(o.record + ": cannot be written");
    }
    std::printf("advance-state calls: %d\n", core.advanceCalls());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oru_host: %s\n", e.what());
        return 1;
    }
}
