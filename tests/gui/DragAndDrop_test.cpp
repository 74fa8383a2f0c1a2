#include "gui/IExchangeContext.h"
#include "gui/x11/DataObjectWin32.h"
#include "gui/x11/DragContextWin32.h"
#include "gui/x11/DropFiles.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;

namespace {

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
    constexpr std::uint32_t copy = 1, move = 2, link = 4;
    struct Case
    {
        std::uint32_t offered;
        std::uint32_t keys;
        DragOperation allowed;
    };
    for (const Case& c : {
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

    EXPECT_EQ(toDropEffect(DragOperation::Link | DragOperation::Move), link | move);
    EXPECT_EQ(toString(DragOperation::Copy), "DragOperation: Link:0 Copy:1 Move:0");
    EXPECT_EQ(toString(DragOperation::Link | DragOperation::Move), "DragOperation: Link:1 Copy:0 Move:1");
}

TEST(DropFiles, BlockHoldsHeaderAndWideNames)
{
    const std::vector<std::uint8_t> block = buildDropFiles({"/a/b.png", "file:///photos/c%20d.jpg"});
    const std::vector<std::uint8_t> header{20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_GE(block.size(), header.size());
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 20), header);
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
    EXPECT_TRUE(parseDropFiles(buildDropFiles({}).data(), 22).empty());

    struct Case
    {
        const char* entry;
        const char* path;
    };
    for (const Case& c : {Case{"file:///a/b%23c.jpg", "/a/b#c.jpg"}, Case{"FILE://localhost/x", "/x"},
                          Case{"file:///q.jpg?v=1", "/q.jpg"}, Case{"http://host/x", "http://host/x"},
                          Case{"C:/a/b.png", "C:/a/b.png"}})
        EXPECT_EQ(localPathOf(c.entry), c.path) << c.entry;
}

TEST(DropFiles, MalformedBlocksGiveNoNames)
{
    std::vector<std::uint8_t> block = buildDropFiles({"/a.jpg"});
    EXPECT_TRUE(parseDropFiles(block.data(), 10).empty());
    // An offset past the block, and a name without its NUL.
    std::vector<std::uint8_t> bad = block;
    bad[0] = 200;
    EXPECT_TRUE(parseDropFiles(bad.data(), bad.size()).empty());
    EXPECT_TRUE(parseDropFiles(block.data(), block.size() - 4).empty());
    // An 8-bit block reads too; long names are cut as the system's query cuts them.
    std::vector<std::uint8_t> narrow(20, 0);
    narrow[0] = 20;
    const std::string longName = "/" + std::string(300, 'n');
    narrow.insert(narrow.end(), longName.begin(), longName.end());
    narrow.insert(narrow.end(), {0, 0});
    const std::vector<text::FastString> names = parseDropFiles(narrow.data(), narrow.size());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].length(), 259u);
}

TEST(DropFiles, UrlsAndUriLists)
{
    EXPECT_EQ(fileUrlOf(""), "");
    EXPECT_EQ(fileUrlOf("/a/b.png"), "file:///a/b.png");
    EXPECT_EQ(fileUrlOf("C:\\a\\b.png"), "file:///C:\\a\\b.png");
    EXPECT_EQ(encodedFileUri("/my photos/100%.jpg"), "file:///my%20photos/100%25.jpg");
    EXPECT_EQ(splitUriList("# comment\r\nfile:///a\r\nfile:///b\n"),
              (std::vector<text::FastString>{"file:///a", "file:///b"}));
}

TEST(DragContext, DroppedFilesReadAsFileUrls)
{
    IDataObject* files = nullptr;
    ASSERT_EQ(IDataObjectWin32::create("text/uri-list", {"/a/b.png", "/c.jpg"}, &files), S_OK);
    {
        DragContextWin32 context(files, DragOperation::Copy);
        EXPECT_EQ(files->referenceCount(), 2u);
        EXPECT_TRUE(context.hasFormat("text/uri-list"));
        EXPECT_FALSE(context.hasFormat("text/plain"));
        EXPECT_FALSE(context.hasFormat("image/png"));
        std::vector<text::FastString> list;
        EXPECT_TRUE(context.getData("text/uri-list", list));
        EXPECT_EQ(list, (std::vector<text::FastString>{"file:///a/b.png", "file:///c.jpg"}));
        text::FastString first;
        EXPECT_TRUE(context.getData("text/uri-list", first));
        EXPECT_EQ(first, "file:///a/b.png");
        EXPECT_EQ(context.allowedOperations(), DragOperation::Copy);
    }
    EXPECT_EQ(files->release(), 0u);

    IDataObject* text = nullptr;
    ASSERT_EQ(IDataObjectWin32::create("text/plain", {"Grün"}, &text), S_OK);
    DragContextWin32 context(text, DragOperation::Move);
    text->release();
    text::FastString s;
    EXPECT_TRUE(context.getData("text/plain", s));
    EXPECT_EQ(s, "Grün");
    std::vector<text::FastString> notAList;
    test::AssertionRecorder asserts;
    EXPECT_FALSE(context.getData("text/plain", notAList));
}

TEST(DataObject, FormatsMatchAndAreHandedOutAsCopies)
{
    IDataObject* object = nullptr;
    EXPECT_EQ(IDataObjectWin32::create("image/png", {"x"}, &object), E_INVALIDARG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(IDataObjectWin32::create("text/plain", {"abc"}, nullptr), E_INVALIDARG);
    ASSERT_EQ(IDataObjectWin32::create("text/plain", {"abc"}, &object), S_OK);

    FormatEtc text = hglobalFormat(CF_TEXT);
    StgMedium medium;
    ASSERT_EQ(object->getData(text, medium), S_OK);
    EXPECT_EQ(medium.tymed, TYMED_HGLOBAL);
    EXPECT_EQ(medium.hGlobal, (std::vector<std::uint8_t>{'a', 'b', 'c', 0}));
    medium.hGlobal[0] = 'X';
    StgMedium again;
    object->getData(text, again);
    EXPECT_EQ(again.hGlobal[0], 'a');

    FormatEtc stream = text;
    stream.tymed = TYMED_ISTREAM;
    EXPECT_EQ(object->queryGetData(stream), DV_E_FORMATETC);
    EXPECT_EQ(object->queryGetData(hglobalFormat(CF_HDROP)), DV_E_FORMATETC);
    EXPECT_EQ(object->getDataHere(text, medium), DV_E_FORMATETC);
    EXPECT_EQ(object->setData(text, medium, false), E_NOTIMPL);
    EXPECT_EQ(object->dAdvise(), OLE_E_ADVISENOTSUPPORTED);
    IEnumFormatEtc* e = nullptr;
    EXPECT_EQ(object->enumFormatEtc(DATADIR_SET, &e), E_NOTIMPL);
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->queryInterface(IID_IDropTarget, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    object->release();
}

TEST(DataObject, EnumeratorStepsThroughTheFormats)
{
    std::vector<FormatEtc> formats{hglobalFormat(CF_TEXT), hglobalFormat(CF_HDROP)};
    formats[1].targetDevice = std::vector<std::uint8_t>{1, 2, 3};
    IEnumFormatEtc* e = nullptr;
    EXPECT_EQ(IEnumFormatEtcWin32::create(0, formats.data(), &e), E_INVALIDARG);
    EXPECT_EQ(IEnumFormatEtcWin32::create(2, nullptr, &e), E_INVALIDARG);
    ASSERT_EQ(IEnumFormatEtcWin32::create(2, formats.data(), &e), S_OK);

    FormatEtc out[3];
    std::uint32_t fetched = 9;
    EXPECT_EQ(e->next(0, out, &fetched), E_INVALIDARG);
    EXPECT_EQ(e->next(3, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(out[1].cfFormat, CF_HDROP);
    EXPECT_EQ(out[1].targetDevice, formats[1].targetDevice);

    EXPECT_EQ(e->reset(), S_OK);
    EXPECT_EQ(e->skip(2), S_OK);
    EXPECT_EQ(e->skip(1), S_FALSE);
    e->reset();
    e->skip(1);
    IEnumFormatEtc* copy = nullptr;
    ASSERT_EQ(e->clone(&copy), S_OK);
    EXPECT_EQ(copy->next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].cfFormat, CF_HDROP);
    copy->release();
    e->release();
}
