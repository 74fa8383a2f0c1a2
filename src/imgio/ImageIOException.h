#pragma once
// The exception of the image file layer.

#include <string>

#include "exception/Exception.h"

namespace oru::imgio {

class ImageIOException : public CloneableException<ImageIOException>
{
public:
    explicit ImageIOException(const std::string& message) : CloneableException<ImageIOException>(message) {}
};

} // namespace oru::imgio
