/*
 * Stands in for the conversion filter so that tests can see what a model sends to it. The
 * constructor declares the image sources, the plain parameters and the control-point handle
 * parameters with their ranges and defaults. When a parameter changes, its name is appended to a
 * list, which tests clear before the step they watch, and value() reads back what the filter now
 * holds. Tests create the filter with make() and get from the shared reference back to this type
 * with fakeConversion().
 */
#pragma once
// A filter that declares the conversion's parameters and control-point parameters by name, with
// the conversion filter's ranges and defaults, and records which parameters were written.

#include "filtering/Filter.h"
#include "imaging/Image.h"
#include "math/Rect.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace oru::test {

class FakeConversionFilter : public filtering::Filter
{
public:
    FakeConversionFilter() : filtering::Filter(99, false)
    {
        for (const char* s : {"originalImage", "texture1", "texture2"})
            addSource(text::FastString(s));
        // The numbers after each name list are minimum, maximum and default, in that order.
        declare({"globalBrightness", "hiBrightness", "medBrightness", "loBrightness", "adaptiveBrightness",
                 "globalContrast", "softContrast", "globalStructure", "hiStructure", "medStructure", "loStructure",
                 "fineStructure", "sensR", "sensYe", "sensG", "sensCy", "sensB", "sensMg", "vigStrength",
                 "toneHueBalance", "borderSize", "borderSpread", "borderGrunge", "grainSliderSoftness"},
                -100, 100, 0);
        declare({"adaptiveWP", "adaptiveBP", "protectShadows", "protectHighlights", "beStrengthLeft",
                 "beStrengthRight", "beStrengthTop", "beStrengthBottom", "beSizeLeft", "beSizeRight", "beSizeTop",
                 "beSizeBottom", "beTransitionLeft", "beTransitionRight", "beTransitionTop", "beTransitionBottom",
                 "toneStrengthHigh", "toneStrengthLow", "toningStrength"},
                0, 100, 0);
        declare({"colorFilterHue"}, 0, 359, 0);
        declare({"toneHueLow"}, 0, 359, 30);
        declare({"toneHueHigh"}, 0, 359, 50);
        declare({"colorFilterStrength"}, 0, 200, 0);
        declare({"vigShape"}, 2.0f, 4.5f, 2.0f);
        declare({"vigSize"}, 0, 100, 50);
        declare({"grainSliderStrength"}, 1, 500, 500);
        declare({"vignetteCenterX", "vignetteCenterY"}, 0, 1, 0.5f);
        declare({"borderRandom"}, 0, 9999, 0);
        declare({"borderType"}, 0, 14, 0);
        declare({"mainControlsEnabled", "controlPointListEnabled", "colorFilterSectionEnabled",
                 "filmTypesSectionEnabled", "stylizingSectionEnabled"},
                0, 1, 1);
        declare({"inkingDeaktivatedForSaving"}, 0, 1, 0);
        declare({"originalWidth", "originalHeight"}, 0, 100000, 0);
        // Counts the two end points of the curve as well, hence the minimum of 2; the maximum of
        // 12 matches the point parameters declared below.
        declare({"numPoints"}, 2, 12, 2);
        declare({"gamma"}, -1, 1, 0);
        // Each point is an x, y pair in 0..1. point0 starts at (1, 1) and the others at (0, 0), so
        // with the default count of 2 the curve runs straight between (0, 0) and (1, 1).
        for (int i = 0; i < 12; ++i) {
            const float d[2] = {i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f}, lo[2] = {0, 0}, hi[2] = {1, 1};
            addParameter(text::FastString(("point" + std::to_string(i)).c_str()), 2, d, lo, hi);
        }

        const float c[2] = {0.5f, 0.5f}, clo[2] = {0, 0}, chi[2] = {1, 1};
        addHandleParameter(text::FastString("center"), 2, c, clo, chi);
        handle("diameter", 0, 1, 0.2f);
        handle("activated", 0, 1, 1);
        handle("inking", 0, 1, 0);
        // Control-point amounts run from -1 to 1, while the global sliders of similar name run
        // over 100 units.
        for (const char* n :
             {"brightness", "contrast", "structure", "adaptive_wp", "adaptive_bp", "fine_structure"})
            handle(n, -1, 1, 0);
        handle("selective_colorization", 0, 1, 0);
    }

    // The new object is handed straight to a shared reference, which then keeps it alive.
    static filtering::FilterReference make() { return (new FakeConversionFilter)->sharedFromThis(); }

    imaging::Image::Ptr createImageSource(const ImageList&) override
    {
        return util::makeShared<imaging::Image>(imaging::ImageSource::Ptr(), math::Recti(math::Vec2i(8, 8)));
    }

    void onParameterChanged(int32_t i) override
    {
        // Stores the name before passing the change on to the base class. The list keeps order and
        // repeats, so tests can check the sequence and number of changes.
        written.push_back(getParameterName(i).c_str());
        filtering::Filter::onParameterChanged(i);
    }

    float value(const char* name) const { return parameterValues(text::FastString(name))[0]; }
    float value(const char* name, int component) const
    {
        // Component 0 is x and 1 is y for two-part parameters such as "point3".
        return parameterValues(text::FastString(name))[component];
    }

    std::vector<std::string> written;

private:
    void declare(std::initializer_list<const char*> names, float lo, float hi, float def)
    {
        // addParameter takes the default before the limits, unlike this helper: "toneHueLow" with
        // 0, 359, 30 is passed on as default 30, minimum 0, maximum 359.
        for (const char* n : names)
            addParameter(text::FastString(n), 1, &def, &lo, &hi);
    }
    void handle(const char* name, float lo, float hi, float def)
    {
        addHandleParameter(text::FastString(name), 1, &def, &lo, &hi);
    }
};

inline FakeConversionFilter& fakeConversion(const filtering::FilterReference& f)
{
    // The cast is unchecked, so the reference must hold a filter from make(). The result does not
    // share ownership; keep the FilterReference alive while using it.
    return *static_cast<FakeConversionFilter*>(f->unsafeGet());
}

} // namespace oru::test
