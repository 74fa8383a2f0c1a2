#pragma once
// Who the product is, for the constants store and the filter instance, and the two host facts the
// filter instance records for the process.

#include "text/FastString.h"

namespace oru::varnel {

text::FastString productName();
text::FastString productNameNoBlanks();
text::FastString productVersion();
text::FastString productRevision();
text::FastString hostCode();
text::FastString productCodeName();
text::FastString productAbbreviation();
// Reverse-domain identifier of the plug-in; nothing reads it yet.
text::FastString pluginIdentifier();

bool isPhotoshopPlugin();
bool isLightroomPlugin();
bool isStandalone();

// False until a filter instance sets them; they keep the last instance's values.
bool hostIsPhotoshop();
bool dialogRequested();
void setHostIsPhotoshop(bool value);
void setDialogRequested(bool value);

} // namespace oru::varnel
