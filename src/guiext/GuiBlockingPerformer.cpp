/*
 * Runs one job at a time on a pool thread while the GUI is kept blocked: perform() shows a
 * progress dialog if the job outlasts its wait, and start() returns and lets the application's
 * blocking state cover the job. The end of a job is posted to the GUI thread, where it sets
 * _taskFinished and closes the dialog or ends the blocking state. Exceptions of the job are stored
 * under the mutex, and perform() rethrows them in its caller. Progress and text reported by a
 * worker are posted the same way.
 */
#include "guiext/GuiBlockingPerformer.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/MainThreadCaller.h"
#include "gui/Application.h"
#include "gui/Window.h"
#include "guiext/IProgressDialog.h"
#include "guiext/ProgressDialog.h"
#include "thread/IThreadPool.h"
#include "thread/LateNotice.h"
#include "thread/Task.h"

#include <new>
#include <stdexcept>

// An allocation failure of a job reaches the caller as the standard allocation failure.
class BadAllocException : public oru::CloneableException<BadAllocException>
{
public:
    [[noreturn]] void rethrow() const override { throw std::bad_alloc(); }
};

namespace oru::guiext {

using text::FastString;

namespace {

util::SharedPtr<GuiBlockingPerformer>& instanceSlot()
{
    static util::SharedPtr<GuiBlockingPerformer> s_guiBlockingPerformer;
    return s_guiBlockingPerformer;
}

} // namespace

GuiBlockingPerformerException::GuiBlockingPerformerException(const FastString& message)
    : CloneableException(std::string(message.c_str(), message.length()))
{
}

// ---------------------------------------------------------------------------------------------

NotifyingTaskStarter::NotifyingTaskStarter(util::SharedPtr<thread::IThreadPool> pool)
    : _pool(std::move(pool)), _binding(std::make_shared<thread::PoolBinding>())
{
    _binding->pool = _pool.get();
}

util::SharedPtr<thread::Task> NotifyingTaskStarter::start(const util::Function0<void>& job, int priority,
                                                          double waitSeconds, const util::Function0<void>& completion)
{
    // The job captures this shared copy, so the binding lives as long as the job does, even if the
    // starter goes first.
    std::shared_ptr<thread::PoolBinding> binding = _binding;
    // The callers read a null result as a job that is already over and for which no completion
    // will come; otherwise completion reports its end.
    return thread::submitWithLateNotice(
        *binding, waitSeconds, priority,
        util::Function0<void>([binding, job] {
            if (job)
                job();
        }),
        util::Function0<void>([completion] {
            if (completion)
                completion();
        }));
}

// ---------------------------------------------------------------------------------------------

GuiBlockingPerformer::GuiBlockingPerformer(gui::Window* parentWindow, util::SharedPtr<thread::IThreadPool> pool,
                                           ProgressDialogFactory&& dialogFactory)
    : _taskStarter(std::move(pool)), _parentWindow(parentWindow), _dialogFactory(std::move(dialogFactory)),
      _alive(new GuiBlockingPerformer*(this))
{
}

GuiBlockingPerformer::~GuiBlockingPerformer()
{
    // The job refers to this object: it must have ended.
    ORU_ASSERT(isFinished());
}

GuiBlockingPerformer::Ptr GuiBlockingPerformer::instance()
{
    Ptr p = instanceSlot();
    const bool s_guiBlockingPerformer = !p.isNull();
    ORU_ASSERT(s_guiBlockingPerformer);
    return p;
}

void GuiBlockingPerformer::setInstance(const Ptr& performer)
{
    instanceSlot() = performer;
}

// Takes ownership of the exception; one stored earlier and not yet fetched is destroyed.
void GuiBlockingPerformer::storeException(Exception* e)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _pendingException.reset(e);
}

util::Function0<void> GuiBlockingPerformer::guardedJob(const util::Function0<void>& job)
{
    // Catches everything, so that no exception leaves the job on the pool thread. The closure
    // holds a plain this, which is why the performer must outlive the job.
    return [this, job] {
        try {
            if (job)
                job();
        } catch (const Exception& e) {
            ORU_LOG(debug::LogDebug, "oru::Exception: %*") % e.what();
            // The caught object dies with its handler, so a clone is kept for the GUI thread.
            storeException(e.clone());
        } catch (const std::bad_alloc&) {
            // Has to stand before std::exception, its base class, which would otherwise catch it
            // and lose the type.
            ORU_LOG(debug::LogDebug, "std::bad_alloc");
            storeException(new BadAllocException);
        } catch (const std::exception& e) {
            ORU_LOG(debug::LogDebug, "std::exception: %*") % e.what();
            storeException(new GuiBlockingPerformerException(FastString(e.what())));
        } catch (...) {
            ORU_LOG(debug::LogDebug, "unknown exception");
            storeException(new GuiBlockingPerformerException);
        }
    };
}

void GuiBlockingPerformer::perform(double waitSeconds, const util::Function0<void>& job, const FastString& message,
                                   const FastString& title)
{
    ORU_ASSERT(oru::gui::application()->isGuiThread());
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // One job at a time: a second perform (say from an event inside the dialog's loop) would
        // destroy the dialog the first one is still running, so it is refused.
        if (!ORU_VERIFY(_taskFinished == true))
            throw GuiBlockingPerformerException(FastString("A blocking job is already running"));
        // Set before the job is submitted, so that this write cannot overwrite the end of a very
        // quick job.
        _taskFinished = false;
    }
    _text = message;

    // The weak pointer stops locking when the performer is destroyed, so a notice that arrives
    // afterwards does nothing.
    util::WeakPtr<GuiBlockingPerformer*> alive(_alive);
    // The pointer is locked inside the posted call, on the GUI thread, and not where the
    // completion itself runs.
    util::Function0<void> completion = [alive] {
        gui::callOnMainThread([alive] {
            if (util::SharedPtr<GuiBlockingPerformer*> self = alive.lock())
                (*self)->onJobFinished();
        });
    };
    util::SharedPtr<thread::Task> task;
    if (refusesCalls(message))
        guardedJob(job)();
    else
        task = _taskStarter.start(guardedJob(job), thread::Task::OOB, waitSeconds, completion);

    // The job ended within waitSeconds or ran in place: no dialog is made, and the flag is set
    // here because no completion will do it.
    if (task.isNull()) {
        std::lock_guard<std::mutex> lock(_mutex);
        _taskFinished = true;
    } else {
        _progressDialog.reset();
        if (_dialogFactory)
            _progressDialog.reset(_dialogFactory(_parentWindow));
        else
            _progressDialog.reset(new ProgressDialog(_parentWindow, gui::WindowCaption));
        IProgressDialog* dialog = _progressDialog.get();
        dialog->setIndeterminate(_indeterminateAtStart);
        // Skipped for an indeterminate start, because setProgress() switches an existing dialog to
        // determinate.
        if (_indeterminateAtStart == 0)
            setProgress(_progress);
        dialog->setReservedFlagA(_dialogFlagA);
        dialog->setReservedFlagB(_dialogFlagB);
        setText(_text);
        if (!title.empty())
            dialog->setTitle(title);
        util::ScopedConnection relay(dialog->_signal.connect([this] { OnProgressDialogSignal.emit(); }));

        // The flag is tested before the dialog's loop is entered, so an end that has already been
        // heard does not open a loop that nothing would close.
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (_taskFinished)
                    break;
            }
            // The mutex must not be held here: onJobFinished() runs on this same thread from
            // within the loop and locks it before it calls finish().
            dialog->exec();
            std::lock_guard<std::mutex> lock(_mutex);
            ORU_ASSERT(_taskFinished);
        }
        // Disconnects while the dialog that owns the signal still exists.
        relay = util::ScopedConnection();
        _progressDialog.reset();
        if (_bringParentToFront && _parentWindow)
            _parentWindow->activate();
    }

    std::unique_ptr<Exception> pending;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        pending = std::move(_pendingException);
    }
    // Thrown last, with the dialog gone, the flag set and the mutex free, so the caller's handler
    // may call perform() again.
    if (pending)
        pending->rethrow();
}

void GuiBlockingPerformer::start(double waitSeconds, const util::Function0<void>& job)
{
    ORU_ASSERT(oru::gui::application()->isGuiThread());
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!ORU_VERIFY(_taskFinished == true))
            throw GuiBlockingPerformerException(FastString("A blocking job is already running"));
        _taskFinished = false;
    }
    util::WeakPtr<GuiBlockingPerformer*> alive(_alive);
    util::Function0<void> completion = [alive] {
        gui::callOnMainThread([alive] {
            if (util::SharedPtr<GuiBlockingPerformer*> self = alive.lock())
                (*self)->onStartedJobFinished();
        });
    };
    // Begun before the job is submitted, because onStartedJobFinished() ends it and may be called
    // further down in this very function.
    gui::application()->beginBlockingOperation();
    util::SharedPtr<thread::Task> task;
    if (refusesCalls(FastString()))
        guardedJob(job)();
    else
        task = _taskStarter.start(guardedJob(job), thread::Task::OOB, waitSeconds, completion);
    // No completion will come for a job that is already over, so its end is handled directly.
    if (task.isNull())
        onStartedJobFinished();
}

bool GuiBlockingPerformer::refusesCalls(const FastString& message)
{
    // Once this thread refuses calls (its session is ending), a job's end could never reach it and a
    // dialog would wait for ever: the job runs here instead, where its own calls to this thread run
    // in place.
    if (!eos::MainThreadCaller::instance().refusesCalls())
        return false;
    ORU_LOG(debug::LogWarning,
            "The job '%*' runs on the GUI thread without a dialog: it serves no calls any more") %
        message;
    return true;
}

void GuiBlockingPerformer::onJobFinished()
{
    ORU_ASSERT(_progressDialog);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The flag is set before finish(), since perform() expects to find it set when exec()
        // returns.
        _taskFinished = true;
    }
    if (_progressDialog)
        _progressDialog->finish();
}

void GuiBlockingPerformer::onStartedJobFinished()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _taskFinished = true;
    }
    if (_bringParentToFront && _parentWindow)
        _parentWindow->activate();
    // This may run from a posted call, so the application is looked up again before its blocking
    // state is ended.
    if (gui::hasApplication())
        gui::application()->endBlockingOperation();
}

// Reports from a worker are the designed road of progress: they are handed to the GUI thread
// and the worker waits until they are applied there.
void GuiBlockingPerformer::setProgress(int percent)
{
    ORU_ASSERT(percent >= 0 && percent <= 100);
    if (!gui::isGuiThread()) {
        // Posted, not waited for: the first report of a job waited for the GUI thread to make the
        // dialog, tens of milliseconds in which the job stood still. Posted calls keep their order,
        // and all of them run before the job's end is heard.
        util::WeakPtr<GuiBlockingPerformer*> alive(_alive);
        gui::callOnMainThread([alive, percent] {
            if (util::SharedPtr<GuiBlockingPerformer*> self = alive.lock())
                (*self)->setProgress(percent);
        });
        return;
    }
    if (!_progressDialog) {
        // Kept for the next dialog: perform() applies it when the dialog starts determinate.
        _progress = percent;
    } else if (percent < 100) {
        // The first report below 100 also ends the indeterminate display. A report of 100 leaves
        // the dialog as it is; closing it is left to onJobFinished().
        _progressDialog->setIndeterminate(false);
        _progressDialog->setProgress(percent);
    }
}

void GuiBlockingPerformer::setProgress(double fraction)
{
    // The cast cuts off the decimals: 0.459 becomes 45. The fraction has to lie between 0 and 1 to
    // meet the range asserted by the other overload.
    setProgress(static_cast<int>(fraction * 100.0));
}

void GuiBlockingPerformer::setText(const FastString& message)
{
    if (!gui::isGuiThread()) {
        util::WeakPtr<GuiBlockingPerformer*> alive(_alive);
        // The posted call runs after this one has returned, when the caller's string may be gone,
        // so the closure gets its own copy.
        FastString copy = message;
        gui::callOnMainThread([alive, copy] {
            if (util::SharedPtr<GuiBlockingPerformer*> self = alive.lock())
                (*self)->setText(copy);
        });
        return;
    }
    if (_progressDialog)
        _progressDialog->setText(message);
    else
        _text = message;
}

void GuiBlockingPerformer::setTitle(const FastString& title)
{
    // Unlike the text, a title set while no dialog exists is not kept; perform() takes the title
    // as an argument.
    if (_progressDialog)
        _progressDialog->setTitle(title);
}

bool GuiBlockingPerformer::isFinished() const
{
    // The lock lets any thread ask, as the flag is written under the same mutex.
    std::lock_guard<std::mutex> lock(_mutex);
    return _taskFinished;
}

} // namespace oru::guiext
