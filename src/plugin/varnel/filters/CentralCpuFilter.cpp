/*
 * Converts an input image into RGBA float tiles on the CPU, with up to nine prepared images as
 * further inputs. The constructor declares sources and parameters in an order that index constants
 * and the GPU twin rely on. createImageSource builds an ImageSource, which prepares the curve
 * table, maps a tile's rectangle to each source and creates the Task. computeTiles then reads the
 * parameter snapshot once per tile and hands runs of pixels to CentralConversion. Both the request
 * for sources and the conversion ask centralUsesSource, so they agree on which images take part as
 * long as both give it the same values.
 */
#include "plugin/varnel/filters/CentralCpuFilter.h"

#include "assert/Assert.h"
#include "filtering/LevelsAndCurvesPreprocess.h"
#include "filters/TileRows.h"
#include "plugin/varnel/filters/VarnelCPParameterSetupFilter.h"
#include "text/FastString.h"

#include <algorithm>
#include <array>
#include <string>

namespace oru::varnel {

using filtering::CPUTileGrid;
using filtering::FilterData;
using filtering::TiledInputIterator;
using imaging::ImageTile;
using math::Recti;
using math::Vec2i;

namespace {

void declare(FilterData& f, const char* name, float def, float lo, float hi, uint8_t flags = 0)
{
    // The scalars are passed by address as one-element arrays, hence the component count of 1.
    f.addParameter(name, 1, &def, &lo, &hi, flags);
}

// Names are literals: looked up as they are, where a copy costs an allocation for each of the
// parameters read for every tile and source.
float value(const FilterData& data, const char* name)
{
    // An absent parameter reads as 0, so callers cannot tell it from one that is set to 0.
    const float* v = data.parameterValues(text::FastString(name, text::FastString::Borrow));
    return v ? v[0] : 0.0f;
}

} // namespace

// The order matters because the GPU twin forwards these names by position. Gate parameters come
// first, then numPoints, gamma and the twelve points, then the ungated rest. With four gates the
// curve block fills positions 4 to 17 and the rest starts at 18. Ungated entries of the Handles
// cluster are left out. The list is built on the first call and shared afterwards.
const std::vector<text::FastString>& centralParameterNames()
{
    static const std::vector<text::FastString> names = [] {
        std::vector<text::FastString> n;
        for (const ConversionParameter& e : kConversionParameters)
            if (e.switches != ParameterGate::None)
                n.emplace_back(e.name);
        n.emplace_back("numPoints");
        n.emplace_back("gamma");
        for (int i = 0; i < 12; ++i)
            n.emplace_back(("point" + std::to_string(i)).c_str());
        for (const ConversionParameter& e : kConversionParameters)
            if (e.switches == ParameterGate::None && e.cluster != ParameterCluster::Handles)
                n.emplace_back(e.name);
        n.emplace_back("beImageSize");
        return n;
    }();
    return names;
}

// These are the names the constructor declares as handle parameters, in the same order. The shader
// copies as many declarations by index as this list is long, so a name added here needs its
// addHandleParameter call too.
const std::vector<text::FastString>& centralHandleParameterNames()
{
    static const std::vector<text::FastString> names = [] {
        std::vector<text::FastString> n;
        for (const char* s : {"center", "diameter", "activated", "inking", "brightness", "contrast", "structure",
                              "adaptive_wp", "adaptive_bp", "fine_structure", "selective_colorization"})
            n.emplace_back(s);
        return n;
    }();
    return names;
}

CentralCpuFilter::CentralCpuFilter(bool cacheTiles) : filtering::CPUFilter(99, cacheTiles)
{
    // A source's position here is its index everywhere else. The seven from sinterImage1 to
    // softContrastLscImage must stay next to each other, since computeTiles reaches them as
    // kSinterImage1 + k.
    for (const char* name : {"inputImage", "denoisedImage", "sinterImage1", "sinterImage2", "sinterImageHi",
                             "sinterImageLow", "structureImage", "fineStructureImage", "softContrastLscImage",
                             "cpParameterImage"})
        addSource(name);

    for (const ConversionParameter& e : kConversionParameters)
        if (e.cluster != ParameterCluster::Handles)
            declare(*this, e.name, e.defaultValue, e.minValue, e.maxValue, e.integral ? 1 : 0);
    {
        const float zero[2] = {0, 0}, most[2] = {1000000000, 1000000000};
        addParameter("beImageSize", 2, zero, zero, most);
    }
    // The upper limit of 12 matches the twelve points declared below; raising it means adding
    // points here and in centralParameterNames.
    declare(*this, "numPoints", 2, 2, 12);
    declare(*this, "gamma", 0, -1, 1);
    {
        const float zero[2] = {0, 0}, one[2] = {1, 1};
        // point0 starts at (1, 1) and the other eleven at (0, 0), with both coordinates held to 0
        // to 1.
        addParameter("point0", 2, one, zero, one);
        for (int i = 1; i < 12; ++i)
            addParameter(text::FastString(("point" + std::to_string(i)).c_str()), 2, zero, zero, one);
    }
    // The Handles entries are declared last, after the curve parameters, and without the integral
    // flag.
    for (const ConversionParameter& e : kConversionParameters)
        if (e.cluster == ParameterCluster::Handles)
            declare(*this, e.name, e.defaultValue, e.minValue, e.maxValue);

    {
        // Only the six names in the loop below are signed, from -1 to 1; the other handle
        // parameters run from 0 to 1. activated starts at 1 and diameter at 0.2, the rest at 0.
        const float zero[2] = {0, 0}, one[2] = {1, 1};
        addHandleParameter("center", 2, zero, zero, one);
        const float z = 0, o = 1, m = -1, diameter = 0.2f;
        addHandleParameter("diameter", 1, &diameter, &z, &o);
        addHandleParameter("activated", 1, &o, &z, &o);
        addHandleParameter("inking", 1, &z, &z, &o);
        for (const char* name : {"brightness", "contrast", "structure", "adaptive_wp", "adaptive_bp", "fine_structure"})
            addHandleParameter(name, 1, &z, &m, &o);
        addHandleParameter("selective_colorization", 1, &z, &z, &o);
    }
}

CentralCpuFilter::~CentralCpuFilter() = default;

namespace {

// What centralUsesSource reads. A request asks about every source of every tile while its graph is
// built on one thread; reading all of the parameters by name for each question was a tenth of it.
CentralConversionParameters readSourceParameters(const FilterData& d)
{
    // Fields that do not decide sources stay 0 here, so this result is fit for centralUsesSource
    // but not for a conversion.
    CentralConversionParameters p{};
    for (const ConversionParameter& e : kConversionParameters)
        if (e.member && e.decidesSources)
            p.*(e.member) = value(d, e.name);
    return p;
}

} // namespace

CentralConversionParameters CentralCpuFilter::readParameters(const FilterData& d)
{
    // The two passes split the table on decidesSources, so each entry with a field is read once.
    // Entries without a member pointer have nowhere to go and are skipped.
    CentralConversionParameters p = readSourceParameters(d);
    for (const ConversionParameter& e : kConversionParameters)
        if (e.member && !e.decidesSources)
            p.*(e.member) = value(d, e.name);
    return p;
}

namespace {

// The control points' values that decide which sources are needed; none when the filter has no handles.
std::vector<CentralHandleValues> handleValues(const FilterData& data, const CentralConversionParameters& p)
{
    std::vector<CentralHandleValues> handles;
    // The handleCount parameter acts as a switch here, while the ids come from the snapshot
    // itself. If it is 0, the list stays empty even when the snapshot holds handles.
    if (p.handleCount != 0.0f) {
        handles.reserve(data.handleCount());
        for (uint64_t id : data.handleIds()) {
            CentralHandleValues h;
            auto get = [&](const char* name) {
                // A handle that lacks the parameter counts as 0 for it.
                const FilterData::HandleParameterValue* v = data.getHandleParameter(id, name);
                return v ? v->values[0] : 0.0f;
            };
            h.structure = get("structure");
            h.adaptiveWP = get("adaptive_wp");
            h.adaptiveBP = get("adaptive_bp");
            h.fineStructure = get("fine_structure");
            handles.push_back(h);
        }
    }
    return handles;
}

} // namespace

bool CentralCpuFilter::needsSource(const FilterData& data, int32_t i)
{
    const CentralConversionParameters p = readSourceParameters(data);
    std::vector<CentralHandleValues> handles;
    // Handles are gathered only for the sources whose rule looks at them; the others get an empty
    // list. computeTiles passes the handles for every source, so if a rule outside this range
    // starts to use them, the range must grow or the two answers will differ.
    if (i >= kSinterImage2 && i <= kFineStructureImage)
        handles = handleValues(data, p);
    return centralUsesSource(i, p, handles.data(), static_cast<int>(handles.size()));
}

bool CentralCpuFilter::usesSource(const FilterData& data, const std::vector<Vec2i>&, int32_t i) const
{
    return needsSource(data, i);
}

imaging::Image::Ptr CentralCpuFilter::createImageSource(const ImageList& sources)
{
    // A wrong number of sources or a missing input image gives a null image; the other sources may
    // be null at this point.
    if (!ORU_VERIFY(sources.size() == sourceCount() && sources[0]))
        return {};
    // Tiles twice the usual width: half the jobs, each with its source tiles to collect and its
    // rows to set up, for pixels that are each worked out alone.
    auto* source = new ImageSource(selfReference(), resultSize(sources), sources,
                                   maxTileSize(sources) * math::Vec2i(2, 1),
                                   static_cast<imaging::PixelFormat>(imaging::PfRGBA32F));
    return imaging::Image::create(source->selfPointer());
}

filtering::FilterTask::Ptr CentralCpuFilter::ImageSource::createTask(const filtering::FilterTaskInfo& info)
{
    // The cast is unchecked: info has to be the TaskInfo that belongs to this image source.
    return filtering::FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info)));
}

bool CentralCpuFilter::ImageSource::needsPreprocessing(const FilterData&) const { return true; }

filtering::FilterPreprocessData* CentralCpuFilter::ImageSource::preprocess(const FilterData& data,
                                                                           const std::vector<filtering::SourceTileGrid>&,
                                                                           const filtering::FilterPreprocessData* previous)
{
    // Handing over the previous data is what lets an unchanged curve keep its table.
    return filtering::LevelsAndCurvesPreprocess::preprocess(data, previous);
}

Recti CentralCpuFilter::ImageSource::sourceRect(const FilterData&, const std::vector<Vec2i>&, int32_t i, const Recti& dst)
{
    // The first nine images line up with the result pixel for pixel. A tile covering x 512 to 1024
    // asks for just that range of each, but for the whole of the control-point parameter image,
    // whose rows stand for control points and not for places in the picture.
    if (i >= kInputImage && i < kCpParameterImage)
        return dst;
    if (i == kCpParameterImage)
        return Recti(VarnelCPParameterSetupFilter::parameterImageSize());
    ORU_ASSERT(false);
    return Recti();
}

namespace {

// Five pixels of four floats each make 20 floats per record.
constexpr int kRecordStride = 20; // pixels 0 to 4 of a row

// The first rows of the control-point parameter image, pixels 0 to 4, packed into records.
int readRecords(TiledInputIterator<imaging::PfRGBA32F> it, int handleCount, ControlPointRecord* records)
{
    // Clamping keeps the rows within the fixed array, and a negative count reads nothing.
    const int rows = std::clamp(handleCount, 0, kMaxControlPoints);
    std::array<float, kMaxControlPoints * kRecordStride> image{};
    for (int l = 0; l < rows; ++l) {
        it.moveTo(0, l);
        for (int c = 0; c < 5; ++c) {
            const float* p = it.pixel();
            if (!ORU_VERIFY(p))
                break;
            // Pixel 3 of row 2 lands at 2 * 20 + 4 * 3 = 52. If a pixel is missing, the rest of
            // that row keeps the zeros the array started with.
            std::copy(p, p + 4, image.data() + l * kRecordStride + 4 * c);
            it.next();
        }
    }
    return readControlPointRecords(image.data(), kRecordStride, rows, records);
}

} // namespace

void CentralCpuFilter::Task::computeTiles(const ImageTile::Ptr& destinationTile, const std::vector<CPUTileGrid>& sources,
                                          const FilterData& filterData, const std::vector<Recti>&,
                                          const std::vector<Vec2i>& sourceOffsets)
{
    ORU_ASSERT(sources.size() == 10);
    // The first input tile must exist because its pixel format selects the reader below. On a
    // mismatch the destination tile is left as it came.
    if (sources.size() != kCentralSourceCount || !destinationTile || sources[0].columns() == 0 || !sources[0](0, 0))
        return;

    // Read once per tile: each parameter is looked up by name.
    const CentralConversionParameters parameters = CentralCpuFilter::readParameters(filterData);
    const std::vector<CentralHandleValues> handles = handleValues(filterData, parameters);
    bool used[kCentralSourceCount];
    // A source counts as used only if the values call for it and its grid has tiles. Everything
    // below tests this flag before it builds or moves an iterator.
    for (int i = 0; i < kCentralSourceCount; ++i)
        used[i] = centralUsesSource(i, parameters, handles.data(), static_cast<int>(handles.size())) &&
                  sources[size_t(i)].columns() != 0;

    ControlPointRecord records[kMaxControlPoints];
    int recordCount = 0;
    if (used[kCpParameterImage])
        recordCount = readRecords(inputIterator<imaging::PfRGBA32F>(kCpParameterImage, sources, sourceOffsets),
                                  static_cast<int>(parameters.handleCount), records);

    // Held for the whole call: the table lives in the preprocess data.
    const filtering::FilterImageSource::PreprocessDataPtr pre = preprocessData();
    // The cast gives null if there is no preprocess data or it is of another type, and the
    // conversion then gets a null table.
    const auto* curve = dynamic_cast<const filtering::LevelsAndCurvesPreprocess::PreprocessData*>(pre.get());

    const Vec2i size = info().layout.imageSize;
    const CentralConversion conversion(parameters, static_cast<float>(size.x), static_cast<float>(size.y),
                                       curve ? curve->table : nullptr, records, recordCount);

    CentralConversionRow row;
    // Just one of these four is set up, the one that matches row.layout. A new input format needs
    // a case in the switch here and another in the run loop.
    TiledInputIterator<imaging::PfRGB8> in8;
    TiledInputIterator<imaging::PfRGBA16> in16;
    TiledInputIterator<imaging::PfRGB16> inRgb16;
    TiledInputIterator<imaging::PfRGBA32F> inF;
    // Formats read as they are: a float view would be a converted copy kept with every input tile.
    switch (sources[0](0, 0)->pixelFormat()) {
    case imaging::PfRGB8:
        row.layout = CentralInputLayout::Rgb8;
        in8 = inputIterator<imaging::PfRGB8>(kInputImage, sources, sourceOffsets);
        break;
    case imaging::PfRGB16:
        row.layout = CentralInputLayout::Rgb16;
        inRgb16 = inputIterator<imaging::PfRGB16>(kInputImage, sources, sourceOffsets);
        break;
    case imaging::PfRGBA16:
        row.layout = CentralInputLayout::Rgba16;
        in16 = inputIterator<imaging::PfRGBA16>(kInputImage, sources, sourceOffsets);
        break;
    default:
        row.layout = CentralInputLayout::RgbaFloat;
        inF = inputIterator<imaging::PfRGBA32F>(kInputImage, sources, sourceOffsets);
        break;
    }
    TiledInputIterator<imaging::PfRGB16> denoised;
    if (used[kDenoisedImage])
        denoised = inputIterator<imaging::PfRGB16>(kDenoisedImage, sources, sourceOffsets);
    // planes[0] is sinterImage1 and planes[6] is softContrastLscImage, six sources later.
    TiledInputIterator<imaging::PfRed16> planes[7];
    for (int k = 0; k < 7; ++k)
        if (used[kSinterImage1 + k])
            planes[k] = inputIterator<imaging::PfRed16>(size_t(kSinterImage1 + k), sources, sourceOffsets);
    // A tile of any other size skips the shortcut below: the loop writes only this rectangle, so
    // recycled memory would show old pixels outside it.
    const Recti& rect = info().rect;
    // Every pixel of the task is written: a tile that is the task's rectangle takes recycled memory
    // without its clearing.
    if (destinationTile->size() == Vec2i(rect.width(), rect.height()))
        filtering::rows::filledTarget<imaging::PfRGBA32F>(destinationTile);
    auto out = outputIterator<imaging::PfRGBA32F>(destinationTile);

    // Computed once for the columns of the rectangle and shared by all its rows.
    const CentralConversion::ColumnTerms columns = conversion.columnTerms(rect.mins.x, rect.width());
    // Each row is cut where any source or the output changes tile. With a rectangle 512 wide and
    // input tiles 256 wide, the first run is cut from 512 to 256, x moves to 256, and a second run
    // of 256 ends the row.
    for (int32_t y = rect.mins.y; y < rect.maxs.y; ++y) {
        int32_t x = rect.mins.x;
        while (x < rect.maxs.x) {
            // The longest run over which every used source stays inside one of its tiles.
            int32_t run = rect.maxs.x - x;
            auto place = [&](auto& it) {
                // Every iterator in use has to pass through here before convertRow, as each one
                // may shorten the run further.
                it.moveTo(x, y);
                run = std::min(run, it.runLength());
            };
            place(out);
            switch (row.layout) {
            case CentralInputLayout::Rgb8:
                place(in8);
                row.input = in8.pixel();
                break;
            case CentralInputLayout::Rgba16:
                place(in16);
                row.input = in16.pixel();
                break;
            case CentralInputLayout::Rgb16:
                place(inRgb16);
                row.input = inRgb16.pixel();
                break;
            case CentralInputLayout::RgbaFloat:
                place(inF);
                row.input = inF.pixel();
                break;
            }
            // A null pointer tells the conversion that the image takes no part; the same goes for
            // the planes.
            row.denoised = nullptr;
            if (used[kDenoisedImage]) {
                place(denoised);
                row.denoised = denoised.pixel();
            }
            for (int k = 0; k < 7; ++k) {
                row.planes[k] = nullptr;
                if (used[kSinterImage1 + k]) {
                    place(planes[k]);
                    row.planes[k] = planes[k].pixel();
                }
            }
            // A run of 0 would never advance x, so the rest of this row is given up and the next
            // row starts.
            if (!ORU_VERIFY(run > 0))
                break;
            // x and y are positions in the whole image, not in the tile.
            conversion.convertRow(row, run, x, y, out.pixel(), &columns);
            x += run;
        }
    }
}

} // namespace oru::varnel
