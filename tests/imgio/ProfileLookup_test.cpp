#include "imgio/ProfileOpener.h"

#include <gtest/gtest.h>

#include "exception/Exception.h"
#include "icc/ColorProfile.h"

using namespace oru;

// Reads get real Little CMS profiles unless a test installs an opener of its own.
TEST(ProfileLookup, DefaultOpenerMakesLittleCmsProfiles)
{
    imgio::IProfileOpener* opener = imgio::profileOpener();
    ASSERT_NE(opener, nullptr);

    imgio::ColorProfilePtr srgb = opener->fromStandard(imgio::BuiltInProfile::SRGB);
    imgio::ColorProfilePtr adobe = opener->fromStandard(imgio::BuiltInProfile::AdobeRgbCompatible);
    ASSERT_FALSE(srgb.isNull());
    ASSERT_FALSE(adobe.isNull());
    EXPECT_TRUE(*srgb == *icc::ColorProfile::fromStandard(icc::SRGB));
    EXPECT_TRUE(*adobe == *icc::ColorProfile::fromStandard(icc::ADOBE_RGB_1998));

    const std::vector<unsigned char>& bytes = srgb->data();
    imgio::ColorProfilePtr fromBytes = opener->fromMemoryChecked(bytes.data(), bytes.size());
    ASSERT_FALSE(fromBytes.isNull());
    EXPECT_TRUE(*fromBytes == *srgb);

    const uint8_t junk[16] = {1, 2, 3};
    EXPECT_THROW(opener->fromMemoryChecked(junk, sizeof junk), oru::Exception);

    // Removing an installed opener puts the default back.
    imgio::setProfileOpener(nullptr);
    EXPECT_EQ(imgio::profileOpener(), opener);
}
