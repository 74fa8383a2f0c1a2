#pragma once
// The manager's swap file: space in 512-byte units, handed out first-fit from the freed ranges and
// grown and shrunk in 32 MiB steps, with 64-bit offsets throughout. Internal to the manager.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace oru::memorymanager {

class SwapFile
{
public:
    SwapFile(std::string folder, std::string name, bool privateFolder);
    ~SwapFile();
    SwapFile(const SwapFile&) = delete;
    SwapFile& operator=(const SwapFile&) = delete;

    const std::string& path() const { return _path; }

    // A position for this many bytes, or -1 when the file cannot hold them.
    std::int64_t allocate(std::uint64_t bytes);
    void release(std::int64_t position, std::uint64_t bytes);
    bool write(std::int64_t position, const void* data, std::uint64_t bytes);
    bool read(std::int64_t position, void* data, std::uint64_t bytes);

    // Diagnostics for tests.
    std::uint64_t end();
    std::size_t freeRanges();

    // Totals over every swap file of the process; they survive a manager's release.
    static std::uint64_t discUnits(); // 512-byte units in use
    static std::uint32_t readOperations();
    static std::uint32_t writeOperations();
    static std::uint32_t readKBytes();
    static std::uint32_t writeKBytes();

private:
    static std::string joinPath(const std::string& folder, const std::string& name);
    bool open();
    bool openLocked();
    static std::string nextName(const std::string& base, int step);

    std::string _folder, _name, _path;
    bool _privateFolder;
    std::mutex _allocMutex;
    std::uint64_t _end = 0;
    std::uint64_t _fileSize = 0;
    std::map<std::uint64_t, std::uint64_t> _free; // start -> count, never touching
    std::mutex _ioMutex;
    int _fd = -1;
};

} // namespace oru::memorymanager
