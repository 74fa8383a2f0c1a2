/*
 * Binds model parameters to one filter and runs that filter on source lists. The constructor
 * subscribes to the filter's change signals, hands the control point base an adapter over the same
 * filter and, on request, records the source names that a graph walk later asks for. The add
 * functions read a parameter's current state from the filter and register a model parameter whose
 * callback writes changes back. Every access goes through the filter reference's lock: shared for
 * reading and making images, exclusive for writing and connecting, and held no longer than the
 * enclosing block or function.
 */
#include "filtermodule/FilterModel.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "guiext/zonepin/ControlPointFilterAdapter.h"

#include <algorithm>
#include <cmath>

namespace oru::filtermodule {

namespace {

// The callbacks hold the filter reference and the index only, never the model.
template <int N> struct ForwardComponents
{
    filtering::FilterReference filter;
    int32_t index;

    // Takes the filter's lock for this one write. N has to equal the component count of the
    // parameter at the index; addFilterParameter ensures this by choosing the struct from that
    // count.
    void write(const float* values) const
    {
        auto locked = filter->lock();
        locked->setParameterValues(index, N, values);
    }
};

struct ForwardFloat : ForwardComponents<1>
{
    void operator()(const float& v) const { write(&v); }
};

struct ForwardInt : ForwardComponents<1>
{
    void operator()(const int& v) const
    {
        // The filter stores its parameters as floats, so whole numbers are exact up to 2^24 in
        // magnitude.
        const float f = static_cast<float>(v);
        write(&f);
    }
};

struct ForwardVec2 : ForwardComponents<2>
{
    void operator()(const math::GenVec<float, 2>& v) const
    {
        // Copied into a plain array because the filter takes consecutive floats; this way nothing
        // depends on how GenVec lays out its members.
        const float values[2] = {v.x, v.y};
        write(values);
    }
};

struct ForwardVec3 : ForwardComponents<3>
{
    void operator()(const math::GenVec<float, 3>& v) const
    {
        const float values[3] = {v.x, v.y, v.z};
        write(values);
    }
};

struct ForwardVec4 : ForwardComponents<4>
{
    void operator()(const math::GenVec<float, 4>& v) const
    {
        const float values[4] = {v.x, v.y, v.z, v.w};
        write(values);
    }
};

} // namespace

// An empty reference is accepted and gives a model without connections, control points or source
// names; the operations that need the filter then report it and return.
FilterModel::FilterModel(filtering::FilterReference filter, bool registerSources) : _filter(std::move(filter))
{
    if (!_filter)
        return;
    {
        auto locked = _filter->lock();
        // The callback captures this model, so the connection must be cut before the model goes
        // away; the destructor does that first. Which parameter changed is not passed on:
        // listeners of changed only learn that something did.
        _handleParameterConnection = util::ScopedConnection(locked->handleParameterChanged.connect(
            [this](const filtering::HandleParameterChange&) { changed.emit(); }));
    }
    {
        auto locked = _filter->lock();
        _handlesConnection =
            util::ScopedConnection(locked->handlesChanged.connect([this] { changed.emit(); }));
    }
    setFilter(guiext::ControlPointFilterAdapter::create(_filter));

    // The names are a snapshot taken now. Without it sourceNameCount() is 0, so code that builds
    // its source list from the recorded names passes an empty list.
    if (registerSources) {
        auto locked = _filter->lockShared();
        for (uint64_t i = 0; i < locked->sourceCount(); ++i)
            _sourceNames.push_back(locked->getSourceName(i));
    }
}

FilterModel::~FilterModel()
{
    // Disconnect while the filter is surely alive; then the members go in the order the model made them.
    _handlesConnection.reset();
    _handleParameterConnection.reset();
    _sourceNames.clear();
    _filter.reset();
}

text::FastString FilterModel::getSourceName(uint64_t i) const
{
    if (!ORU_VERIFY(i < _sourceNames.size()))
        return text::FastString();
    return _sourceNames[i];
}

// Works on the filter the caller has already locked, so no second lock is taken. The smallest of
// the three counts bounds the loop: with 2 sources, 3 recorded names and 3 filter sources, only
// names 0 and 1 are compared and no index runs past its list.
template <class List>
void FilterModel::checkSources(const List& sources, const util::SharedPtr<filtering::Filter>& lock) const
{
    const size_t count = sources.size();
    ORU_ASSERT(sources.size() == lock->sourceCount());
    // A model made without recorded names compares none.
    const size_t n = std::min<size_t>({count, _sourceNames.size(), lock->sourceCount()});
    for (size_t i = 0; i < n; ++i)
        ORU_ASSERT(getSourceName(i) == lock->getSourceName(i));
}

imaging::Image::Ptr FilterModel::createImageSource(const ImageList& sources)
{
    if (!ORU_VERIFY(_filter))
        return imaging::Image::Ptr();
    // Held until the image has been made, so parameter writes, which need the exclusive lock,
    // cannot change the filter halfway through.
    auto lock = _filter->lockShared();
    checkSources(sources, lock);
    return lock->createImageSource(sources);
}

imaging::ImagePyramid::Ptr FilterModel::createResultImagePyramid(const PyramidList& sources)
{
    if (!ORU_VERIFY(_filter))
        return imaging::ImagePyramid::Ptr();
    auto lock = _filter->lockShared();
    checkSources(sources, lock);
    return lock->createResultImagePyramid(sources);
}

void FilterModel::setImageSize(const math::Vec2i& size)
{
    if (!ORU_VERIFY(_filter))
        return;
    auto locked = _filter->lock();
    // Each dimension is tested on its own, so a filter that declares only one of them, or neither,
    // is left otherwise untouched.
    if (locked->hasParameter(text::FastString("originalWidth")))
        locked->setParameter(text::FastString("originalWidth"), static_cast<float>(size.x));
    if (locked->hasParameter(text::FastString("originalHeight")))
        locked->setParameter(text::FastString("originalHeight"), static_cast<float>(size.y));
}

void FilterModel::invalidate()
{
    if (!ORU_VERIFY(_filter))
        return;
    auto locked = _filter->lock();
    locked->invalidate();
}

// Copies all it needs under a shared lock, releases it, and only then registers the parameter, so
// the registration runs without the lock held here. The component count and the integral flag pick
// the parameter type and the matching callback struct.
ParameterBase* FilterModel::addFilterParameter(const text::FastString& name,
                                               const text::FastString& displayName,
                                               const text::FastString& auxText)
{
    if (!ORU_VERIFY(_filter))
        return nullptr;
    ParameterDescription description;
    description.displayName = displayName;
    description.auxText = auxText;

    int32_t pidx = -1;
    float current[4] = {0, 0, 0, 0};
    {
        auto locked = _filter->lockShared();
        pidx = locked->parameterIndex(name);
        if (!ORU_VERIFY(pidx >= 0))
            return nullptr;
        const auto* info = locked->parameterInfo(pidx);
        description.name = info->name;
        description.components = static_cast<uint64_t>(info->components);
        for (int k = 0; k < 4; ++k) {
            description.value[k] = info->value[k];
            description.minValue[k] = info->minValue[k];
            description.maxValue[k] = info->maxValue[k];
            description.defaultValue[k] = info->defaultValue[k];
        }
        description.integral = info->integral;
        const float* values = locked->parameterValues(pidx);
        // Only the components the parameter really has are read, four at most; the rest of current
        // stays 0. A two-component parameter fills current[0] and current[1].
        for (int64_t k = 0; k < std::min<int64_t>(info->components, 4); ++k)
            current[k] = values[k];
    }

    const uint64_t n = description.components;
    // A whole-number scalar becomes a list of choices, one per value with both ends included: a
    // range of 0 to 3 gives "0", "1", "2" and "3". Limits are cut toward zero, so -1.5 to 2.7
    // gives -1 to 2. A minimum above the maximum gives no entries.
    if (n == 1 && description.integral) {
        const int lo = static_cast<int>(std::trunc(description.minValue[0]));
        const int hi = static_cast<int>(std::trunc(description.maxValue[0]));
        for (int k = lo; k <= hi; ++k) {
            ParameterDescription::Entry entry;
            entry.text = text::FastString::fromInt(k);
            description.entries.push_back(entry);
        }
        return ParameterModel::addParameter<int>(name, ForwardInt{{_filter, pidx}},
                                                 static_cast<int>(std::trunc(current[0])), description);
    }
    if (n == 1)
        return ParameterModel::addParameter<float>(name, ForwardFloat{{_filter, pidx}}, current[0],
                                                   description);
    if (n == 2 && !description.integral)
        return ParameterModel::addParameter<math::GenVec<float, 2>>(
            name, ForwardVec2{{_filter, pidx}}, math::GenVec<float, 2>(current[0], current[1]), description);
    if (n == 3 && !description.integral)
        return ParameterModel::addParameter<math::GenVec<float, 3>>(
            name, ForwardVec3{{_filter, pidx}}, math::GenVec<float, 3>(current[0], current[1], current[2]),
            description);
    if (n == 4 && !description.integral)
        return ParameterModel::addParameter<math::GenVec<float, 4>>(
            name, ForwardVec4{{_filter, pidx}},
            math::GenVec<float, 4>(current[0], current[1], current[2], current[3]), description);
    if (n > 4 && !description.integral) {
        ORU_ASSERT_MSG(false, "Parameter for Vector Size ( > 4 ) not supported");
        return nullptr;
    }
    // Reached by integral parameters with more than one component and by a component count of 0.
    ORU_ASSERT(false);
    return nullptr;
}

// Differs from addFilterParameter in that the caller supplies the description, so range and
// entries need not match the filter's own. An unknown name is reported and gives null, because the
// filter then has no values to read.
Parameter<int>* FilterModel::addIntegerParameter(const text::FastString& name,
                                                 const ParameterDescription& description)
{
    if (!ORU_VERIFY(_filter))
        return nullptr;
    int initial = 0;
    {
        auto locked = _filter->lockShared();
        const float* values = locked->parameterValues(name);
        if (!ORU_VERIFY(values))
            return nullptr;
        // Cut toward zero, so a stored 2.9 starts as 2 and -2.9 as -2.
        initial = static_cast<int>(std::trunc(values[0]));
    }
    auto* p = ParameterModel::addParameter<int>(
        name,
        [this, name](const int& v) {
            // Goes through the model's own filter reference and looks the parameter up by name on
            // every change, so the callback is valid only while the model lives.
            auto locked = _filter->lock();
            locked->setParameter(name, static_cast<float>(v));
        },
        initial, description);
    // The default becomes the value the filter held at registration, replacing the one in the
    // caller's description. Resetting the parameter therefore leads back to that starting value.
    p->description().defaultValue[0] = static_cast<float>(initial);
    return p;
}

} // namespace oru::filtermodule
