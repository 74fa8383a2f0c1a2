#pragma once

// Objects of a management class with the values of the properties the caller names. The classes
// are answered from the system's own tables (/proc, /sys); a class can also be supplied by a
// provider, which is how tests and other platforms feed it.

#include "text/FastString.h"

#include <boost/any.hpp>

#include <functional>
#include <list>
#include <map>
#include <vector>

namespace oru::eos {

class WMIAccess
{
public:
    // Property name -> unsigned short, unsigned long, FastString, unsigned long long, bool or empty.
    using PropertyMap = std::map<text::FastString, boost::any>;
    using ObjectList = std::list<PropertyMap>;
    // All objects of a class with every property it knows; names are matched without regard to case.
    using ClassProvider = std::function<std::vector<PropertyMap>()>;

    WMIAccess() = default;
    ~WMIAccess();
    WMIAccess(const WMIAccess&) = delete;
    WMIAccess& operator=(const WMIAccess&) = delete;

    bool init();
    // 0 success (also without objects), 1 not connected, 2 the query failed.
    int query(const text::FastString& className, ObjectList& result, const std::vector<text::FastString>& properties,
              const text::FastString& condition);
    // As query; after a successful query 2 without and 4 with more than one object.
    int queryValue(const text::FastString& className, const text::FastString& property, boost::any& value);
    void close();

    // Replaces (or with an empty provider, restores) the answer for one class, process-wide.
    static void setClassProvider(const text::FastString& className, ClassProvider provider);
    // The query text that query runs.
    static text::FastString queryText(const text::FastString& className, const text::FastString& condition);

private:
    bool _connected = false;
};

} // namespace oru::eos
