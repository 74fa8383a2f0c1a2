#pragma once
// A UI element whose part of the current layout can be captured into a UiStateFlags record and
// restored from one (help tours switch the layout and back).

namespace oru::plugin_common {

struct UiStateFlags;

class StatefulUiElement
{
public:
    virtual ~StatefulUiElement() = default;

    // Applies the fields this element owns.
    virtual void restoreUiState(const UiStateFlags& flags) = 0;
    // Writes the fields this element owns; a null record is reported.
    virtual void saveUiState(UiStateFlags* flags) = 0;

    // Through the application controller's registry; false, or the defaults, without one.
    static bool registerElement(StatefulUiElement* element);
    static bool unregisterElement(StatefulUiElement* element);
    static UiStateFlags captureUiState();
};

} // namespace oru::plugin_common
