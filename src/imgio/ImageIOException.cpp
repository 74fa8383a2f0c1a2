/*
 * Turns the errno of a failed write into an exception whose kind is Refused for EAGAIN and Failed
 * otherwise.
 */
#include "imgio/ImageIOException.h"

#include "filesystem/SaveTarget.h"

#include <cerrno>

namespace oru::imgio {

ImageIOException ImageIOException::notWritten(const std::string& what, int error)
{
    return ImageIOException(what + " could not be written" + filesystem::causeOfFailedUpdate(error),
                            error == EAGAIN ? Kind::Refused : Kind::Failed);
}

} // namespace oru::imgio
