#pragma once
// The system clipboard over the X CLIPBOARD selection, with the calls the clipboard binding expects:
// open, empty, set and get blocks by clipboard format, close. While the program owns the selection
// it answers other clients for TARGETS, UTF8_STRING, "text/plain;charset=utf-8", STRING and
// "text/uri-list"; reading another owner's selection waits a bounded time for its answer. Data too
// large for one request goes and comes in pieces (the INCR protocol).

#include <cstdint>
#include <string>
#include <vector>

namespace oru::platform::x11 {

using Hwnd = unsigned long;

constexpr std::uint32_t CF_TEXT = 1;
constexpr std::uint32_t CF_UNICODETEXT = 13;
constexpr std::uint32_t CF_HDROP = 15;

// GUI thread. Fails while the clipboard is open already or without a display.
bool openClipboard(Hwnd owner);
// Drops the contents; the program becomes the owner when the clipboard is closed.
bool emptyClipboard();
// A block for a format: CF_TEXT the UTF-8 bytes and a NUL, CF_UNICODETEXT UTF-16 units and a NUL
// unit, CF_HDROP a file-list block.
bool setClipboardData(std::uint32_t format, std::vector<std::uint8_t> block);
// The block of a format; false when the owner offers nothing that gives it.
bool getClipboardData(std::uint32_t format, std::vector<std::uint8_t>& block);
// False when taking the selection failed.
bool closeClipboard();
bool isClipboardFormatAvailable(std::uint32_t format);
// True while the program owns the selection.
bool ownsClipboard();

// The file-list block's conversions to and from a text/uri-list, which the GUI layer provides.
void setClipboardFileListCodec(std::string (*toUriList)(const std::vector<std::uint8_t>&),
                               std::vector<std::uint8_t> (*fromUriList)(const std::string&));

// Any selection of another client in a target (the drag-and-drop selection, for one), with the
// same bounded wait; time is the server time of the request that asks (0: the current time).
bool readSelection(const char* selection, const char* target, std::string& data, unsigned long time);

// Puts an answer to another client's selection request on its property: at once, or, for data
// larger than one request may carry, as an incremental (INCR) transfer whose pieces follow as the
// requestor takes them. Reads of such transfers from other owners are incremental likewise.
void sendSelectionData(Hwnd requestor, unsigned long property, unsigned long type, const std::string& bytes);

// Steps the incremental answers on with an event (a requestor took a piece); true when it was one
// of theirs. The message loop does this by itself; modal loops that read events themselves call it.
bool dispatchSelectionEvent(const void* event);

// How long a read waits for the selection's owner.
void setClipboardTimeout(int milliseconds);

} // namespace oru::platform::x11
