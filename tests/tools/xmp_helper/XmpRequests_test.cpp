#include "XmpRequests.h"

#include "XMPInterface.h"
#include "imgio/MetaData.h"
#include "imgio/XmpFrames.h"

#include <gtest/gtest.h>

#include <string>

namespace xmp_requests_test {

using namespace oru::metadata;

namespace {

class XmpRequestsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { XMPInterface::start(); }
    static void TearDownTestSuite() { XMPInterface::stop(); }
};

} // namespace

// A packet that cuts more properties than an answer names: the helper names the first ones and
// counts the rest, the caller takes the answer, and its note says how many more were cut.
TEST_F(XmpRequestsTest, CutsPastTheNamedOnesAreCountedNotNamed)
{
    std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                         "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:t='http://t.example/' "
                         "xmp:Rating='4'>";
    for (int list = 0; list < 5; ++list) {
        packet += "<t:L" + std::to_string(list) + "><rdf:Bag>";
        for (std::uint64_t i = 0; i <= kMaxArrayItems; ++i)
            packet += "<rdf:li>k</rdf:li>";
        packet += "</rdf:Bag></t:L" + std::to_string(list) + ">";
    }
    packet += "</rdf:Description></rdf:RDF></x:xmpmeta>";

    XmpAnswerReader reader;
    ASSERT_TRUE(reader.feed(answerRead(packet, 2))) << reader.error();
    XmpAnswer answer;
    std::string error;
    ASSERT_TRUE(reader.finish(answer, error)) << error;
    EXPECT_EQ(answer.status, frames::kOk);
    EXPECT_EQ(answer.cuts.size(), 2u);
    EXPECT_EQ(answer.moreCuts, 3u);
    EXPECT_EQ(describeCuts(answer.cuts, answer.moreCuts),
              "t:L0: 10000 of 10001 items kept; t:L1: 10000 of 10001 items kept; and 3 more "
              "(the bounds: 10000 items, 1024 KB a property)");

    // Within the number named, nothing is only counted.
    XmpAnswerReader whole;
    ASSERT_TRUE(whole.feed(answerRead(packet))) << whole.error();
    ASSERT_TRUE(whole.finish(answer, error)) << error;
    EXPECT_EQ(answer.cuts.size(), 5u);
    EXPECT_EQ(answer.moreCuts, 0u);
}

} // namespace xmp_requests_test
