/*
 * Declares the GL shader class and the two tables it works from. Uniforms are addressed by index:
 * uniformIndex turns a name into a position in _uniforms, and the setters use the GL location
 * stored in that entry. setSampler links such a location to a slot of _textureUnits, and bind
 * later applies those slots. Objects come from the two static create functions, because the
 * constructor is private.
 */
#pragma once
// GLSL programs of the OpenGL renderer: made from shader files (plain or scrambled, cached by name
// and defines) or from source texts; uniforms cache their last values so redundant sets cost nothing.

#include "gpu/Shader.h"
#include "util/SharedPtr.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace oru::gpu {

class Renderer;

class ShaderGL : public Shader
{
public:
    // Kept with each uniform and compared for equality in uniformAt. The number also appears in
    // the log entry for a mismatch.
    enum UniformType
    {
        UtFloat = 0,
        UtVec2 = 1,
        UtVec3 = 2,
        UtVec4 = 3,
        UtInt = 4,
        UtIVec2 = 5,
        UtIVec3 = 6,
        UtIVec4 = 7,
        UtSampler2D = 8,
        UtMat4 = 9,
        UtOther = 10,
    };

    struct Uniform
    {
        std::int32_t location = -1;
        std::int32_t type = UtOther;
        // Last uploaded values, for integer uniforms too. Linking sets uniforms to zero in GL, so
        // the zeros here match a fresh program and a first set to 0 needs no upload.
        float values[4] = {0, 0, 0, 0};
        // Weak, because the texture unit holds the strong reference; this one only lets setSampler
        // recognise a repeated texture.
        util::WeakPtr<Texture> texture;
    };

    struct TextureUnit
    {
        // The uniform location of the sampler that owns this unit, or -1 while the unit is free.
        std::int32_t location = -1;
        // Keeps the texture alive until another replaces it or the shader is destroyed, even if
        // the caller drops its own reference.
        util::SharedPtr<Texture> texture;
    };

    static constexpr int kUnits = 16;
    static constexpr int kKeyLength = 36;

    ~ShaderGL() override;

    static util::SharedPtr<Shader> createFromFiles(Renderer& renderer, const std::string& name,
                                                   const std::string& defines);
    static util::SharedPtr<Shader> createFromSources(Renderer& renderer,
                                                     const std::vector<std::string>& fragmentSources,
                                                     const std::vector<std::string>& vertexSources,
                                                     const std::string& name);
    // Must run on the GL thread, as it also deletes the queued programs.
    static void clearCache();

    std::string name() const override { return _name; }
    int uniformIndex(const std::string& name) const override;
    void setSampler(int index, util::SharedPtr<Texture> texture) override;
    void setUniform(int index, int x, int y, int z, int w) override;
    void setUniform(int index, int x, int y, int z) override;
    void setUniform(int index, int x, int y) override;
    void setUniform(int index, int x) override;
    void setUniform(int index, float x, float y, float z, float w) override;
    void setUniform(int index, float x, float y, float z) override;
    void setUniform(int index, float x, float y) override;
    void setUniform(int index, float x) override;

    void use();
    static void unuse();
    void bind();
    void bindTextures();
    void reset();
    bool initUniforms();
    // The result points into _uniforms, so it must not be kept across initUniforms or reset.
    Uniform* uniformAt(int index, UniformType expected);

    std::uint32_t program() const { return _program; }
    std::size_t uniformCount() const { return _uniforms.size(); }
    const Uniform& uniform(std::size_t i) const { return _uniforms[i]; }
    // The unit is not range-checked and must lie between 0 and kUnits - 1.
    const TextureUnit& textureUnit(int unit) const { return _textureUnits[unit]; }

    // File and source steps, public for the renderer's tools and tests.
    static std::vector<std::string> assembleSource(Renderer& renderer, const std::string& source,
                                                   const std::string& defines, bool fragment);
    static std::pair<std::string, bool> findShaderFile(Renderer& renderer, const std::string& name);
    static std::string readShaderSource(Renderer& renderer, const std::string& path);
    static std::string readFile(const std::string& path);
    static std::string unscrambleShaderText(const std::string& text);
    static std::string scrambledFileName(const std::string& base);
    static std::uint32_t compileShaderStage(std::uint32_t stageType, const std::vector<std::string>& sources);
    static std::string infoLog(std::uint32_t object);
    static std::size_t pendingProgramDeletions();

private:
    // Takes over the program id, which the destructor later queues for deletion, so one id must
    // not be given to two objects.
    explicit ShaderGL(std::uint32_t program);
    void setValues(int index, UniformType type, int count, const float* v, bool integer);

    std::string _name;
    std::uint32_t _program = 0;
    // Maps an element name to its position in _uniforms; initUniforms clears and fills both
    // together, so they must change as a pair.
    std::map<std::string, int> _uniformIndices;
    std::vector<Uniform> _uniforms;
    std::array<TextureUnit, kUnits> _textureUnits;
};

} // namespace oru::gpu
