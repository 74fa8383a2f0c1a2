/*
 * Builds a table of which module or input feeds each module source, then evaluates it by
 * recursion. Both public createResultImage overloads pack their arguments into a Resolution and go
 * through run, which pushes the image size to the modules when no root was passed, and then calls
 * resolve on the starting module. resolve gathers one pyramid per source name, in the model's
 * order, and hands the list to the module's FilterModel. The graph is filled in the constructors
 * and only read afterwards; everything that changes during an evaluation lives in the Resolution,
 * which lasts for one call.
 */
#include "filtermodule/FilterGraphGenerator.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtermodule/FilterModel.h"

#include <algorithm>

namespace oru::filtermodule {

namespace {

const text::FastString InputImage("inputImage");

// Only decides which table is searched; the tables match names exactly.
bool startsWithInputImage(const text::FastString& name)
{
    // Upper case because the loop folds only the name. "inputimage2" therefore passes and is
    // looked up in the graph tables, while "input" fails on length alone.
    static const char prefix[] = "INPUTIMAGE";
    const size_t n = sizeof(prefix) - 1;
    if (name.size() < n)
        return false;
    const char* s = name.c_str();
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i])
            return false;
    }
    return true;
}

text::FastString moduleId(const FilterModulePtr& module)
{
    return module->moduleInfo().id;
}

void logBuilding(const imaging::ImagePyramid::Ptr& input)
{
    // An empty pyramid or one without a level 0 is logged with a default-constructed size, so
    // logging never fails on missing input.
    const imaging::Image::Ptr level0 = input ? input->getLevel(0) : imaging::Image::Ptr();
    const math::Vec2i size = level0 ? level0->size() : math::Vec2i();
    ORU_LOG(debug::LogTrace,
            "FilterGraphGenerator::createResultImage Building sources list for inputImage size %* x %*.") %
        size.x % size.y;
}

} // namespace

// State of one evaluation, passed by reference through the whole recursion. The pyramid map is
// borrowed, so it has to outlive the call to run.
struct FilterGraphGenerator::Resolution
{
    imaging::ImagePyramid::Ptr input;
    const PyramidMap* pyramidMap = nullptr;
    // Modules make single images from the level-0 images of their sources.
    bool singleImages = false;
    // Modules on the current path, so that a cyclic table ends in an error and not a crash.
    std::vector<const IFilterModule*> path;
};

FilterGraphGenerator::FilterGraphGenerator(const FilterModuleList& modules)
    : _graph(util::makeShared<Graph>())
{
    _graph->modules = modules;
    for (const FilterModulePtr& module : modules) {
        auto model = module ? module->filterModel() : util::SharedPtr<FilterModel>();
        if (!model || model->sourceNameCount() == 0)
            continue;
        bool foundInputImage = false;
        bool foundAnythingStartingWithInputImage = false;
        for (uint64_t i = 0; i < model->sourceNameCount(); ++i) {
            const text::FastString name = model->getSourceName(i);
            foundInputImage = foundInputImage || name == InputImage;
            foundAnythingStartingWithInputImage =
                foundAnythingStartingWithInputImage || startsWithInputImage(name);
        }
        // Only the exact spelling "inputImage" is wired below. A module whose sources are just
        // "InputImage" would pass the prefix test in resolve and then match no table entry, so it
        // is reported here, at construction.
        ORU_ASSERT(!foundAnythingStartingWithInputImage || foundInputImage);
    }
    if (modules.empty())
        return;
    // Modules [A, B, C] give: A reads the input, B reads A, C reads B, and C is the root. A single
    // module is both input reader and root.
    _graph->inputs.insert(ModuleSource(modules.front(), InputImage));
    for (size_t k = 1; k < modules.size(); ++k)
        _graph->connections[ModuleSource(modules[k], InputImage)] = modules[k - 1];
    _graph->root = modules.back();
}

FilterGraphGenerator::FilterGraphGenerator(const FilterModuleList& modules, const Connections& connections,
                                           const Inputs& inputs, const FilterModulePtr& root)
    : _graph(util::makeShared<Graph>())
{
    _graph->modules = modules;
    _graph->connections = connections;
    _graph->inputs = inputs;
    _graph->root = root;
}

FilterGraphGenerator::~FilterGraphGenerator() = default;

// Evaluates one module after all of its sources, and returns empty as soon as one source is
// unavailable; that emptiness travels up through every caller to the root. Nothing is cached, so a
// module that feeds two sources is evaluated once for each of them.
imaging::ImagePyramid::Ptr FilterGraphGenerator::resolve(Resolution& r, const FilterModulePtr& module) const
{
    logBuilding(r.input);

    auto model = module->filterModel();
    if (!ORU_VERIFY(model))
        return imaging::ImagePyramid::Ptr();
    // The path holds only the modules still being evaluated, not all visited ones. If B and C both
    // read A, A is gone from the path before C asks for it, so shared modules pass and only real
    // cycles stop here.
    if (std::find(r.path.begin(), r.path.end(), module.get()) != r.path.end()) {
        ORU_LOG(debug::LogError, "Filter %* feeds itself; the module graph has a cycle") % moduleId(module);
        ORU_ASSERT(false);
        return imaging::ImagePyramid::Ptr();
    }
    r.path.push_back(module.get());

    FilterModel::PyramidList sources;
    bool complete = true;
    for (uint64_t i = 0; complete && i < model->sourceNameCount(); ++i) {
        const text::FastString name = model->getSourceName(i);
        // The key pairs module and name, since several modules normally use the same source name
        // "inputImage".
        const ModuleSource key(module, name);
        imaging::ImagePyramid::Ptr source;
        bool found = true;
        if (startsWithInputImage(name)) {
            // The inputs table wins over a connection stored under the same key. The caller's
            // image map is not consulted in this branch, so an entry there whose name starts with
            // "inputImage" has no effect.
            if (_graph->inputs.count(key)) {
                ORU_LOG(debug::LogTrace, " - Adding 'inputImage' for source %* in filter %*") % name %
                    moduleId(module);
                source = r.input;
            } else if (auto c = _graph->connections.find(key); c != _graph->connections.end()) {
                ORU_LOG(debug::LogTrace, " - Recursively resolve source %* in filter %* via filter %*") %
                    name % moduleId(module) % moduleId(c->second);
                source = resolve(r, c->second);
            } else {
                found = false;
            }
        } else if (r.pyramidMap && r.pyramidMap->count(name)) {
            ORU_LOG(debug::LogTrace, " - Using imageDataMap to resolve source %* in filter %*") % name %
                moduleId(module);
            source = r.pyramidMap->at(name);
        } else {
            found = false;
        }
        // Covers only names that match no table. A source that was found but came back empty ends
        // the loop without a second report at this level.
        if (!found) {
            ORU_LOG(debug::LogError, "Can't resolve source %* for filter %*") % name % moduleId(module);
            ORU_ASSERT(false);
        }
        // Stop rather than hand the module a shorter list: every later source would shift a slot.
        complete = found && source;
        sources.push_back(source);
    }
    // Popped before the early return below, so the path is balanced on failure as well.
    r.path.pop_back();
    if (!complete)
        return imaging::ImagePyramid::Ptr();

    // In this mode the module's image is wrapped in a pyramid again, so the recursion deals with
    // one type; the image overload of createResultImage unwraps level 0 at the end.
    if (r.singleImages) {
        FilterModel::ImageList images;
        for (const auto& p : sources)
            images.push_back(p->getLevel(0));
        auto image = model->createImageSource(images);
        return image ? imaging::ImagePyramid::fromImage(image) : imaging::ImagePyramid::Ptr();
    }
    return model->createResultImagePyramid(sources);
}

imaging::ImagePyramid::Ptr FilterGraphGenerator::run(Resolution& r, const math::Vec2i& fullSize,
                                                     const FilterModulePtr& root) const
{
    // Without modules the input itself is the result, whatever root was passed.
    if (_graph->modules.empty()) {
        logBuilding(r.input);
        return r.input;
    }
    // With an explicit root, fullSize is not used and the modules keep the image sizes they
    // already have.
    FilterModulePtr start = root;
    if (!start) {
        // Sizes are set once per top-level call, before any module's result is made.
        for (const FilterModulePtr& m : _graph->modules)
            if (auto model = m->filterModel())
                model->setImageSize(fullSize);
        start = _graph->root;
        if (!ORU_VERIFY(start))
            return imaging::ImagePyramid::Ptr();
        ORU_LOG(debug::LogTrace, "Begin resolving module graph with root filter %*") % moduleId(start);
    }
    return resolve(r, start);
}

imaging::ImagePyramid::Ptr FilterGraphGenerator::createResultImage(const imaging::ImagePyramid::Ptr& input,
                                                                   const math::Vec2i& fullSize,
                                                                   const PyramidMap& imageDataMap,
                                                                   const FilterModulePtr& root) const
{
    Resolution r;
    r.input = input;
    r.pyramidMap = &imageDataMap;
    return run(r, fullSize, root);
}

imaging::Image::Ptr FilterGraphGenerator::createResultImage(const imaging::Image::Ptr& input,
                                                            const math::Vec2i& fullSize,
                                                            const ImageMap& imageDataMap,
                                                            const FilterModulePtr& root) const
{
    // Handled before any wrapping, so the caller gets back the very image it passed in.
    if (_graph->modules.empty()) {
        logBuilding(imaging::ImagePyramid::fromImage(input));
        return input;
    }
    PyramidMap pyramids;
    for (const auto& [name, image] : imageDataMap)
        pyramids[name] = imaging::ImagePyramid::fromImage(image);
    Resolution r;
    r.input = imaging::ImagePyramid::fromImage(input);
    r.pyramidMap = &pyramids;
    r.singleImages = true;
    auto result = run(r, fullSize, root);
    return result ? result->getLevel(0) : imaging::Image::Ptr();
}

} // namespace oru::filtermodule
