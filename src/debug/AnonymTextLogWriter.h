#pragma once
// The log file writer of the plug-in: no source file names, assertion paths cut to file names,
// and silence after one mebibyte of record text with one notice.

#include "debug/TextLogWriter.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace oru::plugin_common {

// Wraps a FileLogWriter: writes no source file names, shortens source paths in assertion texts
// to their file names, and stops after one mebibyte of record text with one notice.
// Its owner removes it from the dispatcher before releasing it.
class AnonymTextLogWriter : public debug::ILogWriter
{
public:
    static constexpr std::uint64_t SizeLimit = 0x100000;

    // `append`: adds to the file's end instead of starting it afresh.
    explicit AnonymTextLogWriter(const char* path, bool append = false);
    ~AnonymTextLogWriter() override;

    void write(const char* sourceFile, int line, int level, const char* text) override;

    std::uint64_t bytesWritten() const { return _bytesWritten; }

    // The text with the directories of an assertion's source path removed. Answers the text
    // itself when nothing changes, else a copy in the calling thread's scratch buffer.
    static const char* anonymize(const char* text, std::size_t* length);

private:
    std::unique_ptr<debug::FileLogWriter> _writer;
    std::uint64_t _bytesWritten = 0;
    bool _noticeWritten = false;
};

} // namespace oru::plugin_common
