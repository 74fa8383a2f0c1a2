/*
 * Assembles the complete conversion as a graph of filters and decides which end of it is shown.
 * Denoised, structure and tone images derived from the original meet in the central processing,
 * whose result passes through the border and then the grain and toning. A parameter image
 * describing the control points feeds both the central processing and a separate inking view.
 * Settings made on this filter are forwarded to the nodes that use them, and changes to switches
 * or control points may swap the output between the converted picture and the inking view.
 */
#include "plugin/varnel/filters/VarnelFilter.h"

#include "filters/ImageBorderFilter.h"
#include "filters/SSBOptimizedFilter.h"
#include "filters/TileTransferFullResolutionFilter.h"
#include "filters/TransferGradfixFilter.h"
#include "plugin/varnel/filters/CentralProcessingFilter.h"
#include "plugin/varnel/filters/ConversionParameters.h"
#include "plugin/varnel/filters/GrainBlurAndMixAndToningFilter.h"
#include "plugin/varnel/filters/InkingFilter.h"
#include "plugin/varnel/filters/LuminanceGradfixFilter.h"
#include "plugin/varnel/filters/VarnelCPParameterSetupFilter.h"

#include <string>

namespace oru::varnel {

using filtering::FilterReference;
using text::FastString;

namespace {

// Equals the number of rows in the control-point parameter image, so the two limits should move
// together.
constexpr uint64_t maxControlPoints = 99;

// Input images in source-index order.
constexpr const char* inputNames[] = {
    "originalImage",          "texture1",
    "texture2",               "texture3",
    "texture4",               "texture5",
    "transferLSCStructure",   "transferLSCFineStructure",
    "transferLSCSoftContrast", "transferSinterAdaptiveBrightness",
    "transferSinterHiKey",    "transferSinterLowKey",
    "transferSinterHiKeyLowKey",
};
// Each constant is a position in inputNames, because the constructor adds the sources in that
// order. Inserting or moving a name means renumbering these.
constexpr int32_t originalImage = 0;
constexpr int32_t transferLSCStructure = 6;
constexpr int32_t transferLSCSoftContrast = 8;
constexpr int32_t transferSinterAdaptiveBrightness = 9;
constexpr int32_t transferSinterHiKey = 10;
constexpr int32_t transferSinterLowKey = 11;
constexpr int32_t transferSinterHiKeyLowKey = 12;

// The inking view, the central processing and the parameter setup all refer to handle values by
// these names; a new control-point slider must be listed here to be forwarded.
constexpr const char* handleParameterNames[] = {
    "center",     "diameter",    "activated",   "inking",         "brightness",           "contrast",
    "structure",  "adaptive_wp", "adaptive_bp", "fine_structure", "selective_colorization",
};

// The new node is put under a shared reference at once, so no raw pointer is left to delete.
template <class F, class... Args>
FilterReference makeNode(Args... args)
{
    return (new F(args...))->sharedFromThis();
}

void set(const FilterReference& node, const char* name, float v)
{
    node->lock()->setParameter(name, v);
}

// The same size serves for both values of "tileSize".
void setTileSize(const FilterReference& node, float size)
{
    auto locked = node->lock();
    locked->setParameter("tileSize", size, size);
    locked->setParameter("histogramWidth", 64.0f);
}

// A missing parameter equals nothing, so a test for "off" and a test for "on" both fail on it.
bool valueIs(const float* v, float want)
{
    return v && v[0] == want;
}

} // namespace

// The order matters: sources first, then the nodes, then the connections that refer to both. Fixed
// settings and forwarding follow once all nodes exist. suppressInking is kept for the filter's
// lifetime and rules out the inking view altogether.
VarnelFilter::VarnelFilter(bool cacheGrainAndToning, bool suppressInking)
    : filtering::CombinedFilter(maxControlPoints, false), _inkingSuppressed(suppressInking)
{
    using filtering::ImageBorderFilterAutoSwitch;
    using filtering::SSBOptimizedFilter;
    using filtering::TileTransferFullResolutionFilter;
    using filtering::TransferGradfixFilter;

    for (const char* name : inputNames)
        addSource(name);

    // Three nodes read this one result: the control-point setup, the central processing and the
    // inking view.
    _denoise = makeNode<SSBOptimizedFilter>(true);
    // The soft contrast's transfer: mode, one-channel output, caching.
    _softContrastTransfer = makeNode<TileTransferFullResolutionFilter>(1, 1, true);
    // The fine structure: the equalising gradient fix of the picture's own luma, caching.
    _fineStructure = makeNode<LuminanceGradfixFilter>(2, true);
    // The structure: its shaped transfer sharpened; the sinters: a plain transfer repaired. Caching.
    _structure = makeNode<TransferGradfixFilter>(1, 2, true);
    _adaptiveBrightnessSinter = makeNode<TransferGradfixFilter>(0, 0, true);
    _hiKeyLowKeySinter = makeNode<TransferGradfixFilter>(0, 0, true);
    _hiKeySinter = makeNode<TransferGradfixFilter>(0, 0, true);
    _lowKeySinter = makeNode<TransferGradfixFilter>(0, 0, true);
    _cpParameterSetup = makeNode<VarnelCPParameterSetupFilter>(true);
    _centralProcessing = makeNode<CentralProcessingFilter>(false);
    _imageBorder = makeNode<ImageBorderFilterAutoSwitch>(false, false);
    // This is the last node of the normal path, and the caller decides about its caching.
    _grainAndToning = makeNode<GrainBlurAndMixAndToningFilter>(cacheGrainAndToning);
    _inking = makeNode<InkingFilter>(true);

    connectToInput(_denoise, "inputImage", originalImage);
    connectToInput(_structure, "inputImage", originalImage);
    connectToInput(_structure, "transferFunctions", transferLSCStructure);
    connectToInput(_softContrastTransfer, "inputImage", originalImage);
    connectToInput(_softContrastTransfer, "transferFunctions", transferLSCSoftContrast);
    // Pairs each sinter with its own transfer image. The entries refer to the members themselves,
    // so the nodes must have been made before this table.
    const struct
    {
        const FilterReference& node;
        int32_t input;
    } sinters[] = {
        {_adaptiveBrightnessSinter, transferSinterAdaptiveBrightness},
        {_hiKeyLowKeySinter, transferSinterHiKeyLowKey},
        {_hiKeySinter, transferSinterHiKey},
        {_lowKeySinter, transferSinterLowKey},
    };
    for (const auto& s : sinters) {
        connectToInput(s.node, "inputImage", originalImage);
        connectToInput(s.node, "transferFunctions", s.input);
    }
    connectToInput(_fineStructure, "inputImage", originalImage);
    // The colour key of a control point is thus averaged from the denoised picture, not from the
    // original.
    connectFilters(_cpParameterSetup, "inputImage", _denoise);
    connectToInput(_centralProcessing, "inputImage", originalImage);
    connectFilters(_centralProcessing, "denoisedImage", _denoise);
    // The numbered slots say nothing about their content: 1 is the adaptive brightness and 2 the
    // combined high and low key. A swap would go unnoticed at compile time, as all of these are
    // plain references.
    connectFilters(_centralProcessing, "sinterImage1", _adaptiveBrightnessSinter);
    connectFilters(_centralProcessing, "sinterImage2", _hiKeyLowKeySinter);
    connectFilters(_centralProcessing, "sinterImageHi", _hiKeySinter);
    connectFilters(_centralProcessing, "sinterImageLow", _lowKeySinter);
    connectFilters(_centralProcessing, "structureImage", _structure);
    connectFilters(_centralProcessing, "fineStructureImage", _fineStructure);
    connectFilters(_centralProcessing, "softContrastLscImage", _softContrastTransfer);
    connectFilters(_centralProcessing, "cpParameterImage", _cpParameterSetup);
    connectFilters(_imageBorder, "inputImage", _centralProcessing);
    // The textures sit at source positions 1 to 5, so t serves both as the source index and as the
    // number in the name.
    for (int32_t t = 1; t <= 5; ++t)
        connectToInput(_imageBorder, FastString(("texture" + std::to_string(t)).c_str()), t);
    connectFilters(_grainAndToning, "inputImage", _imageBorder);
    // The inking view bypasses the conversion: it needs only the denoised picture and the
    // control-point image.
    connectFilters(_inking, "inputImage", _denoise);
    connectFilters(_inking, "cpParameterImage", _cpParameterSetup);
    // The inking node is connected but not shown at first; updateOutputFilter swaps it in when
    // needed.
    setOutputFilter(_grainAndToning);

    set(_imageBorder, "borderType", 0.0f);
    for (const FilterReference* g : {&_adaptiveBrightnessSinter, &_hiKeyLowKeySinter, &_hiKeySinter, &_lowKeySinter}) {
        set(*g, "numberOfTimesteps", 2.0f);
        set(*g, "deltaT", 3.0f);
    }
    set(_structure, "numberOfTimesteps", 2.0f);
    set(_structure, "deltaT", 1.0f);
    set(_structure, "sharpenStrength", 1.5f);
    set(_structure, "sharpenSigma", 5.5f);
    set(_fineStructure, "numberOfTimesteps", 2.0f);
    set(_fineStructure, "deltaT", 7.0f);
    set(_fineStructure, "equalizeKappa", 0.12f);
    set(_fineStructure, "equalizeGamma", 0.45f);
    // Every node that takes a transfer image gets its own tile size, from 0.02 for the adaptive
    // brightness to 0.2 for the low key, and the same histogram width.
    setTileSize(_structure, 0.03125f);
    set(_structure, "structureStrength", 4.0f);
    set(_structure, "structureSpread", 1.05f);
    setTileSize(_softContrastTransfer, 0.05f);
    setTileSize(_adaptiveBrightnessSinter, 0.02f);
    setTileSize(_hiKeyLowKeySinter, 0.167f);
    setTileSize(_hiKeySinter, 0.15f);
    setTileSize(_lowKeySinter, 0.2f);

    // This node has no transfer image and is given the width alone, whereas the nodes in the loop
    // below get both dimensions.
    forwardParameter("originalWidth", _fineStructure);
    for (const FilterReference* t : {&_structure, &_softContrastTransfer, &_adaptiveBrightnessSinter,
                                     &_hiKeyLowKeySinter, &_hiKeySinter, &_lowKeySinter, &_centralProcessing}) {
        forwardParameter("originalWidth", *t);
        forwardParameter("originalHeight", *t);
    }
    const float zero = 0.0f, one = 1.0f;
    // Walks the shared parameter table, so a parameter added there reaches the central processing
    // without a change here.
    for (const ConversionParameter& e : kConversionParameters) {
        // The image size goes to several nodes (above); the handle count follows the handles.
        if (e.control == ParameterControl::None)
            continue;
        // The film-type and stylizing switches also switch the grain and the toning.
        if (e.switches == ParameterGate::FilmTypes)
            forwardParameter(e.name, _grainAndToning, "GrainFilterEnabled");
        // The switch is declared here with default 1 and then drives the toning under that node's
        // own name for it. The forward after this block also sends it to the central processing
        // under its original name.
        if (e.switches == ParameterGate::Stylizing) {
            addParameter(e.name, 1, &one, &zero, &one, 1);
            forwardParameter(e.name, _grainAndToning, "ToneFilterEnabled");
        }
        forwardParameter(e.name, _centralProcessing);
    }
    // Not forwarded to any node: it only influences the choice of output in updateOutputFilter.
    addParameter("inkingDeaktivatedForSaving", 1, &zero, &zero, &one, 1);
    for (const char* name : {"numPoints", "gamma"})
        forwardParameter(name, _centralProcessing);
    // Covers "point0" to "point11", which accompany the point count and gamma forwarded just
    // before.
    for (int p = 0; p < 12; ++p)
        forwardParameter(FastString(("point" + std::to_string(p)).c_str()), _centralProcessing);
    // The grain and toning node receives its image size here, as the loop over the transfer nodes
    // leaves it out.
    for (const char* name : {"grainSliderStrength", "grainSliderSoftness", "originalWidth", "originalHeight",
                             "toningStrength", "toneHueLow", "toneHueHigh", "toneHueBalance", "toneStrengthLow",
                             "toneStrengthHigh"})
        forwardParameter(name, _grainAndToning);
    for (const char* name : {"borderType", "borderSize", "borderSpread", "borderGrunge", "borderRandom"})
        forwardParameter(name, _imageBorder);

    for (const char* name : handleParameterNames)
        forwardHandleParameter(name, _centralProcessing);
    // Only the centre goes to the inking node directly; other control-point values can reach it
    // through the parameter image.
    forwardHandleParameter("center", _inking);
    // The setup needs the full list, since it packs these values into each point's row.
    for (const char* name : handleParameterNames)
        forwardHandleParameter(name, _cpParameterSetup);
}

// Releases the nodes in a chosen order instead of the reverse order of their declaration. The
// central processing goes before the images it reads, and the denoised picture is let go after the
// setup and the central processing that use it.
VarnelFilter::~VarnelFilter()
{
    _imageBorder.reset();
    _grainAndToning.reset();
    _centralProcessing.reset();
    _cpParameterSetup.reset();
    _lowKeySinter.reset();
    _hiKeySinter.reset();
    _hiKeyLowKeySinter.reset();
    _adaptiveBrightnessSinter.reset();
    _fineStructure.reset();
    _softContrastTransfer.reset();
    _structure.reset();
    _denoise.reset();
    _inking.reset();
}

// Returns all thirteen nodes made in the constructor. The order is not the processing order: the
// border comes last although it runs before the grain and toning.
std::vector<FilterReference> VarnelFilter::nodes() const
{
    return {_inking,
            _denoise,
            _softContrastTransfer,
            _structure,
            _fineStructure,
            _adaptiveBrightnessSinter,
            _hiKeyLowKeySinter,
            _hiKeySinter,
            _lowKeySinter,
            _cpParameterSetup,
            _centralProcessing,
            _grainAndToning,
            _imageBorder};
}

// The removed point may have been the last one that was both active and inking, in which case the
// converted picture must come back. The base class handles the removal first, then the output is
// chosen again.
void VarnelFilter::onHandleRemoved(uint64_t id, uintptr_t word)
{
    CombinedFilter::onHandleRemoved(id, word);
    updateOutputFilter();
}

void VarnelFilter::onParameterChanged(int32_t i)
{
    CombinedFilter::onParameterChanged(i);
    // Just these two parameters take part in the choice of output, so other changes do not cause a
    // walk over the handles.
    if (i == parameterIndex("controlPointListEnabled") || i == parameterIndex("inkingDeaktivatedForSaving")) {
        updateOutputFilter();
    } else if (i == parameterIndex("stylizingSectionEnabled")) {
        // Only exactly 1 shows the border; the node then hands the converted image through.
        setFilterEnabled(_imageBorder, valueIs(parameterValues(i), 1.0f));
    }
}

// Runs for each change of a handle value, even a moved centre. That stays cheap because
// updateOutputFilter leaves the output alone when the decision is unchanged.
void VarnelFilter::onHandleParameterChanged(uint64_t id, int32_t pidx)
{
    CombinedFilter::onHandleParameterChanged(id, pidx);
    updateOutputFilter();
}

// The inking view shows while any control point is both active and inking, the control-point list
// is on (anything but exactly 0) and saving has not switched it off.
void VarnelFilter::updateOutputFilter()
{
    // The indices are looked up once, ahead of the loop over the handles.
    const int32_t activated = handleParameterIndex("activated");
    const int32_t inking = handleParameterIndex("inking");
    bool wanted = false;
    for (uint64_t id : handleIds()) {
        const HandleParameterValue* a = handleParameterValues(id, activated);
        const HandleParameterValue* k = handleParameterValues(id, inking);
        // Both values must be 1 on the same control point: one active point and another that is
        // inking do not add up.
        if (a && k && a->values[0] == 1.0f && k->values[0] == 1.0f)
            wanted = true;
    }
    // A missing list switch does not hide the view, nor does a missing saving switch, because
    // valueIs is false for both.
    const bool show = wanted && !_inkingSuppressed && !valueIs(parameterValues("controlPointListEnabled"), 0.0f) &&
                      !valueIs(parameterValues("inkingDeaktivatedForSaving"), 1.0f);
    if (show == _inkingShown)
        return;
    // Recorded before the output is set, so the state already matches if setting it should lead
    // back into this method.
    _inkingShown = show;
    setOutputFilter(show ? _inking : _grainAndToning);
}

} // namespace oru::varnel
