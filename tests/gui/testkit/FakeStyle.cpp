/*
 * Answers style lookups from maps that a test fills in, and turns drawing into lines of text. A
 * lookup with no entry falls back to the caller's default, the offered size or an empty value, so
 * a widget can be laid out without a real style sheet. Both draw calls append their line to drawn
 * first and then repeat it on the canvas if that canvas records, which keeps style output in order
 * with the canvas's other records.
 */
#include "gui/testkit/FakeStyle.h"

#include "gui/testkit/RecordingCanvas.h"
#include "imaging/Image.h"

namespace oru::gui::testkit {

namespace {

// Joins the two names into the map key: widget "button" and name "padding" give "button/padding".
// Entries set by a test must use the same form to be found.
std::string key(const text::FastString& widget, const text::FastString& name)
{
    return widget.toStdString() + "/" + name.toStdString();
}

// Makes a new empty list on each call, so callers get a list to walk and not a null one.
StyleNameList noNames() { return StyleNameList(new std::vector<text::FastString>()); }

} // namespace

void FakeStyle::drawPart(Canvas& canvas, const GuiRect& rect, const text::FastString& part,
                         const text::FastString& state, const text::FastString&)
{
    // The rectangle goes through the canvas transform first, so the line shows where the part
    // lands on the device and not its widget coordinates.
    const std::string line = "drawPart " + part.toStdString() + " " + state.toStdString() + " " +
                             RecordingCanvas::rectText(canvas.transform().mapRect(rect));
    drawn.push_back(line);
    // The cast gives null for any other kind of canvas, which then leaves the line in drawn alone.
    if (auto* rec = dynamic_cast<RecordingCanvas*>(&canvas))
        rec->note(line);
}

GuiVec2 FakeStyle::partSize(const text::FastString& part, const GuiVec2& available, const text::FastString&) const
{
    const auto it = partSizes.find(part.toStdString());
    return it == partSizes.end() ? available : it->second;
}

double FakeStyle::metric(const text::FastString& widget, const text::FastString& name, double defaultValue) const
{
    const auto it = metrics.find(key(widget, name));
    return it == metrics.end() ? defaultValue : it->second;
}

Margins FakeStyle::margins(const text::FastString&, const text::FastString&, const Margins& defaultValue) const
{
    return defaultValue;
}

text::FastString FakeStyle::string(const text::FastString& widget, const text::FastString& name) const
{
    const auto it = strings.find(key(widget, name));
    return it == strings.end() ? text::FastString() : text::FastString(it->second);
}

util::SharedPtr<Font> FakeStyle::font(const text::FastString&) const { return {}; }

util::SharedPtr<imaging::Image> FakeStyle::icon(const text::FastString&) const { return {}; }

math::Vec2i FakeStyle::iconSize(const text::FastString& name) const
{
    const auto it = iconSizes.find(name.toStdString());
    return it == iconSizes.end() ? math::Vec2i(0, 0) : it->second;
}

void FakeStyle::drawIcon(Canvas& canvas, const GuiVec2& position, const text::FastString& name)
{
    // Unlike drawPart, the position is written as given, without the transform. std::to_string
    // prints six decimals, so x 3 and y 4.5 read "3.000000,4.500000".
    const std::string line = "drawIcon " + name.toStdString() + " " + std::to_string(position.x) + "," +
                             std::to_string(position.y);
    drawn.push_back(line);
    if (auto* rec = dynamic_cast<RecordingCanvas*>(&canvas))
        rec->note(line);
}

ColorRGBAf FakeStyle::color(const text::FastString&) const { return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f); }

StyleNameList FakeStyle::widgetNames() const { return noNames(); }
StyleNameList FakeStyle::fontNames() const { return noNames(); }
StyleNameList FakeStyle::partNames() const { return noNames(); }
StyleNameList FakeStyle::imageNames() const { return noNames(); }
StyleNameList FakeStyle::iconNames() const { return noNames(); }
StyleNameList FakeStyle::colorNames() const { return noNames(); }

} // namespace oru::gui::testkit
