/*
 * Drives an image widget in a fake viewport and checks where it draws, what it repaints and when
 * it drops its tile cache. A probe image notes the rectangle, polygon, flags and tracker of its
 * latest draw; the viewport collects repaint rectangles. Tests attach an image, paint or emit one
 * of its change signals, then read those records. Repaints caused by setup must be cleared before
 * an emission is judged.
 */
#include "guiext/ImageWidget.h"

#include "gui/LogicalImage.h"
#include "gui/RequestTracker.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

using namespace oru;
using gui::GuiRect;
using gui::GuiVec2;
using guiext::ImageWidget;

namespace {

// A logical image of a fixed size that records how it was asked to draw.
struct ProbeImage : gui::LogicalImage
{
    explicit ProbeImage(math::Vec2i s) : _size(s) {}
    math::Vec2i size() const override { return _size; }
    void draw(gui::Canvas*, const GuiRect& rect, const gui::CornerColors*, unsigned flags,
              const util::SharedPtr<gui::RequestTracker>& tracker) override
    {
        drawnRect = rect;
        drawnFlags = flags;
        lastTracker = tracker.get();
        ++draws;
    }
    void drawPolygon(gui::Canvas*, const std::vector<GuiVec2>& points, const gui::GuiTransform& t, bool,
                     const util::SharedPtr<gui::RequestTracker>&) override
    {
        polygon = points;
        polygonTransform = t;
        ++draws;
    }

    math::Vec2i _size;
    GuiRect drawnRect;
    // Differs from the 15 the widget passes, so an image that was not drawn fails the flags check.
    unsigned drawnFlags = 99;
    // Compared by address alone; it does not keep the tracker alive.
    gui::RequestTracker* lastTracker = nullptr;
    std::vector<GuiVec2> polygon;
    gui::GuiTransform polygonTransform;
    int draws = 0;
};

struct ImageWidgetTest : ::testing::Test
{
    util::SharedPtr<ProbeImage> makeImage(int w, int h)
    {
        return gui::LogicalImage::makeShared(new ProbeImage(math::Vec2i(w, h)));
    }
    ImageWidget* addWidget(GuiVec2 size)
    {
        auto* w = new ImageWidget(false, false, true);
        vp.root()->addChild(w);
        w->resize(size);
        owned.emplace_back(w);
        return w;
    }

    gui::testkit::ScopedTestApplication app;
    gui::testkit::FakeViewport vp{GuiVec2(1000, 1000)};
    gui::testkit::RecordingCanvas canvas;
    // Declared last and so destroyed first, which lets the widgets go while the viewport and its
    // root still exist.
    std::vector<std::unique_ptr<ImageWidget>> owned;
};

TEST_F(ImageWidgetTest, FitModesPlaceTheImageInsideOrAcrossTheWidget)
{
    ImageWidget* w = addWidget(GuiVec2(200, 200));
    auto image = makeImage(400, 100);
    w->setImage(image);
    // The image is 400x100. Inside takes the smaller scale, 200/400 = 0.5, giving 200x50 with (200
    // - 50) / 2 = 75 above it; fill takes the larger, 200/100 = 2, giving 800x200 that starts at
    // (200 - 800) / 2 = -300.
    struct
    {
        int mode;
        GuiRect rect;
    } cases[] = {
        {ImageWidget::FitStretch, GuiRect(0, 0, 200, 200)},
        {ImageWidget::FitInside, GuiRect(0, 75, 200, 50)},
        {ImageWidget::FitFill, GuiRect(-300, 0, 800, 200)},
    };
    for (const auto& c : cases) {
        w->setFitMode(c.mode);
        w->paint(canvas);
        EXPECT_EQ(image->drawnRect, c.rect) << c.mode;
    }
    EXPECT_EQ(image->drawnFlags, 15u);
}

TEST_F(ImageWidgetTest, ChangedImageRegionRepaintsOnlyItsPartOfTheWidget)
{
    ImageWidget* w = addWidget(GuiVec2(150, 150));
    auto image = makeImage(100, 100);
    w->setImage(image);
    vp.repaints.clear();
    // The image is stretched by 1.5, so columns 10 to 11 cover 15 to 16.5; the far edge is rounded
    // up to 17, or a partly covered pixel would stay stale.
    image->_onAreaChanged.emit(math::Recti(math::Vec2i(10, 10), math::Vec2i(11, 11)));
    ASSERT_EQ(vp.repaints.size(), 1u);
    EXPECT_EQ(vp.repaints[0].xmin(), 15);
    EXPECT_EQ(vp.repaints[0].xmax(), 17);

    // A fitted image repaints where it is drawn.
    w->resize(GuiVec2(300, 150));
    w->setFitMode(ImageWidget::FitInside);
    vp.repaints.clear();
    // The 100x100 image fits 300x150 at scale 1.5 as 150x150, centred at x = 75, so ten image
    // pixels repaint 15 from there.
    image->_onAreaChanged.emit(math::Recti(math::Vec2i(0, 0), math::Vec2i(10, 10)));
    ASSERT_EQ(vp.repaints.size(), 1u);
    EXPECT_EQ(vp.repaints[0], GuiRect(75, 0, 15, 15));
}

TEST_F(ImageWidgetTest, TileCacheLastsWhileTheWidgetStaysInPlaceAndVisible)
{
    ImageWidget* w = addWidget(GuiVec2(100, 100));
    auto image = makeImage(100, 100);
    w->setImage(image);
    w->paint(canvas);
    gui::RequestTracker* first = image->lastTracker;
    w->paint(canvas);
    EXPECT_EQ(image->lastTracker, first);

    w->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(20, 0)));
    w->paint(canvas);
    EXPECT_NE(image->lastTracker, first);

    // Read from the widget because no paint follows the hiding that would pass a tracker to the
    // image.
    gui::RequestTracker* second = w->drawCache().get();
    w->hide();
    EXPECT_NE(w->drawCache().get(), second);
}

TEST_F(ImageWidgetTest, EmptyImageClearsTheWidgetAndItsConnections)
{
    ImageWidget* w = addWidget(GuiVec2(100, 100));
    auto image = makeImage(100, 100);
    w->setImage(image);
    w->setImage(util::SharedPtr<gui::LogicalImage>());
    vp.repaints.clear();
    // The test still holds the image, so its signals work; silence shows that the widget
    // disconnected from it.
    image->_onChanged.emit();
    image->_onAreaChanged.emit(math::Recti(math::Vec2i(0, 0), math::Vec2i(5, 5)));
    EXPECT_TRUE(vp.repaints.empty());
    w->paint(canvas);
    EXPECT_EQ(image->draws, 0);
}

TEST_F(ImageWidgetTest, ClipPolygonDrawsTheImageThroughItsUnitSquare)
{
    ImageWidget* w = addWidget(GuiVec2(200, 100));
    auto image = makeImage(50, 50);
    w->setImage(image);
    const std::vector<GuiVec2> polygon = {{20, 10}, {120, 10}, {120, 90}, {20, 90}};
    w->setClipPolygon(polygon);
    w->paint(canvas);
    EXPECT_EQ(image->polygon, polygon);
    // The image's unit square spans the widget, measured from the polygon's corner.
    EXPECT_EQ(image->polygonTransform.map(GuiVec2(0, 0)), GuiVec2(-20, -10));
    // The widget's far corner (200, 100) less the polygon's corner (20, 10) gives (180, 90).
    EXPECT_EQ(image->polygonTransform.map(GuiVec2(1, 1)), GuiVec2(180, 90));
}

TEST_F(ImageWidgetTest, GeometryChangesAreAnnounced)
{
    ImageWidget* w = addWidget(GuiVec2(100, 100));
    int changes = 0;
    // Connected after addWidget, whose own resize would otherwise be counted.
    w->OnGeometryChanged.connect([&] { ++changes; });
    w->resize(GuiVec2(120, 100));
    w->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(5, 5)));
    EXPECT_EQ(changes, 2);
}

} // namespace
