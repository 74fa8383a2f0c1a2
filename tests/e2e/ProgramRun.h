#pragma once
// Running the conversion program and exiftool from the end-to-end tests, and small synthetic input
// images written by the project's own savers.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TilingImageSource.h"
#include "imgio/JpegSaver.h"
#include "imgio/PngSaver.h"
#include "imgio/TiffSaver.h"
#include "support/FailOnLoggedAssertion.h"

namespace oru::e2e {

namespace fs = std::filesystem;

struct RunResult
{
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readWholeFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program with an argument vector (no shell), standard output and error caught in files of
// the work folder.
inline RunResult run(const std::vector<std::string>& args, const fs::path& work)
{
    const fs::path outFile = work / "stdout.txt", errFile = work / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    RunResult r;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = readWholeFile(outFile);
    r.err = readWholeFile(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    // A failed check of the program fails the test that ran it.
    const std::string checks = oru::test::assertionLines(r.err);
    if (!checks.empty())
        ADD_FAILURE() << args.front() << " logged failed checks:\n" << checks;
    return r;
}

// exiftool's "-G1 -s -n" table of a file: "Group:Tag" -> value; `options` go before the file (a
// tag list, "-a" for duplicates).
inline std::map<std::string, std::string> exiftoolTags(const std::string& exiftool, const std::string& path,
                                                       const fs::path& work,
                                                       const std::vector<std::string>& options = {})
{
    std::map<std::string, std::string> tags;
    std::vector<std::string> args{exiftool, "-G1", "-s", "-n", "-m"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path);
    const RunResult r = run(args, work);
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        // "[Group]   Tag   : value"; a tag name as long as its column has no blank before the colon.
        const size_t close = line.find(']');
        if (line.empty() || line[0] != '[' || close == std::string::npos)
            continue;
        const size_t name = line.find_first_not_of(' ', close + 1);
        const size_t end = line.find_first_of(" :", name);
        const size_t colon = line.find_first_not_of(' ', end);
        if (name == std::string::npos || colon == std::string::npos || line.compare(colon, 2, ": ") != 0)
            continue;
        tags[line.substr(1, close - 1) + ":" + line.substr(name, end - name)] = line.substr(colon + 2);
    }
    return tags;
}

// A small colour gradient with a varying alpha where the format has one, saved by the project's
// savers (.jpg, .png or .tif) without metadata.
inline bool writeGradient(const std::string& path, int w, int h, std::uint32_t format)
{
    using namespace oru::imaging;
    const math::Vec2i size(w, h);
    auto tile = ImageTile::create(size, PixelFormat(format));
    auto storage = tile->getOrCreateRawImageStorage();
    auto fill = [&](auto data, int channels, unsigned top) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto* p = data->line(y) + size_t(x) * size_t(channels);
                p[0] = decltype(+p[0])(top * unsigned(x) / unsigned(w));
                p[1] = decltype(+p[0])(top * unsigned(y) / unsigned(h));
                p[2] = decltype(+p[0])(top - top * unsigned(x + y) / unsigned(w + h));
                if (channels == 4)
                    p[3] = decltype(+p[0])(top * unsigned(y + 1) / unsigned(h));
            }
    };
    switch (format) {
    case PfRGB8: fill(storage->getDataTarget<PfRGB8>(), 3, 255u); break;
    case PfRGB16: fill(storage->getDataTarget<PfRGB16>(), 3, 65535u); break;
    case PfRGBA8: fill(storage->getDataTarget<PfRGBA8>(), 4, 255u); break;
    case PfRGBA16: fill(storage->getDataTarget<PfRGBA16>(), 4, 65535u); break;
    default: return false;
    }
    ImageTileGrid tiles(1, 1);
    tiles(0, 0) = tile;
    const Image::Ptr image = Image::create(TilingImageSource::create(size, size, tiles, PixelFormat(format)));
    const text::FastString target(path.c_str());
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0)
        return imgio::JpegSaver::create(image, {}, {}, 95)->save(target, PfRGB8, {}) == 0;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0)
        return imgio::PngSaver::create(image, {}, {})->save(target, format, {}) == 0;
    auto saver = imgio::TiffSaver::create(image, {}, {}, imgio::TiffSaver::None, 0);
    saver->setAlphaMode(1);
    return saver->save(target, format, {}) == 0;
}

} // namespace oru::e2e
