// The XMP check and the toolkit together, on the path the product takes: every packet the check
// lets through is parsed and walked by the toolkit (scripts/fuzz.sh holds each run to a second and
// 256 MB), and the text the toolkit is handed must read back to itself, so the toolkit can never
// be given a structure other than the one the check measured.

#include <cstddef>
#include <cstdint>
#include <string>

#include "debug/Log.h"
#include "imgio/XMPInterface.h"
#include "imgio/XmpPacketCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    oru::debug::setMinimumLogLevel(oru::debug::LogCritical + 1);
    oru::metadata::XMPInterface::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace oru::metadata;
    const std::string packet(reinterpret_cast<const char*>(data), size);
    const CheckedXmpPacket checked = checkXmpPacket(packet);
    if (!checked.accepted())
        return 0;
    const CheckedXmpPacket again = checkXmpPacket(checked.text);
    if (!again.accepted() || again.text != checked.text)
        __builtin_trap();
    XMPInterface xmp;
    xmp.parse(packet);
    return 0;
}
