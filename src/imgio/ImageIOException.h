#pragma once
// The exception of the image file layer.

#include <string>

#include "exception/Exception.h"

namespace oru::imgio {

class ImageIOException : public CloneableException<ImageIOException>
{
public:
    // Refused: the system refused a process or thread the work needs (a process limit at its end),
    // which no other file name or folder mends; the message names the limit to raise.
    enum class Kind
    {
        Failed,
        Refused,
    };

    explicit ImageIOException(const std::string& message, Kind kind = Kind::Failed)
        : CloneableException<ImageIOException>(message), _kind(kind)
    {
    }

    // "<what> could not be written" and the cause a failed update's errno names, of the kind it is.
    static ImageIOException notWritten(const std::string& what, int error);

    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

} // namespace oru::imgio
