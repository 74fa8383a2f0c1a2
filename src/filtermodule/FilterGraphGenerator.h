#pragma once
// Turns the editor's stack of filter modules into the image the stack produces. Every source of
// every module reached from the root is fed by the input image, by another module's output or by
// a named image of the caller (the image data map); results are made depth first from the root.

#include "filtermodule/IFilterModule.h"
#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace oru::filtermodule {

class FilterGraphGenerator
{
public:
    using ModuleSource = std::pair<FilterModulePtr, text::FastString>;
    using Connections = std::map<ModuleSource, FilterModulePtr>;
    using Inputs = std::set<ModuleSource>;
    using PyramidMap = std::map<text::FastString, imaging::ImagePyramid::Ptr>;
    using ImageMap = std::map<text::FastString, imaging::Image::Ptr>;

    // The chain: each module's "inputImage" is fed by the module below it, the first one's by the
    // input; the top module gives the result.
    explicit FilterGraphGenerator(const FilterModuleList& modules);
    // Takes the tables as they are; the connections must not form a cycle.
    FilterGraphGenerator(const FilterModuleList& modules, const Connections& connections,
                         const Inputs& inputs, const FilterModulePtr& root);
    virtual ~FilterGraphGenerator();

    // An empty root means the graph's root. When a source cannot be resolved the result is empty:
    // a module never gets a shortened source list.
    imaging::ImagePyramid::Ptr createResultImage(const imaging::ImagePyramid::Ptr& input,
                                                 const math::Vec2i& fullSize, const PyramidMap& imageDataMap,
                                                 const FilterModulePtr& root = FilterModulePtr()) const;
    imaging::Image::Ptr createResultImage(const imaging::Image::Ptr& input, const math::Vec2i& fullSize,
                                          const ImageMap& imageDataMap,
                                          const FilterModulePtr& root = FilterModulePtr()) const;

private:
    struct Graph
    {
        FilterModuleList modules;
        Connections connections;
        FilterModulePtr root;
        Inputs inputs;
    };
    struct Resolution;

    imaging::ImagePyramid::Ptr run(Resolution& r, const math::Vec2i& fullSize,
                                   const FilterModulePtr& root) const;
    imaging::ImagePyramid::Ptr resolve(Resolution& r, const FilterModulePtr& module) const;

    util::SharedPtr<Graph> _graph;
};

} // namespace oru::filtermodule
