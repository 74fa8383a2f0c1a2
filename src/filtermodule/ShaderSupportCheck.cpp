/*
 * Tests GPU filtering in two steps, first the filter class's own availability answer and then a
 * real compile of the color management shader, and turns the global switch off when either fails.
 * checkShaderSupport runs the test only while that switch is on. The answer lives in one static
 * record, which the reset function puts back to untested.
 */
#include "filtermodule/ShaderSupportCheck.h"

#include "debug/Log.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "gpu/Renderer.h"
#include "gpu/Shader.h"

namespace oru::plugin_common {

namespace {

struct CheckState
{
    bool possible = true;
    bool tested = false;
};

CheckState& state()
{
    static CheckState s;
    return s;
}

} // namespace

bool isGpuFilteringPossible()
{
    CheckState& s = state();
    if (s.tested)
        return s.possible;
    // Set before the test, so the early return below also leaves an answer for later calls.
    s.tested = true;

    if (!filtering::GPUAutoSwitchFilter::isGPUFilteringAvailable()) {
        ORU_LOG(debug::LogWarning,
                "Disabling GPU usage for filtering because isGPUFilteringAvailable returned false.");
        s.possible = false;
        return false;
    }
    ORU_LOG(debug::LogDebug, "Explicitly trying to compile the color management shader.");
    bool compiled = false;
    // Without a renderer compiled stays false. That counts as a failure and is remembered, so a
    // call made too early settles the answer as no until a reset.
    if (auto r = gpu::renderer()) {
        util::SharedPtr<gpu::Shader> shader =
            r->createShader("filters/ColorManagement",
                            "#define SOURCECOUNT 2\n#define INTERPOLATION 0\n#define THIS_IS_A_DUMMY_DEFINE");
        compiled = !shader.isNull();
    }
    if (!compiled) {
        ORU_LOG(debug::LogWarning,
                "Disabling GPU usage for filtering because compiling the color management shader failed.");
        s.possible = false;
    } else if (s.possible) {
        ORU_LOG(debug::LogInfo, "Compiled shader successfully, assuming GPU filtering possible.");
    }
    return s.possible;
}

void checkShaderSupport()
{
    if (filtering::GPUAutoSwitchFilter::isGlobalGPUFilteringOn()) {
        if (!isGpuFilteringPossible())
            filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    } else {
        ORU_LOG(debug::LogInfo, "Not doing shader check, as GPU filtering was turned off anyway.");
    }
}

void resetShaderSupportCheckForTesting()
{
    state() = CheckState();
}

} // namespace oru::plugin_common
