#pragma once
// A test's side of the descriptor list a started program writes (DescriptorList.cpp, started as
// ORU_TEST_DESCRIPTOR_LIST with ORU_TEST_DESCRIPTORS naming where it writes).

#include <fcntl.h>

#include <string>

namespace oru::test {

// Standard input, output and error as this process holds them, in the list's form: all a child
// may inherit.
inline std::string standardStreamsOpen()
{
    std::string text;
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            text += std::to_string(fd) + "\n";
    return text;
}

} // namespace oru::test
