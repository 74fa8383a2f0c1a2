// Every benchmark's context names the processor that ran it and the widest vector kernels taken
// (ORU_SIMD=avx512|avx2|scalar narrows them): figures of different machines are told apart.

#include "BenchContext.h"

#include "BuildPaths.h"
#include "math/IntrinsicsSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace oru::bench {

namespace {

// The initializer runs before main, so both entries are registered ahead of any report; an empty
// model string is shown as "unknown".
const bool kContextAdded = [] {
    const char* model = oru::math::processorModel();
    benchmark::AddCustomContext("processor", *model ? model : "unknown");
    benchmark::AddCustomContext("vector_path", oru::math::vectorPathName(oru::math::vectorPath()));
    return true;
}();

// Written by initialize and read by photo; empty means that no --photo was given. As a
// function-local static it is constructed on first use, whichever function asks first.
std::string& photoOption()
{
    static std::string path;
    return path;
}

void printUsage(std::FILE* out, const char* program, const char* ownOptions)
{
    std::fprintf(out,
                 "usage: %s [--photo=FILE]%s [--benchmark_...]\n"
                 "       %s -h | --help\n"
                 "  --photo=FILE  the photograph to work on (default: the shared photographs beside the\n"
                 "                clone when they are there, else the sample photographs of the tree)\n",
                 program, ownOptions ? " [OPTION...]" : "", program);
    if (ownOptions)
        std::fputs(ownOptions, out);
}

} // namespace

int initialize(int* argc, char** argv, const char* ownOptions)
{
    const std::string path = *argc > 0 ? argv[0] : "bench";
    const std::string program = std::filesystem::path(path).filename().string();
    // Index of the next slot to keep: arguments that are not ours move down over those taken out.
    // For example {prog, --photo=a.jpg, --benchmark_filter=X} becomes {prog,
    // --benchmark_filter=X}, with *argc 2.
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            printUsage(stdout, program.c_str(), ownOptions);
            std::fputs("The benchmark library's options:\n", stdout);
            std::fflush(stdout);
            benchmark::PrintDefaultHelp();
            return 0;
        }
        if (std::strncmp(arg, "--photo=", 8) == 0) {
            // 8 is the length of "--photo=". Each one given is checked at once, and the last one
            // wins.
            photoOption() = arg + 8;
            if (!std::filesystem::is_regular_file(photoOption())) {
                std::fprintf(stderr, "%s: %s: no such photograph\n", program.c_str(), arg + 8);
                return 2;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    // The library removes the flags it recognises, so whatever still follows argv[0] is unknown to
    // both sides; the first such argument is named.
    benchmark::Initialize(argc, argv);
    if (*argc > 1) {
        std::fprintf(stderr, "%s: unknown option %s\n", program.c_str(), argv[1]);
        printUsage(stderr, program.c_str(), ownOptions);
        return 2;
    }
    return -1;
}

std::string photo(const char* name)
{
    if (!photoOption().empty())
        return photoOption();
    namespace fs = std::filesystem;
    // The order matters: a file of this name in the shared folder hides the one in the sample
    // folder.
    for (const fs::path& folder : {fs::path(ORU_SHARED_PHOTOS_DIR), fs::path(ORU_SAMPLE_PHOTOS_DIR)})
        if (fs::is_regular_file(folder / name))
            return (folder / name).string();
    // Reached for a name found in neither folder, so the caller may get a photograph other than
    // the one it named.
    return ORU_SAMPLE_PHOTO;
}

} // namespace oru::bench
