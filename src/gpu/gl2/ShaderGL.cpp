/*
 * Turns GLSL text into linked programs and feeds them uniforms and textures through the ARB shader
 * object calls. createFromFiles tries the cache, loads the texts from a provider or the search
 * paths, has assembleSource put header and common code in front, and passes them to
 * createFromSources, which compiles, links and builds the uniform table. Setters go through
 * uniformAt and upload only changed values; bind makes the program current and attaches the
 * textures that setSampler recorded. Programs die in two steps: the destructor queues the id on
 * whatever thread it runs, and the GL thread deletes it.
 */
#include "gpu/gl2/ShaderGL.h"
#include "gpu/gl2/ShaderScramble.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/Renderer.h"
#include "gpu/Texture.h"
#include "gpu/gl2/TextureGL.h"
#include "gpu/gl2/glw.h"
#include "imaging/ImageStorageManager.h"
#include "sync/Mutex.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace oru::gpu {

namespace {

// ShaderScramble.h depends on nothing else and so defines its own key length; this ties the two
// constants together at compile time.
static_assert(shaderscramble::kKeyLength == ShaderGL::kKeyLength);

// The gap between 1 and the next larger float, 2 to the power -23. setValues treats an update as
// no change when all components differ by less than this.
constexpr float kTolerance = 1.1920929e-7f;
// Limits the rounds in createFromSources; only an out-of-memory error or a failed uniform table
// leads to another round.
constexpr int kAttempts = 10;
constexpr int kGpuArea = 2;

// Holds a strong reference to each cached shader, so its program lives at least until clearCache.
// The map has no lock of its own, unlike the deletion list, so createFromFiles and clearCache must
// not run on two threads at once.
std::map<std::string, util::SharedPtr<Shader>>& shaderCache()
{
    static std::map<std::string, util::SharedPtr<Shader>> cache;
    return cache;
}

// Never destroyed: a worker may drop the last reference to a filter, and with it a program,
// while the process exits.
sync::Mutex& programsMutex()
{
    static sync::Mutex* mutex = new sync::Mutex;
    return *mutex;
}

// Ids of programs whose ShaderGL is gone but whose GL object is not. Read and changed only with
// programsMutex held, and never destroyed for the same reason as the mutex.
std::vector<std::uint32_t>& programsToDelete()
{
    static auto* list = new std::vector<std::uint32_t>;
    return *list;
}

// Shaders made from files share this one vertex text; the name passed to createFromFiles picks the
// fragment text only.
const std::string kVertexProgramName = "filters/vertex";
bool s_checked = false;

void checkExtensions()
{
    if (s_checked)
        return;
    // Set before the asserts, so a missing extension is reported once and not again for each
    // shader.
    s_checked = true;
    ORU_ASSERT(GLEW_ARB_shader_objects);
    ORU_ASSERT(GLEW_ARB_vertex_shader);
}

// Must be called with the mutex held.
void deletePendingPrograms()
{
    // These are GL calls, so the callers also answer for the thread: the destructor tests
    // glwIsGLThread and clearCache asserts it.
    for (std::uint32_t p : programsToDelete())
        glDeleteObjectARB(p);
    // Without this the next pass would delete the same ids again, when GL may already have given
    // them to new programs.
    programsToDelete().clear();
}

bool pathExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Types without a case, such as bool or samplers other than sampler2D, become UtOther. No setter
// asks for that type, so uniformAt turns such uniforms down.
ShaderGL::UniformType uniformTypeOf(GLenum type)
{
    switch (type) {
    case GL_FLOAT: return ShaderGL::UtFloat;
    case GL_FLOAT_VEC2_ARB: return ShaderGL::UtVec2;
    case GL_FLOAT_VEC3_ARB: return ShaderGL::UtVec3;
    case GL_FLOAT_VEC4_ARB: return ShaderGL::UtVec4;
    case GL_INT: return ShaderGL::UtInt;
    case GL_INT_VEC2_ARB: return ShaderGL::UtIVec2;
    case GL_INT_VEC3_ARB: return ShaderGL::UtIVec3;
    case GL_INT_VEC4_ARB: return ShaderGL::UtIVec4;
    case GL_SAMPLER_2D_ARB: return ShaderGL::UtSampler2D;
    case GL_FLOAT_MAT4_ARB: return ShaderGL::UtMat4;
    default: return ShaderGL::UtOther;
    }
}

} // namespace

ShaderGL::ShaderGL(std::uint32_t program) : _program(program) {}

// Can run off the GL thread, because it deletes programs only when glwIsGLThread agrees. Otherwise
// the id waits in the list until a later shader dies on the GL thread or clearCache runs. The
// inner block ends the lock before the textures are released, so no texture is destroyed from here
// while the mutex is held.
ShaderGL::~ShaderGL()
{
    {
        sync::ScopedLock lock(programsMutex());
        programsToDelete().push_back(_program);
        if (glwIsGLThread())
            deletePendingPrograms();
    }
    for (TextureUnit& unit : _textureUnits)
        unit.texture.reset();
}

std::size_t ShaderGL::pendingProgramDeletions()
{
    sync::ScopedLock lock(programsMutex());
    return programsToDelete().size();
}

util::SharedPtr<Shader> ShaderGL::createFromFiles(Renderer& renderer, const std::string& name,
                                                  const std::string& defines)
{
    checkExtensions();
    // The separator keeps the two parts distinct: "a" with "bc" and "ab" with "c" would both give
    // "abc" if simply joined. Defines are compared as text, so the same macros in another order
    // make a second entry.
    const std::string key = name + "$$$$" + defines;
    auto found = shaderCache().find(key);
    if (found != shaderCache().end())
        return found->second;

    std::string vertexText, fragmentText;
    // A provider replaces the file search completely. If it lacks either text, the function leaves
    // before the cache is written, so a later call asks the provider again.
    if (util::SharedPtr<ShaderSourceProvider> provider = renderer.getShaderSourceProvider()) {
        if (!provider->loadSource(kVertexProgramName, vertexText) || !provider->loadSource(name, fragmentText))
            return {};
    } else {
        fragmentText = readShaderSource(renderer, name + ".glsl");
        vertexText = readShaderSource(renderer, kVertexProgramName + ".glsl");
    }
    const std::vector<std::string> vertexSources = assembleSource(renderer, vertexText, defines, false);
    const std::vector<std::string> fragmentSources = assembleSource(renderer, fragmentText, defines, true);
    util::SharedPtr<Shader> shader = createFromSources(renderer, fragmentSources, vertexSources, name);
    // An empty result is stored too: after a failed build the same key returns empty without
    // compiling again until clearCache runs.
    shaderCache()[key] = shader;
    return shader;
}

// Returns three pieces in the order GLSL needs them: the header, the common code, then the
// shader's own text, which can use what the common code declares. Only white space and comments
// may precede #version, so the defines have to follow it.
std::vector<std::string> ShaderGL::assembleSource(Renderer& renderer, const std::string& source,
                                                  const std::string& defines, bool fragment)
{
    std::string common;
    if (util::SharedPtr<ShaderSourceProvider> provider = renderer.getShaderSourceProvider()) {
        provider->loadSource("filters/common", common);
    } else {
        const auto [path, scrambled] = findShaderFile(renderer, "filters/common.glsl");
        common = readFile(path);
        if (scrambled)
            common = unscrambleShaderText(common);
    }
    std::string header = "\n#version 110\n";
    header += defines;
    header += "\n";
    // Defining a macro twice with different values is an error, so the default is added only if
    // the caller set none. The trailing space matters: "#define DEBUG 1" matches, "#define
    // DEBUGGING 1" does not.
    if (defines.find("#define DEBUG ") == std::string::npos)
        header += "#define DEBUG 0\n";
    // Lets the common code, which goes into both stages, tell which one it is being compiled for.
    header += "#define FRAGMENT_PROGRAM ";
    header += fragment ? "1" : "0";
    header += "\n#define STDLIB_OPENGL_1 1 \n#define HIGHP\n";
    return {header, common + "\n", source};
}

// A file that cannot be read comes back as a lone newline, so callers cannot detect the failure by
// testing for an empty string.
std::string ShaderGL::readShaderSource(Renderer& renderer, const std::string& path)
{
    const auto [found, scrambled] = findShaderFile(renderer, path);
    std::string text = readFile(found);
    if (scrambled)
        text = unscrambleShaderText(text);
    return text + "\n";
}

// Returns the path and whether its text is scrambled. The plain name is tried in all search paths
// first, so a plain file in the last path wins over a scrambled one in the first. For
// "filters/blur.glsl" the directory "filters" stays readable and only "blur.glsl" is hashed; a
// name without a slash is looked up under ".".
std::pair<std::string, bool> ShaderGL::findShaderFile(Renderer& renderer, const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::vector<text::FastString> paths = renderer.getSearchPaths();
    for (const text::FastString& p : paths) {
        // readFile opens only paths that begin with a slash, so a search path must be absolute for
        // a match found here to be readable.
        const std::string candidate = p.toStdString() + "/" + dir + "/" + base;
        if (pathExists(candidate))
            return {candidate, false};
    }
    const std::string hashed = scrambledFileName(base);
    for (const text::FastString& p : paths) {
        const std::string candidate = p.toStdString() + "/" + dir + "/" + hashed;
        if (pathExists(candidate))
            return {candidate, true};
    }
    // Only absolute names are taken as they stand: shader code is never picked up relative to
    // whatever the current directory happens to be.
    if (!name.empty() && name[0] == '/' && pathExists(name))
        return {name, false};
    ORU_LOG(debug::LogError, "File does not exist in available search paths: %*") % name;
    ORU_ASSERT(false);
    return {name, false};
}

std::string ShaderGL::readFile(const std::string& path)
{
    // Relative paths would depend on the current directory, which the program does not control.
    std::FILE* f = !path.empty() && path[0] == '/' ? std::fopen(path.c_str(), "rbe") : nullptr;
    if (!f) {
        ORU_LOG(debug::LogError, "Failed to open shader file '%*'") % path;
        return {};
    }
    std::string data;
    // Stays -1 when seeking to the end fails, which sends the call down the same error path as an
    // empty file: a log entry and an empty string.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    bool ok = size > 0;
    if (ok) {
        data.resize(static_cast<std::size_t>(size));
        ok = std::fread(data.data(), 1, data.size(), f) == data.size();
    }
    std::fclose(f);
    if (!ok) {
        ORU_LOG(debug::LogError, "Error reading from file '%*'") % path;
        return {};
    }
    return data;
}

std::string ShaderGL::unscrambleShaderText(const std::string& text)
{
    // The scrambling is an XOR with a repeating key, so applying it a second time restores the
    // text.
    return shaderscramble::scrambleText(text);
}

std::string ShaderGL::scrambledFileName(const std::string& base)
{
    return shaderscramble::fileName(base);
}

// Joins the pieces and hands GL a single string; the null length array makes GL read up to the
// terminating zero. The compile status is left for createFromSources to query. GL may return 0 if
// it cannot create the object, which is why the caller tests the handle before attaching it.
std::uint32_t ShaderGL::compileShaderStage(std::uint32_t stageType, const std::vector<std::string>& sources)
{
    const GLhandleARB shader = glCreateShaderObjectARB(stageType);
    std::string text;
    for (const std::string& s : sources)
        text += s;
    const GLcharARB* ptr = text.c_str();
    glShaderSourceARB(shader, 1, &ptr, nullptr);
    glCompileShaderARB(shader);
    return shader;
}

std::string ShaderGL::infoLog(std::uint32_t object)
{
    char buffer[4096];
    GLsizei length = 0;
    glGetInfoLogARB(object, sizeof(buffer), &length, buffer);
    if (length < 0)
        length = 0;
    // GL's length leaves out the terminating zero, so at most 4095 of the 4096 bytes are text and
    // a longer log is cut there.
    if (length > static_cast<GLsizei>(sizeof(buffer) - 1))
        length = sizeof(buffer) - 1;
    return std::string(buffer, static_cast<std::size_t>(length));
}

// Each round ends in one of three ways: a finished shader is returned, a compile, link or GL error
// returns empty at once, or an out-of-memory error or failed uniform table starts the next round,
// up to kAttempts.
util::SharedPtr<Shader> ShaderGL::createFromSources(Renderer& renderer,
                                                    const std::vector<std::string>& fragmentSources,
                                                    const std::vector<std::string>& vertexSources,
                                                    const std::string& name)
{
    checkExtensions();
    for (int attempt = 1;; ++attempt) {
        // Reads off an error left by earlier calls, so that it is not taken for one of this
        // attempt's.
        glGetError();
        const GLhandleARB program = glCreateProgramObjectARB();
        GLint vsOk = 0, fsOk = 0, linked = 0;
        const std::uint32_t vs = compileShaderStage(GL_VERTEX_SHADER_ARB, vertexSources);
        glGetObjectParameterivARB(vs, GL_OBJECT_COMPILE_STATUS_ARB, &vsOk);
        std::string vsLog = vsOk ? std::string() : infoLog(vs);
        if (vs) {
            glAttachObjectARB(program, vs);
            // An attached object is only flagged here; GL frees it together with the program, so
            // no later path has to clean up the stages.
            glDeleteObjectARB(vs);
        }
        const std::uint32_t fs = compileShaderStage(GL_FRAGMENT_SHADER_ARB, fragmentSources);
        glGetObjectParameterivARB(fs, GL_OBJECT_COMPILE_STATUS_ARB, &fsOk);
        std::string fsLog = fsOk ? std::string() : infoLog(fs);
        if (fs) {
            glAttachObjectARB(program, fs);
            glDeleteObjectARB(fs);
        }
        glLinkProgramARB(program);
        glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
        const GLenum e = glGetError();

        // Tested before the compile and link results, because a memory shortage can make those
        // fail as well and is worth another try. No ShaderGL owns the program yet, so it is
        // deleted directly, and the storage manager and texture cache are asked to give up memory
        // before the next round.
        if (e == GL_OUT_OF_MEMORY) {
            ORU_LOG(debug::LogError, "GL_OUT_OF_MEMORY while compiling shader '%*'.") % name;
            glDeleteObjectARB(program);
            imaging::ImageStorageManager* manager = imaging::ImageStorageManager::instance();
            manager->limitToCurrentConsumption(kGpuArea);
            manager->freeMemory(kGpuArea, 0x80000);
            renderer.clearTextureCache();
        } else {
            bool failed = false;
            if (!vsOk) {
                ORU_LOG(debug::LogError, "Vertex program for '%*': \n%*") % name % vsLog;
                failed = true;
            }
            if (!fsOk) {
                ORU_LOG(debug::LogError, "Fragment program for '%*': \n%*") % name % fsLog;
                failed = true;
            }
            if (!linked) {
                ORU_LOG(debug::LogError, "Linker log for '%*': \n%*") % name % infoLog(program);
                failed = true;
            }
            if (e != GL_NO_ERROR) {
                ORU_LOG(debug::LogError, "OpenGL error '%*' after linking") % glwErrorString(e);
                failed = true;
            }
            // Bad source text would fail the same way again, so these errors do not use up the
            // remaining attempts.
            if (failed) {
                glDeleteObjectARB(program);
                ORU_ASSERT(false);
                return {};
            }
            // From here on the ShaderGL owns the program: if initUniforms fails, resetting the
            // pointer disposes of it through the destructor.
            util::SharedPtr<ShaderGL> shader(new ShaderGL(program));
            shader->_name = name;
            for (TextureUnit& unit : shader->_textureUnits)
                unit.location = -1;
            if (shader->initUniforms())
                return shader;
            ORU_LOG(debug::LogError, "Failed to initialize shader: %*") % name;
            shader.reset();
        }
        if (attempt == kAttempts) {
            ORU_LOG(debug::LogCritical, "FAILED TO CREATE SHADER: ") % name;
            return {};
        }
    }
}

// Shaders still referenced elsewhere survive and merely leave the cache; a later createFromFiles
// with the same key builds a separate program.
void ShaderGL::clearCache()
{
    ORU_ASSERT(glwIsGLThread());
    shaderCache().clear();
    // Taken only after the map is cleared, because each shader destroyed by that step locks the
    // same mutex in its destructor.
    sync::ScopedLock lock(programsMutex());
    deletePendingPrograms();
}

// Rebuilds the table from the uniforms GL reports as active, with one entry per array element: an
// array w of size 3 yields "w", "w[1]" and "w[2]" at consecutive indices. Rebuilding invalidates
// pointers obtained from uniformAt. A program without active uniforms counts as success.
bool ShaderGL::initUniforms()
{
    _uniformIndices.clear();
    _uniforms.clear();
    GLint maxLength = 0, count = 0;
    glGetObjectParameterivARB(_program, GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB, &maxLength);
    glGetObjectParameterivARB(_program, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &count);
    if (count <= 0)
        return true;
    std::vector<char> buffer(static_cast<std::size_t>(std::max(maxLength, 1)) + 1);
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum glType = 0;
        glGetActiveUniformARB(_program, static_cast<GLuint>(i), static_cast<GLsizei>(buffer.size()), &length, &size,
                              &glType, buffer.data());
        std::string name(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
        // Names with this prefix are GLSL built-ins, which have no location a setter could use.
        if (name.size() >= 3 && name.compare(0, 3, "gl_") == 0)
            continue;
        if (size < 1) {
            ORU_LOG(debug::LogError, "Size of uniform %* is %*, should be > 0.") % name % size;
            ORU_ASSERT(size > 0);
            return false;
        }
        const UniformType type = uniformTypeOf(glType);
        // GL may report an array as "w[0]"; the suffix is dropped so that element 0 is stored
        // under the bare name. uniformIndex strips it from requested names to match.
        if (name.find("[0]") != std::string::npos)
            name.resize(name.size() - 3);
        for (GLint k = 0; k < size; ++k) {
            const std::string element = k == 0 ? name : name + "[" + std::to_string(k) + "]";
            if (element.find('.') != std::string::npos) {
                ORU_LOG(debug::LogWarning, "Found a struct identifier, this is currently not tested");
                ORU_ASSERT(false);
            }
            Uniform u;
            // Asked for each element, since GL does not promise consecutive locations within an
            // array.
            u.location = glGetUniformLocationARB(_program, element.c_str());
            u.type = type;
            // The size before the push is the position the new entry is about to take.
            _uniformIndices[element] = static_cast<int>(_uniforms.size());
            _uniforms.push_back(u);
        }
    }
    return true;
}

// Returns -1 for a name that is not in the table, for example a uniform the linker dropped as
// unused. The setters accept that value and do nothing, so callers need not test it.
int ShaderGL::uniformIndex(const std::string& name) const
{
    const bool array = name.find("[0]") != std::string::npos;
    const auto it = _uniformIndices.find(array ? name.substr(0, name.size() - 3) : name);
    return it == _uniformIndices.end() ? -1 : it->second;
}

// The gate for all setters. A negative index or a missing location gives null silently, while an
// index past the table or a type mismatch also asserts, as those are caller errors.
ShaderGL::Uniform* ShaderGL::uniformAt(int index, UniformType expected)
{
    if (index < 0)
        return nullptr;
    const int idx = index;
    if (!((size_t)idx < _uniforms.size())) {
        ORU_ASSERT((size_t)idx < _uniforms.size());
        return nullptr;
    }
    Uniform& u = _uniforms[static_cast<std::size_t>(idx)];
    if (u.type != expected) {
        ORU_LOG(debug::LogError, "Uniform type is not of the specified type %*.") % static_cast<int>(expected);
        ORU_ASSERT(false);
        return nullptr;
    }
    if (u.location == -1)
        return nullptr;
    return &u;
}

void ShaderGL::setValues(int index, UniformType type, int count, const float* v, bool integer)
{
    Uniform* u = uniformAt(index, type);
    if (!u)
        return;
    bool differs = false;
    // The comparison is with the last uploaded values, not the last requested ones, so many tiny
    // steps add up until one reaches the tolerance and is sent.
    for (int i = 0; i < count; ++i)
        if (std::fabs(v[i] - u->values[i]) >= kTolerance)
            differs = true;
    if (!differs)
        return;
    for (int i = 0; i < count; ++i)
        u->values[i] = v[i];
    // glUniform calls write to the program in use, so this one must be current first. It stays
    // current afterwards.
    use();
    const float* c = u->values;
    if (integer) {
        // Integer uniforms share the float cache and are converted back here. All four slots exist
        // whatever the count, so the unused ones can be read and are just not sent.
        const int a = static_cast<int>(c[0]), b = static_cast<int>(c[1]), d = static_cast<int>(c[2]),
                  e = static_cast<int>(c[3]);
        switch (count) {
        case 1: glUniform1iARB(u->location, a); break;
        case 2: glUniform2iARB(u->location, a, b); break;
        case 3: glUniform3iARB(u->location, a, b, d); break;
        default: glUniform4iARB(u->location, a, b, d, e); break;
        }
    } else {
        switch (count) {
        case 1: glUniform1fARB(u->location, c[0]); break;
        case 2: glUniform2fARB(u->location, c[0], c[1]); break;
        case 3: glUniform3fARB(u->location, c[0], c[1], c[2]); break;
        default: glUniform4fARB(u->location, c[0], c[1], c[2], c[3]); break;
        }
    }
}

// The setUniform overloads differ only in type, count and the integer flag. The argument type must
// match the GLSL type: setUniform(i, 1) picks the int overload and is refused for a float uniform,
// which needs 1.0f.
void ShaderGL::setUniform(int index, int x, int y, int z, int w)
{
    const float v[4] = {float(x), float(y), float(z), float(w)};
    setValues(index, UtIVec4, 4, v, true);
}
void ShaderGL::setUniform(int index, int x, int y, int z)
{
    const float v[3] = {float(x), float(y), float(z)};
    setValues(index, UtIVec3, 3, v, true);
}
void ShaderGL::setUniform(int index, int x, int y)
{
    const float v[2] = {float(x), float(y)};
    setValues(index, UtIVec2, 2, v, true);
}
void ShaderGL::setUniform(int index, int x)
{
    const float v[1] = {float(x)};
    setValues(index, UtInt, 1, v, true);
}
void ShaderGL::setUniform(int index, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    setValues(index, UtVec4, 4, v, false);
}
void ShaderGL::setUniform(int index, float x, float y, float z)
{
    const float v[3] = {x, y, z};
    setValues(index, UtVec3, 3, v, false);
}
void ShaderGL::setUniform(int index, float x, float y)
{
    const float v[2] = {x, y};
    setValues(index, UtVec2, 2, v, false);
}
void ShaderGL::setUniform(int index, float x)
{
    setValues(index, UtFloat, 1, &x, false);
}

// Gives a sampler the first free unit on its first texture and keeps it there: the first sampler
// gets unit 0, the next unit 1. A later texture only replaces the references, without a GL call,
// because the program already holds the unit number; bindTextures does the binding. If other
// samplers occupy all kUnits units, nothing is stored.
void ShaderGL::setSampler(int index, util::SharedPtr<Texture> texture)
{
    Uniform* u = uniformAt(index, UtSampler2D);
    if (!u)
        return;
    if (u->texture.lock().get() == texture.get())
        return;
    for (int i = 0; i < kUnits; ++i) {
        TextureUnit& unit = _textureUnits[static_cast<std::size_t>(i)];
        if (unit.location == u->location) {
            unit.texture = texture;
            u->texture = texture;
            return;
        }
        if (unit.location == -1) {
            unit.location = u->location;
            unit.texture = texture;
            use();
            glUniform1iARB(u->location, i);
            u->texture = texture;
            return;
        }
    }
}

void ShaderGL::use()
{
    glwUseProgram(static_cast<int>(_program));
}

void ShaderGL::unuse()
{
    glwUseProgram(0);
}

void ShaderGL::bind()
{
    use();
    bindTextures();
}

// setSampler fills units from 0 without gaps, so the first one without a location ends the loop.
void ShaderGL::bindTextures()
{
    for (int i = 0; i < kUnits && _textureUnits[static_cast<std::size_t>(i)].location >= 0; ++i) {
        Texture* t = _textureUnits[static_cast<std::size_t>(i)].texture.get();
        // The cast gives null for an empty unit as well as for a texture of another class; both
        // bind texture 0, so nothing from an earlier draw stays on that unit.
        if (auto* gl = dynamic_cast<TextureGL*>(t))
            gl->bind(i);
        else
            glwBindTexture(i, GL_TEXTURE_2D, 0);
    }
}

// Frees all units, then rebuilds the table. The new entries hold no texture, so setSampler does
// not mistake a texture set before for the current one and assigns a unit again.
void ShaderGL::reset()
{
    for (TextureUnit& unit : _textureUnits)
        unit.location = -1;
    initUniforms();
}

} // namespace oru::gpu
