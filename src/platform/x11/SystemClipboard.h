#pragma once
// The system clipboard over the X CLIPBOARD selection, with the calls the clipboard binding expects:
// open, empty, set and get blocks by clipboard format, close. While the program owns the selection
// it answers other clients for TARGETS, UTF8_STRING, "text/plain;charset=utf-8", STRING and
// "text/uri-list". Reading another owner's selection is one transfer with one deadline for all of
// it and a cap on its size; every property the owner writes is checked before use, and a malformed
// one ends the read (logged). Data too large for one request goes and comes in pieces (the INCR
// protocol).

#include <cstddef>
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
// The block of a format; false when the owner offers nothing that gives it. Another owner's text is
// kept to its first kMaxSelectionBytes.
bool getClipboardData(std::uint32_t format, std::vector<std::uint8_t>& block);

// The most any read of another client's selection keeps.
constexpr std::size_t kMaxSelectionBytes = 16u << 20;

// How a read of the clipboard's text ended.
enum class TextRead
{
    // All of it.
    Whole,
    // Its first maxBytes (ended at a character).
    Cut,
    // No text on the clipboard.
    NoText,
    // The owner did not answer in time, or broke the protocol.
    Failed,
};
// The clipboard's text as UTF-8, at most maxBytes of it: one transfer (without asking for TARGETS
// first) before one deadline. Needs no open clipboard.
TextRead readClipboardText(std::string& text, std::size_t maxBytes);
// False when taking the selection failed.
bool closeClipboard();
bool isClipboardFormatAvailable(std::uint32_t format);
// True while the program owns the selection.
bool ownsClipboard();

// The file-list block's conversions to and from a text/uri-list, which the GUI layer provides.
void setClipboardFileListCodec(std::string (*toUriList)(const std::vector<std::uint8_t>&),
                               std::vector<std::uint8_t> (*fromUriList)(const std::string&));

// Any selection of another client in a target (the drag-and-drop selection, for one), with the
// same deadline and cap (false for a value beyond it); time is the server time of the request that
// asks (0: the current time).
bool readSelection(const char* selection, const char* target, std::string& data, unsigned long time);

// Puts an answer to another client's selection request on its property: at once, or, for data
// larger than one request may carry, as an incremental (INCR) transfer whose pieces follow as the
// requestor takes them. Reads of such transfers from other owners are incremental likewise.
void sendSelectionData(Hwnd requestor, unsigned long property, unsigned long type, const std::string& bytes);

// Steps the incremental answers on with an event (a requestor took a piece); true when it was one
// of theirs. The message loop does this by itself; modal loops that read events themselves call it.
bool dispatchSelectionEvent(const void* event);

// How long a read may take in all, from the request to the last piece.
void setClipboardTimeout(int milliseconds);

} // namespace oru::platform::x11
