/*
 * Builds an XML error from any of three text types, turning each into the std::string that the
 * cloneable base takes.
 */
#pragma once

#include "exception/Exception.h"
#include "text/FastString.h"

namespace oru::xml {

class XmlException : public CloneableException<XmlException>
{
public:
    explicit XmlException(const text::FastString& message) : CloneableException<XmlException>(message.toStdString()) {}
    explicit XmlException(const std::string& message) : CloneableException<XmlException>(message) {}
    // A literal would otherwise convert equally well to either string type.
    explicit XmlException(const char* message) : CloneableException<XmlException>(std::string(message)) {}
};

} // namespace oru::xml
