// The GLSL program of the central conversion against the CPU conversion, run as the shader filter
// runs it: output pixel positions as texture coordinates, every source mapped by its scale, the
// uniforms pre-scaled from the filter's parameters.

#include "gpu/GpuTestSupport.h"

#include "filtering/LevelsAndCurvesPreprocess.h"
#include "gpu/RenderTarget.h"
#include "gpu/Shader.h"
#include "gpu/Texture.h"
#include "gpu/TextureOperator.h"
#include "gpu/gl2/FramebufferObject.h"
#include "imaging/ImageData.h"
#include "plugin/varnel/filters/CentralCpuFilter.h"
#include "plugin/varnel/filters/CentralShaderUniforms.h"
#include "text/FastString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace oru::varnel {
namespace {

using namespace oru::gpu;
using imaging::ImageData;

// Width and height differ, so swapped axes would show up in the comparison.
constexpr int kW = 96, kH = 40;
// One step of a 16-bit value scaled to 0..1, that is 1/65535.
constexpr float k16 = 1.5259022e-05f;

// Runs the shader program directly, without the filter framework around it: textures, uniforms,
// target and readback are set up by hand in run().
class CentralProcessingShader : public oru::test::LoadedRenderer
{
protected:
    void SetUp() override
    {
        // The base class comes first, since gl() below needs the renderer it loads.
        oru::test::LoadedRenderer::SetUp();
        std::string root;
        // ORU_RESOURCES wins when both variables are set. Otherwise the resources are looked up
        // two levels above the test data, and with neither variable the test is skipped, as the
        // shader source could not be found.
        if (const char* resources = std::getenv("ORU_RESOURCES"))
            root = resources;
        else if (const char* data = std::getenv("ORU_TEST_DATA"))
            root = std::string(data) + "/../../resources";
        else
            GTEST_SKIP() << "neither ORU_RESOURCES nor ORU_TEST_DATA is set";
        gl().setSearchPaths({text::FastString((root + "/shaders").c_str())});
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, so the renderer may be missing.
        if (renderer()) {
            gl().clearShaderCache();
            FramebufferObject::unbind(FBO_Bind_Draw);
            FramebufferObject::unbind(FBO_Bind_Read);
        }
        // Last, because the cleanup above still uses the renderer.
        oru::test::LoadedRenderer::TearDown();
    }

    // Takes row-major RGBA floats and keeps them as 32-bit floats in the texture, so the inputs
    // lose no precision on their way to the shader.
    util::SharedPtr<Texture> upload(const std::vector<float>& rgba, int w, int h)
    {
        auto tex = gl().createTexture({w, h}, imaging::PfRGBA32F, DrawParameters());
        auto px = ImageData<float, 4>::createShared(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    px->pixelAt(x, y)[c] = rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)];
        tex->uploadRGBA(px, math::Recti(0, 0, w, h), math::Vec2i(0, 0));
        return tex;
    }

    // Draws one full frame and reads it back as row-major RGBA. The position of a texture in
    // sources is its sampler number, so the order has to match what the shader expects: colour,
    // denoised, seven planes, curve, parameter image.
    std::vector<float> run(const std::vector<util::SharedPtr<Texture>>& sources, const filtering::FilterData& data)
    {
        // The 11 sources are the ten of the CPU filter plus the curve texture.
        util::SharedPtr<Shader> shader = gl().createShader("filters/centralprocessingfilter", "#define SOURCECOUNT 11");
        EXPECT_TRUE(shader);
        // Returns an empty vector after the failure; the caller's size check then ends the test
        // before anything is indexed.
        if (!shader)
            return {};
        // A half-float target, which is why the comparison needs a tolerance even where both sides
        // agree.
        auto target = gl().createTextureTarget({kW, kH}, imaging::PfRGBA16F, DrawParameters());
        TextureOperator op(target, math::Recti(0, 0, kW, kH));
        op.setShader(shader);
        for (size_t k = 0; k < sources.size(); ++k) {
            const std::string i = "[" + std::to_string(k) + "]";
            const math::Vec2i t = sources[k]->texSize();
            op.setUniform("S" + std::to_string(k), sources[k]);
            // Texture coordinates arrive as pixel positions, so each source divides by its own
            // size: at a width of 96, position 48 maps to 0.5. The translation stays zero because
            // no source is shifted.
            op.setUniform("source_scale" + i, Vec2f(float(1.0 / t.x), float(1.0 / t.y)));
            op.setUniform("source_trans" + i, Vec2f(0.0f, 0.0f));
        }
        for (const std::string& u : centralShaderUniforms()) {
            std::array<float, 4> v{0, 0, 0, 0};
            // An empty name means that the uniform has no parameter behind it; v then stays at
            // zero and centralUniformValue works from the filter data and the image size.
            const std::string p = centralUniformParameter(u);
            if (!p.empty())
                for (int c = 0; c < 4; ++c)
                    v[size_t(c)] = data.parameterValues(p.c_str())[c];
            const std::array<float, 4> value = centralUniformValue(u, v, data, float(kW), float(kH));
            // Uniforms have either one or two components here, and the type passed to setUniform
            // has to follow that.
            if (centralUniformComponents(u) == 2)
                op.setUniform(u, Vec2f(value[0], value[1]));
            else
                op.setUniform(u, value[0]);
        }
        op.apply(nullptr);
        auto back = ImageData<float, 4>::createShared(kW, kH);
        TextureTarget& tt = *target;
        tt.readBack(back, math::Recti(0, 0, kW, kH));
        std::vector<float> out(size_t(kW) * kH * 4);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 4; ++c)
                    out[(size_t(y) * kW + size_t(x)) * 4 + size_t(c)] = back->pixelAt(x, y)[c];
        return out;
    }
};

// Colour input, prepared images, curve and control points, as CPU arrays and as textures.
struct Scene
{
    // RGBA floats, four per pixel.
    std::vector<float> colour = std::vector<float>(size_t(kW) * kH * 4);
    // Three 16-bit values per pixel, interleaved.
    std::vector<uint16_t> denoised = std::vector<uint16_t>(size_t(kW) * kH * 3);
    // Seven separate images with one 16-bit value per pixel.
    std::vector<std::vector<uint16_t>> planes = std::vector<std::vector<uint16_t>>(7, std::vector<uint16_t>(size_t(kW) * kH));
    // Room for 99 rows of 8 RGBA texels, 32 floats per row. Rows that are not filled stay zero.
    std::vector<float> cp = std::vector<float>(8 * 99 * 4, 0.0f);

    Scene()
    {
        // A fixed seed, so each run sees the same picture and a failure can be repeated.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(0.02f, 0.98f);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t i = size_t(y) * kW + size_t(x);
                // Smooth colour ramps with some noise, so every stage sees a spread of values.
                float* c = &colour[i * 4];
                // fmod wraps values from 1 upwards to the dark end, so the ramp plus noise stays
                // below 1.
                c[0] = std::fmod(float(x) / kW + 0.1f * u(rng), 1.0f);
                c[1] = std::fmod(float(y) / kH + 0.1f * u(rng), 1.0f);
                // The factor 1.7 makes the ramp wrap inside the image, where x + y reaches 80 of
                // the 136 in kW + kH.
                c[2] = std::fmod(float(x + y) / (kW + kH) * 1.7f, 1.0f);
                c[3] = 1;
                const float Y = (0.299f * c[0] + 0.587f * c[1]) + 0.114f * c[2];
                // Luma and the two colour differences, shifted by 0.5 so that grey sits in the
                // middle. Pure red gives about 0.299, 0.331 and 1.0.
                const float ycc[3] = {Y, (c[2] - Y) / 1.772f + 0.5f, (c[0] - Y) / 1.402f + 0.5f};
                for (int k = 0; k < 3; ++k)
                    denoised[i * 3 + size_t(k)] = uint16_t(std::clamp(ycc[k], 0.0f, 1.0f) * 65535);
                // Each plane gets its own noise of up to about 0.144 around the luma, so the
                // planes differ and a mix-up between them would change the result.
                for (int k = 0; k < 7; ++k)
                    planes[size_t(k)][i] = uint16_t(std::clamp(Y + (u(rng) - 0.5f) * 0.3f, 0.0f, 1.0f) * 65535);
            }
        // Each row fills 20 of its 32 floats, that is five of eight texels; the other three stay
        // zero.
        const float rows[2][20] = {
            {0.4f, 0.5f, 0.3f, 0.2f, 0.3f, 0.1f, 0.5f, 0.6f, 1, 0, 0, 0, 20, 15, 0.9f, 5, 0.6f, -2.0f, -1.5f, 0},
            {-0.6f, -0.3f, 0.6f, -0.1f, 0, 0.4f, -0.1f, 0, 1, 0, 0, 0, 70, 30, 1.5f, 3, 0.9f, -2.5f, -1.2f, 0}};
        // A step of 32 floats moves to the next row, the same stride that convert() passes to
        // readControlPointRecords.
        for (int r = 0; r < 2; ++r)
            std::copy(rows[r], rows[r] + 20, cp.begin() + r * 32);
    }

    // The CPU conversion of every pixel.
    std::vector<float> convert(const filtering::FilterData& data, const float* curve) const
    {
        const CentralConversionParameters p = CentralCpuFilter::readParameters(data);
        ControlPointRecord records[kMaxControlPoints];
        // The parameter rows are always filled in this scene, so the handle count decides whether
        // they are read at all.
        const int n = p.handleCount > 0 ? readControlPointRecords(cp.data(), 32, int(p.handleCount), records) : 0;
        const CentralConversion conversion(p, float(kW), float(kH), curve, records, n);
        std::vector<float> out(size_t(kW) * kH * 4);
        for (int y = 0; y < kH; ++y) {
            CentralConversionRow row;
            row.layout = CentralInputLayout::RgbaFloat;
            row.input = &colour[size_t(y) * kW * 4];
            // Set only when the filter says that it needs the source. The conversion is thus given
            // no more images than the filter would request, and relying on another one would not
            // go unnoticed here.
            if (CentralCpuFilter::needsSource(data, kDenoisedImage))
                row.denoised = &denoised[size_t(y) * kW * 3];
            // The seven planes follow each other from kSinterImage1 on, so the plane number is the
            // offset.
            for (int k = 0; k < 7; ++k)
                if (CentralCpuFilter::needsSource(data, kSinterImage1 + k))
                    row.planes[k] = &planes[size_t(k)][size_t(y) * kW];
            // Each call covers a whole row, starting at x 0; y is passed along because the row
            // pointers alone do not tell the position in the image.
            conversion.convertRow(row, kW, 0, y, &out[size_t(y) * kW * 4]);
        }
        return out;
    }
};

// Widens 16-bit images with one or three channels to the RGBA floats that upload() takes. Three
// channels get an alpha of 1, so 65535, 0, 0 becomes 1, 0, 0, 1.
std::vector<float> rgba(const std::vector<uint16_t>& values, int channels)
{
    std::vector<float> out(values.size() / size_t(channels) * 4, 0.0f);
    for (size_t i = 0; i < values.size() / size_t(channels); ++i)
        for (int c = 0; c < 4; ++c)
            out[i * 4 + size_t(c)] = c < channels ? float(values[i * size_t(channels) + size_t(c)]) * k16 : 1.0f;
    // The first loop left 1.0 in green and blue of a single-channel image; this spreads the value
    // over them and keeps alpha at 1.
    if (channels == 1)
        for (size_t i = 0; i < out.size(); i += 4)
            out[i + 1] = out[i + 2] = out[i];
    return out;
}

// Feeds the same scene and the same filter settings to the CPU conversion and to the shader, one
// case after the other, and judges each case by its largest deviation.
TEST_F(CentralProcessingShader, AgreesWithTheCpuConversion)
{
    const Scene scene;
    std::vector<util::SharedPtr<Texture>> textures{upload(scene.colour, kW, kH), upload(rgba(scene.denoised, 3), kW, kH)};
    for (const auto& plane : scene.planes)
        textures.push_back(upload(rgba(plane, 1), kW, kH));
    // The empty entry holds slot 9, so that the parameter image lands in slot 10.
    textures.push_back(util::SharedPtr<Texture>()); // the curve, per case
    textures.push_back(upload(scene.cp, 8, 99));

    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> values;
        float tolerance; // half-float result, plus the vignette's dither where it is on
    };
    // The cases cover one group of controls each. "switched off" sets strong values behind
    // disabled sections, so both sides have to honour the switches in the same way. "vignette and
    // edges" has the widest tolerance because of the dither.
    const Case cases[] = {
        {"defaults", {}, 2e-3f},
        {"tone and structure",
         {{"globalBrightness", 20}, {"adaptiveBrightness", -30}, {"adaptiveWP", 40}, {"adaptiveBP", 10},
          {"softContrast", -20}, {"globalStructure", 30}, {"hiStructure", 50}, {"medStructure", -20},
          {"fineStructure", -25}, {"globalContrast", 40}, {"protectShadows", 30}, {"protectHighlights", 20},
          {"loBrightness", -30}, {"medBrightness", 30}, {"hiBrightness", 20}, {"gamma", 0.3f}},
         4e-3f},
        {"colour", {{"colorFilterHue", 200}, {"colorFilterStrength", 120}, {"sensR", 40}, {"sensCy", -50}}, 2e-3f},
        {"control points", {{"handleCount", 2}, {"adaptiveWP", 20}}, 3e-3f},
        {"switched off",
         {{"mainControlsEnabled", 0}, {"globalContrast", 80}, {"colorFilterSectionEnabled", 0},
          {"colorFilterStrength", 100}, {"filmTypesSectionEnabled", 0}, {"gamma", 0.5f}},
         2e-3f},
        {"vignette and edges",
         {{"vigStrength", 50}, {"vigSize", 40}, {"vigShape", 3}, {"vignetteCenterX", 0.3f}, {"beStrengthTop", 60},
          {"beSizeTop", 20}, {"beStrengthRight", 40}},
         8e-3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh filter per case, so no setting carries over from the one before.
        CentralCpuFilter filter(false);
        for (auto [name, v] : c.values)
            filter.setParameter(name, v);
        if (filter.parameterValues("handleCount")[0] != 0.0f) {
            // The handles behind the parameter image's rows decide which prepared images are read.
            const float values[2][4] = {{0.2f, 0.3f, 0.1f, 0.5f}, {-0.3f, 0.0f, 0.4f, -0.4f}};
            for (const auto& v : values) {
                const uint64_t id = filter.addHandle();
                filter.setHandleParameter(id, "structure", v[0]);
                filter.setHandleParameter(id, "adaptive_wp", v[1]);
                filter.setHandleParameter(id, "adaptive_bp", v[2]);
                filter.setHandleParameter(id, "fine_structure", v[3]);
            }
        }
        std::unique_ptr<filtering::FilterPreprocessData> pre(filtering::LevelsAndCurvesPreprocess::preprocess(filter, nullptr));
        // Owned by pre, which lives until the end of the loop body and so outlasts both
        // conversions.
        const float* table = static_cast<filtering::LevelsAndCurvesPreprocess::PreprocessData&>(*pre).table;
        // The curve filter's lookup, or the identity ramp while its section is off.
        std::vector<float> curve(256 * 4);
        // The shader reads whatever curve it is given, so the switch is applied here by choosing
        // the texture. The CPU conversion gets the real table in both cases and the filter's
        // parameters along with it.
        const bool film = filter.parameterValues("filmTypesSectionEnabled")[0] == 1.0f;
        // 256 entries with the value repeated in all four channels. On the identity ramp, entry
        // 128 holds about 0.502.
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 4; ++k)
                curve[size_t(i) * 4 + size_t(k)] = film ? table[i] : float(i) / 255.0f;
        // Fills the slot held open above; the other textures are shared by all cases.
        textures[9] = upload(curve, 256, 1);

        const std::vector<float> cpu = scene.convert(filter, table);
        const std::vector<float> gpu = run(textures, filter);
        // Also catches the empty result of a shader that failed to load, before the loop indexes
        // gpu.
        ASSERT_EQ(gpu.size(), cpu.size());
        int worst = 0;
        float worstDiff = 0;
        for (size_t i = 0; i < cpu.size(); ++i) {
            // A thousandth of the CPU value is allowed on top of the case's tolerance. For a CPU
            // value of 0.5 and a difference of 0.003, 0.0025 remains, which is too much at a
            // tolerance of 0.002.
            const float d = std::fabs(gpu[i] - cpu[i]) - std::fabs(cpu[i]) * 1e-3f;
            if (d > worstDiff) {
                worstDiff = d;
                worst = int(i);
            }
        }
        // One message per case, for the worst value only. The index is taken apart again: worst =
        // 1234 is pixel 308, at a width of 96 that is x 20, y 3, channel 2.
        EXPECT_LE(worstDiff, c.tolerance) << "pixel " << worst / 4 % kW << "," << worst / 4 / kW << " channel "
                                          << worst % 4 << ": cpu " << cpu[size_t(worst)] << " gpu "
                                          << gpu[size_t(worst)];
    }
}

} // namespace
} // namespace oru::varnel
