#pragma once
// Help content (a caption or a body) that makes the widget showing it. The help panel and the help
// bubble pass their text format before they ask for a widget; the caller owns what it gets.

#include "plugin/common/core/UserInfoContent.h"
#include "text/FastString.h"

#include <cstdint>

namespace oru::gui {
class Widget;
}

namespace oru::plugin_common {

struct InfoTextFormat
{
    text::FastString styleName;
    text::FastString fontStyle;
    // A Label wrap mode (2 wraps at word boundaries).
    std::int32_t wrapMode = 0;
};

class UserInfoContainer
{
public:
    UserInfoContainer() = default;
    UserInfoContainer(const UserInfoContainer&) = delete;
    UserInfoContainer& operator=(const UserInfoContainer&) = delete;
    virtual ~UserInfoContainer() = default;

    // A new widget that shows the content; the caller owns it.
    virtual gui::Widget* createWidget() = 0;
    virtual void applyTextFormat(const InfoTextFormat& format) = 0;
};

// Plain text shown in a label.
class InfoTextContainer : public UserInfoContainer
{
public:
    InfoTextContainer() = default;
    explicit InfoTextContainer(const text::FastString& text) : _text(text) {}

    gui::Widget* createWidget() override;
    void applyTextFormat(const InfoTextFormat& format) override { _format = format; }

    void setText(const text::FastString& text) { _text = text; }
    const text::FastString& text() const { return _text; }
    const InfoTextFormat& format() const { return _format; }

private:
    InfoTextFormat _format;
    text::FastString _text;
};

} // namespace oru::plugin_common
