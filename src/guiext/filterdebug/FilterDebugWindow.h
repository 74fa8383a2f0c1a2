#pragma once
// A developer's window beside the editor: the image sources for which tiles were recently
// requested, and the filter graph of the selected one with its pending jobs and cached tiles.
// Below the graph a timeline of the threads' tasks and jobs. Exists only when the application's
// internal switch asks for it.

#include "gui/Window.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace oru::gui {
class FrameLayout;
class ListCtrl;
struct ListItem;
} // namespace oru::gui
namespace oru::imaging {
class ImageSource;
}

namespace oru::guiext {

class FilterGraphView;
class ThreadRecordViewControl;
struct SlotGuard;

class FilterDebugWindow
{
public:
    // Window flags: resizable frame, maximise and minimise boxes, system menu and caption.
    static constexpr int WindowFlags = 159;

    explicit FilterDebugWindow(gui::Window* parent);
    ~FilterDebugWindow();
    FilterDebugWindow(const FilterDebugWindow&) = delete;
    FilterDebugWindow& operator=(const FilterDebugWindow&) = delete;

    // Rebuilds the list and shows the source's graph; GUI thread.
    void refreshSourceList(const util::SharedPtr<imaging::ImageSource>& source);
    // Slot of the class-wide tile-jobs signal; any thread.
    void onTileJobsCreated(const util::SharedPtr<imaging::ImageSource>& source);
    // Slot of the list's current-row signal; GUI thread.
    void onRowSelected(const gui::ListItem& row);

    gui::Window* window() const { return _window.get(); }
    gui::ListCtrl& sourceList() { return *_sourceList; }
    FilterGraphView& graphView() { return *_graphView; }
    ThreadRecordViewControl& threadControl() { return *_threadControl; }
    // The sources of the rows that are still alive, in row order.
    std::vector<util::SharedPtr<imaging::ImageSource>> listedSources() const;

    // "<width>x<height> <class name>".
    static text::FastString rowText(const imaging::ImageSource& source);

private:
    struct RowRef;

    // Worker threads reach the window only through the guard, which outlives it.
    static void handleTileJobs(FilterDebugWindow* self, const util::SharedPtr<SlotGuard>& guard,
                               const util::SharedPtr<imaging::ImageSource>& source);

    util::SharedPtr<SlotGuard> _guard;
    std::unique_ptr<gui::Window> _window;
    bool _refreshing = false;
    std::unique_ptr<gui::FrameLayout> _layout;
    std::unique_ptr<FilterGraphView> _graphView;
    std::unique_ptr<ThreadRecordViewControl> _threadControl;
    std::unique_ptr<gui::ListCtrl> _sourceList;
    util::ScopedConnection _jobConnection;
    util::Connection _rowConnection;
    // Owned here, pointed at by the rows' user data; never keeps a source alive.
    std::vector<std::unique_ptr<RowRef>> _rowRefs;
};

} // namespace oru::guiext
