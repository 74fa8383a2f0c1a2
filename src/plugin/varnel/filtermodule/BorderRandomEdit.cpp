#include "plugin/varnel/filtermodule/BorderRandomEdit.h"

#include "filtermodule/Parameter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace oru::varnel {

namespace {

// The leading decimal number of a text, bounded so that long digit runs cannot overflow; 0 when it
// starts with no digit.
long leadingNumber(const text::FastString& text)
{
    const std::string s = text.toStdString();
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    long n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        n = std::min(n * 10 + (s[i] - '0'), 1000000L);
    return negative ? -n : n;
}

int clampSeed(long n) { return static_cast<int>(std::clamp(n, 0L, long(BorderRandomEdit::maximumSeed))); }

} // namespace

BorderRandomEdit::BorderRandomEdit(filtermodule::ParameterBase* parameter)
    : gui::LineEdit(text::FastString("LineEdit"), text::FastString(), text::FastString("Default"),
                    text::FastString("DialogTextColor")),
      _parameter(parameter)
{
    setText(text::FastString("0"));
    _connections.clear();
    setMaxLength(4);
    setTextAlignment(AlignRight);
    if (auto* p = filtermodule::parameterCast<float>(_parameter))
        _connections.emplace_back(p->typedValue().OnValueChange.connect([this](const float& v) { onValueChanged(v); }));
    textChanged.connect([this](const text::FastString& t) { onTextChanged(t); });
    textEdited.connect([this](const text::FastString& t) { onUserEdit(t); });
    setValidator([](const text::FastString& candidate) {
        const std::string s = candidate.toStdString();
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    });
}

BorderRandomEdit::~BorderRandomEdit() { _connections.clear(); }

void BorderRandomEdit::setSeed(int seed)
{
    seed = clampSeed(seed);
    auto* p = filtermodule::parameterCast<float>(_parameter);
    if (!p)
        return;
    // The edit signals frame the change for the undo history even when the value stays.
    p->editBegin.emit();
    p->setValueText(text::FastString::fromInt(seed, 10));
    p->typedValue().set(static_cast<float>(seed));
    p->editFinished.emit(p);
}

void BorderRandomEdit::pickRandomSeed() { setSeed(std::rand() % (maximumSeed + 1)); }

void BorderRandomEdit::showText(const text::FastString& t)
{
    const std::size_t cursor = cursorPosition();
    setText(t, true);
    // The pane directly: the field's own setter would also take the keyboard focus.
    pane()->setCursorPosition(std::min<std::size_t>(cursor, t.size()));
}

void BorderRandomEdit::onValueChanged(float value)
{
    // Truncated toward zero; a value that is not a number shows as 0.
    const long n = std::isfinite(value) ? static_cast<long>(std::clamp(value, -1.0f, float(maximumSeed + 1))) : 0;
    showText(text::FastString::fromInt(clampSeed(n), 10));
}

void BorderRandomEdit::onTextChanged(const text::FastString& t)
{
    const long n = leadingNumber(t);
    if (n >= 0 && n <= maximumSeed)
        return;
    showText(text::FastString(n < 0 ? "0" : "9999"));
}

void BorderRandomEdit::onUserEdit(const text::FastString& t)
{
    setSeed(static_cast<int>(leadingNumber(t.empty() ? text::FastString("0") : t)));
}

} // namespace oru::varnel
