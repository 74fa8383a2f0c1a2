#include "gui/testkit/FakeStyle.h"

#include "gui/testkit/RecordingCanvas.h"

namespace oru::gui::testkit {

void FakeStyle::drawPart(Canvas& canvas, const GuiRect& rect, const text::FastString& part,
                         const text::FastString& state, const text::FastString&)
{
    const std::string line = "drawPart " + part.toStdString() + " " + state.toStdString() + " " +
                             RecordingCanvas::rectText(canvas.transform().mapRect(rect));
    drawn.push_back(line);
    if (auto* rec = dynamic_cast<RecordingCanvas*>(&canvas))
        rec->note(line);
}

} // namespace oru::gui::testkit
