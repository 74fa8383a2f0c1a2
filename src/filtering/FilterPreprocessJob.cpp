#include "filtering/FilterPreprocessJob.h"

#include "assert/Assert.h"
#include "filtering/FilterJobSupport.h"
#include "imaging/TileJobCreation.h"
#include "text/Format.h"

#include <algorithm>
#include <typeinfo>

namespace oru::filtering {

FilterImageSource::PreprocessJob::PreprocessJob(const util::SharedPtr<FilterImageSource>& target,
                                                const util::SharedPtr<FilterData>& data,
                                                std::vector<SourceTileGrid> grids)
    : PreprocessJob(target, data, std::move(grids), target ? target->version() : 0)
{
}

FilterImageSource::PreprocessJob::PreprocessJob(const util::SharedPtr<FilterImageSource>& target,
                                                const util::SharedPtr<FilterData>& data,
                                                std::vector<SourceTileGrid> grids, std::uint64_t jobVersion)
    : _filterData(data), _sourceGrids(std::move(grids))
{
    targetImage = target;
    ORU_ASSERT(targetImage);
    version = jobVersion;
    setTag(text::FastString("PreProc", text::FastString::Borrow));
    if (target) {
        const Filter* filter = target->filterReference()->unsafeGet();
        setName(shortClassName(typeid(*filter)));
    }
}

std::int32_t FilterImageSource::PreprocessJob::compare(const thread::DependentJob& other) const
{
    if (int32_t c = compareJobClasses(*this, other))
        return c;
    const auto& o = static_cast<const PreprocessJob&>(other);
    if (targetImage.get() != o.targetImage.get())
        return std::less<const imaging::ImageSource*>()(targetImage.get(), o.targetImage.get()) ? -1 : 1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(version - o.version));
}

text::FastString FilterImageSource::PreprocessJob::description() const
{
    const imaging::ImageSource* target = targetImage.get();
    text::FormatStream f = text::makeStringBufferFormat("PreprocessJob: ((%*)%*,%*)");
    f = f % (target ? typeid(*target).name() : "") % target % static_cast<unsigned long long>(version);
    return f.str();
}

void FilterImageSource::PreprocessJob::addInput(int32_t source, int32_t column, int32_t row,
                                                const imaging::TileSupplier& supplier)
{
    _inputs[SourceTileKey(source, column, row)] = supplier;
}

FilterImageSource::PreprocessDataPtr FilterImageSource::PreprocessJob::result() const
{
    ORU_ASSERT(_result);
    return _result;
}

void FilterImageSource::PreprocessJob::compute()
{
    auto* target = static_cast<FilterImageSource*>(targetImage.get());
    PreprocessDataPtr current;
    int64_t storedVersion;
    {
        sync::ScopedLock lock(target->_dataMutex);
        current = target->_preprocessData;
        storedVersion = target->_preprocessVersion;
    }
    if (storedVersion == static_cast<int64_t>(version)) {
        _result = current;
        return;
    }

    for (const auto& [key, supplier] : _inputs) {
        const auto [source, column, row] = key;
        if (source < 0 || source >= static_cast<int32_t>(_sourceGrids.size()) || column < 0 || row < 0 ||
            static_cast<uint64_t>(column) >= _sourceGrids[source].columns ||
            static_cast<uint64_t>(row) >= _sourceGrids[source].rows) {
            ORU_ASSERT_MSG(false, "Tile position out of bounds!");
            continue;
        }
        SourceTileGrid& grid = _sourceGrids[source];
        grid.tiles[static_cast<uint64_t>(row) * grid.columns + static_cast<uint64_t>(column)] = supplier();
    }

    FilterPreprocessData* data = target->preprocess(*_filterData, _sourceGrids, current.get());
    PreprocessDataPtr result = data == current.get() ? current : PreprocessDataPtr(data);

    {
        sync::ScopedLock lock(target->_dataMutex);
        // A job that lost the race to another version leaves that version's data in place.
        if (target->_preprocessData.get() == current.get()) {
            target->_preprocessData = result;
            target->_preprocessVersion = static_cast<int64_t>(version);
        }
    }
    _result = result;
}

thread::DependentJobPtr FilterImageSource::createPreprocessJob(const std::vector<imaging::Image::Ptr>& sources,
                                                              thread::JobQueue::Set& existingJobs,
                                                              const util::SharedPtr<FilterData>& snapshot)
{
    const std::set<SourceTileKey> tiles = preprocessTiles(*snapshot);
    if (tiles.empty() && !needsPreprocessing(*snapshot))
        return {};

    util::SharedPtr<FilterImageSource> self = util::staticPointerCast<FilterImageSource>(sharedFromThis());
    const std::uint64_t version = imaging::versionLocked(*this);
    // Every tile of a request asks for the same job (one per source and version): the source grids,
    // a cell for every tile of every source, are built only for the first.
    {
        const thread::DependentJobPtr probe(new PreprocessJob(self, snapshot, {}, version));
        if (thread::DependentJobPtr held = thread::JobQueue::findEqual(existingJobs, *probe))
            return held;
    }

    std::vector<SourceTileGrid> grids(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        SourceTileGrid& g = grids[i];
        g.layout = sources[i]->tileLayout();
        g.columns = static_cast<uint64_t>(std::max(g.layout.tileCount.x, 0));
        g.rows = static_cast<uint64_t>(std::max(g.layout.tileCount.y, 0));
        g.tiles.assign(g.columns * g.rows, imaging::ImageTile::Ptr());
    }
    auto* job = new PreprocessJob(self, snapshot, std::move(grids), version);
    ORU_ASSERT(job->targetImage);

    // The input tiles are CPU tiles already; the job waits for their jobs and reads them itself.
    for (const SourceTileKey& key : tiles) {
        const auto [source, column, row] = key;
        if (source < 0 || static_cast<size_t>(source) >= sources.size()) {
            ORU_ASSERT_MSG(false, "Tile position out of bounds!");
            continue;
        }
        thread::JobSet dependencies;
        job->addInput(source, column, row,
                      createSourceTileJobs(*sources[source], math::Vec2i(column, row), dependencies, existingJobs));
        for (const thread::DependentJobPtr& d : dependencies)
            job->addDependency(d);
    }
    return thread::JobQueue::insert(existingJobs, job);
}

} // namespace oru::filtering
