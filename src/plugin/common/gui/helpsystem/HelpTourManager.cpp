/*
 * Runs guided tours: the manager owns the tours and their content containers, checks that a tour
 * can start, and hands control to the tour, which walks its bubbles through one shared dialog.
 * While a tour runs, the dialog's OnNext and OnClose signals drive it, and showing, advancing and
 * stopping all turn on the current bubble index, which is -1 when no bubble is current. A dialog
 * has to be set before a tour starts. Bubbles hold plain pointers to containers the manager owns,
 * so the tours must go before the containers.
 */
#include "plugin/common/gui/helpsystem/HelpTourManager.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/helpsystem/HelpBubbleDialogInterface.h"
#include "plugin/common/gui/helpsystem/UserInfoContainer.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

template <class T>
void laidOver(T& field, const std::optional<T>& required)
{
    // Tests presence, not the value: an optional holding false or 0 still overwrites the field,
    // while an empty one leaves it alone.
    if (required)
        field = *required;
}

} // namespace

UiStateFlags RequiredUiState::overlay(const UiStateFlags& current) const
{
    // Works on a copy, so the caller's state stays as it was and can be restored later.
    UiStateFlags state = current;
    laidOver(state.collapseLeftPanel, collapseLeftPanel);
    laidOver(state.collapseRightPanel, collapseRightPanel);
    laidOver(state.selectedLeftPanelIndex, selectedLeftPanelIndex);
    laidOver(state.selectedFilterCategory, selectedFilterCategory);
    laidOver(state.selectedPresetTagIndex, selectedPresetTagIndex);
    laidOver(state.zoomFactor, zoomFactor);
    laidOver(state.showHelpPanel, showHelpPanel);
    laidOver(state.collapseLoupe, collapseLoupe);
    laidOver(state.previewMode, previewMode);
    laidOver(state.backgroundColorMode, backgroundColorMode);
    laidOver(state.loupeHistogramMode, loupeHistogramMode);
    laidOver(state.activeHistogramChannel, activeHistogramChannel);
    laidOver(state.showPresetCategoryPage, showPresetCategoryPage);
    // Written out because the target field takes 1 or 0 rather than the bool of the optional,
    // which laidOver with its single type T can't convert.
    if (corvidCameraKitActive)
        state.corvidCameraKitActive = *corvidCameraKitActive ? 1 : 0;
    return state;
}

// HelpTour

HelpTour::HelpTour(const FastString& title) : _title(title) {}

// A running tour hides its dialog here and drops its two connections, whose handlers capture this.
// The dialog must therefore outlive a running tour.
HelpTour::~HelpTour()
{
    if (_running && bubble_dialog_)
        stop();
}

// A null dialog is refused and an earlier one kept. The signals are connected in start(), so an
// idle tour doesn't react to the dialog.
bool HelpTour::setDialog(HelpBubbleDialogInterface* dialog)
{
    if (!dialog)
        return false;
    bubble_dialog_ = dialog;
    _hasDialog = true;
    return true;
}

bool HelpTour::addBubble(const FastString& bubbleId, UserInfoContainer* caption, UserInfoContainer* contentBody,
                         std::int32_t placement)
{
    ORU_ASSERT(caption && contentBody);
    if (!caption || !contentBody)
        return false;
    // Checked before anything is stored, so a repeated id changes neither the existing bubble nor
    // the order.
    if (_bubbles.count(bubbleId))
        return false;
    auto bubble = std::make_unique<HelpTourBubble>();
    bubble->caption = caption;
    bubble->contentBody = contentBody;
    bubble->placement = placement;
    _bubbles.emplace(bubbleId, std::move(bubble));
    // The map sorts by id, so this list alone keeps the order of showing. Adding "b" and then "a"
    // shows "b" at index 0 and "a" at index 1.
    _order.push_back(bubbleId);
    return true;
}

// Only stores the id; whether a widget is registered under it is looked up in canStart().
// Connecting again replaces the earlier widget id.
bool HelpTour::connectBubble(const FastString& bubbleId, const FastString& widgetId)
{
    auto it = _bubbles.find(bubbleId);
    if (it == _bubbles.end()) {
        ORU_LOG(debug::LogError, "Can not connect bubble with id '%*' to widget '%*': Bubble id does not exist.") %
            bubbleId % widgetId;
        return false;
    }
    if (!it->second) {
        ORU_LOG(debug::LogError, "While connecting bubble with id '%*' to widget '%*': Bubble ref is nullptr.") %
            bubbleId % widgetId;
        return false;
    }
    it->second->widgetId = widgetId;
    return true;
}

bool HelpTour::setRequiredUiState(const FastString& bubbleId, std::unique_ptr<RequiredUiState>& state)
{
    auto it = _bubbles.find(bubbleId);
    if (it == _bubbles.end()) {
        ORU_LOG(debug::LogError, "Can not set required gui state for bubble '%*': Bubble id does not exist.") %
            bubbleId;
        return false;
    }
    if (!it->second) {
        ORU_LOG(debug::LogError, "While setting required ui state for bubble with id '%*': Bubble ref is nullptr.") %
            bubbleId;
        return false;
    }
    // Moves only after both checks, which is why the parameter is a reference: after a failure the
    // caller still holds its state.
    it->second->requiredUiState = std::move(state);
    return true;
}

// Looks the widgets up afresh on each call, so the answer can change as widgets are registered or
// go away. An empty tour can't start.
bool HelpTour::canStart() const
{
    if (_bubbles.empty())
        return false;
    util::SharedPtr<ApplicationController> controller = ApplicationController::instance();
    if (!controller || !controller->widgetRegistry)
        return false;
    for (const auto& entry : _bubbles)
        if (!controller->widgetRegistry->getWidget(entry.second->widgetId))
            return false;
    return true;
}

void HelpTour::start()
{
    ORU_ASSERT(bubble_dialog_);
    if (!bubble_dialog_)
        return;
    // Set before next(): if the first bubble can't be shown, next() calls stop(), and setting the
    // flag afterwards would leave a stopped tour marked as running.
    _running = true;
    _nextConnection = bubble_dialog_->OnNext.connect([this] { next(); });
    _closeConnection = bubble_dialog_->OnClose.connect([this] { stop(); });
    // next() increments before it shows, so the index has to be -1 here for the tour to open with
    // bubble 0.
    ORU_ASSERT(current_bubble_index_ == -1);
    next();
}

// Ends the tour from any bubble, whether called by next(), the dialog's OnClose, the manager or
// the destructor.
void HelpTour::stop()
{
    ORU_ASSERT(bubble_dialog_);
    if (bubble_dialog_)
        bubble_dialog_->hide();
    // The tours share one dialog, so a connection left behind would let this tour react to clicks
    // meant for the next one.
    if (_nextConnection.connected())
        _nextConnection.disconnect();
    if (_closeConnection.connected())
        _closeConnection.disconnect();
    // Back to the value start() asserts, so the same tour can be run again from its first bubble.
    current_bubble_index_ = -1;
    _running = false;
}

// Advances, or ends the tour after the last bubble. With three bubbles, index 2 becomes 3, which
// is not below 3, so stop() runs and resets it to -1. A bubble that can't be shown ends the tour
// the same way, with a log entry.
void HelpTour::next()
{
    ++current_bubble_index_;
    if (current_bubble_index_ < static_cast<std::int32_t>(_order.size())) {
        if (showBubble(current_bubble_index_))
            return;
        ORU_LOG(debug::LogError, "Canceling help tour because a bubble could not be shown.");
    }
    stop();
}

// Does nothing on the first bubble (index 0) or when the tour is idle (-1); otherwise it steps
// back one, for example from 2 to 1.
void HelpTour::previous()
{
    if (current_bubble_index_ <= 0)
        return;
    --current_bubble_index_;
    showBubble(current_bubble_index_);
}

// Shows the bubble without moving the current index; next() and previous() set that before they
// call. The dialog gets the zero-based index and the total number of bubbles.
bool HelpTour::showBubble(std::int32_t index)
{
    const bool valid = bubble_dialog_ && index >= 0 && index < static_cast<std::int32_t>(_order.size());
    ORU_ASSERT(valid);
    if (!valid)
        return false;
    auto it = _bubbles.find(_order[static_cast<size_t>(index)]);
    ORU_ASSERT(it != _bubbles.end());
    if (it == _bubbles.end())
        return false;
    return bubble_dialog_->showBubble(*it->second, static_cast<std::uint64_t>(index), _order.size());
}

const HelpTourBubble* HelpTour::bubble(const FastString& bubbleId) const
{
    auto it = _bubbles.find(bubbleId);
    return it == _bubbles.end() ? nullptr : it->second.get();
}

// HelpTourManager

HelpTourManager::HelpTourManager() = default;

// Stopping comes first, while the bubbles and their containers still exist. The tours are cleared
// before the containers because their bubbles point into them.
HelpTourManager::~HelpTourManager()
{
    stopAllTours();
    _tours.clear();
    _contentContainers.clear();
}

// Order-independent with addTour(): tours already present get the dialog here, later ones when
// they are added. A null dialog changes nothing.
bool HelpTourManager::initialize(HelpBubbleDialogInterface* dialog)
{
    if (!dialog)
        return false;
    for (auto& entry : _tours)
        entry.second->setDialog(dialog);
    _bubbleDialog = dialog;
    _initialized = true;
    return true;
}

bool HelpTourManager::addTour(const FastString& tourId, const FastString& title)
{
    auto tour = std::make_unique<HelpTour>(title);
    if (_initialized)
        tour->setDialog(_bubbleDialog);
    // emplace doesn't replace, so with a taken id the new tour is destroyed and the existing one
    // keeps its title and bubbles.
    return _tours.emplace(tourId, std::move(tour)).second;
}

bool HelpTourManager::addBubble(const FastString& tourId, const FastString& bubbleId, UserInfoContainer* caption,
                                UserInfoContainer* contentBody, std::int32_t placement)
{
    if (!caption || !contentBody) {
        ORU_LOG(debug::LogError,
                "Can not add bubble '%*' to help tour '%*': one or more content containers are nullptr.") %
            bubbleId % tourId;
        return false;
    }
    // Looked up before ownership is taken, so on this failure the caller must still delete the
    // containers.
    HelpTour* t = tour(tourId);
    if (!t) {
        ORU_LOG(debug::LogError, "Can not add bubble '%*' to help tour '%*': Tour id does not exist.") % bubbleId %
            tourId;
        return false;
    }
    // Stored before the tour sees them, so ownership is settled even if the tour refuses the
    // bubble for a duplicate id.
    _contentContainers.emplace(caption);
    _contentContainers.emplace(contentBody);
    return t->addBubble(bubbleId, caption, contentBody, placement);
}

bool HelpTourManager::connectBubble(const FastString& tourId, const FastString& bubbleId, const FastString& widgetId)
{
    HelpTour* t = tour(tourId);
    return t && t->connectBubble(bubbleId, widgetId);
}

bool HelpTourManager::setRequiredUiState(const FastString& tourId, const FastString& bubbleId,
                                         std::unique_ptr<RequiredUiState>& state)
{
    HelpTour* t = tour(tourId);
    if (!t) {
        ORU_LOG(debug::LogError,
                "Could not set required gui state for bubble '%*' in tour '%*':tour id does not exist.") %
            bubbleId % tourId;
        return false;
    }
    return t->setRequiredUiState(bubbleId, state);
}

bool HelpTourManager::startTour(const FastString& tourId)
{
    if (!_initialized) {
        ORU_LOG(debug::LogError, "Help tour manager not intialized, can not star tour with id '%*'.") % tourId;
        return false;
    }
    // Includes the requested tour itself, so a running tour can't be started twice, which would
    // break the index of -1 that start() expects.
    for (const auto& entry : _tours) {
        if (entry.second->isRunning()) {
            ORU_LOG(debug::LogError,
                    "Can not start helpt tour with id '%*' because another tour is already running.") %
                tourId;
            return false;
        }
    }
    HelpTour* t = tour(tourId);
    if (!t) {
        ORU_LOG(debug::LogError, "Can not start help tour with id '%*'. Help tour does not exist.") % tourId;
        return false;
    }
    if (!t->canStart()) {
        ORU_LOG(debug::LogWarning, "Can not start help tour with id '%*'. Not all bubbles are connected to a "
                                   "widget, or some widgets are not visible.") %
            tourId;
        return false;
    }
    t->start();
    return true;
}

void HelpTourManager::stopAllTours()
{
    int num_tours_stopped = 0;
    for (auto& entry : _tours) {
        if (entry.second->isRunning()) {
            entry.second->stop();
            ++num_tours_stopped;
        }
    }
    // Holds as long as tours are started through startTour(), which refuses while another one
    // runs.
    ORU_ASSERT(num_tours_stopped <= 1);
}

// Leaves out the other conditions of startTour(): a tour can be possible here and still be refused
// because another is running or no dialog is set.
bool HelpTourManager::isTourPossible(const FastString& tourId)
{
    HelpTour* t = tour(tourId);
    if (!t) {
        ORU_LOG(debug::LogError, "Help tour with id '%*' does not exist. Can not check if tour is possible") % tourId;
        return false;
    }
    return t->canStart();
}

FastString HelpTourManager::tourIdAt(std::uint64_t index) const
{
    if (index >= _tours.size()) {
        ORU_LOG(debug::LogError, "Help tour index %* out of range.") % FastString::fromInt(static_cast<int64_t>(index));
        return FastString();
    }
    auto it = _tours.begin();
    // Map iterators move one step at a time, so the cost grows with the index. Adding a tour whose
    // id sorts earlier shifts the indices after it; keep the id, not the index.
    std::advance(it, static_cast<long>(index));
    return it->first;
}

FastString HelpTourManager::tourTitle(const FastString& tourId) const
{
    HelpTour* t = tour(tourId);
    if (!t) {
        ORU_LOG(debug::LogError, "Help tour with id '%*' does not exist. Can not return title.") % tourId;
        return FastString();
    }
    return t->title();
}

// The manager keeps ownership. Tours are removed only in the destructor, so the pointer stays
// valid as long as the manager lives.
HelpTour* HelpTourManager::tour(const FastString& tourId) const
{
    auto it = _tours.find(tourId);
    return it == _tours.end() ? nullptr : it->second.get();
}

} // namespace oru::plugin_common
