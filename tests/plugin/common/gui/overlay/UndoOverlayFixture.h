/*
 * Wires up the objects the undo tests act on and takes them apart again. The controller is
 * registered and given the history before the overlay is created, and the filter has its
 * parameters declared before the point set is built on it. Commands issued through the overlay
 * land in history, where entry() reads them.
 */
#pragma once
// An undoable control-point overlay of 800 x 600 over a fake filter of at most five points, with a
// registered stand-in controller whose history records the overlay's commands.

#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "guiext/zonepin/FakeControlPointFilter.h"
#include "math/Vec.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/gui/overlay/UndoControlPointOverlay.h"
#include "undo/CommandManager.h"

#include <gtest/gtest.h>

#include <string>

namespace oru::plugin_common {

using guiext::ControlPointPtr;
using guiext::ControlPointSelection;
using gui::GuiVec2;
using text::FastString;

struct UndoOverlayTest : ::testing::Test
{
    UndoOverlayTest()
    {
        ApplicationController::setInstance(controller);
        oru::test::setAsController(controller->commandManager, history);
        filter = util::makeShared<oru::test::FakeControlPointFilter>(5);
        filter->declare("center", 2, 0.5f, 0.0f, 1.0f);
        filter->declare("diameter", 1, 0.125f, 0.0f, 1.0f);
        filter->declare("activated", 1, 1.0f, 0.0f, 1.0f);
        filter->declare("inking", 1, 0.0f, 0.0f, 1.0f);
        // The slider test relies on this span of 200.
        filter->declare("brightness", 1, 0.0f, -100.0f, 100.0f);
        set = util::makeShared<guiext::ControlPointSet>(filter);
        vp.setStyle(&style);
        overlay = new UndoControlPointOverlay;
        vp.root()->addChild(overlay);
        overlay->resize(800.0, 600.0);
        overlay->setFlags(1);
        overlay->setSectionName(FastString("SELECTIVE ADJUSTMENTS"));
        overlay->setControlPointSet(set);
        overlay->setShown(true);
    }
    ~UndoOverlayTest() override
    {
        // The confirmation is set for the whole class and may refer to a finished test's locals,
        // so it is reset. The overlay is deleted while the set and the viewport still exist.
        UndoControlPointOverlay::setConfirmationForTests(UndoControlPointOverlay::Confirmation());
        delete overlay;
        set = nullptr;
        history->clear();
    }

    // Adds to the set directly, so history stays empty. Coordinates are fractions from 0 to 1.
    ControlPointPtr addAt(double x, double y)
    {
        ControlPointPtr p = set->addControlPoint();
        p->setPosition(math::GenVec<double, 2>(x, y));
        return p;
    }
    // Section, action and, for value changes, the new value, separated by tabs; i must be below
    // count().
    std::string entry(size_t i) const { return history->commandAt(i)->description().toStdString(); }

    util::SharedPtr<oru::test::NullController> controller{new oru::test::NullController};
    util::SharedPtr<undo::CommandManager> history{new undo::CommandManager};
    // Declared before the viewport that is given its address, so it is destroyed later.
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport vp{GuiVec2(800, 600)};
    util::SharedPtr<oru::test::FakeControlPointFilter> filter;
    util::SharedPtr<guiext::ControlPointSet> set;
    UndoControlPointOverlay* overlay = nullptr;
};

} // namespace oru::plugin_common
