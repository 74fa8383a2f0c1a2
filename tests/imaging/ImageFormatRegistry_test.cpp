/*
 * Checks the process-wide tables that map storage kind names to handlers, getters to kinds, and
 * kinds to the sources they can be restored from. Bad registrations are reported without
 * disturbing existing entries, and releasing the registry drops what was added.
 */
#include "imaging/ImageFormatRegistry.h"

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"
#include "support/FreshProcess.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::text::FastString;

TEST(ImageFormatRegistry, KindNamesSortGdiRawTexture)
{
    // Both sides are wrapped so that FastString's own comparison decides, not the addresses of
    // character arrays.
    EXPECT_LT(FastString(GdiStorageTypeName), FastString(RawStorageTypeName));
    EXPECT_LT(FastString(RawStorageTypeName), FastString(TextureStorageTypeName));
}

TEST(ImageFormatRegistry, FirstRegistrationKeepsAnsweringAndReleaseStartsAfresh)
{
    AssertRecorder asserts;
    // Registrations outlive a test, so it begins by dropping what earlier ones may have left.
    releaseImageFormatRegistry();
    const FastString name("DuplicateKind");
    auto* first = new FakeTextureHandler;
    registerImageFormat(first, name);
    registerImageFormat(new FakeTextureHandler, name);
    EXPECT_EQ(asserts.count("getImageFormatInfo(formatstoragetype) == NULL"), 1);
    ASSERT_TRUE(getImageFormatInfo(name));
    EXPECT_EQ(getImageFormatInfo(name)->handler, first);

    // An unknown kind is reported, yet the getter is stored and can be looked up; no setter
    // appears along with it.
    registerNativeGetter(FastString("Orphan"), FastString("NoSuchKind"), {});
    EXPECT_EQ(asserts.count("getImageFormatInfo(formattypename) != NULL"), 1);
    ASSERT_TRUE(getNativeGetterInfo(FastString("Orphan")));
    EXPECT_EQ(getNativeGetterInfo(FastString("Orphan"))->storageTypeName, "NoSuchKind");
    EXPECT_FALSE(getNativeSetterInfo(FastString("Orphan")));

    releaseImageFormatRegistry();
    EXPECT_FALSE(isImageFormatRegistered(name));
    // Releasing drops added kinds, but the raw kind is there again without the test registering
    // it.
    EXPECT_TRUE(isImageFormatRegistered(FastString(RawStorageTypeName)));
    EXPECT_FALSE(getNativeGetterInfo(FastString("Orphan")));
}

namespace {

void restoreSources()
{
    static const char gdi[] = "GdiImageStorage";
    EXPECT_FALSE(registerRestoreSource(gdi, gdi)); // one and the same text
    EXPECT_TRUE(registerRestoreSource(RawStorageTypeName, gdi)); // raw restores everything unlisted
    // Passes a literal of its own instead of the constant, so the answer has to depend on the
    // text.
    EXPECT_TRUE(canRestoreFrom("RawImageStorage", gdi));
    EXPECT_FALSE(canRestoreFrom(gdi, TextureStorageTypeName));
    EXPECT_TRUE(registerRestoreSource(gdi, TextureStorageTypeName));
    EXPECT_FALSE(registerRestoreSource(gdi, TextureStorageTypeName));
    EXPECT_TRUE(canRestoreFrom(gdi, TextureStorageTypeName));

    // While frozen, adding and removing are refused and lookups still work. The pair must survive
    // this stretch, or the removal after unfreezing would fail.
    freezeRestoreSources();
    EXPECT_FALSE(registerRestoreSource(TextureStorageTypeName, gdi));
    EXPECT_FALSE(unregisterRestoreSource(gdi, TextureStorageTypeName));
    EXPECT_TRUE(canRestoreFrom(gdi, TextureStorageTypeName)); // still answers while frozen
    unfreezeRestoreSources();
    EXPECT_TRUE(unregisterRestoreSource(gdi, TextureStorageTypeName));
    EXPECT_FALSE(canRestoreFrom(gdi, TextureStorageTypeName));
}

} // namespace

// Restore sources are registered for the life of the process: the checks start from none.
TEST(ImageFormatRegistry, RestoreSources)
{
    oru::test::runInAFreshProcess(restoreSources);
}
