/*
 * Submits a job and waits for it up to a limit, settling under the binding's lock whether the
 * caller or the task came first. If the task ended first, the caller gets an empty pointer and no
 * completion runs; otherwise it gets the task, and completion runs when the job ends.
 */
#include "thread/LateNotice.h"

#include <memory>

namespace oru::thread {

namespace {

enum Handshake : int32_t
{
    Undecided = 0,
    CallerKeptTask = 1,
    TaskEndedFirst = -1,
};

} // namespace

TaskPtr submitWithLateNotice(PoolBinding& binding, double waitSeconds, int32_t priority,
                             const util::Function0<void>& job, const util::Function0<void>& completion)
{
    auto word = std::make_shared<int32_t>(Undecided);
    // Captured as a plain pointer, so the binding must outlive the task.
    PoolBinding* b = &binding;
    auto handshake = [b, word, completion]() {
        sync::ScopedLock lock(b->mutex);
        if (*word == CallerKeptTask) {
            completion();
        } else {
            *word = TaskEndedFirst;
        }
    };
    TaskPtr task = binding.pool->submit(
        [job, handshake]() {
            try {
                job();
            } catch (...) {
                // The caller may be waiting for the notice: give it before the failure goes on.
                handshake();
                throw;
            }
            handshake();
        },
        priority, false);
    if (waitSeconds > 0) {
        binding.pool->wait(task, waitSeconds);
    }
    // The word decides, not the outcome of the wait, as the task may end between the two.
    sync::ScopedLock lock(binding.mutex);
    if (*word == TaskEndedFirst) {
        return TaskPtr();
    }
    *word = CallerKeptTask;
    return task;
}

} // namespace oru::thread
