// The conversion graph: what it declares and forwards, when it shows the inking view, that the
// default model renders a grey picture through the tile machinery, and which image sources a
// parameter change outdates.

#include "plugin/varnel/filters/VarnelFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "VarnelRendering.h"
#include "filtering/FilterImageSource.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "filters/SixteenLanes.h"
#include "filters/TileTransfer.h"
#include "math/IntrinsicsSupport.h"
#include "plugin/varnel/filters/CentralProcessingFilterCPU.h"
#include "plugin/varnel/model/VarnelFilterModel.h"
#include "util/AssertionRecorder.h"

namespace oru::varnel {
namespace {

using filtering::CombinedFilter;
using filtering::FilterReference;
using filtering::GPUAutoSwitchFilter;
using imaging::Image;
using math::Vec2i;
using text::FastString;

// Node positions in VarnelFilter::nodes().
enum Node {
    // The enumerators index Graph::nodes directly, so their order must follow that of nodes(); a
    // node inserted there shifts all later ones. NodeCount comes out as 13 and bounds the loop
    // over the nodes.
    Inking, Denoise, SoftContrastTransfer, Structure, FineStructure, AdaptiveBrightnessSinter,
    HiKeyLowKeySinter, HiKeySinter, LowKeySinter, CpParameterSetup, CentralProcessing, GrainAndToning, ImageBorder,
    NodeCount
};

// One conversion graph on the CPU path, with shortcuts that take the filter's lock for a single
// call each. Because no lock outlives its call, a test can mix changes, reads and renderings
// freely.
struct Graph {
    Graph(bool suppressInking = false)
    {
        // The switches are global state shared with other tests, so they are put into a known
        // position before the filter is built; the wiring depends on them.
        GPUAutoSwitchFilter::resetSwitchesForTesting();
        GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
        ref = (new VarnelFilter(true, suppressInking))->sharedFromThis();
        // A plain pointer into the filter that ref owns: it is valid as long as ref is.
        filter = static_cast<VarnelFilter*>(ref->unsafeGet());
        nodes = filter->nodes();
    }
    void set(const char* name, float v) { ref->lock()->setParameter(name, v); }
    void setHandle(uint64_t id, const char* name, float v) { ref->lock()->setHandleParameter(id, name, v); }
    uint64_t addHandle() { return ref->lock()->addHandle(); }
    // The rule is checked from three sides: the identity of the output node, the filter's own
    // answer, and the output not being GrainAndToning. Together they also pin down that the output
    // is one of these two nodes, since a third one would fail the last check.
    bool inkingShown() const
    {
        const bool shown = filter->outputFilter() == nodes[Inking];
        EXPECT_EQ(shown, filter->inkingShown());
        EXPECT_EQ(shown, filter->outputFilter() != nodes[GrainAndToning]);
        return shown;
    }
    float nodeValue(Node n, const char* name, int component = 0) const
    {
        // A node that does not declare the name yields -12345, a value no test expects. Loops over
        // all nodes can therefore ask for any name and simply get no match.
        const float* v = nodes[n]->lockShared()->parameterValues(name);
        return v ? v[component] : -12345.0f;
    }

    FilterReference ref;
    VarnelFilter* filter = nullptr;
    std::vector<FilterReference> nodes;
};

TEST(VarnelFilter, DeclaresInputsParametersAndControlPoints)
{
    // Must come before the graph, so that assertions raised while the nodes are built and their
    // parameters forwarded are counted.
    test::AssertionRecorder asserts;
    Graph g;
    EXPECT_EQ(asserts.count(), 0u) << (asserts.count() ? asserts.texts()[0] : "");
    auto f = g.ref->lockShared();

    const char* inputs[] = {"originalImage", "texture1", "texture2", "texture3", "texture4", "texture5",
                            "transferLSCStructure", "transferLSCFineStructure", "transferLSCSoftContrast",
                            "transferSinterAdaptiveBrightness", "transferSinterHiKey", "transferSinterLowKey",
                            "transferSinterHiKeyLowKey"};
    // Fatal, unlike the checks in the loop, because the loop then reads 13 names by index.
    ASSERT_EQ(f->sourceCount(), 13u);
    for (uint64_t i = 0; i < 13; ++i)
        EXPECT_EQ(f->getSourceName(i), FastString(inputs[i])) << i;

    // Declaration order: first forwarding of each name, the two own parameters at their places.
    ASSERT_EQ(f->getParameterCount(), 76);
    // Samples of the 76 positions, chosen around the places where one group of parameters ends and
    // the next begins. Inserting a parameter moves everything after it: the twelve points, for
    // instance, must fill 51 to 62 without a gap.
    const std::pair<int, const char*> at[] = {
        {0, "originalWidth"},          {1, "originalHeight"},          {2, "globalBrightness"},
        {18, "colorFilterHue"},        {43, "mainControlsEnabled"},    {44, "controlPointListEnabled"},
        {45, "colorFilterSectionEnabled"}, {46, "filmTypesSectionEnabled"}, {47, "stylizingSectionEnabled"},
        {48, "inkingDeaktivatedForSaving"},
        {51, "point0"},                {62, "point11"},                {63, "grainSliderStrength"},
        {71, "borderType"},            {75, "borderRandom"}};
    for (const auto& [index, name] : at)
        EXPECT_EQ(f->getParameterName(index), FastString(name)) << index;
    // The points stop at point11. The next two names exist on inner nodes, where the filter sets
    // them to fixed values, and must not leak out as parameters of the whole graph.
    EXPECT_FALSE(f->hasParameter("point12"));
    EXPECT_FALSE(f->hasParameter("deltaT"));
    EXPECT_FALSE(f->hasParameter("tileSize"));
    EXPECT_EQ(f->parameterInfo("stylizingSectionEnabled")->value[0], 1.0f);
    EXPECT_EQ(f->parameterInfo("inkingDeaktivatedForSaving")->value[0], 0.0f);
    EXPECT_EQ(f->parameterInfo("borderType")->defaultValue[0], 0.0f);

    const char* handles[] = {"center",    "diameter",    "activated",      "inking",
                             "brightness", "contrast",   "structure",      "adaptive_wp",
                             "adaptive_bp", "fine_structure", "selective_colorization"};
    ASSERT_EQ(f->getHandleParameterCount(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(f->getHandleParameterName(i), FastString(handles[i])) << i;
    EXPECT_EQ(f->handleParameterInfo("center")->components, 2);
    EXPECT_EQ(f->handleParameterInfo("diameter")->defaultValue[0], 0.2f);
    EXPECT_EQ(f->maxHandleCount(), 99u);
    EXPECT_FALSE(f->cacheTiles());
}

TEST(VarnelFilter, FixedSettingsAndForwarding)
{
    Graph g;
    // These values are read before any parameter is set, so they come from the construction of the
    // graph alone.
    EXPECT_EQ(g.nodeValue(Structure, "deltaT"), 1.0f);
    EXPECT_EQ(g.nodeValue(FineStructure, "equalizeGamma"), 0.45f);
    EXPECT_EQ(g.nodeValue(HiKeySinter, "deltaT"), 3.0f);
    EXPECT_EQ(g.nodeValue(Structure, "structureSpread"), 1.05f);
    EXPECT_EQ(g.nodeValue(HiKeyLowKeySinter, "tileSize", 1), 0.167f);
    EXPECT_EQ(g.nodeValue(LowKeySinter, "histogramWidth"), 64.0f);

    g.set("originalWidth", 3000.0f);
    g.set("originalHeight", 2000.0f);
    g.set("borderType", 7.0f);
    g.set("filmTypesSectionEnabled", 0.0f);
    g.ref->lock()->setParameter("point11", 0.25f, 0.75f);
    // Counts the nodes that received each value. Nine take the width but only eight the height, so
    // one node depends on the width alone; forwarding to one node too many or too few changes a
    // count.
    int widthTargets = 0, heightTargets = 0;
    for (int n = 0; n < NodeCount; ++n) {
        widthTargets += g.nodeValue(Node(n), "originalWidth") == 3000.0f;
        heightTargets += g.nodeValue(Node(n), "originalHeight") == 2000.0f;
    }
    EXPECT_EQ(widthTargets, 9);
    EXPECT_EQ(heightTargets, 8);
    EXPECT_EQ(g.nodeValue(ImageBorder, "borderType"), 7.0f);
    // One section switch reaches two nodes under different names: as GrainFilterEnabled here and
    // under its own name in the central processing.
    EXPECT_EQ(g.nodeValue(GrainAndToning, "GrainFilterEnabled"), 0.0f);
    EXPECT_EQ(g.nodeValue(CentralProcessing, "filmTypesSectionEnabled"), 0.0f);
    EXPECT_EQ(g.nodeValue(CentralProcessing, "point11", 1), 0.75f);

    // Control points reach the three nodes that evaluate them.
    const uint64_t id = g.addHandle();
    g.setHandle(id, "brightness", 0.5f);
    for (Node n : {CentralProcessing, CpParameterSetup, Inking})
        EXPECT_EQ(g.nodes[n]->lockShared()->handleCount(), 1u) << n;
    // The control point is looked up through the node's own list of ids, not through the id the
    // outer filter returned.
    auto cp = g.nodes[CpParameterSetup]->lockShared();
    EXPECT_EQ(cp->getHandleParameter(*cp->handleIds().begin(), "brightness")->values[0], 0.5f);
}

// One step of a case: a parameter (name) or a control point's value (handle index, name).
struct Step {
    int handle; // -1: a parameter of the filter; -2: add a control point; -3: remove control point 0
    // Steps -2 and -3 ignore the name and the value, so the cases pass "" and 0 there.
    const char* name;
    float value;
};

// The view is shown when the graph does not suppress it, saving has not turned it off, the control
// point list is on, and at least one point is both activated and inking. A new point starts
// activated, which is why "active and inking" sets only the second value. In "only the second
// point", point 0 inks but is switched off, while point 1 inks and is still activated, so the view
// appears.
TEST(VarnelFilter, InkingViewRule)
{
    struct Case {
        const char* what;
        bool suppress;
        std::vector<Step> steps;
        bool shown;
    } cases[] = {
        {"no control points", false, {{-1, "inkingDeaktivatedForSaving", 0}, {-1, "controlPointListEnabled", 1}}, false},
        {"a new control point never inks", false, {{-2, "", 0}}, false},
        {"active and inking", false, {{-2, "", 0}, {0, "inking", 1}}, true},
        {"inking but not active", false, {{-2, "", 0}, {0, "inking", 1}, {0, "activated", 0}}, false},
        {"only the second point", false, {{-2, "", 0}, {-2, "", 0}, {0, "inking", 1}, {0, "activated", 0},
                                          {1, "inking", 1}}, true},
        {"off for saving", false, {{-2, "", 0}, {0, "inking", 1}, {-1, "inkingDeaktivatedForSaving", 1}}, false},
        {"on again after saving", false, {{-2, "", 0}, {0, "inking", 1}, {-1, "inkingDeaktivatedForSaving", 1},
                                          {-1, "inkingDeaktivatedForSaving", 0}}, true},
        {"list off", false, {{-2, "", 0}, {0, "inking", 1}, {-1, "controlPointListEnabled", 0}}, false},
        {"list half on counts as on", false, {{-2, "", 0}, {0, "inking", 1}, {-1, "controlPointListEnabled", 0.5f}},
         true},
        {"removing the inking point", false, {{-2, "", 0}, {0, "inking", 1}, {-3, "", 0}}, false},
        {"suppressed", true, {{-2, "", 0}, {0, "inking", 1}, {0, "activated", 1}}, false},
    };
    for (const Case& c : cases) {
        // A fresh graph for each case, so that no control point or switch carries over.
        Graph g(c.suppress);
        // Ids in the order the points were added; a step's handle indexes this list, so a point
        // must be added before it is used. Removing point 0 leaves its id in the list, and the
        // later indices stay as they were.
        std::vector<uint64_t> ids;
        for (const Step& s : c.steps) {
            if (s.handle == -1)
                g.set(s.name, s.value);
            else if (s.handle == -2)
                ids.push_back(g.addHandle());
            else if (s.handle == -3)
                g.ref->lock()->removeHandle(ids[0]);
            else
                g.setHandle(ids[size_t(s.handle)], s.name, s.value);
        }
        EXPECT_EQ(g.inkingShown(), c.shown) << c.what;
    }
}

// ---- Rendering -----------------------------------------------------------------------------------

using rendering::renderAll;
using rendering::Rendering;
using rendering::Rgb16;
using rendering::Rgba32F;

// Grey means that the first three components are exactly equal, with no tolerance; the fourth is
// not looked at. A NaN counts as coloured because it differs from itself. The range check rejects
// a flat picture, which would otherwise pass as grey.
void expectMonochrome(const Rgba32F& out)
{
    // The limits start out crossed, so a picture without pixels fails the range check as well.
    float lo = 1e9f, hi = -1e9f;
    size_t coloured = 0;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const float* p = out.at(x, y);
            coloured += p[0] != p[1] || p[1] != p[2];
            lo = std::min(lo, p[0]);
            hi = std::max(hi, p[0]);
        }
    EXPECT_EQ(coloured, 0u);
    EXPECT_LT(lo + 0.1f, hi) << "the picture's gradients survive as shades of grey";
}

// The base class is built first, so ref already points to a complete graph when the model attaches
// to it, and the model is destroyed before the graph.
struct ModelGraph : Graph {
    ModelGraph() : model(ref, true) {}
    VarnelFilterModel model;
};

// Sets the size parameters from the first input, the original image, and then makes the result.
// The result stays tied to the filter: tests change parameters afterwards and render the same
// image again, without another call to this function.
Image::Ptr bindAndCreate(ModelGraph& g, const Rendering& r)
{
    const Vec2i size = r.inputs[0]->size();
    g.set("originalWidth", float(size.x));
    g.set("originalHeight", float(size.y));
    return g.ref->lockShared()->createImageSource(r.inputs);
}

TEST(VarnelFilter, DefaultModelRendersGrey)
{
    ModelGraph g;
    const Rendering r(Vec2i(300, 200), 64);
    const Image::Ptr result = bindAndCreate(g, r);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), Vec2i(300, 200));
    ASSERT_EQ(result->source()->pixelFormat(), imaging::PfRGBA32F);
    const Rgba32F first = renderAll(result);
    expectMonochrome(first);

    // A global change shows in the result; going back gives the first rendering again.
    g.model.setParameterValue(FastString("globalBrightness"), 40.0f);
    // The same result object is rendered again, so this also checks that the change outdates the
    // tiles of the first rendering.
    const Rgba32F brighter = renderAll(result);
    expectMonochrome(brighter);
    EXPECT_FALSE(brighter == first);
    g.model.setParameterValue(FastString("globalBrightness"), 0.0f);
    // Exact equality, not a tolerance: returning to the old value must leave no trace of the
    // brighter one.
    EXPECT_TRUE(renderAll(result) == first);

    // Without the stylizing section the border node hands the converted image through.
    g.model.setParameterValue(FastString("borderType"), 3);
    const Rgba32F bordered = renderAll(result);
    // Half on must already give a different picture from fully on. The control point list behaves
    // otherwise: there 0.5 counts as on.
    g.set("stylizingSectionEnabled", 0.5f);
    const Rgba32F plain = renderAll(result);
    EXPECT_FALSE(bordered == plain);
    expectMonochrome(plain);
}

TEST(VarnelFilter, DefaultModelRendersFullSizePicture)
{
    ModelGraph g;
    // Input tiles of 512 give 6 columns and 4 rows, with a last column 440 wide and a last row 464
    // high, so the edges again run through partial tiles.
    const Rendering r(Vec2i(3000, 2000), 512);
    const Image::Ptr result = bindAndCreate(g, r);
    ASSERT_TRUE(result);
    const Rgba32F out = renderAll(result);
    EXPECT_EQ(out.w, 3000);
    expectMonochrome(out);
}

// Every stage of the main controls set, with a film type, toning, vignette and burned edges: the
// look that runs every node of the graph.
void setEveryStage(VarnelFilterModel& m)
{
    // The presets go in before the sliders, so that a slider value has the last word wherever both
    // touch the same parameter. The pair types matter too: presets are passed as int, sliders as
    // float.
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, int>>{
             {"filmTypesPresets", 11}, {"toningPresets", 3}, {"vignettePresets", 2}, {"burnEdgesPresets", 3}})
        m.setParameterValue(FastString(name), value);
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, float>>{
             {"globalStructure", 35},     {"hiStructure", 25},       {"loStructure", 20},       {"medStructure", 35},
             {"fineStructure", 30},       {"softContrast", 25},      {"adaptiveBrightness", 40}, {"adaptiveWP", 20},
             {"adaptiveBP", 10},          {"globalContrast", 15},    {"colorFilterHue", 30},    {"colorFilterStrength", 60},
             {"grainSliderStrength", 257}, {"toningStrength", 60},   {"vigStrength", -20},      {"vigSize", 100},
             {"globalBrightness", 10},    {"hiBrightness", -15},     {"medBrightness", 10},     {"loBrightness", 15},
             {"protectShadows", 20},      {"protectHighlights", 20}, {"beStrengthLeft", 20},    {"beStrengthTop", 20},
             {"beSizeRight", 20},         {"beSizeBottom", 20},      {"beTransitionLeft", 40}})
        m.setParameterValue(FastString(name), value);
}

// Hashes the raw bytes of the floats, all components included, so a change in a single bit shows,
// even one between 0.0 and -0.0. The start value and the multiplier are part of what was recorded:
// altering either makes kRecorded useless.
std::uint64_t fnv1a(const Rgba32F& img)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(img.px.data());
    for (std::size_t i = 0; i < img.px.size() * sizeof(float); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// The every-stage look of a small picture, bit for bit as recorded before the kernels and the chain's
// scheduling were reworked for speed, on each vector path the machine has (AVX-512, AVX2 in eight
// lanes, SSE2). Tiles of 64 leave partial tiles at the right and bottom edges.
TEST(VarnelFilter, EveryStageLookRendersTheRecordedPicture)
{
    // One value for all three passes: the vector paths must agree with each other bit for bit, not
    // just each with its own past. At 300 x 200, tiles of 64 leave a last column of 44 and a last
    // row of 8 pixels, which exercises the ends of the vector loops.
    constexpr std::uint64_t kRecorded = 0xd406b47b4b959fb9ull;
    // The limits are process-wide. A destructor restores them even when the ASSERT in the loop
    // leaves the test early, so later tests run unrestricted.
    struct Restore {
        ~Restore()
        {
            math::intrinsicsSupport().setLimitLevel(-1);
            filtering::lanes::limitLaneGroups(16);
        }
    } restore;
    for (const auto& [limit, groups] : {std::pair{-1, 16}, {-1, 8}, {2, 16}}) {
        // Clears the limit of the previous pass first; -1 means none. The graph is built only
        // after both limits are in place.
        math::intrinsicsSupport().setLimitLevel(-1);
        if (limit >= 0)
            math::intrinsicsSupport().setLimitLevel(limit);
        filtering::lanes::limitLaneGroups(groups);
        ModelGraph g;
        setEveryStage(g.model);
        const Rendering r(Vec2i(300, 200), 64);
        const Image::Ptr result = bindAndCreate(g, r);
        ASSERT_TRUE(result);
        const Rgba32F out = renderAll(result);
        EXPECT_EQ(fnv1a(out), kRecorded) << std::hex << fnv1a(out) << " limit " << std::dec << limit << ", lanes "
                                         << groups;
    }
}

// ---- What a change outdates -----------------------------------------------------------------------

// The filters whose image sources belong to a node: the node, its twins, the central filter.
std::set<const void*> ownersOf(const FilterReference& node)
{
    // The addresses serve for comparison only and are never dereferenced. For a node that is not a
    // switch the set holds just the node.
    std::set<const void*> owners{node.get()};
    if (auto* sw = dynamic_cast<GPUAutoSwitchFilter*>(node->unsafeGet())) {
        for (const FilterReference& twin : {sw->cpuFilter(), sw->gpuFilter()}) {
            owners.insert(twin.get());
            if (auto* central = dynamic_cast<CentralProcessingFilterCPU*>(twin->unsafeGet()))
                owners.insert(central->centralFilter().get());
        }
    }
    return owners;
}

// Versions of every filter image source under the result, by node (-1: sources of no single node).
std::map<const void*, std::uint64_t> versions(const Image::Ptr& image, std::map<const void*, int>* nodeOf = nullptr,
                                              const std::vector<FilterReference>* nodes = nullptr)
{
    std::map<const void*, std::uint64_t> out;
    // Walks the sources from the result towards the inputs with an explicit work list. Stages
    // share inputs, so a source can be reached by several paths; the set of seen ones makes sure
    // it is recorded and expanded once.
    imaging::ImageSourceList work{image->source()};
    std::set<const void*> seen;
    while (!work.empty()) {
        imaging::ImageSource::Ptr s = work.back();
        work.pop_back();
        if (!s || !seen.insert(s.get()).second)
            continue;
        out[s.get()] = s->version();
        if (nodeOf && nodes) {
            // Stays -1 for a source that is not made by a filter, or whose filter belongs to none
            // of the nodes. The search stops at the first node that matches.
            int n = -1;
            if (auto* fs = dynamic_cast<filtering::FilterImageSource*>(s.get()))
                for (size_t i = 0; i < nodes->size() && n < 0; ++i)
                    if (ownersOf((*nodes)[i]).count(fs->filterReference().get()))
                        n = int(i);
            (*nodeOf)[s.get()] = n;
        }
        s->collectInputSources(work);
    }
    return out;
}

// Compares the version of each source before and after a change, in both directions: a dependent
// source that keeps its version would show stale tiles, and an independent one that gets a new
// version would be computed again for nothing.
TEST(VarnelFilter, ChangeOutdatesOnlyDependentSources)
{
    ModelGraph g;
    // A frame, so that the border stage computes; without one it shows its input as it comes.
    g.set("borderType", 1.0f);
    const Rendering r(Vec2i(160, 120), 64);
    const Image::Ptr result = bindAndCreate(g, r);
    renderAll(result);

    std::map<const void*, int> nodeOf;
    // The node of each source is worked out once. Later calls reuse this map by address, which
    // holds because the result keeps its sources alive and a parameter change does not rewire
    // them.
    const auto before = versions(result, &nodeOf, &g.nodes);
    std::set<int> present;
    for (const auto& [s, n] : nodeOf)
        present.insert(n);
    // Without this check, a node that has no source under the result would pass the comparison
    // below unnoticed.
    for (Node n : {Denoise, Structure, FineStructure, CpParameterSetup, CentralProcessing, ImageBorder})
        EXPECT_TRUE(present.count(n)) << "sources of node " << n;

    struct Case {
        const char* parameter;
        float value;
        std::set<int> outdated; // nodes whose sources must be outdated; the others must not be
    } cases[] = {
        {"borderSize", 30.0f, {ImageBorder}},
        {"globalBrightness", 25.0f, {CentralProcessing, ImageBorder}},
        {"originalWidth", 150.0f,
         {Structure, SoftContrastTransfer, AdaptiveBrightnessSinter, HiKeyLowKeySinter, HiKeySinter, LowKeySinter,
          FineStructure, CentralProcessing, ImageBorder}},
    };
    // Changes add up, so each case is compared with the state after the previous one, not with the
    // start. For the width, going from 160 to 150, the denoised picture and the control point
    // setup must keep their versions.
    auto last = before;
    for (const Case& c : cases) {
        g.set(c.parameter, c.value);
        const auto now = versions(result);
        for (const auto& [s, n] : nodeOf) {
            // Sources of no single node and those of the last stage are left out here; the
            // result's own source is checked after the loop instead.
            if (n < 0 || n == GrainAndToning)
                continue;
            const bool changed = now.at(s) != last.at(s);
            EXPECT_EQ(changed, c.outdated.count(n) != 0) << c.parameter << ": node " << n;
        }
        EXPECT_NE(now.at(result->source().get()), last.at(result->source().get())) << c.parameter;
        last = now;
    }
}

// ---- Kept stages ----------------------------------------------------------------------------------

// After any sequence of changes, each rendered as the preview is (the stages upstream of a change
// keep their tiles), the result equals a fresh graph's set straight to the final values, bit for
// bit: nothing kept from an earlier value leaks into a later rendering.
TEST(VarnelFilter, AnySequenceOfChangesRendersAsAFreshGraph)
{
    const Rendering r(Vec2i(300, 200), 64);
    struct Step {
        const char* parameter;
        float value;
    };
    // Global sliders, a structure stage upstream of them, a section switch, finishing, and values
    // that come back to earlier ones.
    const std::vector<Step> sequences[] = {
        {{"globalBrightness", 30.0f}, {"globalStructure", 40.0f}, {"globalBrightness", -20.0f},
         {"globalContrast", 25.0f}, {"globalStructure", 0.0f}, {"globalStructure", 40.0f}},
        {{"globalStructure", -30.0f}, {"toneStrengthHigh", 60.0f}, {"filmTypesSectionEnabled", 0.0f},
         {"adaptiveBrightness", 20.0f}, {"globalBrightness", 10.0f}, {"filmTypesSectionEnabled", 1.0f},
         {"hiStructure", 20.0f}, {"vigStrength", 40.0f}, {"grainSliderStrength", 30.0f},
         {"fineStructure", 25.0f}, {"borderType", 2.0f}, {"borderSize", 20.0f}, {"toneStrengthHigh", 0.0f}},
    };
    for (const auto& steps : sequences) {
        ModelGraph changed;
        const Image::Ptr result = bindAndCreate(changed, r);
        // Rendering before the first change, and after each later one, fills the kept stages with
        // tiles of the old values. Only then can a stale tile show up in the final comparison.
        renderAll(result);
        // A control point, moved and changed between renderings.
        const uint64_t point = changed.addHandle();
        changed.setHandle(point, "brightness", 50.0f);
        renderAll(result);
        // The centre has two components, so it goes past setHandle, which passes one.
        changed.ref->lock()->setHandleParameter(point, "center", 0.25f, 0.4f);
        renderAll(result);
        changed.setHandle(point, "structure", 30.0f);
        // Keeps the last value of each parameter: the first sequence ends as brightness -20,
        // contrast 25 and structure 40. The fresh graph gets them sorted by name, so the picture
        // must not depend on the order of the changes either.
        std::map<std::string, float> final;
        for (const Step& s : steps) {
            // A misspelt name stops the test here instead of turning the step into one that
            // changes nothing.
            ASSERT_TRUE(changed.ref->lockShared()->hasParameter(s.parameter)) << s.parameter;
            changed.set(s.parameter, s.value);
            final[s.parameter] = s.value;
            renderAll(result);
        }
        changed.ref->lock()->setHandleParameter(point, "center", 0.6f, 0.5f);
        const Rgba32F afterChanges = renderAll(result);

        ModelGraph fresh;
        const Image::Ptr freshResult = bindAndCreate(fresh, r);
        for (const auto& [name, value] : final)
            fresh.set(name.c_str(), value);
        const uint64_t freshPoint = fresh.addHandle();
        fresh.setHandle(freshPoint, "brightness", 50.0f);
        fresh.setHandle(freshPoint, "structure", 30.0f);
        fresh.ref->lock()->setHandleParameter(freshPoint, "center", 0.6f, 0.5f);
        // The first rendering of this graph, made after all values are set, so none of its stages
        // has seen an earlier value.
        const Rgba32F freshRendering = renderAll(freshResult);

        ASSERT_EQ(afterChanges.w, freshRendering.w);
        // Counts pixels whose four floats differ in any bit. Comparing bytes is stricter than
        // comparing floats, as 0.0 and -0.0 count as different.
        std::size_t differing = 0;
        for (int y = 0; y < afterChanges.h; ++y)
            for (int x = 0; x < afterChanges.w; ++x)
                differing += std::memcmp(afterChanges.at(x, y), freshRendering.at(x, y), sizeof(float) * 4) != 0;
        EXPECT_EQ(differing, 0u) << steps.front().parameter << " first";
    }
}

} // namespace
} // namespace oru::varnel
