#include "sync/Mutex.h"

#include <boost/thread/mutex.hpp>

namespace oru::sync {

Mutex::Mutex() : _state(new boost::mutex) {}

Mutex::~Mutex()
{
    delete _state;
}

void Mutex::lock()
{
    _state->lock();
}

void Mutex::unlock()
{
    _state->unlock();
}

bool Mutex::tryLock()
{
    return _state->try_lock();
}

} // namespace oru::sync
