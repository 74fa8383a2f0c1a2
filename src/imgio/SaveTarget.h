#pragma once
// A save goes to a temporary twin beside the target, with the target's extension, and replaces
// the target only once complete: a failed or cancelled save leaves the old file as it was.

#include <string>

namespace oru::imgio::detail {

class SaveTarget
{
public:
    explicit SaveTarget(const std::string& target);
    // Removes the twin unless committed.
    ~SaveTarget();
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;

    const std::string& twinPath() const { return _twin; }
    // Renames the twin over the target; false (twin removed) when that fails.
    bool commit();

private:
    std::string _target;
    std::string _twin;
    bool _committed = false;
};

} // namespace oru::imgio::detail
