#pragma once
// Help tours: ordered sequences of bubbles, each pointing at a registered widget and optionally
// asking for a UI state first. The manager keeps the tours by id, lists them (in id order) for the
// help menu, keeps at most one running and drives it through the bubble dialog. The editor defines
// no tours of its own. GUI thread only.

#include "plugin/common/core/UiStateFlags.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace oru::plugin_common {

class HelpBubbleDialogInterface;
class UserInfoContainer;

// The parts of the editor's UI state a bubble needs; absent values keep the current state.
struct RequiredUiState
{
    std::optional<bool> collapseLeftPanel;
    std::optional<bool> collapseRightPanel;
    std::optional<std::uint64_t> selectedLeftPanelIndex;
    std::optional<text::FastString> selectedFilterCategory;
    std::optional<std::uint64_t> selectedPresetTagIndex;
    std::optional<std::int32_t> zoomFactor;
    std::optional<bool> showHelpPanel;
    std::optional<bool> collapseLoupe;
    std::optional<std::int32_t> previewMode;
    std::optional<std::int32_t> backgroundColorMode;
    std::optional<std::uint64_t> loupeHistogramMode;
    std::optional<std::int32_t> activeHistogramChannel;
    std::optional<bool> showPresetCategoryPage;
    std::optional<bool> corvidCameraKitActive;

    // The given state with every present value laid over it.
    UiStateFlags overlay(const UiStateFlags& current) const;
};

struct HelpTourBubble
{
    // Owned by the manager; never null.
    UserInfoContainer* caption = nullptr;
    UserInfoContainer* contentBody = nullptr;
    // The help id of the widget the bubble points at; empty until connected.
    text::FastString widgetId;
    // The side tried first: 0 left, 1 right, 2 above, 3 below.
    std::int32_t placement = 3;
    std::unique_ptr<RequiredUiState> requiredUiState{new RequiredUiState};
};

class HelpTour
{
public:
    explicit HelpTour(const text::FastString& title);
    HelpTour(const HelpTour&) = delete;
    HelpTour& operator=(const HelpTour&) = delete;
    ~HelpTour();

    const text::FastString& title() const { return _title; }
    bool isRunning() const { return _running; }
    bool setDialog(HelpBubbleDialogInterface* dialog);
    // False for a bubble id the tour has; the containers stay with the caller then.
    bool addBubble(const text::FastString& bubbleId, UserInfoContainer* caption, UserInfoContainer* contentBody,
                   std::int32_t placement);
    bool connectBubble(const text::FastString& bubbleId, const text::FastString& widgetId);
    // Takes the state over only when it returns true.
    bool setRequiredUiState(const text::FastString& bubbleId, std::unique_ptr<RequiredUiState>& state);
    // Every bubble points at a registered widget.
    bool canStart() const;
    void start();
    void stop();
    void next();
    void previous();
    bool showBubble(std::int32_t index);

    std::int32_t currentBubbleIndex() const { return current_bubble_index_; }
    std::size_t bubbleCount() const { return _order.size(); }
    const HelpTourBubble* bubble(const text::FastString& bubbleId) const;

private:
    std::map<text::FastString, std::unique_ptr<HelpTourBubble>> _bubbles;
    std::vector<text::FastString> _order;
    HelpBubbleDialogInterface* bubble_dialog_ = nullptr;
    std::int32_t current_bubble_index_ = -1;
    bool _running = false;
    bool _hasDialog = false;
    util::Connection _nextConnection;
    util::Connection _closeConnection;
    text::FastString _title;
};

class HelpTourManager
{
public:
    HelpTourManager();
    HelpTourManager(const HelpTourManager&) = delete;
    HelpTourManager& operator=(const HelpTourManager&) = delete;
    ~HelpTourManager();

    bool initialize(HelpBubbleDialogInterface* dialog);
    bool isInitialized() const { return _initialized; }
    // False for an id that is taken.
    bool addTour(const text::FastString& tourId, const text::FastString& title);
    // With an existing tour the manager owns both containers, whether or not the tour takes the
    // bubble; otherwise they stay with the caller.
    bool addBubble(const text::FastString& tourId, const text::FastString& bubbleId, UserInfoContainer* caption,
                   UserInfoContainer* contentBody, std::int32_t placement);
    bool connectBubble(const text::FastString& tourId, const text::FastString& bubbleId,
                       const text::FastString& widgetId);
    bool setRequiredUiState(const text::FastString& tourId, const text::FastString& bubbleId,
                            std::unique_ptr<RequiredUiState>& state);
    bool startTour(const text::FastString& tourId);
    void stopAllTours();
    bool isTourPossible(const text::FastString& tourId);
    std::uint64_t tourCount() const { return _tours.size(); }
    // In id order; empty (and logged) out of range.
    text::FastString tourIdAt(std::uint64_t index) const;
    text::FastString tourTitle(const text::FastString& tourId) const;

    // Null for an unknown id.
    HelpTour* tour(const text::FastString& tourId) const;

private:
    std::map<text::FastString, std::unique_ptr<HelpTour>> _tours;
    std::set<std::unique_ptr<UserInfoContainer>> _contentContainers;
    HelpBubbleDialogInterface* _bubbleDialog = nullptr;
    bool _initialized = false;
};

} // namespace oru::plugin_common
