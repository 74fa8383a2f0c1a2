// An edit made in the editor inside the stand-in host, by real input, and its playback by the host
// program: the same picture and metadata.

#include "ProductOnScreenFixture.h"

namespace oru::test {
namespace product_on_screen_test {
namespace {

// Edits a photograph through simulated mouse and keyboard input, then checks that the recorded
// setting reproduces the result in a separate host process. A second thread plays the user: it
// waits for the dialog hook to hand over the editor, drives it, and leaves its failures and the
// last setting text in shared locals. The main thread meanwhile is inside the filter call and
// reads those locals only after it returns. The descriptor then goes to disk for the playback, and
// both TIFFs are compared byte by byte and by selected tags.
TEST_F(Product, AnEditInTheHostIsRecordedAndItsPlaybackGivesTheSamePictureAndMetadata)
{
    hostapp::HostDocumentFile doc = hostapp::loadHostDocument(photo, {});
    hostapp::HostCore& core = *doc.host;
    {
        const std::string base = fs::path(photo).filename().string();
        std::vector<std::uint8_t> name;
        // Each character becomes two bytes, low byte first, so K is stored as 4B 00. This equals
        // UTF-16LE for ASCII file names.
        for (char c : base)
            name.push_back(std::uint8_t(c)), name.push_back(0);
        core.setComplexProperty(host::fourCC("unnm"), 0, name);
    }
    core.setPlayInfo(host::kPlayShowDialog);

    std::atomic<bool> ended{false};
    std::promise<varnel::ApplicationPhotoshop*> shown;
    std::future<varnel::ApplicationPhotoshop*> shownApp = shown.get_future();
    // The promise can be fulfilled only once: a second dialog during this test would make
    // set_value throw.
    varnel::PhotoshopVarnel::setDialogHook([&shown](varnel::ApplicationPhotoshop& app) { shown.set_value(&app); });

    std::vector<std::string> failures;
    std::string afterRedo;
    std::thread person([&] {
        // Until the editor shows, or the host's call ended without it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        // The wait is cut into slices of 100 ms so that the flag and the deadline are looked at
        // between them; one long wait would not notice a host call that ended early.
        while (shownApp.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            if (ended || std::chrono::steady_clock::now() > end) {
                failures.push_back("the editor never showed");
                return;
            }
        EditorDriver editor(shownApp.get(), ended);
        Session session(editor);
        session.run([this](int x, int y) { click(x, y); },
                    [this](int x0, int y0, int x1, int y1) { drag(x0, y0, x1, y1); },
                    [this](KeySym k, KeySym m) { key(k, m); });
        failures = session.failures;
        afterRedo = session.afterRedo;
    });

    const std::int16_t answer = runFilter(core, ended, person);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    ASSERT_TRUE(failures.empty());
    ASSERT_EQ(answer, 0);

    // Stays -1 when the descriptor has no such entry, so a missing key fails the comparison below.
    std::int32_t state = -1;
    std::string conf;
    for (const hostapp::DescriptorEntry& entry : core.descriptor()) {
        if (entry.key == host::fourCC("dRes"))
            state = entry.asInteger();
        if (entry.key == host::fourCC("conf"))
            conf = entry.asText();
    }
    EXPECT_EQ(state, 5104);
    FastString recordedState;
    ASSERT_TRUE(text::base64DecodeToString(FastString(conf), recordedState));
    // The recorded text carries the terminating zero of its buffer.
    const auto trimmed = [](std::string t) {
        // Only the end is trimmed, and on both sides of the comparison: a text ending in a newline
        // and a zero equals the same text without them, while inner line breaks still count.
        while (!t.empty() && (t.back() == '\0' || t.back() == '\n'))
            t.pop_back();
        return t;
    };
    EXPECT_EQ(trimmed(recordedState.toStdString()), trimmed(afterRedo))
        << "the host records the setting the editor showed at OK";

    const fs::path edited = work / "edited.tif", recorded = work / "recorded.desc", played = work / "played.tif";
    core.commitOutput();
    hostapp::saveHostDocument(core, edited.string(), doc.metadata, doc.profile);
    {
        const std::vector<std::uint8_t> bytes = core.descriptorBytes();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the playback process opens it.
        std::ofstream(recorded, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        std::streamsize(bytes.size()));
    }

    // The recorded setting played back by the host program, without a window.
    const e2e::RunResult run = e2e::run({ORU_HOST, "--play", recorded.string(), photo, played.string()}, work);
    ASSERT_EQ(run.status, 0) << run.err;
    const Raster a = readTiff(edited), b = readTiff(played);
    // Two empty rasters would compare equal with no differing byte.
    ASSERT_FALSE(a.bytes.empty());
    EXPECT_EQ(int(a.width), core.width());
    EXPECT_EQ(int(a.height), core.height());
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.bits, b.bits);
    // Must stop the test on a mismatch, since the loop indexes both buffers by the first one's
    // size.
    ASSERT_EQ(a.bytes.size(), b.bytes.size());
    std::size_t differ = 0, first = a.bytes.size();
    int most = 0;
    std::string where;
    for (std::size_t i = 0; i < a.bytes.size(); ++i)
        if (a.bytes[i] != b.bytes[i]) {
            if (differ++ == 0)
                first = i;
            most = std::max(most, std::abs(int(a.bytes[i]) - int(b.bytes[i])));
            // Samples the 1st, 101st, 201st difference and so on, to keep the message short. The
            // position assumes three one-byte samples per pixel: at width 100, byte 3005 is pixel
            // 1001, printed as 1,10.
            if (differ % 100 == 1)
                where += " " + std::to_string(i / 3 % a.width) + "," + std::to_string(i / 3 / a.width);
        }
    // Byte for byte: a value the recording cannot hold shifts the grain's pick at scattered pixels.
    EXPECT_EQ(differ, 0u) << "first at byte " << first << " of " << a.bytes.size() << ", most " << most << " at" << where;

    // The photograph's camera tags and colour profile are kept in both.
    if (std::string(ORU_EXIFTOOL).empty())
        GTEST_SKIP() << "exiftool is not installed; the metadata is not compared";
    const auto in = e2e::exiftoolTags(ORU_EXIFTOOL, photo, work);
    for (const fs::path& out : {edited, played}) {
        const auto tags = e2e::exiftoolTags(ORU_EXIFTOOL, out.string(), work);
        for (const char* name : {"Make", "Model", "DateTimeOriginal", "ExposureTime", "FNumber", "ISO",
                                 "ProfileDescription"}) {
            std::string value;
            // The name must follow a colon, so a key ending in :Make matches but one ending in
            // :LensMake does not. The last match wins.
            for (const auto& [k, v] : in)
                if (k.size() > std::strlen(name) && k.compare(k.size() - std::strlen(name), std::string::npos, name) == 0 &&
                    k[k.size() - std::strlen(name) - 1] == ':')
                    value = v;
            // A tag the source photograph lacks cannot be lost.
            if (value.empty())
                continue;
            bool kept = false;
            // The group before the name is not compared, so a value that moved to another group
            // still counts as kept.
            for (const auto& [k, v] : tags)
                kept |= v == value && k.size() > std::strlen(name) &&
                        k.compare(k.size() - std::strlen(name), std::string::npos, name) == 0;
            EXPECT_TRUE(kept) << out.filename() << " lost " << name << " = " << value;
        }
    }
}

} // namespace
} // namespace product_on_screen_test

} // namespace oru::test
