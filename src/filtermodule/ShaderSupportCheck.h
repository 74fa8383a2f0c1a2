#pragma once
// Start-up check that one real filter shader compiles; GPU filtering is switched off for the whole
// process when it does not. GUI (GL) thread only; the renderer must exist.

namespace oru::plugin_common {

void checkShaderSupport();
// Runs the test once per process and answers from the stored result afterwards.
bool isGpuFilteringPossible();
// Forgets the stored result; for tests.
void resetShaderSupportCheckForTesting();

} // namespace oru::plugin_common
