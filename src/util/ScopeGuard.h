#pragma once

#include "assert/Assert.h"
#include "util/Function.h"

#include <utility>

namespace oru::util {

// Runs a clean-up action when the scope ends.
class ScopeGuard
{
public:
    explicit ScopeGuard(Function0<void> cleanup) : _cleanup(std::move(cleanup)) { ORU_ASSERT(_cleanup); }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    ~ScopeGuard()
    {
        if (_cleanup)
            _cleanup();
        _cleanup.clear();
    }

    // Keeps the action from running.
    void dismiss() noexcept { _cleanup.clear(); }

private:
    Function0<void> _cleanup;
};

} // namespace oru::util
