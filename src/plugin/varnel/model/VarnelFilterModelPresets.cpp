// The handlers of the film, toning, vignette, burned-edge and curve parameters.

#include "plugin/common/filtering/LacDataValue.h"
#include "plugin/varnel/model/FilmTypes.h"
#include "plugin/varnel/model/FinishingPresets.h"
#include "plugin/varnel/model/ToningPresets.h"
#include "plugin/varnel/model/VarnelFilterModel.h"

namespace oru::varnel {

using text::FastString;

namespace {

// Clears the re-entry flag however the handler ends.
class InProgress
{
public:
    // The destructor clears the flag instead of restoring its earlier state, so guards must not
    // nest. Both users first call mayUpdateToning, which lets them through only while the flag is
    // false.
    explicit InProgress(bool& flag) : _flag(flag) { _flag = true; }
    ~InProgress() { _flag = false; }
    InProgress(const InProgress&) = delete;
    InProgress& operator=(const InProgress&) = delete;

private:
    bool& _flag;
};

} // namespace

bool VarnelFilterModel::presetIsNew(const FastString& twin, int value)
{
    return !replayingHistory() && parameterValue<int>(twin) != value;
}

bool VarnelFilterModel::mayUpdateToning()
{
    // More than a test: during a replay the strengths go to the filter here, because their sliders
    // have no forwarding of their own.
    if (replayingHistory()) {
        forwardToningStrengths();
        return false;
    }
    return !_toningUpdateInProgress;
}

void VarnelFilterModel::onFilmTypeChanged(int value)
{
    const FastString twin("filmTypesPresets_intern");
    if (!presetIsNew(twin, value))
        return;
    const FilmTypeValues film = filmTypeValues(value);
    setParameterValue(FastString("grainSliderStrength"), film.grainStrength);
    setParameterValue(FastString("grainSliderSoftness"), film.grainSoftness);
    setParameterValue(FastString("sensR"), film.sensR);
    setParameterValue(FastString("sensYe"), film.sensYe);
    setParameterValue(FastString("sensG"), film.sensG);
    setParameterValue(FastString("sensCy"), film.sensCy);
    setParameterValue(FastString("sensB"), film.sensB);
    setParameterValue(FastString("sensMg"), film.sensMg);
    // Setting the curve value runs onCurveChanged, which sends the curve to the filter.
    if (auto* curve = dynamic_cast<pluginfilter::LacDataValue*>(findValue(FastString("lacdata"))))
        curve->set(film.curve);
    // Written last. Writing the twin calls this handler again, and that call stops at presetIsNew
    // because the twin now equals value.
    setParameterValue(twin, value);
}

void VarnelFilterModel::onToningPresetChanged(int value)
{
    const FastString twin("toningPresets_intern");
    if (!presetIsNew(twin, value))
        return;
    const ToningPresetValues p = toningPresetValues(value);
    // No guard is held here, so the strength writes run their handlers. This one scales both tone
    // strengths by the old ratios; the exact strengths written after it correct that and renew the
    // ratios. With old ratios of 1 for low and 0 for high, value 19 first gives low 37 and high 0;
    // low 11 then pulls toningStrength down to 11, and high 37 brings it back to 37. Writing
    // toningStrength last would scale the exact strengths again.
    setParameterValue(FastString("toningStrength"), p.toningStrength);
    setParameterValue(FastString("toneHueLow"), p.toneHueLow);
    setParameterValue(FastString("toneStrengthLow"), p.toneStrengthLow);
    setParameterValue(FastString("toneHueBalance"), p.toneHueBalance);
    setParameterValue(FastString("toneHueHigh"), p.toneHueHigh);
    setParameterValue(FastString("toneStrengthHigh"), p.toneStrengthHigh);
    // Sends the exact pair even if the sliders already held these values and no handler ran.
    setFilterParameters({{"toneStrengthHigh", p.toneStrengthHigh}, {"toneStrengthLow", p.toneStrengthLow}});
    setParameterValue(twin, value);
}

void VarnelFilterModel::onToningStrengthChanged()
{
    if (!mayUpdateToning())
        return;
    // The writes below run onToneStrengthChanged, which returns while the flag is set. Otherwise
    // the ratios would be recomputed from one new and one old strength.
    InProgress guard(_toningUpdateInProgress);
    const float s = parameterValue<float>(FastString("toningStrength"));
    // With ratios of 0.5 and 1, a strength of 80 gives 40 and 80. At 0 both strengths become 0 but
    // the ratios stay, so moving the slider up again brings back the same balance.
    const float high = parameterValue<float>(FastString("toneStrengthHighRelative")) * s;
    const float low = parameterValue<float>(FastString("toneStrengthLowRelative")) * s;
    if (high > low) {
        setParameterValue(FastString("toneStrengthHigh"), high);
        setParameterValue(FastString("toneStrengthLow"), low);
    } else {
        setParameterValue(FastString("toneStrengthLow"), low);
        setParameterValue(FastString("toneStrengthHigh"), high);
    }
    setFilterParameters({{"toningStrength", s}, {"toneStrengthLow", low}, {"toneStrengthHigh", high}});
}

void VarnelFilterModel::onToneStrengthChanged()
{
    if (!mayUpdateToning())
        return;
    InProgress guard(_toningUpdateInProgress);
    const float high = parameterValue<float>(FastString("toneStrengthHigh"));
    const float low = parameterValue<float>(FastString("toneStrengthLow"));
    const float m = low > high ? low : high;
    // Both strengths at 0 keep the ratios: nothing to divide by.
    if (static_cast<double>(m) > 1e-8) {
        // Scales the larger ratio to 1: strengths of 20 and 40 give 0.5 and 1.
        const float r = 1.0f / m;
        setParameterValue(FastString("toneStrengthHighRelative"), high * r);
        setParameterValue(FastString("toneStrengthLowRelative"), low * r);
    }
    // Runs onToningStrengthChanged, which the flag stops, so the strengths just read are not
    // scaled again.
    setParameterValue(FastString("toningStrength"), m);
    setFilterParameters({{"toneStrengthHigh", high}, {"toneStrengthLow", low}});
}

void VarnelFilterModel::forwardToningStrengths()
{
    setFilterParameters({{"toningStrength", parameterValue<float>(FastString("toningStrength"))},
                         {"toneStrengthLow", parameterValue<float>(FastString("toneStrengthLow"))},
                         {"toneStrengthHigh", parameterValue<float>(FastString("toneStrengthHigh"))}});
}

void VarnelFilterModel::onVignettePresetChanged(int value)
{
    const FastString twin("vignettePresets_intern");
    if (!presetIsNew(twin, value))
        return;
    const VignettePresetValues v = vignettePresetValues(value);
    setParameterValue(FastString("vigStrength"), v.strength);
    setParameterValue(FastString("vigShape"), v.shape);
    setParameterValue(FastString("vigSize"), v.size);
    setParameterValue(FastString("vignetteCenterX"), v.centerX);
    setParameterValue(FastString("vignetteCenterY"), v.centerY);
    setParameterValue(twin, value);
}

void VarnelFilterModel::onBurnEdgesPresetChanged(int value)
{
    const FastString twin("burnEdgesPresets_intern");
    if (!presetIsNew(twin, value))
        return;
    const BurnEdgesPresetValues v = burnEdgesPresetValues(value);
    // The order must match kSides, since one index picks from both: i = 1 pairs v.right with
    // "beStrengthRight".
    const BurnEdgeValues* edges[4] = {&v.left, &v.right, &v.top, &v.bottom};
    static const char* const kSides[4] = {"Left", "Right", "Top", "Bottom"};
    for (int i = 0; i < 4; ++i)
        setParameterValue(FastString("beStrength") + FastString(kSides[i]), edges[i]->strength);
    for (int i = 0; i < 4; ++i)
        setParameterValue(FastString("beSize") + FastString(kSides[i]), edges[i]->size);
    for (int i = 0; i < 4; ++i)
        setParameterValue(FastString("beTransition") + FastString(kSides[i]), edges[i]->transition);
    setParameterValue(twin, value);
}

// Has no replay test, unlike the preset handlers: it derives only filter values, so a curve put
// back by the history reaches the filter too.
void VarnelFilterModel::onCurveChanged()
{
    auto* value = dynamic_cast<pluginfilter::LacDataValue*>(findValue(FastString("lacdata")));
    if (!value)
        return;
    const filtering::LevelsAndCurvesData curve(value->data());
    auto ref = filterReference();
    if (!ORU_VERIFY(ref))
        return;
    const size_t n = curve.nodeCount();
    auto locked = ref->lock();
    // The count includes the two end nodes: 3 inner nodes give 5 points, with point0 for the high
    // node, point1 for the low one and point2 to point4 for the inner ones. The lock is held until
    // the last point is written, so the count and the points change together.
    locked->setParameter(FastString("numPoints"), static_cast<float>(n + 2));
    locked->setParameter(FastString("gamma"), curve.gamma());
    auto setPoint = [&locked](size_t i, const filtering::LevelsAndCurvesData::Point& p) {
        const float xy[2] = {p.x, p.y};
        locked->setParameterValues(locked->parameterIndex(FastString("point") + FastString::fromInt(int64_t(i))), 2,
                                   xy);
    };
    setPoint(0, curve.highNode());
    setPoint(1, curve.lowNode());
    for (size_t i = 0; i < n; ++i)
        setPoint(i + 2, curve.getNode(i));
}

} // namespace oru::varnel
