// The first start's usage-statistics question in a real window with the product's style sheet,
// answered with real pointer moves and clicks: a hovered answer keeps its look, a clicked answer
// shows as chosen with "Proceed" lit, and the answer stored is the answer given. With
// ORU_SCREENSHOT_DIR set its pictures are written there.

#include "plugin/common/io/Configuration.h"

#include "OnScreenFixture.h"
#include "gui/Checkbox.h"
#include "gui/Label.h"
#include "gui/Pusher.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/splashscreen/ClickableLayout.h"
#include "plugin/common/gui/splashscreen/InstrumentationScreen.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

using testing::Capture;
using text::FastString;

class UsageQuestionOnScreen : public testing::OnScreenTest
{
public:
    static void whileModalRun(gui::WindowWin32* w, std::function<bool()> step)
    {
        whileModal(w, std::move(step));
    }
    static bool mapped(gui::WindowWin32* w) { return isMapped(w); }
};

gui::GuiVec2 rootPoint(gui::WindowWin32* window, gui::Widget* widget, gui::GuiVec2 at)
{
    Display* d = platform::x11::display();
    const gui::GuiVec2 p = widget->mapToGlobal(at);
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, window->viewportWin32()->childWindow(), DefaultRootWindow(d), int(p.x), int(p.y),
                          &rx, &ry, &child);
    return gui::GuiVec2(rx, ry);
}

void moveTo(gui::WindowWin32* window, gui::Widget* widget, gui::GuiVec2 at)
{
    Display* d = platform::x11::display();
    const gui::GuiVec2 p = rootPoint(window, widget, at);
    XTestFakeMotionEvent(d, -1, int(p.x), int(p.y), CurrentTime);
    XSync(d, False);
}

void click(gui::WindowWin32* window, gui::Widget* widget, gui::GuiVec2 at)
{
    moveTo(window, widget, at);
    Display* d = platform::x11::display();
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

gui::GuiVec2 middle(gui::Widget* w)
{
    return gui::GuiVec2(w->width() / 2, w->height() / 2);
}

// Pixels of the widget's area in the capture that are pure red, the sheet's colour for a missing look.
int redPixels(const Capture& c, gui::Widget* w)
{
    const gui::GuiVec2 p = w->mapToGlobal(gui::GuiVec2(0, 0));
    int n = 0;
    for (int y = std::max(0, int(p.y)); y < std::min(c.height, int(p.y + w->height())); ++y)
        for (int x = std::max(0, int(p.x)); x < std::min(c.width, int(p.x + w->width())); ++x)
            n += c.at(x, y) == 0xFF0000u;
    return n;
}

// Pixels that differ between two captures inside the widget's area.
int changedPixels(const Capture& a, const Capture& b, gui::Widget* w)
{
    const gui::GuiVec2 p = w->mapToGlobal(gui::GuiVec2(0, 0));
    int n = 0;
    for (int y = std::max(0, int(p.y)); y < std::min(a.height, int(p.y + w->height())); ++y)
        for (int x = std::max(0, int(p.x)); x < std::min(a.width, int(p.x + w->width())); ++x)
            n += a.at(x, y) != b.at(x, y);
    return n;
}

struct Pictures
{
    Capture asked, hovered, answered, changedMind;
};

// The question on a window of its own; `window` is the window it made.
std::unique_ptr<InstrumentationScreen> createScreen(gui::ApplicationWin32* app, util::SharedPtr<Configuration> shared,
                                                    gui::WindowWin32*& window)
{
    return std::unique_ptr<InstrumentationScreen>(InstrumentationScreen::create(
        ModalScreen::WindowCreator([app, &window](unsigned flags) -> gui::Window* {
            window = static_cast<gui::WindowWin32*>(app->createWindow(int(flags), nullptr));
            return window;
        }),
        FastString("InstrumentationScreen"),
        InstrumentationScreen::SharedConfigurationOpener([shared] { return shared; }), FastString("2.8.0.1"),
        FastString("https://www.ferrow.test/en/ceip")));
}

// Clicks the answers in `clicks` (0 yes, 1 no) on their rows' texts, in order, then "Proceed".
void answer(gui::ApplicationWin32* app, const std::vector<int>& clicks, util::SharedPtr<Configuration> shared,
            Pictures& pictures)
{
    gui::WindowWin32* window = nullptr;
    std::unique_ptr<InstrumentationScreen> screen = createScreen(app, shared, window);
    ASSERT_TRUE(window);
    InstrumentationScreen* s = screen.get();
    const auto start = std::chrono::steady_clock::now();
    auto since = start;
    std::size_t step = 0;
    const auto capture = [window] { return testing::captureWindow(window->viewportWin32()->childWindow()); };
    UsageQuestionOnScreen::whileModalRun(window, [&]() -> bool {
        const auto now = std::chrono::steady_clock::now();
        // Each step gets its time to be drawn before the next looks at the window.
        if (!UsageQuestionOnScreen::mapped(window) || now - since < std::chrono::milliseconds(400))
            return now - start > std::chrono::seconds(60); // gives up; the checks below fail
        since = now;
        ClickableLayout* first = s->answerRow(clicks.front());
        if (step == 0) {
            pictures.asked = capture();
            // On the answer's text, away from its radio button.
            moveTo(window, first, gui::GuiVec2(first->width() * 0.6, first->height() / 2));
        } else if (step == 1) {
            pictures.hovered = capture();
        } else if (step <= 1 + clicks.size()) {
            ClickableLayout* row = s->answerRow(clicks[step - 2]);
            click(window, row, gui::GuiVec2(row->width() * 0.6, row->height() / 2));
        } else if (step == 2 + clicks.size()) {
            pictures.answered = capture();
            click(window, s->proceedButton(), middle(s->proceedButton()));
        } else {
            return now - start > std::chrono::seconds(60);
        }
        ++step;
        return false;
    });
    test::AssertionRecorder assertions;
    EXPECT_EQ(screen->show(), 1);
    // A look the style sheet lacks is drawn red and reported from the style.
    for (const std::string& text : assertions.texts())
        EXPECT_EQ(text.find("gui/Style.cpp"), std::string::npos) << text;

    ASSERT_FALSE(pictures.asked.empty());
    ASSERT_FALSE(pictures.hovered.empty());
    ASSERT_FALSE(pictures.answered.empty());
    // The hovered row keeps its look: no red block over it.
    EXPECT_EQ(redPixels(pictures.hovered, s->answerRow(clicks.front())), 0);
    // The chosen answer's radio button and "Proceed" are drawn anew; the other radio is as it was.
    const int chosen = clicks.back();
    EXPECT_GT(changedPixels(pictures.asked, pictures.answered, s->radioButton(chosen)), 10);
    EXPECT_EQ(changedPixels(pictures.asked, pictures.answered, s->radioButton(1 - chosen)), 0);
    EXPECT_GT(changedPixels(pictures.asked, pictures.answered, s->proceedButton()), 20);
    EXPECT_TRUE(s->radioButton(chosen)->isChecked());
    EXPECT_FALSE(s->radioButton(1 - chosen)->isChecked());
}

TEST_F(UsageQuestionOnScreen, TheStoredAnswerIsTheAnswerClicked)
{
    struct Case
    {
        const char* name;
        std::vector<int> clicks;
        bool allowed;
    };
    const Case cases[] = {
        {"yes", {0}, true},
        {"no", {1}, false},
        {"yes_then_no", {0, 1}, false},
        {"no_then_yes", {1, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        util::SharedPtr<Configuration> shared(new Configuration);
        Pictures pictures;
        answer(app(), c.clicks, shared, pictures);
        EXPECT_EQ(shared->getBool(FastString("Instrumentation"), FastString("AllowSending"), !c.allowed),
                  c.allowed);
        EXPECT_FALSE(
            shared->getBool(FastString("Instrumentation"), FastString("ShowInstrumentationScreen"), true));
        if (c.clicks.size() == 1) {
            testing::saveScreenshot(pictures.hovered, std::string("usage_question_hover_") + c.name);
            testing::saveScreenshot(pictures.answered, std::string("usage_question_answered_") + c.name);
        }
    }
}

// The question never holds the editor up: Escape answers no, as the "No" row and "Proceed" would;
// Return proceeds only once an answer is chosen.
TEST_F(UsageQuestionOnScreen, EscapeAnswersNoAndReturnProceedsOnceAnswered)
{
    struct Case
    {
        const char* name;
        std::vector<KeySym> keys;
        int clickBefore; // the answer clicked before the last key, or -1
        bool allowed;
    };
    const Case cases[] = {
        {"escape", {XK_Escape}, -1, false},
        {"escape_after_yes", {XK_Escape}, 0, false},
        {"return_unanswered_then_yes_and_return", {XK_Return, XK_Return}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        util::SharedPtr<Configuration> shared(new Configuration);
        gui::WindowWin32* window = nullptr;
        std::unique_ptr<InstrumentationScreen> screen = createScreen(app(), shared, window);
        ASSERT_TRUE(window);
        InstrumentationScreen* s = screen.get();
        const auto start = std::chrono::steady_clock::now();
        auto since = start;
        std::size_t step = 0;
        bool openAfterFirstKey = false;
        whileModal(window, [&]() -> bool {
            const auto now = std::chrono::steady_clock::now();
            if (now - start > std::chrono::seconds(60)) {
                // Gives up: the checks below fail.
                s->close();
                return true;
            }
            if (!isMapped(window) || now - since < std::chrono::milliseconds(300))
                return false;
            since = now;
            if (step == 1 && c.keys.size() > 1)
                openAfterFirstKey = isMapped(window);
            if (step + 1 == c.keys.size() && c.clickBefore >= 0 && !s->radioButton(c.clickBefore)->isChecked()) {
                ClickableLayout* row = s->answerRow(c.clickBefore);
                click(window, row, gui::GuiVec2(row->width() * 0.6, row->height() / 2));
                return false;
            }
            if (step < c.keys.size())
                pressKey(window, c.keys[step]);
            ++step;
            return false;
        });
        EXPECT_EQ(screen->show(), 1);
        if (c.keys.size() > 1) {
            EXPECT_TRUE(openAfterFirstKey) << "Return without an answer closed the question";
        }
        EXPECT_EQ(shared->getBool(FastString("Instrumentation"), FastString("AllowSending"), !c.allowed), c.allowed);
        EXPECT_FALSE(shared->getBool(FastString("Instrumentation"), FastString("ShowInstrumentationScreen"), true));
    }
}

// In every language the question fits its window: the texts, both answers and the buttons one below
// the other, nothing cut off at the bottom.
TEST_F(UsageQuestionOnScreen, EveryLanguageFitsTheWindow)
{
    i18n::release();
    i18n::setResourceFolder(FastString(ORU_BUILD_RESOURCES));
    for (const char* code : {"en", "de", "fr", "ru", "ja"}) {
        SCOPED_TRACE(code);
        i18n::unload();
        i18n::loadLanguage(FastString(code));
        gui::WindowWin32* window = nullptr;
        util::SharedPtr<Configuration> shared(new Configuration);
        std::unique_ptr<InstrumentationScreen> screen(InstrumentationScreen::create(
            ModalScreen::WindowCreator([this, &window](unsigned flags) -> gui::Window* {
                window = static_cast<gui::WindowWin32*>(app()->createWindow(int(flags), nullptr));
                return window;
            }),
            FastString("InstrumentationScreen"),
            InstrumentationScreen::SharedConfigurationOpener([shared] { return shared; }),
            FastString("2.8.0.1"), FastString("https://www.ferrow.test/en/ceip")));
        ASSERT_TRUE(window);
        InstrumentationScreen* s = screen.get();
        Capture picture;
        const auto start = std::chrono::steady_clock::now();
        whileModal(window, [&]() -> bool {
            if (!isMapped(window) ||
                std::chrono::steady_clock::now() - start < std::chrono::milliseconds(600))
                return false;
            picture = testing::captureWindow(window->viewportWin32()->childWindow());
            s->chooseAnswer(1);
            s->proceed();
            return true;
        });
        EXPECT_EQ(screen->show(), 1);
        ASSERT_FALSE(picture.empty());
        testing::saveScreenshot(picture, std::string("usage_question_") + code);
        EXPECT_NE(s->headline()->caption(), FastString()) << "translated headline";
        const auto top = [](gui::Widget* w) { return w->mapToGlobal(gui::GuiVec2(0, 0)).y; };
        const auto bottom = [](gui::Widget* w) { return w->mapToGlobal(gui::GuiVec2(0, w->height())).y; };
        // The paragraphs, then the answers, then the buttons, each below the one before.
        gui::Widget* column[] = {s->paragraph(0), s->paragraph(1), s->paragraph(3),
                                 s->paragraph(2), s->answerRow(0), s->answerRow(1)};
        for (std::size_t i = 1; i < std::size(column); ++i)
            EXPECT_LE(bottom(column[i - 1]), top(column[i]) + 0.5) << i;
        EXPECT_LE(bottom(s->answerRow(1)), top(s->proceedButton()));
        EXPECT_LE(bottom(s->proceedButton()), double(window->clientSize().y));
    }
    i18n::release();
}

} // namespace
} // namespace oru::plugin_common
