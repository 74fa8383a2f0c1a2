/*
 * Builds the editor's window form for a filter call and settles whether its bottom bar offers the
 * brush. create() constructs the form and then runs initialize() with the controller;
 * createBottomBar() asks brushWanted() about the stored filter instance, which the form points to
 * without owning.
 */
#include "plugin/varnel/host_integration/photoshop/common/WindowFormPhotoshop.h"

#include "plugin/common/host_integration/photoshop/PhotoshopBottomBar.h"
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterInterface.h"

namespace oru::varnel {

WindowFormPhotoshop::WindowFormPhotoshop(photoshop::PhotoshopFilterInterface* instance)
    : _filterInstance(instance)
{
}

WindowFormPhotoshop::~WindowFormPhotoshop() = default;

util::SharedPtr<WindowFormPhotoshop>
WindowFormPhotoshop::create(photoshop::PhotoshopFilterInterface* instance,
                            const util::SharedPtr<plugin_common::ApplicationController>& controller)
{
    util::SharedPtr<WindowFormPhotoshop> form(new WindowFormPhotoshop(instance));
    form->initialize(controller);
    return form;
}

bool WindowFormPhotoshop::brushWanted(photoshop::PhotoshopFilterInterface& instance)
{
    // Asked in this order: the host queries are not free.
    return (instance.readIncomingResult() || instance.isPhotoshopHost()) && !instance.isSmartObject();
}

util::SharedPtr<plugin_common::BaseBottomBar> WindowFormPhotoshop::createBottomBar()
{
    // A form made with a null instance asks the host nothing and gets a bar without the brush.
    const bool brush = _filterInstance && brushWanted(*_filterInstance);
    return photoshop::PhotoshopBottomBar::create(brush, false, appController());
}

} // namespace oru::varnel
