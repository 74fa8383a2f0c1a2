#pragma once
// The job that computes a filter image source's pre-processing data at most once per version and
// hands it to the tile tasks of that version.

#include "filtering/FilterImageSource.h"
#include "imaging/ImageSourceJobs.h"

namespace oru::filtering {

class FilterImageSource::PreprocessJob : public imaging::ImageSourceJob
{
public:
    PreprocessJob(const util::SharedPtr<FilterImageSource>& target, const util::SharedPtr<FilterData>& data,
                  std::vector<SourceTileGrid> grids);
    // For callers that hold the target's version lock and read the version under it.
    PreprocessJob(const util::SharedPtr<FilterImageSource>& target, const util::SharedPtr<FilterData>& data,
                  std::vector<SourceTileGrid> grids, std::uint64_t version);
    PreprocessJob(const PreprocessJob& other) = default;

    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new PreprocessJob(*this); }
    std::int32_t precondition() override { return 3; }
    std::uint64_t resultMemorySize() const override { return 0; }
    text::FastString description() const override;
    void compute() override;

    // Where input tile (source, column, row) comes from once the job's dependencies have run.
    void addInput(int32_t source, int32_t column, int32_t row, const imaging::TileSupplier& supplier);
    // Only after the job has run.
    PreprocessDataPtr result() const;

private:
    std::map<SourceTileKey, imaging::TileSupplier> _inputs;
    util::SharedPtr<FilterData> _filterData;
    std::vector<SourceTileGrid> _sourceGrids;
    PreprocessDataPtr _result;
};

} // namespace oru::filtering
