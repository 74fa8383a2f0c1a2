#pragma once
// Runs one long job on a worker while the GUI thread waits in a modal progress dialog that keeps
// repainting and serving the calls workers hand to the GUI thread. The job's exception is thrown
// again on the GUI thread, so callers of perform see it as if the job had run inline.

#include "exception/Exception.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>
#include <mutex>

namespace oru::gui {
class Window;
}
namespace oru::thread {
class IThreadPool;
class Task;
struct PoolBinding;
} // namespace oru::thread

namespace oru::guiext {

class IProgressDialog;

class GuiBlockingPerformerException : public CloneableException<GuiBlockingPerformerException>
{
public:
    GuiBlockingPerformerException() = default;
    explicit GuiBlockingPerformerException(const text::FastString& message);
};

// Starts a job on a pool and decides, under one lock, whether it ended within the wait (an empty
// task comes back and the completion never runs) or the completion will run on the worker.
class NotifyingTaskStarter
{
public:
    explicit NotifyingTaskStarter(util::SharedPtr<thread::IThreadPool> pool);
    util::SharedPtr<thread::Task> start(const util::Function0<void>& job, int priority, double waitSeconds,
                                        const util::Function0<void>& completion);

private:
    util::SharedPtr<thread::IThreadPool> _pool;
    // Every started job holds it too, so a late notice never outlives its mutex.
    std::shared_ptr<thread::PoolBinding> _binding;
};

class GuiBlockingPerformer
{
public:
    using Ptr = util::SharedPtr<GuiBlockingPerformer>;
    using ProgressDialogFactory = util::Function1<IProgressDialog*, gui::Window*>;

    // The factory is moved in; without one the toolkit's own ProgressDialog is used.
    GuiBlockingPerformer(gui::Window* parentWindow, util::SharedPtr<thread::IThreadPool> pool,
                         ProgressDialogFactory&& dialogFactory);
    GuiBlockingPerformer(const GuiBlockingPerformer&) = delete;
    GuiBlockingPerformer& operator=(const GuiBlockingPerformer&) = delete;
    // Virtual only so that tests of its users can stand in for it.
    virtual ~GuiBlockingPerformer();

    // Empty (with an assertion) when none is registered.
    static Ptr instance();
    static void setInstance(const Ptr& performer);

    void setBringParentToFront(bool on) { _bringParentToFront = on; }

    // GUI thread only: returns when the job has ended and throws what the job threw. Once the GUI
    // thread refuses calls (a session's end), the job runs in place, without a dialog.
    virtual void perform(double waitSeconds, const util::Function0<void>& job, const text::FastString& message,
                 const text::FastString& title);
    template <class T>
    T performWithResult(double waitSeconds, const util::Function0<T>& job, const text::FastString& message,
                        const text::FastString& title)
    {
        T result{};
        perform(waitSeconds, [&result, &job] { result = job(); }, message, title);
        return result;
    }
    // GUI thread only: starts a job without a dialog and returns; its exception waits for the next
    // perform.
    void start(double waitSeconds, const util::Function0<void>& job);

    // Any thread; from a worker the call waits until the GUI thread has applied it.
    void setProgress(int percent);
    // Integer percent of the fraction, truncated.
    virtual void setProgress(double fraction);
    virtual void setText(const text::FastString& message);
    void setTitle(const text::FastString& title);
    bool isFinished() const;

    util::Signal<> OnProgressDialogSignal{"OnProgressDialogSignal"};

private:
    util::Function0<void> guardedJob(const util::Function0<void>& job);
    void storeException(Exception* e);
    void onJobFinished();
    void onStartedJobFinished();
    // True (and logged) when the GUI thread no longer serves calls, so the job must run in place.
    bool refusesCalls(const text::FastString& message);

    std::unique_ptr<Exception> _pendingException;
    NotifyingTaskStarter _taskStarter;
    gui::Window* _parentWindow;
    std::unique_ptr<IProgressDialog> _progressDialog;
    int _progress = 0;
    text::FastString _text;
    ProgressDialogFactory _dialogFactory;
    int _indeterminateAtStart = 1;
    bool _dialogFlagA = false;
    bool _dialogFlagB = true;
    bool _bringParentToFront = true;
    mutable std::mutex _mutex;
    bool _taskFinished = true;
    // Set while perform waits in its dialog: a second perform then is refused.
    bool _performing = false;
    // Lets main-thread calls still queued after destruction find out that the performer is gone.
    util::SharedPtr<GuiBlockingPerformer*> _alive;
};

} // namespace oru::guiext
