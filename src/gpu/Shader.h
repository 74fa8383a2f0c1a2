#pragma once
// One GPU program with its uniforms and sampler slots, made by the renderer.

#include "util/SharedPtr.h"

#include <string>

namespace oru::gpu {

class Texture;

class Shader
{
public:
    Shader() = default;
    virtual ~Shader() = default;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    virtual std::string name() const = 0;
    // -1 when the program has no such uniform; every setter ignores -1.
    virtual int uniformIndex(const std::string& name) const = 0;
    virtual void setSampler(int index, util::SharedPtr<Texture> texture) = 0;
    virtual void setUniform(int index, int x, int y, int z, int w) = 0;
    virtual void setUniform(int index, int x, int y, int z) = 0;
    virtual void setUniform(int index, int x, int y) = 0;
    virtual void setUniform(int index, int x) = 0;
    virtual void setUniform(int index, float x, float y, float z, float w) = 0;
    virtual void setUniform(int index, float x, float y, float z) = 0;
    virtual void setUniform(int index, float x, float y) = 0;
    virtual void setUniform(int index, float x) = 0;
};

} // namespace oru::gpu
