#pragma once

// The end-to-end tests that tag their inputs by exiftool or by hand and read the conversion
// program's outputs back with exiftool: a folder of the test's own, small gradients as inputs.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/ProgramRun.h"
#include "metadata/MetadataFixtures.h"

namespace oru::e2e {

class ExiftoolFolderTest : public ::testing::Test
{
protected:
    // `name` tells the test's folder from those of the other programs' runs.
    explicit ExiftoolFolderTest(std::string name) : _name(std::move(name)) {}

    void SetUp() override
    {
        if (_exiftool.empty())
            GTEST_SKIP() << "exiftool is not installed (Debian package libimage-exiftool-perl)";
        _dir = fs::temp_directory_path() / ("oru-e2e-" + _name + "-" + std::to_string(getpid()));
        fs::create_directories(_dir);
    }
    void TearDown() override
    {
        if (!_dir.empty())
            fs::remove_all(_dir);
    }

    std::string file(const std::string& name) const { return (_dir / name).string(); }

    // A gradient saved as `name`, in the format its extension names.
    std::string gradient(const std::string& name)
    {
        const std::string in = file(name);
        EXPECT_TRUE(writeGradient(in, 48, 32, imaging::PfRGB8)) << name;
        return in;
    }
    // `in` tagged by exiftool with `args` (assignments, options).
    void tag(const std::string& in, const std::vector<std::string>& args)
    {
        std::vector<std::string> all{_exiftool, "-q", "-m", "-overwrite_original"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(in);
        const RunResult r = run(all, _dir);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // A gradient saved as `name`, tagged by exiftool with `args`.
    std::string input(const std::string& name, const std::vector<std::string>& args)
    {
        const std::string in = gradient(name);
        tag(in, args);
        return in;
    }
    // A gradient JPEG saved as `name` whose EXIF block is the TIFF structure `t`.
    std::string jpegWithExif(const std::string& name, test::TiffBuilder& t)
    {
        test::Bytes block(true);
        block.text("Exif").zeros(2).append(t.bytes().data());
        const std::string in = gradient(name);
        std::string jpeg = readWholeFile(in);
        jpeg.insert(2, test::jpegSegment(0xFFE1, block.data()).str());
        std::ofstream(in, std::ios::binary) << jpeg;
        return in;
    }

    // The output of `in` as `out`, with the program's standard error.
    std::string convert(const std::string& in, const std::string& out, std::string* err = nullptr)
    {
        const RunResult r = run({_program, in, file(out)}, _dir);
        EXPECT_EQ(r.status, 0) << r.err;
        if (err)
            *err = r.err;
        return file(out);
    }

    // The tags exiftool is asked for by `args` ("Group:Tag" -> value).
    std::map<std::string, std::string> exiftoolTagsOf(const std::string& f, const std::vector<std::string>& args)
    {
        return exiftoolTags(_exiftool, f, _dir, args);
    }
    // One tag's bytes as the file holds them, a list's items joined with `separator`.
    std::string bytesOf(const std::string& tag, const std::string& f, const std::string& separator = "")
    {
        std::vector<std::string> args{_exiftool, "-b", "-m"};
        if (!separator.empty())
            args.insert(args.end(), {"-sep", separator});
        args.insert(args.end(), {"-" + tag, f});
        return run(args, _dir).out;
    }

    const std::string _program = ORU_CONVERT_FILE;
    const std::string _exiftool = ORU_EXIFTOOL;
    fs::path _dir;

private:
    std::string _name;
};

} // namespace oru::e2e
