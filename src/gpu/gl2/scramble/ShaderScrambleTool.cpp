// Build step: scrambles every .glsl file under a source folder into the same relative folder of a
// destination, under its hashed name, as the program expects shipped shader files.
//
//   oru_shader_scramble <source folder> <destination folder> <stamp file>

#include "gpu/gl2/ShaderScramble.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

// Exits with 0 on success, 1 when reading, writing or listing fails, and 2 on wrong usage. The
// stamp file is written last, so a run that stops early leaves it untouched.
int main(int argc, char** argv)
{
    const char* const usage = "usage: oru_shader_scramble SOURCE_FOLDER DESTINATION_FOLDER STAMP_FILE\n"
                              "       oru_shader_scramble -h | --help\n"
                              "A build step: writes every .glsl file of SOURCE_FOLDER scrambled into the same\n"
                              "place under DESTINATION_FOLDER, then touches STAMP_FILE.\n";
    if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        std::fputs(usage, stdout);
        return 0;
    }
    // Anything starting with a dash counts as an option, so a folder with such a name has to be
    // given as ./-name.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "oru_shader_scramble: unknown option %s\n%s", argv[i], usage);
            return 2;
        }
    if (argc != 4) {
        std::fprintf(stderr, "oru_shader_scramble: three arguments are needed, %d given\n%s", argc - 1, usage);
        return 2;
    }
    const fs::path source(argv[1]), destination(argv[2]);
    std::error_code ec;
    int count = 0;
    // ec covers only opening the source folder. If that fails the loop body never runs, and the
    // error is reported after the loop.
    for (const auto& entry : fs::recursive_directory_iterator(source, ec)) {
        // The match is case sensitive: a file ending in .GLSL is skipped.
        if (!entry.is_regular_file() || entry.path().extension() != ".glsl")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Catches a file that could not be opened; an empty file passes and is written out as
        // well.
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "cannot read %s\n", entry.path().c_str());
            return 1;
        }
        // With source folder src, the file src/a/b.glsl goes to folder a under the destination.
        const fs::path folder = destination / fs::relative(entry.path().parent_path(), source);
        fs::create_directories(folder);
        const fs::path target = folder / oru::gpu::shaderscramble::fileName(entry.path().filename().string());
        // Written beside the target and renamed over it only when complete.
        const fs::path temporary = target.string() + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            const std::string scrambled = oru::gpu::shaderscramble::scrambleText(text);
            out.write(scrambled.data(), static_cast<std::streamsize>(scrambled.size()));
            if (!out.good()) {
                std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
                return 1;
            }
        }
        // The block above has ended, so the stream is flushed and closed before the rename.
        fs::rename(temporary, target);
        ++count;
    }
    if (ec) {
        std::fprintf(stderr, "cannot list %s: %s\n", source.c_str(), ec.message().c_str());
        return 1;
    }
    std::ofstream(argv[3]) << count << " shader files\n";
    return 0;
}
