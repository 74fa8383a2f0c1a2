/*
 * Builds, lays out and paints the graph of boxes below one root source, and marks the boxes with
 * the jobs that source reports. setRootSource drops the old graph, walks the inputs with
 * buildNode, places the boxes with layoutNodes and connects to the root's job signal. That signal
 * may come from any thread: handleJobs passes it to the GUI thread, where markJobs hands the jobs
 * to their boxes. While the pane is shown, a timer that re-arms itself repaints it. The view
 * around it scrolls the pane and lets it be dragged.
 */
#include "guiext/filterdebug/FilterGraphView.h"
#include "guiext/filterdebug/SlotGuard.h"

#include "assert/Assert.h"
#include "debugext/ThreadDebugUnit.h"
#include "gui/Canvas.h"
#include "gui/GenericViewport.h"
#include "imaging/ImageProxy.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/TileCache.h"
#include "thread/JobDispatcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace oru::guiext {

using gui::ColorRGBAf;
using gui::GuiRect;
using gui::GuiVec2;
using imaging::ImageSource;

namespace {

constexpr double kLayerGap = 60.0;
constexpr double kNeighbourGap = 20.0;
constexpr double kRefreshSeconds = 0.05;

GuiVec2 bottomCentre(const GuiRect& r)
{
    return GuiVec2((r.mins.x + r.maxs.x) / 2.0, r.maxs.y);
}
GuiVec2 topCentre(const GuiRect& r)
{
    return GuiVec2((r.mins.x + r.maxs.x) / 2.0, r.mins.y);
}

} // namespace

FilterGraphViewPane::FilterGraphViewPane() : gui::Widget(false, true), _guard(new SlotGuard)
{
    setAutoSize(true);
}

// The guard goes first, so that a queued job finds the flag down before the boxes disappear. The
// timer's callback holds a plain this and has to be disconnected here.
FilterGraphViewPane::~FilterGraphViewPane()
{
    _guard->retire();
    _jobConnection.reset();
    if (_repaintTimer)
        _repaintTimer->disconnect();
    _repaintTimer.reset();
    _nodeMap.clear();
    _nodes.clear();
    _root.reset();
}

gui::GuiVec2 FilterGraphViewPane::sizeHint()
{
    return _size;
}

FilterGraphNode::Ptr FilterGraphViewPane::nodeOf(const ImageSource* source) const
{
    const auto it = _nodeMap.find(source);
    return it == _nodeMap.end() ? FilterGraphNode::Ptr() : it->second;
}

// The same source again returns at once: neither the boxes nor their job marks are touched, and
// inputs that have changed since are not picked up. A null source empties the pane. The old signal
// is disconnected before the new graph is built.
void FilterGraphViewPane::setRootSource(const util::SharedPtr<ImageSource>& source)
{
    if (source == _root)
        return;
    _root = source;
    _jobConnection.reset();
    _nodeMap.clear();
    _nodes.clear();
    if (_root) {
        std::set<const FilterGraphNode*> walked;
        buildNode(_root, walked);
        layoutNodes();
        FilterGraphViewPane* self = this;
        const util::SharedPtr<SlotGuard> guard = _guard;
        _jobConnection = util::ScopedConnection(
            _root->jobsCreated().connect([self, guard](const thread::JobSet* const& jobs) {
                if (jobs)
                    handleJobs(self, guard, *jobs);
            }),
            _root);
    } else {
        _size = GuiVec2(0.0, 0.0);
    }
    updateAutoSize();
    update();
}

// Finds or creates the box of a source, then joins the boxes of its inputs to it, depth first. An
// input's own subtree is complete before its edge to this box is added, so levels are at first too
// small and addConsumer corrects them downwards.
FilterGraphNode::Ptr FilterGraphViewPane::buildNode(const util::SharedPtr<ImageSource>& source,
                                                    std::set<const FilterGraphNode*>& walked)
{
    FilterGraphNode::Ptr node = nodeOf(source.get());
    if (!node) {
        node = FilterGraphNode::create(source);
        addChild(node.get());
        _nodes.push_back(node);
        _nodeMap[source.get()] = node;
    }
    // Walking a box again would only find the edges it has: addConsumer already carries a longer
    // path's level down. Walking each box once keeps a graph of shared inputs linear, not
    // exponential.
    if (!walked.insert(node.get()).second)
        return node;
    // A chain of proxies is one box; its inputs are those of the innermost source.
    util::SharedPtr<ImageSource> innermost = source;
    while (util::SharedPtr<ImageSource> inner = FilterGraphNode::embeddedSource(*innermost)) {
        // Every source of the chain leads to the same box, so a job for an embedded source marks
        // the box of its outer proxy.
        _nodeMap[inner.get()] = node;
        innermost = inner;
    }
    imaging::ImageSourceList inputs;
    innermost->collectInputSources(inputs);
    for (const util::SharedPtr<ImageSource>& input : inputs) {
        if (!input)
            continue;
        const FilterGraphNode::Ptr inputNode = buildNode(input, walked);
        // An input that belongs to this box's own proxy chain would otherwise become an edge from
        // the box to itself.
        if (inputNode != node)
            inputNode->addConsumer(node);
    }
    return node;
}

// Places the boxes in horizontal layers, one per level, with the root on top. Inputs lie on deeper
// levels than their consumers, so a box's consumers already have their final place in the layout
// when it is positioned. Within a layer it repeatedly takes the unplaced box that can get closest
// to its consumers, measured by the mean distance.
void FilterGraphViewPane::layoutNodes()
{
    struct Layer
    {
        double y = 0.0, width = 0.0, height = 0.0;
        std::vector<FilterGraphNode*> boxes;
    };
    std::vector<Layer> layers;
    for (const FilterGraphNode::Ptr& n : _nodes) {
        const std::uint64_t d = n->level();
        if (layers.size() <= d)
            layers.resize(d + 1);
        // The size has to be current before it is added up: it depends on the label and on the
        // font of the style.
        n->updateAutoSize();
        Layer& layer = layers[d];
        layer.width += n->width() + 40.0;
        layer.height = std::max(layer.height, n->height());
        layer.boxes.push_back(n.get());
    }
    for (std::size_t j = 1; j < layers.size(); ++j)
        layers[j].y = layers[j - 1].y + layers[j - 1].height + kLayerGap;

    GuiRect bounds(GuiVec2(0.0, 0.0), GuiVec2(0.0, 0.0));
    for (Layer& layer : layers) {
        // Each layer grows outwards from 0, every box beside its layer's boxes placed before it,
        // on the side nearer its consumers.
        double left = 0.0, right = 0.0;
        std::vector<FilterGraphNode*> unplaced = layer.boxes;
        while (!unplaced.empty()) {
            std::size_t best = 0;
            double bestCost = std::numeric_limits<double>::infinity();
            double bestX = 0.0;
            for (std::size_t i = 0; i < unplaced.size(); ++i) {
                FilterGraphNode* b = unplaced[i];
                const double h = b->width() / 2.0;
                // left and right are equal only while the layer is empty, and the first box is
                // then centred on 0. Later boxes touch one of the two edges: after a first box 100
                // wide they are at -70 and 70, so a box 60 wide on the right gets its centre at
                // 100 and covers 70 to 130.
                const double leftCentre = left != right ? left - h : left;
                const double rightCentre = left != right ? right + h : left;
                double leftCost = 0.0, rightCost = 0.0;
                const std::size_t consumerCount = b->consumers().size();
                for (const FilterGraphNode::WeakRef& ref : b->consumers()) {
                    const FilterGraphNode::Ptr c = ref.lock();
                    if (!ORU_VERIFY(c))
                        continue;
                    const GuiVec2 p = bottomCentre(c->geometry());
                    leftCost += std::hypot(leftCentre - p.x, layer.y - p.y);
                    rightCost += std::hypot(rightCentre - p.x, layer.y - p.y);
                }
                if (consumerCount) {
                    leftCost /= double(consumerCount);
                    rightCost /= double(consumerCount);
                }
                const double cost = std::min(leftCost, rightCost);
                // Earlier boxes win equal costs; equal sides go right.
                if (cost < bestCost) {
                    bestCost = cost;
                    best = i;
                    bestX = (leftCost >= rightCost ? rightCentre : leftCentre) - h;
                }
            }
            FilterGraphNode* b = unplaced[best];
            unplaced.erase(unplaced.begin() + std::ptrdiff_t(best));
            b->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(bestX, layer.y)));
            const double x0 = bestX, x1 = bestX + b->width();
            // Only the side where the box was added moves outwards, and the gap to the next box is
            // already included. The first box moves both sides.
            if (left > x0)
                left = x0 - kNeighbourGap;
            if (right < x1)
                right = x1 + kNeighbourGap;
            const GuiRect g = b->geometry();
            bounds.mins.x = std::min(bounds.mins.x, g.mins.x);
            bounds.mins.y = std::min(bounds.mins.y, g.mins.y);
            bounds.maxs.x = std::max(bounds.maxs.x, g.maxs.x);
            bounds.maxs.y = std::max(bounds.maxs.y, g.maxs.y);
        }
    }
    // Layers are built around 0, so some boxes have negative positions. If the leftmost begins at
    // -50, the shift below moves all of them 50 to the right and keeps their distances.
    _size = GuiVec2(bounds.width(), bounds.height());
    // The drawing starts at 0, 0.
    for (const FilterGraphNode::Ptr& n : _nodes)
        n->setTransform(gui::GuiTransform::makeTranslation(n->position() - bounds.mins));
}

// The box sizes come from the style's font, so boxes measured without one, or with another, have
// to be measured and placed again.
void FilterGraphViewPane::styleChanged()
{
    if (style() && !_nodes.empty()) {
        layoutNodes();
        updateAutoSize();
    }
}

void FilterGraphViewPane::paint(gui::Canvas& canvas)
{
    const GuiRect all(GuiVec2(0.0, 0.0), size());
    canvas.fillRect(all, gui::CornerColors(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)));
    canvas.drawRect(all, gui::LineStyle(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0));
    std::uint64_t deepest = 0;
    for (const FilterGraphNode::Ptr& n : _nodes)
        deepest = std::max(deepest, n->level());
    constexpr double twoPi = 2.0 * std::numbers::pi;
    for (const FilterGraphNode::Ptr& n : _nodes) {
        // Position of the level between the root, 0, and the deepest box, 1. It turns the hue once
        // round the colour circle and thins the line from 4 to 1, so edges of different levels can
        // be told apart where they cross. With the root alone the division is left out.
        const double c = deepest ? double(n->level()) / double(deepest) : 0.0;
        const ColorRGBAf colour(float((std::cos(twoPi * c) + 1.0) / 2.0),
                                float((std::cos(twoPi * (c - 0.333)) + 1.0) / 2.0),
                                float((std::cos(twoPi * c + 2.0923007) + 1.0) / 2.0), 1.0f);
        const gui::LineStyle line(colour, (1.0 - c) * 3.0 + 1.0);
        const GuiVec2 p = bottomCentre(n->geometry());
        for (const FilterGraphNode::Ptr& input : n->inputs()) {
            const GuiVec2 q = topCentre(input->geometry());
            const GuiVec2 d = q - p;
            // About one point per 2 px; the horizontal part eases in and out.
            const std::size_t count =
                std::max<std::size_t>(2, std::size_t(std::floor(std::hypot(d.x, d.y) / 2.0)));
            gui::CanvasPoints points(count);
            for (std::size_t k = 0; k < count; ++k) {
                // count is at least 2, so the divisor is never 0. At t = 0.25 the line has covered
                // a quarter of the height but only about 15% of the width, so it leaves and
                // reaches the boxes vertically.
                const double t = double(k) / double(count - 1);
                points[k] = GuiVec2(p.x + d.x * (0.5 - 0.5 * std::cos(std::numbers::pi * t)), p.y + d.y * t);
            }
            canvas.drawPolyline(points, line);
        }
    }
}

// The test for a running timer keeps a repeated show from starting a second chain of ticks beside
// the first.
void FilterGraphViewPane::shownChanged(bool shown)
{
    if (shown) {
        if (!_repaintTimer)
            refreshTick();
    } else if (_repaintTimer) {
        _repaintTimer->disconnect();
        _repaintTimer.reset();
    }
}

void FilterGraphViewPane::viewportChanged(gui::GenericViewport* newViewport)
{
    // A timer of the old viewport must not outlive it.
    if (_repaintTimer) {
        _repaintTimer->disconnect();
        _repaintTimer.reset();
    }
    gui::Widget::viewportChanged(newViewport);
}

// Each tick arms the next one, about 20 a second. Without a viewport no timer is set and the chain
// ends, until shownChanged starts it again. The cache figures are recorded in MiB, and only if a
// debug unit exists.
void FilterGraphViewPane::refreshTick()
{
    if (debugext::ThreadDebugUnit* unit = debugext::ThreadDebugUnit::instance()) {
        const imaging::TileCacheStatistics stats = imaging::TileCache::statistics();
        constexpr double MiB = 1.0 / 1048576.0;
        unit->recordValue("CacheLogical", double(stats.cacheLogical) * MiB);
        unit->recordValue("CacheReal", double(stats.cacheReal) * MiB);
        unit->recordValue("WeakLogical", double(stats.weakLogical) * MiB);
        unit->recordValue("WeakReal", double(stats.weakReal) * MiB);
    }
    if (gui::GenericViewport* vp = viewport())
        _repaintTimer = vp->addTimer(kRefreshSeconds, [this] {
            _repaintTimer.reset();
            refreshTick();
        });
    update();
}

void FilterGraphViewPane::onJobsCreated(const thread::JobSet& jobs)
{
    handleJobs(this, _guard, jobs);
}

void FilterGraphViewPane::handleJobs(FilterGraphViewPane* self, const util::SharedPtr<SlotGuard>& guard,
                                     const thread::JobSet& jobs)
{
    {
        // Released before the wait below: the destructor retires the guard on the GUI thread,
        // which must stay free to run the job. A hidden pane skips the wait and keeps its old
        // marks.
        sync::ScopedLock lock(guard->mutex);
        if (!guard->alive || !self->visible())
            return;
    }
    const util::SharedPtr<thread::JobDispatcher> dispatcher = thread::defaultJobDispatcher();
    // The emitting thread waits, so the set it lent stays valid while the GUI thread reads it.
    const thread::JobSet* lent = &jobs;
    const std::int32_t id = dispatcher->addJob(
        [self, guard, lent] {
            if (guard->alive)
                self->markJobs(*lent);
        },
        thread::JobDispatcher::GLJob);
    dispatcher->waitForJob(id);
}

// Replaces all marks with the jobs reachable from the given set. The walk uses its own stack, so
// long dependency chains do not deepen the call stack, and visited keeps a shared dependency from
// being counted twice. Jobs that match no box are not marked, but their dependencies are still
// followed.
void FilterGraphViewPane::markJobs(const thread::JobSet& jobs)
{
    for (const FilterGraphNode::Ptr& n : _nodes)
        n->clearJobs();
    thread::JobSet visited;
    std::vector<thread::DependentJobPtr> stack(jobs.begin(), jobs.end());
    while (!stack.empty()) {
        const thread::DependentJobPtr job = stack.back();
        stack.pop_back();
        if (!job || !visited.insert(job).second)
            continue;
        if (const auto* sourceJob = dynamic_cast<const imaging::ImageSourceJob*>(job.get())) {
            // The requesting image takes precedence, so a job counts for the source that asked for
            // it; the target is used only when there is none.
            const ImageSource* source =
                sourceJob->requestingImage ? sourceJob->requestingImage.get() : sourceJob->targetImage.get();
            if (const FilterGraphNode::Ptr node = nodeOf(source))
                node->addJob(FilterGraphNode::JobRef(job));
        }
        for (auto it = job->dependencies().rbegin(); it != job->dependencies().rend(); ++it)
            stack.push_back(*it);
    }
}

FilterGraphView::FilterGraphView()
    : gui::ScrollArea(false, false, "ScrollBar", "VScrollBarButtonDown", "VScrollBarButtonUp",
                      "VScrollBarBack", "VScrollBarThumb", "VScrollBarBackground", "HScrollBarButtonRight",
                      "HScrollBarButtonLeft", "HScrollBarBack", "HScrollBarThumb", "HScrollBarBackground"),
      _pane(new FilterGraphViewPane)
{
    setStretchClient(false, false);
    setOwnedClient(_pane);
}

FilterGraphView::~FilterGraphView() = default;

gui::GuiVec2 FilterGraphView::sizeHint()
{
    // The size of the whole graph, so a parent that grants it leaves nothing to scroll.
    return _pane->sizeHint();
}

bool FilterGraphView::dragStart(gui::MouseEvent& e)
{
    _dragScroll = scrollPosition();
    _dragOrigin = e.secondPosition;
    return true;
}

bool FilterGraphView::dragMove(gui::MouseEvent& e)
{
    // Computed from the state saved in dragStart and not from the last move, so rounding cannot
    // add up. With a saved scroll of 100, a pointer 30 further right gives 70, and the graph
    // follows the pointer.
    setScrollPosition(_dragScroll - (e.position - _dragOrigin), false);
    return true;
}

bool FilterGraphView::dragEnd(gui::MouseEvent&)
{
    return true;
}

} // namespace oru::guiext
