#pragma once
// The small field of the image-border seed: it keeps the float parameter "borderRandom" and its own
// text in step both ways and confines the seed to the whole numbers 0 to 9999.

#include "gui/LineEdit.h"
#include "util/Signal.h"

#include <vector>

namespace oru::filtermodule {
class ParameterBase;
}

namespace oru::varnel {

class BorderRandomEdit : public gui::LineEdit
{
public:
    static constexpr int maximumSeed = 9999;

    // The parameter (a float parameter) must outlive the field.
    explicit BorderRandomEdit(filtermodule::ParameterBase* parameter);
    ~BorderRandomEdit() override;

    // Every seed reaches the parameter here: clamped, framed by the parameter's edit signals, its
    // value text written even when the value stays.
    void setSeed(int seed);
    // A pseudo-random seed in 0..9999.
    void pickRandomSeed();

private:
    void onValueChanged(float value);
    void onTextChanged(const text::FastString& text);
    void onUserEdit(const text::FastString& text);
    void showText(const text::FastString& text);

    filtermodule::ParameterBase* _parameter;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::varnel
