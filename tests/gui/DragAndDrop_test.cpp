/*
 * Checks the drag-and-drop pieces without a window: which operations a key state leaves, the byte
 * block that carries file names, the conversions between paths and file URLs, and the data object
 * read through a drag context. Paths go into a block with buildDropFiles() and come back with
 * parseDropFiles(), so the tests pin both the exact bytes and the round trip. Data objects are
 * made from a type name and a list of strings, then read directly or through DragContextWin32,
 * which hands files out as URLs. The tests share no state, and each builds its own input.
 */
#include "gui/IExchangeContext.h"
#include "gui/x11/DragContextWin32.h"
#include "gui/x11/DropFiles.h"
#include "gui/x11/IDataObjectWin32.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;

namespace {

// Lays UTF-16 units out low byte first, as the block stores them: 'a' becomes 0x61, 0x00. No
// terminator is added, so the caller's string must contain the NULs itself.
std::vector<std::uint8_t> wideNames(const std::u16string& names)
{
    std::vector<std::uint8_t> out;
    for (char16_t c : names) {
        out.push_back(std::uint8_t(c & 0xFF));
        out.push_back(std::uint8_t(c >> 8));
    }
    return out;
}

} // namespace

TEST(DragOperations, KeysNarrowTheOfferedEffects)
{
    // The effect bits as OLE numbers them. The offered side of the table uses these raw bits and
    // the expected side uses DragOperation, so a mix-up between the two numberings shows.
    constexpr std::uint32_t copy = 1, move = 2, link = 4;
    struct Case
    {
        std::uint32_t offered;
        std::uint32_t keys;
        DragOperation allowed;
    };
    for (const Case& c : {
             // Without modifier keys nothing is narrowed, and each offered operation stays
             // allowed.
             Case{copy | move, 0, DragOperation::Copy | DragOperation::Move},
             Case{copy | move, DragKeyCtrl, DragOperation::Copy},
             Case{copy | move, DragKeyShift, DragOperation::Move},
             // Ctrl+Shift (or Alt) asks for a link, which a source without links cannot give.
             Case{copy | move, DragKeyCtrl | DragKeyShift, DragOperation::None},
             Case{copy | link, DragKeyCtrl | DragKeyShift, DragOperation::Link},
             Case{copy | move | link, DragKeyAlt, DragOperation::Link},
             Case{move, DragKeyCtrl | DragKeyLeftButton, DragOperation::None},
         })
        EXPECT_EQ(allowedDragOperations(c.offered, c.keys), c.allowed) << c.offered << " " << c.keys;

    // The way back to effect bits: Link and Move give 4 | 2 = 6.
    EXPECT_EQ(toDropEffect(DragOperation::Link | DragOperation::Move), link | move);
    EXPECT_EQ(toString(DragOperation::Copy), "DragOperation: Link:0 Copy:1 Move:0");
    EXPECT_EQ(toString(DragOperation::Link | DragOperation::Move), "DragOperation: Link:1 Copy:0 Move:1");
}

TEST(DropFiles, BlockHoldsHeaderAndWideNames)
{
    // One plain path and one URL go in. The URL must be stored as a decoded path, with %20 turned
    // into a space, because readers of the block expect file names.
    const std::vector<std::uint8_t> block = buildDropFiles({"/a/b.png", "file:///photos/c%20d.jpg"});
    // The 20-byte header in little-endian order: the first four bytes hold the offset of the
    // names, 20, and the last four are the flag for wide characters, 1. The drop point and its
    // flag between them stay zero.
    const std::vector<std::uint8_t> header{20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    // Has to be a fatal check: the iterators below step 20 bytes into the block and would run past
    // the end of a shorter one.
    ASSERT_GE(block.size(), header.size());
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 20), header);
    // The length 26 is given because the literal holds NULs and would otherwise end at the first:
    // 8 + 1 for the first name, 15 + 1 for the second, and 1 that closes the list.
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 20, block.end()),
              wideNames(std::u16string(u"/a/b.png\0/photos/c d.jpg\0\0", 26)));
    EXPECT_EQ(parseDropFiles(block.data(), block.size()),
              (std::vector<text::FastString>{"/a/b.png", "/photos/c d.jpg"}));
}

TEST(DropFiles, EntriesThatNameNoLocalFileAreLeftOutNotEmpty)
{
    // An empty name would end the list and lose the files after it.
    const std::vector<std::uint8_t> block =
        buildDropFiles({"file://elsewhere/x.jpg", "file:relative", "/kept.tif", "file:/also.tif"});
    EXPECT_EQ(parseDropFiles(block.data(), block.size()), (std::vector<text::FastString>{"/kept.tif", "/also.tif"}));
    // 22 bytes are the header and one two-byte NUL, which ends the list before any name. The
    // temporary block lives until the whole expression is done, so the pointer stays valid during
    // the call.
    EXPECT_TRUE(parseDropFiles(buildDropFiles({}).data(), 22).empty());

    struct Case
    {
        const char* entry;
        const char* path;
    };
    // An escaped %23 becomes part of the name, while an unescaped "?" starts a query that is cut
    // off. The scheme matches in any case and localhost counts as this machine. Strings that are
    // no file URL, drive paths included, pass through unchanged.
    for (const Case& c : {Case{"file:///a/b%23c.jpg", "/a/b#c.jpg"}, Case{"FILE://localhost/x", "/x"},
                          Case{"file:///q.jpg?v=1", "/q.jpg"}, Case{"http://host/x", "http://host/x"},
                          Case{"C:/a/b.png", "C:/a/b.png"}})
        EXPECT_EQ(localPathOf(c.entry), c.path) << c.entry;
}

TEST(DropFiles, MalformedBlocksGiveNoNames)
{
    // This block has 36 bytes: 20 of header, 12 for the six characters and 4 for the two NULs. The
    // cuts below depend on that layout.
    std::vector<std::uint8_t> block = buildDropFiles({"/a.jpg"});
    // Ten bytes are less than the header, so not even the offset and the flag may be relied on.
    EXPECT_TRUE(parseDropFiles(block.data(), 10).empty());
    // An offset past the block, and a name without its NUL.
    std::vector<std::uint8_t> bad = block;
    // Changes the low byte of the offset, which then points to 200 in a block of 36 bytes.
    bad[0] = 200;
    EXPECT_TRUE(parseDropFiles(bad.data(), bad.size()).empty());
    // Without the last 4 bytes the name runs up to the end of the data. It is dropped, not
    // returned as far as it goes.
    EXPECT_TRUE(parseDropFiles(block.data(), block.size() - 4).empty());
    // An 8-bit block reads too; long names are cut as the system's query cuts them.
    std::vector<std::uint8_t> narrow(20, 0);
    // Only the offset is set. The wide flag at byte 16 stays zero, which makes the names single
    // bytes.
    narrow[0] = 20;
    const std::string longName = "/" + std::string(300, 'n');
    narrow.insert(narrow.end(), longName.begin(), longName.end());
    // One NUL ends the name and the second ends the list.
    narrow.insert(narrow.end(), {0, 0});
    const std::vector<text::FastString> names = parseDropFiles(narrow.data(), narrow.size());
    ASSERT_EQ(names.size(), 1u);
    // The name has 301 characters; 259 is what fits a 260-character path buffer together with its
    // NUL.
    EXPECT_EQ(names[0].length(), 259u);
}

TEST(DropFiles, UrlsAndUriLists)
{
    EXPECT_EQ(fileUrlOf(""), "");
    EXPECT_EQ(fileUrlOf("/a/b.png"), "file:///a/b.png");
    EXPECT_EQ(fileUrlOf("C:\\a\\b.png"), "file:///C:\\a\\b.png");
    // The percent sign must be escaped as well, or a reader would take it for the start of an
    // escape.
    EXPECT_EQ(encodedFileUri("/my photos/100%.jpg"), "file:///my%20photos/100%25.jpg");
    // Both CRLF and a lone LF end a line, lines starting with "#" are skipped, and the final line
    // end adds no empty entry.
    EXPECT_EQ(splitUriList("# comment\r\nfile:///a\r\nfile:///b\n"),
              (std::vector<text::FastString>{"file:///a", "file:///b"}));
}

TEST(DragContext, DroppedFilesReadAsFileUrls)
{
    std::shared_ptr<DataObject> files = IDataObjectWin32::create("text/uri-list", {"/a/b.png", "/c.jpg"});
    ASSERT_TRUE(files);
    {
        DragContextWin32 context(files, DragOperation::Copy);
        EXPECT_TRUE(context.hasFormat("text/uri-list"));
        EXPECT_FALSE(context.hasFormat("text/plain"));
        EXPECT_FALSE(context.hasFormat("image/png"));
        std::vector<text::FastString> list;
        // The type of the output argument chooses the form: a list receives every file, a single
        // string receives only the first.
        EXPECT_TRUE(context.getData("text/uri-list", list));
        EXPECT_EQ(list, (std::vector<text::FastString>{"file:///a/b.png", "file:///c.jpg"}));
        text::FastString first;
        EXPECT_TRUE(context.getData("text/uri-list", first));
        EXPECT_EQ(first, "file:///a/b.png");
        EXPECT_EQ(context.allowedOperations(), DragOperation::Copy);
    }

    // The context keeps the data it reads alive.
    DragContextWin32 context(IDataObjectWin32::create("text/plain", {"Grün"}), DragOperation::Move);
    text::FastString s;
    EXPECT_TRUE(context.getData("text/plain", s));
    EXPECT_EQ(s, "Grün");
    std::vector<text::FastString> notAList;
    // Set up before the mismatched read: a plain text asked for as a list has to be refused with
    // false.
    test::AssertionRecorder asserts;
    EXPECT_FALSE(context.getData("text/plain", notAList));
}

TEST(DataObject, OwnDragsOfferOneTextOrTheLocalFiles)
{
    // The length 7 carries the NUL into the std::string. The text read back ends there, as "abc",
    // and the second list entry has no effect.
    const auto text =
        IDataObjectWin32::create("text/plain", {text::FastString(std::string("abc\0def", 7)), "ignored"});
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->hasFormat("text/plain"));
    EXPECT_FALSE(text->hasFormat("text/uri-list"));
    EXPECT_EQ(text->text(), "abc");
    // nullopt means that the format is not offered at all, which differs from an offered list with
    // no files in it.
    EXPECT_EQ(text->files(), std::nullopt);

    const auto files = IDataObjectWin32::create(
        "text/uri-list", {"file:///photos/c%20d.jpg", "http://host/x.jpg", "file://elsewhere/y"});
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->hasFormat("text/uri-list"));
    EXPECT_FALSE(files->hasFormat("text/plain"));
    EXPECT_EQ(files->text(), std::nullopt);
    // A string that is no file URI is a path already; a URI of another host names no local file.
    EXPECT_EQ(files->files(), (std::vector<text::FastString>{"/photos/c d.jpg", "http://host/x.jpg"}));

    // An empty list is still a list; a text needs its string; other types give no data at all.
    EXPECT_EQ(IDataObjectWin32::create("text/uri-list", {})->files(), std::vector<text::FastString>{});
    EXPECT_EQ(IDataObjectWin32::create("text/plain", {}), nullptr);
    EXPECT_EQ(IDataObjectWin32::create("image/png", {"x"}), nullptr);
}
