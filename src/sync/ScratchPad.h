#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace oru::sync {

// Per-thread scratch buffers for NUL-terminating a slice of text before a C call. A buffer
// stays the caller's until the same thread asks again; its contents are not kept.
class ScratchPad
{
public:
    static constexpr size_t InlineSize = 1024;

    static ScratchPad& instance();
    // Frees every record; for the final shut-down, when no other thread uses the pad.
    static void destroyInstance();

    char* getBuffer(unsigned size);
    // Gives the record of an ended thread back for the next thread.
    void releaseThread(uint32_t threadId);

    // Diagnostics.
    size_t slotCount() const;
    // Index of the record owned by the thread, or -1.
    long slotOf(uint32_t threadId) const;

    struct Record
    {
        char inlineBuffer[InlineSize];
        char* heap = nullptr;
        size_t heapSize = 0;
        std::atomic<uint32_t> owner{0};
    };

private:
    ScratchPad() = default;
    ~ScratchPad();
    Record* recordOf(uint32_t threadId);

    Record** _records = nullptr;
    size_t _slotCount = 0;
};

} // namespace oru::sync
