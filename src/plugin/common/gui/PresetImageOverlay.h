#pragma once
// The transparent layer over a preset thumbnail with its update, delete and export buttons; it only
// reports which one was clicked.

#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <memory>

namespace oru::gui {
class Pusher;
}

namespace oru::plugin_common {

class PresetImageOverlay : public gui::Widget
{
public:
    enum Buttons
    {
        UpdateButton = 1,
        DeleteButton = 2,
        ExportButton = 4,
    };

    PresetImageOverlay(const text::FastString& updateToolTip, const text::FastString& deleteToolTip,
                       const text::FastString& exportToolTip, int flags);
    ~PresetImageOverlay() override;

    void onResized() override;

    gui::Pusher* updateButton() const { return _updateButton.get(); }
    gui::Pusher* deleteButton() const { return _deleteButton.get(); }
    gui::Pusher* exportButton() const { return _exportButton.get(); }

    util::Signal<> deleteClicked;
    util::Signal<> exportClicked;
    util::Signal<> updateClicked;

private:
    std::unique_ptr<gui::Pusher> _updateButton;
    std::unique_ptr<gui::Pusher> _deleteButton;
    std::unique_ptr<gui::Pusher> _exportButton;
};

} // namespace oru::plugin_common
