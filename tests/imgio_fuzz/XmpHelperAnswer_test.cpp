// The answers the fuzzer of the XMP helper's answers is seeded with are the helper's own, as the
// programs receive them; a helper that gives none is said, never taken for an answer. The seeds used
// to be made with the helper's old command line into a plain file, which it cannot grow: all empty.

#include "XmpHelperAnswer.h"

#include "metadata/XmpFrames.h"
#include "metadata/XmpHelper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace xmp_helper_answer_test {

using namespace oru::metadata;

TEST(XmpHelperAnswer, IsTheHelpersOwnAnswerOrSaidToBeNone)
{
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='4'/></rdf:RDF>"
        "</x:xmpmeta>";
    std::string error;
    const std::string answer = oru::test::xmpHelperAnswer(xmpHelperPath(), packet, error);
    ASSERT_EQ(error, "");
    XmpAnswer decoded;
    ASSERT_TRUE(decodeXmpAnswer(answer, decoded, error)) << error;
    EXPECT_EQ(decoded.status, frames::kOk);
    ASSERT_EQ(decoded.properties.size(), 1u);
    EXPECT_EQ(decoded.properties.begin()->second, "4");

    char name[] = "/tmp/oru_xmp_helper_answer_test_XXXXXX";
    const std::string folder = ::mkdtemp(name);
    struct Case
    {
        const char* what;
        const char* script;
        const char* error;
    };
    const Case silent[] = {
        {"answering nothing", "cat >/dev/null", "the helper answered nothing"},
        {"failing", "cat >/dev/null; exit 5", "the helper ended with status 5"},
    };
    for (const Case& c : silent) {
        SCOPED_TRACE(c.what);
        const std::string standIn = folder + "/helper";
        std::ofstream(standIn) << "#!/bin/sh\n" << c.script << "\n";
        ::chmod(standIn.c_str(), 0755);
        EXPECT_EQ(oru::test::xmpHelperAnswer(standIn, packet, error), "");
        EXPECT_EQ(error, c.error);
    }
    std::filesystem::remove_all(folder);
}

} // namespace xmp_helper_answer_test
