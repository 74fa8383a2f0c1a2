/*
 * Returns fixed identity strings and build flags, and keeps two process-wide host flags that start
 * false and change only through their setters.
 */
#include "plugin/varnel/host_integration/photoshop/filter/ProductIdentity.h"

#include <atomic>

namespace oru::varnel {

namespace {
// Each flag is atomic by itself, but the two are not updated as a pair: between the two setter
// calls a reader can see one new and one old value.
std::atomic<bool> s_hostIsPhotoshop{false};
std::atomic<bool> s_dialogRequested{false};
} // namespace

text::FastString productName()
{
    return text::FastString("Tonvale 2");
}
text::FastString productNameNoBlanks()
{
    return text::FastString("Tonvale2");
}
text::FastString productVersion()
{
    return text::FastString("5.0.1.61");
}
text::FastString productRevision()
{
    return text::FastString("61");
}
text::FastString hostCode()
{
    return text::FastString("ps");
}
text::FastString productCodeName()
{
    return text::FastString("varnel");
}
text::FastString productAbbreviation()
{
    return text::FastString("tvl2");
}
text::FastString pluginIdentifier()
{
    // Built from the other two getters on each call, so the part after the prefix is now "tvl2.ps"
    // and follows any change to them.
    return text::FastString("com.ferrow.") + productAbbreviation() + "." + hostCode();
}

bool isPhotoshopPlugin()
{
    return true;
}
bool isLightroomPlugin()
{
    return false;
}
bool isStandalone()
{
    return false;
}

bool hostIsPhotoshop()
{
    return s_hostIsPhotoshop;
}
bool dialogRequested()
{
    return s_dialogRequested;
}
void setHostIsPhotoshop(bool value)
{
    s_hostIsPhotoshop = value;
}
void setDialogRequested(bool value)
{
    s_dialogRequested = value;
}

} // namespace oru::varnel
