/*
 * Keeps a list of image sources that had tiles requested and shows the graph of the current one. A
 * class-wide signal reaches handleTileJobs on the requesting thread, which queues
 * refreshSourceList as a GL job and waits for it; selecting a row comes to the same
 * refreshSourceList through onRowSelected. Rows refer to their sources weakly, so a dead source
 * drops out at the next rebuild. The shared guard tells slots and queued jobs whether the window
 * still exists, and the destructor retires it before it takes anything apart.
 */
#include "guiext/filterdebug/FilterDebugWindow.h"

#include "guiext/filterdebug/FilterGraphView.h"
#include "guiext/filterdebug/SlotGuard.h"
#include "guiext/filterdebug/ThreadRecordView.h"

#include "gui/Application.h"
#include "gui/FrameLayout.h"
#include "gui/GenericViewport.h"
#include "gui/ListCtrl.h"
#include "imaging/ImageSource.h"
#include "text/Format.h"
#include "thread/JobDispatcher.h"
#include "sync/Mutex.h"

#include <typeinfo>

namespace oru::guiext {

using imaging::ImageSource;

namespace {

constexpr double kThreadViewHeight = 160.0;

} // namespace

struct FilterDebugWindow::RowRef
{
    // Weak, so that being listed does not keep a source alive. The graph view holds the source it
    // shows strongly, so that one stays listed.
    util::WeakPtr<ImageSource> source;
};

FilterDebugWindow::FilterDebugWindow(gui::Window* parent)
    : _guard(new SlotGuard), _layout(new gui::FrameLayout(false, true)), _graphView(new FilterGraphView),
      _threadControl(new ThreadRecordViewControl),
      _sourceList(new gui::ListCtrl(true, "ListCtrl", "ToolbarButton"))
{
    _window.reset(gui::application()->createWindow(WindowFlags, parent));
    // Without a window the widgets are still built and connected, but handleTileJobs then turns
    // the requests away.
    if (_window) {
        _window->setTitle("Filter debug");
        if (gui::GenericViewport* vp = _window->viewport())
            vp->rootWidget()->addChild(_layout.get());
        _window->setMinimumSize(math::Vec2i(100, 100));
    }

    // The slot holds its own reference to the guard, because it may look at nothing else until it
    // knows that the window still exists.
    const util::SharedPtr<SlotGuard> guard = _guard;
    _jobConnection = util::ScopedConnection(
        ImageSource::tileJobsCreated().connect([this, guard](const ImageSource::JobsCreated& created) {
            if (!created.source)
                return;
            if (const util::SharedPtr<ImageSource> source = created.source->sharedFromThis())
                handleTileJobs(this, guard, source);
        }));
    _rowConnection =
        _sourceList->OnSelectionChanged.connect([this](const gui::ListItem& row) { onRowSelected(row); });

    _sourceList->resize(200.0, 200.0);
    _layout->setClient(_graphView.get());
    _layout->add(_sourceList.get(), gui::FrameLayout::Left);
    // The timeline of the threads' tasks and jobs runs along the bottom, fed by the recorder.
    _threadControl->resize(200.0, kThreadViewHeight);
    _layout->add(_threadControl.get(), gui::FrameLayout::Bottom);
    ThreadEventRecorder& recorder = ThreadEventRecorder::instance();
    recorder.recordMainThread();
    _threadControl->setRecordFeed([] {
        ThreadEventRecorder& r = ThreadEventRecorder::instance();
        return r.flush() ? r.snapshot() : ThreadMapPtr();
    });
}

FilterDebugWindow::~FilterDebugWindow()
{
    // Retired before the signal is disconnected, so that a job still queued at this point finds
    // the flag down.
    _guard->retire();
    _jobConnection.reset();
    if (_window) {
        _window->hide(false);
        // The layout belongs to this object and not to the window, so it is taken out of the
        // widget tree before the window is destroyed.
        if (_layout->parent())
            _layout->parent()->removeChild(_layout.get());
        _window.reset();
    }
    _rowConnection.disconnect();
}

text::FastString FilterDebugWindow::rowText(const ImageSource& source)
{
    const math::Vec2i size = source.size();
    return (text::FormatStream("%*x%* %*") % size.x % size.y %
            gui::Widget::demangledTypeName(typeid(source).name()))
        .str();
}

// Reads _guard from the object, so the window has to exist during the call. The slot made in the
// constructor goes to handleTileJobs directly with its own copy instead.
void FilterDebugWindow::onTileJobsCreated(const util::SharedPtr<ImageSource>& source)
{
    handleTileJobs(this, _guard, source);
}

void FilterDebugWindow::handleTileJobs(FilterDebugWindow* self, const util::SharedPtr<SlotGuard>& guard,
                                       const util::SharedPtr<ImageSource>& source)
{
    {
        // Checked on the requesting thread: a hidden window costs the request nothing. The
        // destructor clears the flag under the same lock before the window goes.
        sync::ScopedLock lock(guard->mutex);
        // The lock ends with this block and must not be held over waitForJob: a destructor waiting
        // for the mutex on the GUI thread would keep that thread from running the job, and both
        // would wait for ever.
        if (!guard->alive || !self->_window || !self->_window->viewport() ||
            !self->_window->viewport()->rootWidget()->visible())
            return;
    }
    const util::SharedPtr<thread::JobDispatcher> dispatcher = thread::defaultJobDispatcher();
    // A GL job runs on the GUI thread, as the destructor does; waiting for it on the GUI thread
    // runs it at once.
    const std::int32_t id = dispatcher->addJob(
        [self, guard, source] {
            if (guard->alive)
                self->refreshSourceList(source);
        },
        thread::JobDispatcher::GLJob);
    dispatcher->waitForJob(id);
}

void FilterDebugWindow::refreshSourceList(const util::SharedPtr<ImageSource>& source)
{
    if (_refreshing || !source)
        return;
    _refreshing = true;
    std::vector<std::unique_ptr<RowRef>> kept;
    // Index of the source among the surviving rows, or -1 while it is not found. With rows A, B
    // (dead) and C, a request for C keeps A and C and gives 1; a request for a new D gives 2 and
    // appends it.
    std::int64_t position = -1;
    for (const gui::ListItem& item : _sourceList->items()) {
        const auto* ref = static_cast<const RowRef*>(item.userData);
        const util::SharedPtr<ImageSource> alive = ref ? ref->source.lock() : util::SharedPtr<ImageSource>();
        if (!alive)
            continue;
        if (alive == source)
            position = std::int64_t(kept.size());
        kept.push_back(std::make_unique<RowRef>(RowRef{alive}));
    }
    if (position < 0) {
        position = std::int64_t(kept.size());
        kept.push_back(std::make_unique<RowRef>(RowRef{source}));
    }
    // The old references stay alive until the list no longer points at them.
    _sourceList->clear();
    for (const std::unique_ptr<RowRef>& ref : kept) {
        const util::SharedPtr<ImageSource> s = ref->source.lock();
        gui::ListItem item(s ? rowText(*s) : text::FastString(), util::SharedPtr<imaging::Image>());
        item.userData = ref.get();
        _sourceList->addItem(item);
    }
    _rowRefs.swap(kept);
    // Selecting the row calls onRowSelected, which the flag turns away.
    _sourceList->pane()->setCurrentRow(position);
    _graphView->pane().setRootSource(source);
    _refreshing = false;
}

void FilterDebugWindow::onRowSelected(const gui::ListItem& row)
{
    const auto* ref = static_cast<const RowRef*>(row.userData);
    if (!ref)
        return;
    // The rebuild clears the list, so row is not read again once the source is locked.
    if (const util::SharedPtr<ImageSource> source = ref->source.lock())
        refreshSourceList(source);
}

std::vector<util::SharedPtr<ImageSource>> FilterDebugWindow::listedSources() const
{
    std::vector<util::SharedPtr<ImageSource>> sources;
    for (const gui::ListItem& item : _sourceList->items())
        if (const auto* ref = static_cast<const RowRef*>(item.userData))
            if (util::SharedPtr<ImageSource> s = ref->source.lock())
                sources.push_back(s);
    return sources;
}

} // namespace oru::guiext
