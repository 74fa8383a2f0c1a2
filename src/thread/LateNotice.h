#pragma once

#include "thread/IThreadPool.h"
#include "sync/Mutex.h"

namespace oru::thread {

// What the caller supplies: the pool and the mutex that decides between caller and task which of
// them came second. Must outlive the call and the task.
struct PoolBinding
{
    IThreadPool* pool = nullptr;
    sync::Mutex mutex;
};

// Starts job on the pool and waits up to waitSeconds for it. When the job has already ended the
// answer is empty and completion is never called; otherwise the answer is the task, and
// completion runs on the pool thread (with the binding's mutex held) once the job has ended,
// also when it threw: the exception then goes on to the pool, which marks the task failed.
TaskPtr submitWithLateNotice(PoolBinding& binding, double waitSeconds, int32_t priority,
                             const util::Function0<void>& job, const util::Function0<void>& completion);

} // namespace oru::thread
