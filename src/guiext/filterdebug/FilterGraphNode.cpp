/*
 * Measures and paints one box of the filter graph and keeps its links to other boxes. The view
 * creates boxes through create() and joins them with addConsumer, which also works out each box's
 * level, its longest known distance from the root. Jobs are added as weak references and sorted
 * into categories at every paint, so the bar follows their state without any notification. label()
 * supplies both the text that sizeHint measures and the text that paint draws, so the two have to
 * agree on font and margins.
 */
#include "guiext/filterdebug/FilterGraphNode.h"

#include "assert/Assert.h"
#include "filtering/Filter.h"
#include "filtering/FilterImageSource.h"
#include "filtering/ShaderFilter.h"
#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/Style.h"
#include "imaging/Image.h"
#include "imaging/ImageProxy.h"
#include "imaging/ImageSource.h"
#include "imaging/PixelFormat.h"
#include "text/Format.h"
#include "thread/DependentJob.h"

#include <cmath>
#include <string_view>
#include <typeinfo>

namespace oru::guiext {

using gui::ColorRGBAf;
using gui::GuiRect;
using gui::GuiVec2;
using imaging::ImageSource;
using text::FastString;

namespace {

const ColorRGBAf kBlack(0.0f, 0.0f, 0.0f, 1.0f);

// Indexed by JobCategory, so the order has to follow that enum: entry 0 is JobUnscheduled and
// entry 7, white, is JobGone.
const ColorRGBAf kCategoryColours[FilterGraphNode::JobCategoryCount] = {
    ColorRGBAf(0.7f, 0.8f, 1.0f, 1.0f),  ColorRGBAf(0.0f, 0.5f, 0.0f, 1.0f),
    ColorRGBAf(0.5f, 0.0f, 0.0f, 1.0f),  ColorRGBAf(0.0f, 0.95f, 0.0f, 1.0f),
    ColorRGBAf(0.95f, 0.0f, 0.0f, 1.0f), ColorRGBAf(1.0f, 0.8f, 0.8f, 1.0f),
    ColorRGBAf(1.0f, 1.0f, 0.5f, 1.0f),  ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f),
};

std::string_view stripPrefix(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix ? s.substr(prefix.size()) : s;
}

std::string_view stripSuffix(std::string_view s, std::string_view suffix)
{
    // The length is tested first, because the unsigned subtraction would wrap for a string shorter
    // than the suffix.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix
               ? s.substr(0, s.size() - suffix.size())
               : s;
}

// Fades the colour towards white by state: 0 is nearly white, 1 is half strength, 2 is the full
// colour. A green lamp is filled with (0.9, 1, 0.9), (0.5, 1, 0.5) and (0, 1, 0) in turn. The
// outline is the dark colour in all three states, so an unlit lamp can still be seen.
void drawLamp(gui::Canvas& canvas, const GuiRect& rect, const ColorRGBAf& colour, int state)
{
    const float k = state == 0 ? 0.1f : state == 1 ? 0.5f : 1.0f;
    const ColorRGBAf fill(colour.r * k + (1.0f - k), colour.g * k + (1.0f - k), colour.b * k + (1.0f - k),
                          colour.a * k + (1.0f - k));
    canvas.fillRect(rect, gui::CornerColors(fill));
    const ColorRGBAf outline(colour.r * 0.2f, colour.g * 0.2f, colour.b * 0.2f, colour.a);
    canvas.drawRect(GuiRect(rect.mins + GuiVec2(0.5, 0.5), rect.maxs - GuiVec2(0.5, 0.5)),
                    gui::LineStyle(outline, 1.0));
}

} // namespace

// The self reference can be set only once a shared pointer owns the box. addConsumer needs it to
// enter this box among the consumer's inputs; a box built with the constructor alone would get a
// level but no edge to draw.
FilterGraphNode::Ptr FilterGraphNode::create(const util::SharedPtr<ImageSource>& source)
{
    Ptr node(new FilterGraphNode(source));
    node->_self = node;
    return node;
}

FilterGraphNode::FilterGraphNode(const util::SharedPtr<ImageSource>& source)
    : gui::Widget(false, false), _source(source)
{
    setAutoSize(true);
    updateAutoSize();
}

FilterGraphNode::~FilterGraphNode()
{
    // The box leaves the pane with its last reference.
    if (parent())
        parent()->removeChild(this);
}

util::SharedPtr<ImageSource> FilterGraphNode::embeddedSource(const ImageSource& source)
{
    const auto* proxy = dynamic_cast<const imaging::ImageProxy*>(&source);
    if (!proxy)
        return {};
    // image() reads the embedded image under the proxy's mutex.
    const util::SharedPtr<imaging::Image> image = proxy->image();
    return image ? image->source() : util::SharedPtr<ImageSource>();
}

// Strips from the outside inwards: "class oru::filtering::Blur::ImageSource" becomes "Blur". A
// prefix or suffix that is not there is left alone, so compilers that put no "class " before the
// name work too.
FastString FilterGraphNode::shortClassName(const ImageSource& source)
{
    const FastString full = gui::Widget::demangledTypeName(typeid(source).name());
    std::string_view name(full.c_str(), full.length());
    name = stripPrefix(name, "class ");
    name = stripPrefix(name, "oru::filtering::");
    name = stripSuffix(name, "::ImageSource");
    FastString result{std::string(name)};
    if (const auto* fs = dynamic_cast<const filtering::FilterImageSource*>(&source)) {
        const filtering::FilterReference& ref = fs->filterReference();
        // The shader key is fixed when the filter is built, so it is read without the filter's
        // lock, which a refresh inside a locked tile request would otherwise wait for for ever.
        const filtering::Filter* filter = ref ? ref->unsafeGet() : nullptr;
        if (const auto* shader = dynamic_cast<const filtering::ShaderFilterBase*>(filter))
            result +=
                FastString("\n  : ") + FastString(std::string(stripPrefix(shader->shaderKey(), "filters/")));
    }
    return result;
}

// Lists the class of each source in a proxy chain, outermost first. The sizes come from the
// outermost source and the pixel format from the innermost.
FastString FilterGraphNode::label() const
{
    if (!_source)
        return {};
    FastString text = shortClassName(*_source);
    util::SharedPtr<ImageSource> innermost = _source;
    while (util::SharedPtr<ImageSource> inner = embeddedSource(*innermost)) {
        text += FastString("\n") + shortClassName(*inner);
        innermost = inner;
    }
    const imaging::TileLayout layout = _source->tileLayout();
    text += (text::FormatStream("\nIS: %*x%*\nTS: %*x%* %*") % layout.imageSize.x % layout.imageSize.y %
             layout.tileSize.x % layout.tileSize.y % imaging::pixelFormatToString(innermost->pixelFormat()))
                .str();
    return text;
}

// Both sides are rounded up to even numbers. A text of 101 by 50 gives a box of 192 by 70: the 70
// px square map leaves 122 px for the text and its margins. Without a style or font the text
// counts as 0 by 0 and the box is 40 by 20, so it has to be measured again once a style is there.
GuiVec2 FilterGraphNode::sizeHint()
{
    double tw = 0.0, th = 0.0;
    if (gui::Style* s = style()) {
        if (util::SharedPtr<gui::Font> font = s->font("Default")) {
            const GuiRect bounds = font->boundingBox(label());
            tw = bounds.width();
            th = bounds.height();
        }
    }
    // The text with 10 px margins, and on the right a square tile map as wide as the box is high.
    return GuiVec2(2.0 * std::ceil((tw + th + 40.0) / 2.0), 2.0 * std::ceil((th + 20.0) / 2.0));
}

// Puts this box at least one level below the consumer and passes a raised level on to its own
// inputs. If X and Y are inputs of the root and Y is also an input of X, Y first gets level 1 from
// X; when the root then lifts X to 1, the loop lifts Y to 2, and the direct edge from the root
// leaves it there. The recursion ends where a level is already deep enough, which requires a graph
// without cycles.
void FilterGraphNode::addConsumer(const Ptr& consumer)
{
    if (!ORU_VERIFY(consumer.get() != this) || !consumer)
        return;
    if (_level < consumer->_level + 1) {
        _level = consumer->_level + 1;
        const Ptr self = _self.lock();
        // Levels keep growing down the graph.
        if (self)
            for (const Ptr& input : _inputs)
                input->addConsumer(self);
    }
    // Consumers are held weakly and inputs strongly, so the two directions of an edge form no
    // ownership cycle.
    _consumers.insert(WeakRef(consumer));
    if (const Ptr self = _self.lock())
        consumer->_inputs.insert(self);
}

void FilterGraphNode::addJob(const JobRef& job)
{
    _jobs.insert(job);
    update();
}

void FilterGraphNode::clearJobs()
{
    _jobs.clear();
    update();
}

// A finished state takes precedence over the execution kind. For GL and pool jobs a state below 2
// counts as waiting and 2 as dispatched. An unknown kind ends the count at once with valid false,
// and the counts gathered so far are then partial, so paint draws no bar from them.
FilterGraphNode::JobSummary FilterGraphNode::summarizeJobs() const
{
    JobSummary summary;
    for (const JobRef& ref : _jobs) {
        const util::SharedPtr<thread::DependentJob> job = ref.lock();
        if (!job) {
            ++summary.counts[JobGone];
            continue;
        }
        summary.resultMemory += job->resultMemorySize();
        const std::int32_t state = job->status();
        const std::int32_t kind = job->executionMode();
        int category;
        if (state >= 3)
            category = JobFinished;
        else if (kind == 0)
            category = JobUnscheduled;
        else if (kind == 1)
            category = JobInline;
        else if (kind == 2)
            category = state < 2 ? JobGLWaiting : JobGLDispatched;
        else if (kind == 3)
            category = state < 2 ? JobPoolWaiting : JobPoolDispatched;
        else {
            ORU_ASSERT(false);
            summary.valid = false;
            return summary;
        }
        ++summary.counts[category];
    }
    return summary;
}

void FilterGraphNode::paint(gui::Canvas& canvas)
{
    const double W = width(), H = height();
    const bool hasJobs = !_jobs.empty();
    canvas.fillRect(GuiRect(0, 0, W, H), gui::CornerColors(hasJobs ? ColorRGBAf(0.0f, 0.0f, 0.0f, 0.25f)
                                                                   : ColorRGBAf(1.0f, 1.0f, 1.0f, 0.25f)));
    // The first source behind a proxy whose tiles go to the cache gets an orange strip.
    if (_source)
        for (util::SharedPtr<ImageSource> s = embeddedSource(*_source); s; s = embeddedSource(*s))
            if (s->cachesTiles()) {
                canvas.fillRect(GuiRect(0, 0, 10, H), gui::CornerColors(ColorRGBAf(1.0f, 0.6f, 0.0f, 0.5f)));
                break;
            }

    gui::Style* st = style();
    const util::SharedPtr<gui::Font> font = st ? st->font("Default") : util::SharedPtr<gui::Font>();
    JobSummary summary;
    if (hasJobs) {
        // Taken once per paint, so the bar, its text and the lamps below all show the same moment
        // although jobs go on changing state on other threads.
        summary = summarizeJobs();
        if (!summary.valid)
            return;
        const double total = double(_jobs.size());
        double x = 1.0;
        for (int c = 0; c < JobCategoryCount; ++c) {
            // Every category shows at least 1 px.
            const double w = std::max(1.0, (W - 2.0) * double(summary.counts[c]) / total);
            canvas.fillRect(GuiRect(GuiVec2(x, 1.0), GuiVec2(x + w, 11.0)),
                            gui::CornerColors(kCategoryColours[c]));
            x += w;
        }
        // The first number counts the marked jobs that no longer exist, the second all marked
        // jobs. The shift gives whole MiB, so 3,500,000 bytes show as 3.
        if (font)
            canvas.drawText(GuiRect(0, 0, W, 12),
                            (text::FormatStream("%*/%* jobs, %* MiB memory") % summary.counts[JobGone] %
                             std::uint64_t(_jobs.size()) % (summary.resultMemory >> 20))
                                .str(),
                            gui::TextStyle(font, kBlack));
        canvas.drawRect(GuiRect(GuiVec2(0.5, 0.5), GuiVec2(W - 0.5, 11.5)), gui::LineStyle(kBlack, 1.0));
    }

    // Dispatched work outranks waiting work: one dispatched job gives the full colour however many
    // others wait. Without jobs the counts are 0 and both lamps stay pale.
    const auto lampState = [&](int dispatched, int waiting) {
        return summary.counts[dispatched] ? 2 : summary.counts[waiting] ? 1 : 0;
    };
    drawLamp(canvas, GuiRect(GuiVec2(2, 12), GuiVec2(10, 20)), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f),
             lampState(JobGLDispatched, JobGLWaiting));
    drawLamp(canvas, GuiRect(GuiVec2(2, 20), GuiVec2(10, 28)), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f),
             lampState(JobPoolDispatched, JobPoolWaiting));

    if (font)
        canvas.drawText(GuiRect(GuiVec2(10, 10), GuiVec2(W - (H + 20) + 10, 30)), label(),
                        gui::TextStyle(font, kBlack));

    // The tile map: what the tile cache holds for the source's current version. Asking for tiles at
    // hand never starts a computation.
    if (_source) {
        // With jobs the map gives up 12 px at the top for the bar and as much on the left, so it
        // stays square: a box of 192 by 70 has its map from (134, 12) to (192, 70). The image is
        // stretched to fill it, with a scale of its own for each axis.
        const double inset = hasJobs ? 12.0 : 0.0;
        const GuiRect map(GuiVec2(W - H + inset, inset), GuiVec2(W, H));
        const imaging::TileLayout layout = _source->tileLayout();
        const math::Vec2i size = _source->size();
        // An empty image would make the scale divide by zero.
        if (size.x > 0 && size.y > 0) {
            const GuiVec2 scale(map.width() / size.x, map.height() / size.y);
            const std::uint64_t version = _source->version();
            for (std::int32_t row = 0; row < layout.tileCount.y; ++row)
                for (std::int32_t col = 0; col < layout.tileCount.x; ++col) {
                    const math::Recti r = _source->tileRect(col, row);
                    const GuiRect t(
                        GuiVec2(map.mins.x + r.mins.x * scale.x, map.mins.y + r.mins.y * scale.y),
                        GuiVec2(map.mins.x + r.maxs.x * scale.x, map.mins.y + r.maxs.y * scale.y));
                    // What is at hand, through a proxy's embedded source too; only the current
                    // version counts as cached.
                    std::uint64_t tileVersion = ~std::uint64_t(0);
                    imaging::ImageTile::Ptr tile =
                        _source->getTile(col, row, true, &tileVersion, imaging::RequestHandleCallback());
                    // tileVersion starts with all bits set, so a call that reports no version is
                    // normally treated as a miss, like an outdated tile. A tile that is current
                    // but not valid stays and is painted red.
                    if (tileVersion != version)
                        tile.reset();
                    const ColorRGBAf fill = !tile           ? ColorRGBAf(0.0f, 0.0f, 0.0f, 0.25f)
                                            : tile->valid() ? ColorRGBAf(0.0f, 1.0f, 0.0f, 0.5f)
                                                            : ColorRGBAf(1.0f, 0.0f, 0.0f, 0.85f);
                    canvas.fillRect(t, gui::CornerColors(fill));
                    canvas.drawRect(GuiRect(t.mins + GuiVec2(0.5, 0.5), t.maxs - GuiVec2(0.5, 0.5)),
                                    gui::LineStyle(kBlack, 0.5));
                }
        }
    }
    canvas.drawRect(GuiRect(GuiVec2(0.5, 0.5), GuiVec2(W - 0.5, H - 0.5)), gui::LineStyle(kBlack, 1.0));
}

} // namespace oru::guiext
