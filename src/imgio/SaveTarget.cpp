#include "imgio/SaveTarget.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

namespace oru::imgio::detail {

namespace {
std::atomic<unsigned> g_counter{0};
}

SaveTarget::SaveTarget(const std::string& target) : _target(target)
{
    const std::filesystem::path p(target);
    // GCC 12 reports an overlap inside libstdc++'s literal + temporary string (an insert at its
    // start), where none can be: a false -Wrestrict.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    const std::string name = "." + p.stem().string() + ".saving-" + std::to_string(::getpid()) + "-" +
                             std::to_string(g_counter.fetch_add(1)) + p.extension().string();
#pragma GCC diagnostic pop
    _twin = (p.parent_path() / name).string();
}

SaveTarget::~SaveTarget()
{
    if (!_committed)
        std::remove(_twin.c_str());
}

bool SaveTarget::commit()
{
    if (std::rename(_twin.c_str(), _target.c_str()) != 0) {
        std::remove(_twin.c_str());
        return false;
    }
    _committed = true;
    return true;
}

} // namespace oru::imgio::detail
