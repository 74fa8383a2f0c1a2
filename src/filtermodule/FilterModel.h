#pragma once
// The model of a filter module: typed model parameters bound one way to the parameters of one
// filter, and the filter's control points. Value changes go model -> filter by parameter index, so
// the filter never calls back into the model.

#include "filtering/Filter.h"
#include "filtermodule/ParameterModel.h"
#include "guiext/zonepin/ControlPointSet.h"
#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::filtermodule {

class FilterModel : public guiext::ControlPointSet, public ParameterModel
{
public:
    using ImageList = filtering::Filter::ImageList;
    using PyramidList = filtering::Filter::PyramidList;

    FilterModel(filtering::FilterReference filter, bool registerSources);
    ~FilterModel() override;

    // Both bases name operations alike; the argument lists tell them apart.
    using guiext::ControlPointSet::addParameter;
    using guiext::ControlPointSet::findParameter;
    using ParameterModel::addParameter;
    using ParameterModel::findParameter;

    // Empty (after the assertion) without a filter.
    virtual imaging::Image::Ptr createImageSource(const ImageList& sources);
    virtual imaging::ImagePyramid::Ptr createResultImagePyramid(const PyramidList& sources);
    // Full size of the edited image, for filters that declare "originalWidth"/"originalHeight".
    virtual void setImageSize(const math::Vec2i& size);
    virtual void invalidate();
    virtual void hook() {}

    text::FastString getSourceName(uint64_t i) const;
    uint64_t sourceNameCount() const { return _sourceNames.size(); }
    filtering::FilterReference filterReference() const { return _filter; }

    // A model parameter over the filter parameter of that name; null (reported) when the filter has
    // none or its kind has no model parameter.
    ParameterBase* addFilterParameter(const text::FastString& name, const text::FastString& displayName,
                                      const text::FastString& auxText);
    Parameter<int>* addIntegerParameter(const text::FastString& name,
                                        const ParameterDescription& description);

private:
    // Reports a source list that does not match the filter; the list is passed on all the same.
    template <class List>
    void checkSources(const List& sources, const util::SharedPtr<filtering::Filter>& lock) const;

    filtering::FilterReference _filter;
    std::vector<text::FastString> _sourceNames;
    util::ScopedConnection _handleParameterConnection;
    util::ScopedConnection _handlesConnection;
};

} // namespace oru::filtermodule
