/*
 * Runs the gradient fix for one tile as a chain of shader passes. The constructor declares the
 * parameters and ties shader uniforms to them, some through a transform; the image source works
 * out which source area a tile needs and makes the tasks. A task takes the six shader variants and
 * the uniform bindings from the filter, evaluates the uniforms once, then walks the pass plan,
 * alternating between two patch-sized targets until the last pass draws into the destination.
 * Variants are compiled on first use and kept under a mutex until the filter is invalidated.
 */
#include "filters/GradfixFilterGPU.h"

#include "assert/Assert.h"
#include "filtering/SourceSizes.h"
#include "filters/GPUPatchSupport.h"
#include "filters/Gradfix.h"
#include "filters/GradfixPassPlan.h"
#include "gpu/DrawTypes.h"
#include "gpu/RenderTarget.h"
#include "gpu/Renderer.h"
#include "gpu/Shader.h"
#include "gpu/Texture.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/TextureOperator.h"
#include "imaging/ImageSource.h"
#include "imaging/ImagingException.h"
#include "text/FastString.h"
#include "text/Format.h"

namespace oru::filtering {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

// Indexed by variant % 3, the same order as GradfixPass::Phase; exactly one of the three defines
// is 1 in each entry.
const char* const PhaseLines[3] = {"#define SETUPPHASE 1\n#define STEPPHASE 0\n#define FINALPHASE 0\n",
                                   "#define SETUPPHASE 0\n#define STEPPHASE 1\n#define FINALPHASE 0\n",
                                   "#define SETUPPHASE 0\n#define STEPPHASE 0\n#define FINALPHASE 1\n"};

// Scales the first component only, which is enough for the one-component parameters it is used on.
GradfixFilterGPU::Values scaled(const GradfixFilterGPU::Values& v, float k)
{
    return {v[0] * k, v[1], v[2], v[3]};
}

int32_t margin(const FilterData& data)
{
    return gradfixMargin(data.parameterValues("deltaT")[0], data.parameterValues("numberOfTimesteps")[0]);
}

} // namespace

// The order of the sources matters: the task reads index 0 as the input and index 1 as the
// processed picture.
GradfixFilterGPU::GradfixFilterGPU(int32_t modifierMode, int32_t channelMode, bool cacheTiles)
    : GenericTiledFilter(0, cacheTiles), _modifierMode(modifierMode), _channelMode(channelMode)
{
    addSource("inputImage");
    addSource("processedImage");
    const auto declare = [this](const char* name, float def, float lo, float hi) {
        addParameter(name, 1, &def, &lo, &hi);
    };
    declare("strength", 1.0f, 0.0f, 1.0f);
    declare("numberOfTimesteps", 2.0f, 1.0f, 10.0f);
    declare("deltaT", 10.0f, 0.0f, 100.0f);
    declare("originalWidth", 0.0f, 0.0f, 1000000.0f);
    bindUniform("strength", "strength", Transform(), 0);
    // The time step at this level; an unset width gives no coupling, so the processed luminance
    // passes through as on the CPU.
    bindUniform("deltaT", "deltaT",
                [](const Values& v, const FilterData& data, int32_t resultWidth) {
                    // The coupling depends on the width of the level being rendered as well as on
                    // deltaT, so it has to be worked out per task and can't be bound as a plain
                    // parameter value.
                    GradfixSettings s;
                    s.deltaT = v[0];
                    s.resultWidth = resultWidth;
                    s.originalWidth = data.parameterValues("originalWidth")[0];
                    return Values{gradfixCoupling(s), 0.0f, 0.0f, 0.0f};
                },
                0);
    declareAndBind("sharpenStrength", 1.0f, 0.0f, 4.0f);
    declareAndBind("sharpenSigma", 6.0f, 1.0f, 20.0f);
    declareAndBind("equalizeKappa", 0.12f, 0.02f, 0.2f);
    declareAndBind("equalizeGamma", 0.6f, 0.2f, 1.0f);
    if (modifierMode == 3) {
        // 0.003921569 is 1/255: the two parameters given in 8-bit levels reach the shader on a 0
        // to 1 scale, so the default 20 becomes about 0.078 and 255 becomes 1.
        const Transform levels = [](const Values& v, const FilterData&, int32_t) { return scaled(v, 0.003921569f); };
        declareAndBind("modifier_A", 1.5f, 0.0f, 5.0f);
        declareAndBind("modifier_B", 20.0f, 0.0f, 255.0f, levels);
        declareAndBind("modifier_C", 15.0f, 0.0f, 15.0f);
        declareAndBind("modifier_D", 255.0f, 0.0f, 255.0f, levels);
    }
}

GradfixFilterGPU::~GradfixFilterGPU() = default;

// The parameter has to be added before it is bound, because bindUniform looks up its declared
// component count.
void GradfixFilterGPU::declareAndBind(const char* name, float def, float lo, float hi, const Transform& transform)
{
    addParameter(name, 1, &def, &lo, &hi);
    bindUniform(name, name, transform, 0);
}

void GradfixFilterGPU::bindUniform(const std::string& uniform, const std::string& parameter, const Transform& transform,
                                   int32_t components)
{
    ORU_ASSERT(parameter.length());
    if (components == 0) {
        // A parameter that isn't declared at this point counts as having one component.
        const ParameterInfo* info = parameterInfo(text::FastString(parameter.c_str()));
        components = info ? int32_t(info->components) : 1;
    }
    // The task's switch sets uniforms of one to three components only.
    ORU_ASSERT(components <= 3);
    // The count is part of the key: binding a name again with the same count replaces the entry,
    // while another count adds a second one.
    _bindings[{components, uniform}] = Binding{parameter, transform};
}

imaging::Image::Ptr GradfixFilterGPU::createImageSource(const ImageList& sources)
{
    if (sources.size() < 2 || !sources[0] || !sources[1]) {
        ORU_ASSERT(false);
        return {};
    }
    const std::vector<Vec2i> sizes = sizesOf(sources);
    // Any channel mode other than 0 gets the single-channel half-float format.
    auto* source = new ImageSource(selfReference(), resultSize(sizes), sources, maxTileSize(sizes),
                                   _channelMode != 0 ? imaging::PfRed16F : imaging::PfRGBA16F, TaskPerSubTile);
    source->setMaxTileSize(Vec2i(1024, 1024));
    return imaging::Image::create(source->selfPointer());
}

void GradfixFilterGPU::invalidate()
{
    {
        // The inner block ends the lock before the base class is called. A task that is already
        // rendering holds its own shared pointers, so its programs outlive this reset.
        sync::ScopedLock lock(_programsMutex);
        for (auto& p : _programs)
            p.reset();
    }
    Filter::invalidate();
}

Vec2i GradfixFilterGPU::maxTileSize(const std::vector<Vec2i>&) const
{
    return imaging::ImageSource::gpuTileSize();
}

util::SharedPtr<gpu::Shader> GradfixFilterGPU::program(int32_t variant)
{
    if (variant < 0 || variant > 5) {
        ORU_ASSERT(false);
        return {};
    }
    // Held through the compile as well, so that two callers can't build the same variant at once.
    sync::ScopedLock lock(_programsMutex);
    util::SharedPtr<gpu::Shader>& slot = _programs[variant];
    if (slot)
        return slot;
    // The two sources and the state.
    const uint64_t count = sourceCount() + 1;
    text::FormatStream header = text::makeStringBufferFormat(
        "#define SOURCECOUNT %*\n%*#define HORIZONTAL %*\n#define VERTICAL %*\n#define GradfixModifierMode %*\n"
        "#define GradfixChannelMode %*\n");
    header = header % count % PhaseLines[variant % 3] % (variant < 3 ? 1 : 0) % (variant < 3 ? 0 : 1) % _modifierMode %
             _channelMode;
    util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    slot = r ? r->createShader(ShaderKey, header.str().toStdString()) : util::SharedPtr<gpu::Shader>();
    // The slot stays empty after a failure, so the next call for this variant tries to compile
    // again.
    if (!slot) {
        text::FormatStream message = text::makeStringBufferFormat("Could not compile & link shader for: %* with %* sources");
        message = message % ShaderKey % count;
        throw imaging::ImagingException(2, message.str().toStdString());
    }
    return slot;
}

FilterTask::Ptr GradfixFilterGPU::ImageSource::createTask(const FilterTaskInfo& info)
{
    // The cast is unchecked: info must be a TiledFilter::TaskInfo.
    return FilterTask::Ptr(new GradfixFilterGPUTask(this, static_cast<const TiledFilter::TaskInfo&>(info)));
}

Recti GradfixFilterGPU::ImageSource::getInputRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes,
                                                  int32_t i, const Recti& d)
{
    if (i < 0 || i > 1 || std::size_t(i) >= sourceSizes.size()) {
        ORU_ASSERT(false);
        return Recti();
    }
    return gradfixInputRect(data.parameterValues("deltaT")[0], data.parameterValues("numberOfTimesteps")[0],
                            sourceSizes[std::size_t(i)], d);
}

Recti GradfixFilterGPU::ImageSource::getOutputRect(const FilterData& data, const std::vector<Vec2i>& sourceSizes,
                                                   int32_t i, const Recti& s)
{
    if (i < 0 || i > 1 || std::size_t(i) >= sourceSizes.size()) {
        ORU_ASSERT(false);
        return Recti();
    }
    const int32_t m = margin(data);
    const Vec2i size = sourceSizes[std::size_t(i)];
    // Shrinks the source area by the margin except on sides that lie on the image border. With
    // deltaT 10 and 2 steps the margin is 20, so x from 0 to 200 of a 1000 wide source determines
    // the output from 0 to 180.
    return Recti(Vec2i(s.mins.x == 0 ? 0 : s.mins.x + m, s.mins.y == 0 ? 0 : s.mins.y + m),
                 Vec2i(s.maxs.x == size.x ? size.x : s.maxs.x - m, s.maxs.y == size.y ? size.y : s.maxs.y - m));
}

void GradfixFilterGPUTask::compute(const ImageTile::Ptr& destinationTile, const std::vector<ImageTile::Ptr>& sourceTiles,
                                   const FilterData& filterData)
{
    const TiledFilter::SubItem& item = info();
    util::SharedPtr<gpu::Shader> programs[6];
    GradfixFilterGPU::BindingMap bindings;
    {
        // The filter is held only while the programs and a copy of the bindings are taken. If it
        // is gone or of another type, the task returns without touching the destination.
        util::SharedPtr<Filter> locked = filterReference()->lock();
        auto* sfilter = dynamic_cast<GradfixFilterGPU*>(locked.get());
        ORU_ASSERT(sfilter);
        if (!sfilter)
            return;
        ORU_ASSERT(sfilter->sourceCount() + 1 == 3);
        for (int32_t v = 0; v < 6; ++v)
            programs[v] = sfilter->program(v);
        bindings = sfilter->uniformBindings();
    }
    if (!destinationTile || sourceTiles.size() < 2 || !sourceTiles[0] || !sourceTiles[1] || item.sources.size() < 2) {
        ORU_ASSERT(false);
        return;
    }
    const util::SharedPtr<gpu::Texture> input = tileTexture(sourceTiles[0]), processed = tileTexture(sourceTiles[1]);
    if (!input || !processed)
        throw imaging::ImagingException(2, "No texture to bind for: " + std::string(GradfixFilterGPU::ShaderKey));
    // Both intermediate targets have the size of the input tile, margin included, since the sweeps
    // need the state there too.
    const Vec2i size = input->size();
    const GPUPatchTarget ping[2] = {GPUPatchTarget(size), GPUPatchTarget(size)};
    util::SharedPtr<gpu::TextureTarget> destination = destinationTarget(destinationTile);
    const Recti area = item.sources[0].tile, processedArea = item.sources[1].tile;
    // dstRect is relative to the destination tile; adding the tile position gives image
    // coordinates, the system that area and processedArea use.
    const Recti patch(item.dstRect.mins + item.tilePos, item.dstRect.maxs + item.tilePos);
    const int32_t resultWidth = imageSource() ? imageSource()->tileLayout().imageSize.x : size.x;

    // Uniform values are the same for every pass.
    std::vector<std::pair<std::pair<int32_t, std::string>, GradfixFilterGPU::Values>> uniforms;
    for (const auto& [key, binding] : bindings) {
        // Components stay 0 where the parameter is missing or has no value for them.
        GradfixFilterGPU::Values v{0, 0, 0, 0};
        if (const float* p = filterData.parameterValues(text::FastString(binding.parameter.c_str())))
            for (int32_t c = 0; c < key.first; ++c)
                v[std::size_t(c)] = p[c];
        uniforms.emplace_back(key, binding.transform ? binding.transform(v, filterData, resultWidth) : v);
    }
    // Truncates, so 2.9 runs two steps.
    int32_t steps = static_cast<int32_t>(filterData.parameterValues("numberOfTimesteps")[0]);
    if (steps < 1) {
        // No step: one sweep without coupling writes the processed luminance through.
        steps = 1;
        for (auto& u : uniforms)
            if (u.first.second == "deltaT")
                u.second = {0, 0, 0, 0};
    }

    // A sweep takes levels + 2 passes. For a 300 x 200 patch that is 9 + 2 = 11 horizontally and 8
    // + 2 = 10 vertically, so two time steps make 42 draws.
    for (const GradfixPass& pass : gradfixPassPlan(size.x, size.y, steps)) {
        const bool last = pass.target == GradfixPass::Destination;
        // Intermediate passes cover the whole patch; only the last one is confined to the part of
        // the tile being produced, which leaves the margin out.
        gpu::TextureOperator op(last ? destination : ping[pass.target].target, last ? item.dstRect : Recti(size));
        op.setShader(programs[pass.variant()]);
        // Set again for every pass, because each pass has its own operator and may use another
        // program.
        for (const auto& [key, v] : uniforms) {
            switch (key.first) {
            case 1: op.setUniform(key.second, v[0]); break;
            case 2: op.setUniform(key.second, gpu::Vec2f(v[0], v[1])); break;
            case 3: op.setUniform(key.second, gpu::Vec3f(v[0], v[1], v[2])); break;
            default: ORU_ASSERT(false);
            }
        }
        op.setUniform("x_min", float(area.mins.x));
        op.setUniform("x_max", float(area.maxs.x));
        op.setUniform("y_min", float(area.mins.y));
        op.setUniform("y_max", float(area.maxs.y));
        op.setUniform("span", pass.span);
        // The one pass that writes the result rather than the next state.
        op.setUniform("finalOutput", last ? 1.0f : 0.0f);
        bindPatchSampler(op, 0, input, area.mins);
        bindPatchSampler(op, 1, processed, processedArea.mins);
        // The very first pass starts from the processed picture, whose tile has its own origin.
        // Later states live in the intermediate targets, which are laid out like the input tile
        // and so use area.mins.
        if (pass.state == GradfixPass::Processed)
            bindPatchSampler(op, 2, processed, processedArea.mins);
        else
            bindPatchSampler(op, 2, ping[pass.state].texture, area.mins);
        setTexCoordRect(op, last ? patch : area);
        op.apply(nullptr);
        // Within a sweep, the target read here as S2 is the one the next pass draws into, so the
        // samplers are given empty textures after each draw.
        for (const char* sampler : {"S0", "S1", "S2"})
            op.setUniform(sampler, util::SharedPtr<gpu::Texture>());
    }
    destinationTile->setNativeData(text::FastString(gpu::NativeTextureTargetTypeName), &destination);
}

} // namespace oru::filtering
