/*
 * Converts between the toolkit's strings and the blocks held by the platform clipboard, choosing
 * the format from the MIME type: text/plain or text/uri-list, with anything else refused. Each
 * getData and setData that gets past its checks opens the clipboard, moves whole blocks and closes
 * it again before returning. Text is written in two encodings, while getData reads back only the
 * UTF-16 one.
 */
#include "gui/x11/ClipboardWin.h"

#include "assert/Assert.h"
#include "gui/x11/ApplicationWin32.h"
#include "gui/x11/DropFiles.h"
#include "gui/x11/WindowWin32.h"
#include "platform/x11/SystemClipboard.h"
#include "text/Utf.h"

namespace oru::gui {

namespace pw = platform::x11;

namespace {

// Each URI ends with CR LF, the last one too, as text/uri-list prescribes.
std::string uriListOfBlock(const std::vector<std::uint8_t>& block)
{
    std::string list;
    for (const text::FastString& name : parseDropFiles(block.data(), block.size()))
        list += encodedFileUri(name).toStdString() + "\r\n";
    return list;
}

std::vector<std::uint8_t> blockOfUriList(const std::string& list)
{
    return buildDropFiles(splitUriList(list));
}

pw::Hwnd mainWindowHandle()
{
    WindowWin32* w = ApplicationWin32::mainWindow();
    return w ? w->handle() : 0;
}

} // namespace

util::SharedPtr<Clipboard> Clipboard::create()
{
    return util::SharedPtr<Clipboard>(new ClipboardWin());
}

ClipboardWin::ClipboardWin()
{
    // These are free functions that use no member, so the registered codec does not depend on this
    // object's lifetime.
    pw::setClipboardFileListCodec(&uriListOfBlock, &blockOfUriList);
}

bool ClipboardWin::hasFormat(const text::FastString& mimetype)
{
    if (mimetype == "text/plain")
        return pw::isClipboardFormatAvailable(pw::CF_UNICODETEXT);
    if (mimetype == "text/uri-list")
        return pw::isClipboardFormatAvailable(pw::CF_HDROP);
    return false;
}

bool ClipboardWin::getData(const text::FastString& mimetype, text::FastString& data)
{
    if (mimetype != "text/plain")
        return false;
    if (!pw::openClipboard(0))
        return false;
    std::vector<std::uint8_t> block;
    const bool ok = pw::getClipboardData(pw::CF_UNICODETEXT, block);
    pw::closeClipboard();
    // No text on the clipboard is no text read, not an empty one.
    if (!ok)
        return false;
    std::u16string wide;
    // Code units are little-endian: the bytes 41 20 make 0x2041. The bound i + 1 drops an odd last
    // byte, and a missing terminator simply ends the text with the block.
    for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
        const char16_t c = char16_t(block[i] | block[i + 1] << 8);
        if (c == 0)
            break;
        wide += c;
    }
    data = text::fromWString(wide);
    return true;
}

// The text is assigned only for Whole and Cut; for the other answers the caller's string stays as
// it was.
Clipboard::TextRead ClipboardWin::readText(text::FastString& text, std::size_t maxBytes)
{
    std::string utf8;
    switch (pw::readClipboardText(utf8, maxBytes)) {
    case pw::TextRead::Whole:
        text = text::FastString(utf8);
        return TextRead::Whole;
    case pw::TextRead::Cut:
        text = text::FastString(utf8);
        return TextRead::Cut;
    case pw::TextRead::NoText:
        return TextRead::NoText;
    case pw::TextRead::Failed:
        break;
    }
    return TextRead::Failed;
}

bool ClipboardWin::getData(const text::FastString& mimetype, std::vector<text::FastString>& data)
{
    if (mimetype != "text/uri-list")
        return false;
    if (!pw::openClipboard(0))
        return false;
    std::vector<std::uint8_t> block;
    const bool ok = pw::getClipboardData(pw::CF_HDROP, block);
    pw::closeClipboard();
    if (!ok)
        return false;
    // Names are appended, so entries already in the caller's vector remain in front.
    for (const text::FastString& name : parseDropFiles(block.data(), block.size()))
        data.push_back(name);
    return true;
}

bool ClipboardWin::setData(const text::FastString& mimetype, const std::vector<text::FastString>& data)
{
    // Refused before the clipboard is opened, so the user's clipboard stays as it was.
    if (data.empty() || (mimetype != "text/plain" && mimetype != "text/uri-list"))
        return false;
    if (!pw::openClipboard(mainWindowHandle()))
        return false;
    pw::emptyClipboard();
    if (mimetype == "text/plain") {
        // Text is a single string; only a file list may have several entries.
        ORU_ASSERT(data.size() == 1);
        const std::string utf8 = data.front().toStdString();
        // CF_TEXT gets the UTF-8 bytes and one zero byte.
        std::vector<std::uint8_t> bytes(utf8.begin(), utf8.end());
        bytes.push_back(0);
        pw::setClipboardData(pw::CF_TEXT, std::move(bytes));
        std::vector<std::uint8_t> wide;
        // Low byte first, matching what getData puts together. The terminator is a whole code
        // unit, hence two zero bytes.
        for (char16_t c : text::toWString(data.front())) {
            wide.push_back(std::uint8_t(c & 0xFF));
            wide.push_back(std::uint8_t(c >> 8));
        }
        wide.push_back(0);
        wide.push_back(0);
        pw::setClipboardData(pw::CF_UNICODETEXT, std::move(wide));
    } else {
        pw::setClipboardData(pw::CF_HDROP, buildDropFiles(data));
    }
    // The result of closing is the answer, so a caller learns of success only from this last step.
    return pw::closeClipboard();
}

bool ClipboardWin::setData(const text::FastString& mimetype, const text::FastString& data)
{
    return setData(mimetype, std::vector<text::FastString>{data});
}

} // namespace oru::gui
