/*
 * Follows shaders from files on disk to uniforms and samplers in a linked GL program. Each test
 * gets a temporary folder with two search paths, a and b, that hold plain files or files stored
 * under a hashed name with scrambled text. createShader() finds the file, puts a header and the
 * common code in front, compiles the result and caches it by name and defines; shaders made
 * directly from sources skip the files. Values are read back from GL where it matters that they
 * were sent. Programs may be deleted only on the GL thread, which is why the cache is cleared
 * before the renderer goes.
 */
#include "gpu/GpuTestSupport.h"

#include "gpu/Shader.h"
#include "gpu/gl2/ShaderGL.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"
#include "util/Signal.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace shader_gl_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::gpu;

namespace {

namespace fs = std::filesystem;

// This stage is used twice: as filters/vertex.glsl for shaders made from files, and directly by
// fromSources().
const char* kVertex = "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }";
// File shaders can call this function without declaring it, because the common file is placed in
// front of their body.
const char* kCommon = "float commonScale() { return 1.0; }";

// The folders are made first, as opening a stream does not create them. The stream is a temporary
// that closes at the end of its statement, so the file is complete on return. Binary mode keeps
// the text byte for byte.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A folder of shader files, removed with the test.
class ShaderFolder
{
public:
    ShaderFolder()
    {
        // mkdtemp() writes the final name over the six X characters, so the template must be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/oru_shaders_XXXXXX";
        _root = ::mkdtemp(tmpl);
    }
    ~ShaderFolder() { fs::remove_all(_root); }
    fs::path path(const std::string& sub) const { return _root / sub; }
    // Stored under its hashed name, as the shipped files are.
    void scrambled(const std::string& sub, const std::string& dir, const std::string& base, const std::string& text)
    {
        // Scrambling is its own inverse, so the function that unscrambles also turns plain text
        // into the stored form.
        writeFile(_root / sub / dir / ShaderGL::scrambledFileName(base), ShaderGL::unscrambleShaderText(text));
    }
    void plain(const std::string& sub, const std::string& rel, const std::string& text) { writeFile(_root / sub / rel, text); }

private:
    fs::path _root;
};

class ShaderGLTest : public test::LoadedRenderer
{
protected:
    // Path a is searched before path b. The common and vertex files exist only in scrambled form
    // here, so each shader made from a file also exercises the scrambled lookup.
    void SetUp() override
    {
        test::LoadedRenderer::SetUp();
        gl().setSearchPaths({text::FastString(folder.path("a").string()), text::FastString(folder.path("b").string())});
        folder.scrambled("a", "filters", "common.glsl", kCommon);
        folder.scrambled("a", "filters", "vertex.glsl", kVertex);
    }
    // Cached shaders own GL programs, so the cache is emptied while the renderer and its context
    // still exist.
    void TearDown() override
    {
        gl().clearShaderCache();
        test::LoadedRenderer::TearDown();
    }
    util::SharedPtr<ShaderGL> fromSources(const std::string& fragment)
    {
        auto s = gl().createShaderFromSources({"#version 110\n", fragment}, {"#version 110\n", kVertex});
        return util::staticPointerCast<ShaderGL>(s);
    }
    // The test framework builds a new fixture object for each test, so no test sees the files of
    // another.
    ShaderFolder folder;
};

// Asks GL and not the shader object, so a value that was recorded but never sent is noticed. The
// buffer has room for a 4x4 matrix, and only the first component is returned.
float uniformValue(ShaderGL& s, const char* name)
{
    float v[16] = {};
    glGetUniformfvARB(s.program(), glGetUniformLocationARB(s.program(), name), v);
    return v[0];
}

} // namespace

TEST_F(ShaderGLTest, HeaderCarriesDefinesStageAndDebugDefault)
{
    // The parts are the header, the common code and the body. Empty defines bring in the DEBUG 0
    // default, and the last argument picks the fragment stage.
    const auto frag = ShaderGL::assembleSource(gl(), "body\n", "", true);
    ASSERT_EQ(frag.size(), 3u);
    EXPECT_EQ(frag[0], "\n#version 110\n\n#define DEBUG 0\n#define FRAGMENT_PROGRAM 1\n"
                       "#define STDLIB_OPENGL_1 1 \n#define HIGHP\n");
    EXPECT_EQ(frag[1], std::string(kCommon) + "\n"); // found scrambled, read plainly
    EXPECT_EQ(frag[2], "body\n");
    // Defines that already set DEBUG take the place of the default, so DEBUG is not defined twice.
    const auto vert = ShaderGL::assembleSource(gl(), "v", "#define DEBUG 1", false);
    EXPECT_EQ(vert[0], "\n#version 110\n#define DEBUG 1\n#define FRAGMENT_PROGRAM 0\n"
                       "#define STDLIB_OPENGL_1 1 \n#define HIGHP\n");
}

TEST_F(ShaderGLTest, ScrambledNamesAndTextsRoundTrip)
{
    EXPECT_EQ(ShaderGL::scrambledFileName(""), "0");
    // One-at-a-time hash of "a" (97): h = 97*1025 = 99425, ^= h>>6 -> 99425^1553 = 98800 ...
    std::uint32_t h = 97u * 1025u;
    h ^= h >> 6;
    // The products are shifts and adds in one step: 1025 is 1 + 2^10, 9 is 1 + 2^3 and 32769 is 1
    // + 2^15. All of them wrap at 32 bits.
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    EXPECT_EQ(ShaderGL::scrambledFileName("a"), std::to_string(h));
    // Bytes above 127 are added sign-extended.
    std::uint32_t g = 0xFFFFFFFFu * 1025u;
    g ^= g >> 6;
    g *= 9u;
    g ^= g >> 11;
    g *= 32769u;
    EXPECT_EQ(ShaderGL::scrambledFileName("\xff"), std::to_string(g));

    std::string text(100, '\0');
    // The values start at 0 and wrap after index 36 (36 * 7 = 252, 37 * 7 = 259, stored as 3), so
    // the text holds a zero byte and bytes above 127.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 7);
    const std::string s = ShaderGL::unscrambleShaderText(text);
    EXPECT_EQ(s.size(), text.size());
    EXPECT_NE(s, text);
    // Both positions meet the same key byte, which cancels out when they are combined by exclusive
    // or.
    EXPECT_EQ(s[0] ^ s[36], text[0] ^ text[36]); // the key wraps after 36 bytes
    EXPECT_EQ(ShaderGL::unscrambleShaderText(s), text);
}

TEST_F(ShaderGLTest, PlainFilesWinInEveryPathBeforeScrambledOnes)
{
    folder.scrambled("a", "x", "one.glsl", "scr");
    folder.plain("a", "x/one.glsl", "plain");
    auto [p1, s1] = ShaderGL::findShaderFile(gl(), "x/one.glsl");
    EXPECT_EQ(p1, folder.path("a").string() + "/x/one.glsl");
    EXPECT_FALSE(s1);

    // The scrambled file lies in the first path and the plain one in the second, and the plain one
    // still wins. The plain name is thus tried in all paths before any hashed name is.
    folder.scrambled("a", "x", "two.glsl", "scr");
    folder.plain("b", "x/two.glsl", "plain");
    auto [p2, s2] = ShaderGL::findShaderFile(gl(), "x/two.glsl");
    EXPECT_EQ(p2, folder.path("b").string() + "/x/two.glsl");
    EXPECT_FALSE(s2);
    // The reader ends the text with a newline that the file does not have.
    EXPECT_EQ(ShaderGL::readShaderSource(gl(), "x/two.glsl"), "plain\n");

    // With no plain file in either path, the scrambled one is found even in the last path.
    folder.scrambled("b", ".", "three.glsl", "hidden");
    auto [p3, s3] = ShaderGL::findShaderFile(gl(), "three.glsl");
    EXPECT_TRUE(s3);
    EXPECT_EQ(ShaderGL::readShaderSource(gl(), "three.glsl"), "hidden\n");
}

TEST_F(ShaderGLTest, MissingFileIsNeverTakenFromTheCurrentDirectory)
{
    // The current directory belongs to the whole process and is put back before the first check
    // that could end the test.
    const fs::path old = fs::current_path();
    // The file does exist in the current directory, which is not a search path, so opening the
    // bare name would succeed.
    folder.plain("cwd", "stray.glsl", "void main() {}");
    fs::current_path(folder.path("cwd"));
    test::TestLogWriter log;
    test::AssertionRecorder asserts;
    auto [path, scrambled] = ShaderGL::findShaderFile(gl(), "stray.glsl");
    // A failed search gives back the name as it was asked for. Reading that must yield nothing,
    // although a file of that name is within reach.
    EXPECT_EQ(ShaderGL::readFile(path), "");
    fs::current_path(old);
    EXPECT_EQ(asserts.countOf("\"false\""), 1u);
    const auto records = log.records();
    ASSERT_GE(records.size(), 3u); // the error, the failed check's record, the open failure
    EXPECT_EQ(records[0].text, "File does not exist in available search paths: stray.glsl");
    EXPECT_EQ(records.back().text, "Failed to open shader file 'stray.glsl'");

    folder.plain("a", "empty.glsl", "");
    // An empty file gives an empty text too; only the logged message tells it from a missing one.
    EXPECT_EQ(ShaderGL::readFile(folder.path("a/empty.glsl").string()), "");
    EXPECT_EQ(log.records().back().text, "Error reading from file '" + folder.path("a/empty.glsl").string() + "'");
}

TEST_F(ShaderGLTest, FileShadersAreCachedByNameAndDefinesUntilCleared)
{
    // The body calls commonScale() and uses DEBUG, so it compiles only if the common code and the
    // header really stand in front of it.
    folder.plain("a", "filters/invert.glsl",
                 "uniform sampler2D src; void main() { vec4 c = texture2D(src, gl_TexCoord[0].xy);"
                 " gl_FragColor = vec4(vec3(commonScale()) - c.rgb, c.a) * float(1 - DEBUG); }");
    auto a = gl().createShader("filters/invert", "");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name(), "filters/invert");
    EXPECT_EQ(gl().createShader("filters/invert", "").get(), a.get());
    // The name is the same, but other defines make another entry in the cache.
    auto b = gl().createShader("filters/invert", "#define DEBUG 1");
    ASSERT_TRUE(b);
    EXPECT_NE(b.get(), a.get());
    EXPECT_EQ(a->uniformIndex("src"), 0);

    gl().clearShaderCache();
    auto c = gl().createShader("filters/invert", "");
    ASSERT_TRUE(c);
    // a is still held, so the new shader cannot have taken over its address.
    EXPECT_NE(c.get(), a.get());
}

TEST_F(ShaderGLTest, FailedCompileIsEmptyAfterOneAttemptAndStaysFailedUntilCleared)
{
    folder.plain("a", "filters/broken.glsl", "void main() { gl_FragColor = nonsense; }");
    int errors = 0;
    util::ScopedConnection conn(Renderer::onInternalError().connect([&](int code) { errors += code; }));
    test::TestLogWriter log;
    test::AssertionRecorder asserts;
    EXPECT_FALSE(gl().createShader("filters/broken", ""));
    EXPECT_FALSE(gl().createShader("filters/broken", ""));
    EXPECT_EQ(errors, 2);
    int fragmentLogs = 0;
    // rfind() with position 0 can match only at the very start, which makes this a test for the
    // prefix. The result adds 0 or 1 to the count.
    for (const auto& r : log.records())
        fragmentLogs += r.text.rfind("Fragment program for 'filters/broken': \n", 0) == 0;
    EXPECT_EQ(fragmentLogs, 1); // the second request comes from the cache
    EXPECT_EQ(asserts.countOf("\"false\""), 1u);
}

TEST_F(ShaderGLTest, ArrayUniformsGiveOneElementEachAndUnknownNamesAreIgnored)
{
    // Every uniform contributes to the colour, because a linker may drop unused ones and they
    // would then have no index.
    auto s = fromSources("uniform float w[3]; uniform vec2 off; uniform ivec2 iv; uniform int n;"
                         " void main() { gl_FragColor = vec4(w[0] + w[1] + w[2], off.x + off.y,"
                         " float(iv.x + iv.y), float(n)); }");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name(), "unnamed");
    const int w = s->uniformIndex("w");
    ASSERT_GE(w, 0);
    // The plain array name and its first element lead to the same entry.
    EXPECT_EQ(s->uniformIndex("w[0]"), w);
    const int w2 = s->uniformIndex("w[2]");
    ASSERT_GE(w2, 0);
    EXPECT_EQ(s->uniform(static_cast<std::size_t>(w2)).type, ShaderGL::UtFloat);
    EXPECT_EQ(s->uniformIndex("missing"), -1);
    // The array gives three entries, and off, iv and n one each.
    EXPECT_EQ(s->uniformCount(), 6u);

    test::TestLogWriter log;
    test::AssertionRecorder asserts;
    // -1 is what uniformIndex() returns for an unknown name, so callers may pass it on unchecked:
    // the setters ignore it without a log entry.
    s->setUniform(-1, 1.0f);
    s->setUniform(-1, 1, 2);
    EXPECT_EQ(log.count(), 0u);

    s->setUniform(w2, 0.75f);
    EXPECT_EQ(uniformValue(*s, "w[2]"), 0.75f);
    // Below the tolerance: not sent.
    s->setUniform(w2, 0.75f + 5e-8f * 0.0f + 1e-8f);
    // A fresh uniform is 0, and a change of 1e-8 is too small to be sent, so GL still answers
    // exactly 0.
    s->setUniform(s->uniformIndex("off"), 1e-8f, 0.0f);
    EXPECT_EQ(uniformValue(*s, "off"), 0.0f);

    const int iv = s->uniformIndex("iv");
    s->setUniform(iv, 3, 4);
    GLint ints[4] = {};
    glGetUniformivARB(s->program(), glGetUniformLocationARB(s->program(), "iv"), ints);
    EXPECT_EQ(ints[0], 3);
    EXPECT_EQ(ints[1], 4);
    const int n = s->uniformIndex("n");
    // A setter of the wrong type is logged and reported once, and the value in GL stays at 0.
    s->setUniform(n, 3, 4); // ivec2 setter on an int
    glGetUniformivARB(s->program(), glGetUniformLocationARB(s->program(), "n"), ints);
    EXPECT_EQ(ints[0], 0);
    ASSERT_GE(log.count(), 1u); // the error, then the failed check's own record
    EXPECT_EQ(log.records()[0].text, "Uniform type is not of the specified type 5.");
    EXPECT_EQ(asserts.countOf("\"false\""), 1u);
}

TEST_F(ShaderGLTest, SamplersTakeUnitsInOrderOfFirstUseUpToSixteen)
{
    std::string src;
    // The sum reads all seventeen samplers, which keeps each of them an active uniform.
    std::string sum = "vec4(0.0)";
    for (int i = 0; i < 17; ++i) {
        src += "uniform sampler2D s" + std::to_string(i) + ";";
        sum += " + texture2D(s" + std::to_string(i) + ", gl_TexCoord[0].xy)";
    }
    auto s = fromSources(src + " void main() { gl_FragColor = " + sum + "; }");
    ASSERT_TRUE(s);
    auto t1 = gl().createTexture(math::Vec2i(4, 4), imaging::PfRGBA8, DrawParameters());
    auto t2 = gl().createTexture(math::Vec2i(4, 4), imaging::PfRGBA8, DrawParameters());
    // Going down from s16 to s1 takes all sixteen units in the reverse of the declaration order:
    // s16 gets unit 0 and s1 unit 15. Units handed out by declaration would fail the next check.
    for (int i = 16; i >= 1; --i)
        s->setSampler(s->uniformIndex("s" + std::to_string(i)), t1);
    const GLint loc16 = glGetUniformLocationARB(s->program(), "s16");
    EXPECT_EQ(s->textureUnit(0).location, loc16);
    GLint unit = -1;
    glGetUniformivARB(s->program(), loc16, &unit);
    EXPECT_EQ(unit, 0);

    // A sampler that already has a unit keeps it, and only the texture in that unit changes.
    s->setSampler(s->uniformIndex("s16"), t2); // keeps its unit
    EXPECT_EQ(s->textureUnit(0).texture.get(), t2.get());
    // The seventeenth sampler is turned away without pushing out another one: no unit records its
    // location.
    s->setSampler(s->uniformIndex("s0"), t2); // no unit left
    for (int u = 0; u < 16; ++u)
        EXPECT_NE(s->textureUnit(u).location, glGetUniformLocationARB(s->program(), "s0"));
    s->bind();
    // GL keeps an error until it is asked for, so this covers the calls before bind() as well.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ShaderGL::unuse();
}

TEST_F(ShaderGLTest, ProgramOfAShaderReleasedOnAWorkerWaitsForTheGLThread)
{
    auto s = fromSources("void main() { gl_FragColor = vec4(1.0); }");
    ASSERT_TRUE(s);
    // The name is copied first, as s is empty once it has been moved into the thread.
    const std::uint32_t program = s->program();
    // The move hands the test's reference to the worker, which releases it there. join() makes
    // sure that this has happened before the queue is looked at.
    std::thread([moved = std::move(s)]() mutable { moved.reset(); }).join();
    EXPECT_EQ(ShaderGL::pendingProgramDeletions(), 1u);
    // The worker has no current GL context and cannot delete the program, so it is queued and
    // still exists.
    EXPECT_TRUE(glIsProgram(program));
    // Clearing the cache on the GL thread also works off the queue, and only then is the program
    // gone.
    gl().clearShaderCache();
    EXPECT_EQ(ShaderGL::pendingProgramDeletions(), 0u);
    EXPECT_FALSE(glIsProgram(program));
}

} // namespace shader_gl_test
