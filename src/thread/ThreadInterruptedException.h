#pragma once

#include "exception/Exception.h"

namespace oru::thread {

// Ends an interruptible wait or sleep of a thread that was asked to stop.
class ThreadInterruptedException : public CloneableException<ThreadInterruptedException>
{
public:
    ThreadInterruptedException() : CloneableException<ThreadInterruptedException>(std::string()) {}
};

} // namespace oru::thread
