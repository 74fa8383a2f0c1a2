// Writes the seeds of the fuzzer of the XMP helper's answers: the helper's answer to each packet
// given, as the programs receive it (XmpHelperAnswer.h), into FOLDER as NAME.answer. Fails when the
// helper gives no answer that decodes, so that a fuzzer is never seeded with nothing.
//
//   fuzz_make_answer_seeds HELPER FOLDER PACKET...

#include "XmpHelperAnswer.h"
#include "metadata/XmpFrames.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    const char* const usage =
        "usage: fuzz_make_answer_seeds HELPER FOLDER PACKET...   writes the XMP helper's answer to each "
        "PACKET into FOLDER\n";
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc < 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string helper = argv[1], folder = argv[2];
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream packet;
        packet << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "fuzz_make_answer_seeds: %s cannot be read\n", argv[i]);
            return 1;
        }
        std::string error;
        const std::string answer = oru::test::xmpHelperAnswer(helper, packet.str(), error);
        oru::metadata::XmpAnswer decoded;
        if (error.empty() && !oru::metadata::decodeXmpAnswer(answer, decoded, error))
            error = "its answer does not decode (" + error + ")";
        if (!error.empty()) {
            std::fprintf(stderr, "fuzz_make_answer_seeds: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
        std::string name = argv[i];
        name = name.substr(name.rfind('/') + 1);
        std::ofstream out(folder + "/" + name + ".answer", std::ios::binary);
        out << answer;
        if (!out) {
            std::fprintf(stderr, "fuzz_make_answer_seeds: %s/%s.answer cannot be written\n", folder.c_str(),
                         name.c_str());
            return 1;
        }
    }
    std::printf("%d answer seeds in %s\n", argc - 3, folder.c_str());
    return 0;
}
