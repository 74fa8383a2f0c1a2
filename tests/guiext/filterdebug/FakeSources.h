#pragma once
// Image sources that compute nothing and read the inputs a test gives them, proxies over them, and
// a tile job that names one of them: enough to build filter graphs of any shape.

#include "imaging/Image.h"
#include "imaging/ImageProxy.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/PixelFormat.h"

#include <vector>

namespace oru::guiext::test {

class FakeSource : public imaging::ImageSource
{
public:
    static util::SharedPtr<FakeSource> create(math::Vec2i size = math::Vec2i(64, 48),
                                              math::Vec2i tile = math::Vec2i(32, 32))
    {
        return util::staticPointerCast<FakeSource>((new FakeSource(size, tile))->selfPointer());
    }
    imaging::TileLayout tileLayout() const override { return _layout; }
    void collectInputSources(imaging::ImageSourceList& list) override
    {
        list.insert(list.end(), inputs.begin(), inputs.end());
    }
    // Filled by the test; strong, as a filter's source holds its inputs.
    imaging::ImageSourceList inputs;

private:
    FakeSource(math::Vec2i size, math::Vec2i tile)
        : imaging::ImageSource(size, imaging::PfRGBA8), _layout(size, tile, math::Vec2i(0, 0), size)
    {
    }
    imaging::TileLayout _layout;
};

inline util::SharedPtr<imaging::ImageSource> makeProxy(const util::SharedPtr<imaging::ImageSource>& inner)
{
    return (new imaging::ImageProxy(imaging::Image::create(inner), false))->selfPointer();
}

class FakeSourceJob : public imaging::ImageSourceJob
{
public:
    explicit FakeSourceJob(const util::SharedPtr<imaging::ImageSource>& source, bool asTarget = false)
    {
        (asTarget ? targetImage : requestingImage) = source;
    }
    std::int32_t compare(const thread::DependentJob& other) const override
    {
        return this < &other ? -1 : this == &other ? 0 : 1;
    }
    thread::DependentJob* clone() const override { return new FakeSourceJob(*this); }
    std::int32_t precondition() override { return Cpu; }
    text::FastString description() const override { return "fake"; }
    void compute() override {}
    std::uint64_t resultMemorySize() const override { return memory; }
    std::uint64_t memory = 0;
};

} // namespace oru::guiext::test
