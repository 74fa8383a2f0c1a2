/*
 * Builds a column of controls, one request to the factory for each parameter that is neither null
 * nor excluded by name, and moves the keyboard focus between them. The constructors differ in
 * where parameters and factory come from, and all end in build(), which fills both the layout and
 * _controls. The order of _controls is the order in which keyDown() steps through the list.
 */
#include "filtermodule/gui/ParameterListWidget.h"

#include "assert/Assert.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "filtermodule/PropertyControlFactory.h"
#include "gui/GenericViewport.h"

namespace oru::filtermodule {

namespace {

// A null model gives an empty list, so the widget is built without controls.
std::vector<ParameterBase*> parametersOf(const util::SharedPtr<ParameterModel>& model)
{
    return model ? model->parameterList() : std::vector<ParameterBase*>();
}

} // namespace

// This is the only constructor that fills _excludedNames; with the others build() filters nothing
// out by name.
ParameterListWidget::ParameterListWidget(const util::SharedPtr<ParameterModel>& model,
                                         const std::vector<text::FastString>& excludedNames, std::int32_t left,
                                         std::int32_t right, std::int32_t top, std::int32_t bottom,
                                         std::int32_t alignment)
    : gui::FrameLayout(false, true), _model(model), _excludedNames(excludedNames),
      _ctrlFac(PropertyControlFactory::instance())
{
    setAutoSize(true);
    build(parametersOf(model), left, right, top, bottom, alignment);
}

ParameterListWidget::ParameterListWidget(const util::SharedPtr<ParameterModel>& model,
                                         const util::SharedPtr<PropertyControlFactory>& factory, std::int32_t left,
                                         std::int32_t right, std::int32_t top, std::int32_t bottom,
                                         std::int32_t alignment)
    : gui::FrameLayout(false, true), _model(model), _ctrlFac(factory)
{
    ORU_ASSERT(_ctrlFac);
    setAutoSize(true);
    build(parametersOf(model), left, right, top, bottom, alignment);
}

// Takes bare pointers and leaves _model empty, so this widget does not itself keep the parameters
// alive.
ParameterListWidget::ParameterListWidget(const std::vector<ParameterBase*>& parameters, std::int32_t left,
                                         std::int32_t right, std::int32_t top, std::int32_t bottom,
                                         std::int32_t alignment)
    : gui::FrameLayout(false, true), _ctrlFac(PropertyControlFactory::instance())
{
    setAutoSize(true);
    build(parameters, left, right, top, bottom, alignment);
}

ParameterListWidget::ParameterListWidget(ParameterBase* parameter, std::int32_t left, std::int32_t right,
                                         std::int32_t top, std::int32_t bottom, std::int32_t alignment)
    : gui::FrameLayout(false, true), _ctrlFac(PropertyControlFactory::instance())
{
    setAutoSize(true);
    build(std::vector<ParameterBase*>{parameter}, left, right, top, bottom, alignment);
}

ParameterListWidget::~ParameterListWidget()
{
    // The controls leave the layout before _controls drops its references, so none is destroyed by
    // that while still a child.
    removeAllChildren();
    _controls.clear();
}

void ParameterListWidget::build(const std::vector<ParameterBase*>& parameters, std::int32_t left,
                                std::int32_t right, std::int32_t top, std::int32_t bottom, std::int32_t alignment)
{
    resize(256.0, 30.0);
    // Without a factory (a caller error, reported above) there is nothing to make controls with.
    if (!_ctrlFac)
        return;
    for (ParameterBase* parameter : parameters) {
        if (!parameter)
            continue;
        const text::FastString name = parameter->name();
        bool excluded = false;
        for (const text::FastString& n : _excludedNames)
            excluded = excluded || n == name;
        if (excluded)
            continue;
        gui::Widget* control = _ctrlFac->create(parameter);
        // A null result is stored too, though it is not added to the layout; this is why keyDown()
        // tests each entry before using it.
        _controls.push_back(util::SharedPtr<gui::Widget>(control));
        if (control)
            add(control, Top, left, right, top, bottom, alignment);
    }
}

bool ParameterListWidget::keyDown(gui::KeyEvent& e)
{
    // If no control holds the focus, i stays 0 and the first one counts as the current one.
    std::size_t i = 0;
    for (std::size_t k = 0; k < _controls.size(); ++k) {
        if (_controls[k] && _controls[k]->hasFocusWithin()) {
            i = k;
            break;
        }
    }
    // Key 38 steps back and key 40 forward, without wrapping round. A null or disabled neighbour
    // is not skipped: the focus stays put.
    if (e.key == 38) {
        if (i > 0 && _controls[i - 1] && _controls[i - 1]->isEnabled())
            _controls[i - 1]->setFocus();
    } else if (e.key == 40) {
        if (i + 1 < _controls.size() && _controls[i + 1] && _controls[i + 1]->isEnabled())
            _controls[i + 1]->setFocus();
    } else if (gui::GenericViewport* vp = viewport()) {
        // Other keys go to the viewport's listeners as a copy, leaving e as it came. The result is
        // true for every key, even one that moved nothing.
        gui::KeyEvent copy = e;
        vp->keyPressed.emit(copy);
    }
    return true;
}

gui::Widget* createParameterListWidget(const util::SharedPtr<ParameterModel>& model,
                                       const std::vector<text::FastString>& names,
                                       const ParameterListWidgetOptions& options)
{
    // The names are those to leave out. The five options are, in order, left, right, top, bottom
    // and alignment.
    const std::int32_t* o = options.option;
    return new ParameterListWidget(model, names, o[0], o[1], o[2], o[3], o[4]);
}

} // namespace oru::filtermodule
