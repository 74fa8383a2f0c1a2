#include "filtering/FilterPreprocessJob.h"

#include "assert/Assert.h"
#include "text/Format.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace oru::filtering {

namespace {

text::FastString shortClassName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    const size_t colon = name.rfind(':');
    return text::FastString(colon == std::string::npos ? name : name.substr(colon + 1));
}

} // namespace

FilterImageSource::PreprocessJob::PreprocessJob(const util::SharedPtr<FilterImageSource>& target,
                                                const util::SharedPtr<FilterData>& data,
                                                std::vector<SourceTileGrid> grids)
    : _filterData(data), _sourceGrids(std::move(grids))
{
    targetImage = target;
    ORU_ASSERT(targetImage);
    version = target ? target->version() : 0;
    setTag("PreProc");
    if (target) {
        const Filter* filter = target->filterReference()->unsafeGet();
        setName(shortClassName(typeid(*filter)));
    }
}

std::int32_t FilterImageSource::PreprocessJob::compare(const thread::DependentJob& other) const
{
    const std::type_info& mine = typeid(*this);
    const std::type_info& theirs = typeid(other);
    if (mine != theirs)
        return mine.before(theirs) ? -1 : 1;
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
        thread::ScopedLock lock(target->_dataMutex);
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
        thread::ScopedLock lock(target->_dataMutex);
        // A job that lost the race to another version leaves that version's data in place.
        if (target->_preprocessData.get() == current.get()) {
            target->_preprocessData = result;
            target->_preprocessVersion = static_cast<int64_t>(version);
        }
    }
    _result = result;
}

} // namespace oru::filtering
