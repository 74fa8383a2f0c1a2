/*
 * Covers the parts of GLEnvironment that work on plain values, with no rendering fixture: version
 * parsing, status texts and memory figures.
 */
#include "gpu/gl2/GLEnvironment.h"

#include <gtest/gtest.h>

using namespace oru::gpu;

TEST(GLEnvironmentTables, ParsesVersionTexts)
{
    struct Case
    {
        const char* text;
        int major, minor;
    };
    // A version needs digits on both sides of the dot, right at the start of the text. Seven
    // digits on either side are rejected, and a rejected text gives 0, 0.
    const Case cases[] = {
        {"4.6.0 NVIDIA 531.61", 4, 6},
        {"2.1 Mesa", 2, 1},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
        {"1234567.1", 0, 0},
        {"x4.5", 0, 0},
        {"4.", 0, 0},
        {"45", 0, 0},
        {"3.1234567", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseGLVersion(c.text), std::make_pair(c.major, c.minor)) << c.text;
    EXPECT_EQ(parseGLESVersion("OpenGL ES 3.2 Mesa"), std::make_pair(3, 2));
    EXPECT_EQ(parseGLESVersion("3.2"), std::make_pair(0, 0));
}

TEST(GLEnvironmentTables, FramebufferStatusTextsKeepTheirLetters)
{
    EXPECT_EQ(framebufferStatusString(0x8CD5), "GL_COMPLETE");
    EXPECT_EQ(framebufferStatusString(0x8CD9), "GLw_FRAMEBUFFER_INCOMPLETE_DIMENSIONS");
    // The spelling is part of the expected result; codes without a text come back as lowercase
    // hex.
    EXPECT_EQ(framebufferStatusString(0x8CDA), "GLW_RAMEBUFFER_INCOMPLETE_FORMATS");
    EXPECT_EQ(framebufferStatusString(0x8CD8), "0x8cd8");
    EXPECT_EQ(framebufferStatusString(0), "0x0");
}

TEST(GLEnvironmentTables, MemoryFiguresComeInKilobytes)
{
    OpenGLEnvironment env(4, 5);
    // Non-zero starts prove that a failed query still writes zeros.
    std::uint64_t freeBytes = 1, largest = 1;
    EXPECT_FALSE(env.getMemoryInfo(&freeBytes, &largest));
    EXPECT_EQ(freeBytes, 0u);
    EXPECT_EQ(largest, 0u);
    const GLint kilobytes[4] = {3000000, 1000, 500000, 2000};
    env.setHasAtiMeminfo(true);
    env.applyMemoryInfo(kilobytes);
    EXPECT_TRUE(env.getMemoryInfo(&freeBytes, &largest));
    // Free memory adds the first and third figures: 3500000 * 1024. The largest block is the
    // greater of the other two: 2000 * 1024.
    EXPECT_EQ(freeBytes, 3584000000ull);
    EXPECT_EQ(largest, 2048000ull);
}
