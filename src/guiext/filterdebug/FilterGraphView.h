#pragma once
// The graph of image sources behind one root: a box per source, curved edges to its inputs, laid
// out in layers from the root at the top to the most distant inputs at the bottom. While shown it
// refreshes 20 times a second and marks on each box the jobs created for the root.

#include "guiext/filterdebug/FilterGraphNode.h"

#include "gui/IGenericViewport.h"
#include "gui/ScrollArea.h"
#include "gui/Widget.h"
#include "thread/DependentJob.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace oru::imaging {
class ImageSource;
}

namespace oru::guiext {

struct SlotGuard;

class FilterGraphViewPane : public gui::Widget
{
public:
    FilterGraphViewPane();
    ~FilterGraphViewPane() override;

    gui::GuiVec2 sizeHint() override;
    void paint(gui::Canvas& canvas) override;
    void shownChanged(bool shown) override;
    void viewportChanged(gui::GenericViewport* newViewport) override;
    void styleChanged() override;

    // A different root rebuilds the graph; the same root again does nothing.
    void setRootSource(const util::SharedPtr<imaging::ImageSource>& source);
    // Slot of the root's job signal; any thread.
    void onJobsCreated(const thread::JobSet& jobs);
    // The marking itself; GUI thread.
    void markJobs(const thread::JobSet& jobs);

    const util::SharedPtr<imaging::ImageSource>& rootSource() const { return _root; }
    // The box of a source (also of any source inside a proxy chain); null when it has none.
    FilterGraphNode::Ptr nodeOf(const imaging::ImageSource* source) const;
    // Boxes in the order the layout visits them.
    const std::vector<FilterGraphNode::Ptr>& nodes() const { return _nodes; }
    bool isRefreshArmed() const { return bool(_repaintTimer); }
    void layoutNodes();

private:
    // Worker threads reach the pane only through the guard, which outlives it.
    static void handleJobs(FilterGraphViewPane* self, const util::SharedPtr<SlotGuard>& guard,
                           const thread::JobSet& jobs);
    FilterGraphNode::Ptr buildNode(const util::SharedPtr<imaging::ImageSource>& source,
                                   std::set<const FilterGraphNode*>& walked);
    void refreshTick();

    util::SharedPtr<SlotGuard> _guard;
    util::SharedPtr<imaging::ImageSource> _root;
    std::map<const imaging::ImageSource*, FilterGraphNode::Ptr> _nodeMap;
    // Creation order stands in for an order by address: the same graph always lays out the same.
    std::vector<FilterGraphNode::Ptr> _nodes;
    gui::GuiVec2 _size{0.0, 0.0};
    gui::TimerHandle _repaintTimer;
    util::ScopedConnection _jobConnection;
};

class FilterGraphView : public gui::ScrollArea
{
public:
    FilterGraphView();
    ~FilterGraphView() override;

    gui::GuiVec2 sizeHint() override;
    bool dragStart(gui::MouseEvent& e) override;
    bool dragMove(gui::MouseEvent& e) override;
    bool dragEnd(gui::MouseEvent& e) override;

    FilterGraphViewPane& pane() { return *_pane; }

private:
    FilterGraphViewPane* _pane;
    gui::GuiVec2 _dragScroll{0.0, 0.0};
    gui::GuiVec2 _dragOrigin{0.0, 0.0};
};

} // namespace oru::guiext
