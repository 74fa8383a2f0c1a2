#pragma once
// Small filters for graph, combined-filter and switch tests: declared sources and parameters, and
// image sources that only have a size (no pixels are ever computed through them).

#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "filtering/Filter.h"
#include "filtering/FilterImageSource.h"
#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace oru::filtering::test {

class SizedTask : public FilterTask
{
public:
    explicit SizedTask(FilterImageSource* s) : FilterTask(s) {}
};

class SizedSource : public FilterImageSource
{
public:
    SizedSource(const FilterReference& f, math::Vec2i size) : FilterImageSource(f, size, imaging::PfRGB16) {}
    imaging::TileLayout tileLayout() const override
    {
        return imaging::TileLayout(size(), math::Vec2i(256, 256), math::Vec2i(0, 0), size());
    }
    FilterTask::Ptr createTask(const FilterTaskInfo&) override { return FilterTask::Ptr(new SizedTask(this)); }
};

// Result: an image of the first source's size (64 x 64 without sources), shrunk by "shrink" pixels.
// Declares "gain" (1 component), "pair" (2) and the handle parameter "radius".
class GraphTestFilter : public Filter
{
public:
    explicit GraphTestFilter(std::initializer_list<const char*> sources = {"src"}, uint64_t maxHandles = 4,
                             const char* suffix = "")
        : Filter(maxHandles, false)
    {
        for (const char* s : sources)
            addSource(s);
        const float lo[2] = {-10, -10}, hi[2] = {10, 10}, def[2] = {1, 1};
        addParameter(text::FastString("gain") + suffix, 1, def, lo, hi);
        addParameter(text::FastString("pair") + suffix, 2, def, lo, hi);
        addHandleParameter(text::FastString("radius") + suffix, 1, def, lo, hi);
    }

    imaging::Image::Ptr createImageSource(const ImageList& sources) override
    {
        ++created;
        if (onCreate)
            onCreate();
        math::Vec2i size = sources.empty() || !sources[0] ? math::Vec2i(64, 64) : sources[0]->size();
        size = math::Vec2i(size.x - shrink, size.y - shrink);
        auto source = (new SizedSource(selfReference(), size))->selfPointer();
        return imaging::Image::create(source);
    }

    // The base cannot take an empty (unused) source yet; one level is all such cases need here.
    imaging::ImagePyramid::Ptr createResultImagePyramid(const PyramidList& sources) override
    {
        for (const auto& s : sources) {
            if (s)
                continue;
            ImageList images;
            for (const auto& p : sources)
                images.push_back(p ? p->getLevel(0) : imaging::Image::Ptr());
            return imaging::ImagePyramid::fromImage(createImageSource(images));
        }
        return Filter::createResultImagePyramid(sources);
    }

    bool usesSource(const FilterData& data, const std::vector<math::Vec2i>& sizes, int32_t i) const override
    {
        for (int32_t u : optionalSources)
            if (u == i)
                return false;
        return Filter::usesSource(data, sizes, i);
    }

    void invalidate() override
    {
        ++invalidations;
        Filter::invalidate();
    }

    void onParameterChanged(int32_t i) override
    {
        changes.push_back(i);
        Filter::onParameterChanged(i);
    }

    std::function<void()> onCreate;
    int created = 0;
    int invalidations = 0;
    int shrink = 0;
    std::vector<int32_t> optionalSources;
    std::vector<int32_t> changes;
};

inline FilterReference makeGraphFilter(std::initializer_list<const char*> sources = {"src"}, uint64_t maxHandles = 4,
                                       const char* suffix = "")
{
    return (new GraphTestFilter(sources, maxHandles, suffix))->sharedFromThis();
}

inline GraphTestFilter* graphFilter(const FilterReference& ref)
{
    return static_cast<GraphTestFilter*>(ref->unsafeGet());
}

// An input pyramid of one image of that size; its source is made by a filter that is kept alive
// through the source's reference.
inline imaging::ImagePyramid::Ptr makeInput(math::Vec2i size)
{
    FilterReference owner = makeGraphFilter({});
    auto source = (new SizedSource(owner, size))->selfPointer();
    return imaging::ImagePyramid::fromImage(imaging::Image::create(source));
}

// Collects log texts while it lives.
class LogRecorder : public debug::ILogWriter
{
public:
    LogRecorder() : _previousLevel(debug::minimumLogLevel())
    {
        debug::setMinimumLogLevel(0);
        debug::addLogWriter(this);
    }
    ~LogRecorder() override
    {
        debug::removeLogWriter(this);
        debug::setMinimumLogLevel(_previousLevel);
    }
    void write(const char*, int, int level, const char* text) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _texts.emplace_back(text);
        _levels.push_back(level);
    }
    // Records containing part (at the given level, when one is given).
    int count(const std::string& part, int level = -1) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        int n = 0;
        for (size_t i = 0; i < _texts.size(); ++i)
            n += _texts[i].find(part) != std::string::npos && (level < 0 || _levels[i] == level);
        return n;
    }
    std::vector<std::string> texts() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _texts;
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _texts;
    std::vector<int> _levels;
    int _previousLevel;
};

} // namespace oru::filtering::test
