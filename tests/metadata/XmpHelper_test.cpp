// The XMP helper behind its wall, seen from the caller: a helper that dies, hangs, answers badly or
// is missing costs the file its XMP metadata and nothing else, with one warning naming why.

#include "metadata/XmpHelper.h"

#include "binary_parse/ByteArrayCursor.h"
#include "imgio/JpegTestUtil.h"
#include "imgio/Metadata.h"
#include "metadata/MetaDataParser.h"
#include "metadata/MetadataFixtures.h"
#include "metadata/XmpHelperFixture.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace xmp_helper_test {

using namespace oru::metadata;
using oru::test::TiffBuilder;
using namespace oru::test::xmp_helper_fixture;

namespace {

const std::string kPacket =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='4'/>"
    "</rdf:RDF></x:xmpmeta>";

std::vector<uint8_t> tiffWith(const std::string& packet)
{
    TiffBuilder t(false);
    t.directory({{271, 2, 8, TiffBuilder::ascii("Gullcam")},
                 {700, 7, uint32_t(packet.size()), std::vector<uint8_t>(packet.begin(), packet.end())}});
    return t.bytes().data();
}

// A run's processor time and its idle time, both `seconds`.
XmpHelperTime within(unsigned seconds)
{
    const std::chrono::milliseconds s = std::chrono::seconds(seconds);
    return XmpHelperTime{s, s};
}

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Fault
{
    const char* what;
    const char* script; // empty: no helper at all
    const char* why;    // the beginning of the reason given
};

const Fault kFaults[] = {
    {"missing", "", "the XMP helper is missing ("},
    {"killed", "kill -9 $$", "the XMP helper ended on signal 9"},
    {"crashed", "kill -SEGV $$", "the XMP helper ended on signal 11"},
    {"hanging", "exec sleep 600", "the XMP helper made no progress for 1 s"},
    {"hanging with its output closed", "exec >&- 0<&-; exec sleep 600",
     "the XMP helper made no progress for 1 s"},
    {"failing", "exit 1", "the XMP helper failed (exit status 1)"},
    {"answering garbage", "cat >/dev/null; printf 'no frames here'",
     "the XMP helper's answer is unreadable (it does not begin as an answer)"},
    {"answering a frame cut short", "cat >/dev/null; printf 'ORUXMP6\\nP\\377\\377\\0\\0ab'",
     "the XMP helper's answer is unreadable (a frame is cut off or too long)"},
    {"answering without an end", "cat >/dev/null; printf 'ORUXMP6\\nP\\001\\0\\0\\0a\\001\\0\\0\\0b'",
     "the XMP helper's answer is unreadable (it has no end)"},
};

std::string answerWithRating(const std::string& rating)
{
    std::string answer(frames::kHead);
    frames::append(answer, frames::Namespace, "xmp", "http://ns.adobe.com/xap/1.0/");
    frames::append(answer, frames::Property, "xmp:Rating", rating);
    frames::append(answer, frames::End, frames::kOk, "");
    return answer;
}

// Waits (within a bound) for the process numbered in `pidFile` to end; true once it has, or when
// none was started.
bool endsSoon(const std::string& pidFile)
{
    const std::string text = readFile(pidFile);
    const pid_t pid = pid_t(std::atoi(text.c_str()));
    if (pid <= 0)
        return true;
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return errno == ESRCH;
    pollfd p{pidfd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, 20000) == 1;
    ::close(pidfd);
    return ended;
}

} // namespace

// The answer ends at its End frame: what the helper leaves behind holding the socket neither makes a
// whole answer wait nor outlives the call. A helper that makes no progress is killed with its group.
TEST(XmpHelper, TheAnswerEndsAtItsEndAndNothingTheHelperStartedOutlivesIt)
{
    struct Case
    {
        const char* what;
        std::string script;
        XmpHelperResult result;
        const char* rating;
        // A helper that answers is waited for as long as a busy machine may need.
        unsigned seconds;
    };
    Folder folder;
    const std::string child = folder.path + "/child";
    const Case cases[] = {
        {"answering, then leaving a child on the socket",
         "cat >/dev/null; printf '" + printfBytes(answerWithRating("4")) + "'; sleep 600 & echo $! >" + child,
         XmpHelperResult::Answered, "4", 60},
        {"hanging with a child", "sleep 600 & echo $! >" + child + "; exec sleep 600",
         XmpHelperResult::Stalled, "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(child.c_str());
        Folder helperFolder;
        StandIn helper(helperFolder, c.script, c.seconds);
        const XmpHelperRun run = runXmpHelper(protocol::kVerbRead, std::string(), kPacket, within(c.seconds));
        EXPECT_EQ(run.result, c.result) << run.failure;
        std::string rating;
        for (const auto& [path, value] : run.answer.properties)
            if (path == "xmp:Rating")
                rating = value;
        EXPECT_EQ(rating, c.rating);
        // A helper killed before it could start its child leaves none; one that answered started it.
        if (c.result == XmpHelperResult::Answered) {
            EXPECT_FALSE(readFile(child).empty());
        }
        EXPECT_TRUE(endsSoon(child)) << "the helper's child is left running";
    }
}

// A system that refuses the helper's process (a container's process limit) is asked again for a
// while; then the run says it could not start, apart from a missing helper.
static void refusedProcessesAreTriedAgainThenNamed()
{
    // A user of no other process, with none allowed; the superuser would not be held by the limit.
    const bool superuser = ::geteuid() == 0;
    if (superuser) {
        ASSERT_EQ(::setresuid(uid_t(3999999990u), uid_t(3999999990u), 0), 0);
    }
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &was), 0);
    rlimit none = was;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &none), 0);
    XmpHelperLimits limits;
    limits.program = "/bin/true";
    setXmpHelperLimits(limits);
    const XmpHelperRun run = runXmpHelper(protocol::kVerbRead, std::string(), kPacket, within(10));
    // The leak check at the end starts a thread of its own.
    ::setrlimit(RLIMIT_NPROC, &was);
    if (superuser)
        ::setresuid(0, 0, 0);
    EXPECT_EQ(run.result, XmpHelperResult::NotStarted);
    // Naming the limit to raise.
    EXPECT_EQ(run.failure, "the XMP helper could not be started, also when tried again (" +
                               std::string(std::strerror(EAGAIN)) +
                               "); is the process limit (ulimit -u) of 0 too low? raise it");
}

TEST(XmpHelper, ARefusedProcessIsTriedAgainThenSaidNotToStart)
{
    oru::test::runInAFreshProcess(refusedProcessesAreTriedAgainThenNamed);
}

// A read whose helper the system refused kept only the photographer's fields: its save fails with
// that cause, even once the limit lets a helper start again, instead of passing for a success.
static void aReadRefusedItsHelperFailsItsSave()
{
    const bool superuser = ::geteuid() == 0;
    if (superuser) {
        ASSERT_EQ(::setresuid(uid_t(3999999990u), uid_t(3999999990u), 0), 0);
    }
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
        "xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' xmp:Rating='4' xmpMM:InstanceID='xmp.iid:1'/>"
        "</rdf:RDF></x:xmpmeta>";
    const std::vector<uint8_t> file = tiffWith(packet);
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &was), 0);
    rlimit none = was;
    none.rlim_cur = 0;
    oru::imgio::Metadata metadata;
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &none), 0);
    oru::binary_parse::ByteArrayCursor cursor(file.data(), file.size());
    const bool read = oru::imgio::readMetadataFromByteArray(metadata, cursor, oru::text::FastString());
    ::setrlimit(RLIMIT_NPROC, &was);
    ASSERT_TRUE(read);
    Folder folder;
    const std::vector<uint8_t> blank = tiffWith("");
    const std::string saved = folder.path + "/.out.saving-1-2.tif";
    std::ofstream(saved, std::ios::binary).write(reinterpret_cast<const char*>(blank.data()), blank.size());
    errno = 0;
    const bool written = metadata.writeToNewFile(oru::text::FastString(saved));
    const int error = errno;
    if (superuser)
        ::setresuid(0, 0, 0);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EAGAIN);
    EXPECT_TRUE(metadata.leftOutSaid());
    EXPECT_EQ(readFile(saved), std::string(blank.begin(), blank.end()));
}

TEST(XmpHelper, AReadThatTheSystemRefusedItsHelperFailsItsSave)
{
    oru::test::runInAFreshProcess(aReadRefusedItsHelperFailsItsSave);
}

// The answer is decoded frame by frame: a flood of frames within the answer's size is refused at
// the first frame past a bound, the helper killed then, not once 64 MB have come and been kept.
TEST(XmpHelper, AFloodOfFramesIsRefusedAtTheFirstFramePastTheBounds)
{
    Folder folder;
    std::string frames;
    for (int i = 0; i < 100000; ++i)
        frames::append(frames, frames::Property, "", "");
    std::ofstream(folder.path + "/head", std::ios::binary) << frames::kHead;
    std::ofstream(folder.path + "/frames", std::ios::binary) << frames;
    Folder helperFolder;
    StandIn helper(
        helperFolder,
        "cat >/dev/null; cat " + folder.path + "/head; while :; do cat " + folder.path + "/frames; done", 60);
    const XmpHelperRun run = runXmpHelper(protocol::kVerbRead, std::string(), kPacket, within(60));
    EXPECT_EQ(run.result, XmpHelperResult::BadAnswer);
    EXPECT_EQ(run.failure, "the XMP helper's answer is unreadable (it holds too many properties)");
}

namespace {

// The soft limit of a /proc/PID/limits line ("Max processes  0  0  processes").
std::string limitOf(const std::string& limits, const std::string& name)
{
    const std::size_t at = limits.find(name);
    if (at == std::string::npos)
        return "?";
    std::istringstream line(limits.substr(at + name.size()));
    std::string soft;
    line >> soft;
    return soft;
}

std::string statusOf(const std::string& status, const std::string& name)
{
    const std::size_t at = status.find("\n" + name + ":");
    if (at == std::string::npos)
        return "?";
    std::istringstream line(status.substr(at + name.size() + 2));
    std::string value;
    line >> value;
    return value;
}

} // namespace

// The helper takes its limits and rights before it reads a byte: no processes of its own, no file
// growth when reading and no more than a packet's when writing, few descriptors, no new privileges
// and a filter of its system calls. Read from the running helper, held there by the tests' hold.
TEST(XmpHelper, TheHelperTakesItsLimitsBeforeItReadsAByte)
{
    for (const bool writes : {false, true}) {
        SCOPED_TRACE(writes ? "writing" : "reading");
        Folder folder;
        const std::string fifo = folder.path + "/hold";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string file = folder.path + "/out.tif";
        const std::vector<uint8_t> tiff = tiffWith("");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), tiff.size());
        std::string request = kPacket;
        if (writes) {
            request = std::string(frames::kHead);
            frames::append(request, frames::SetText, "xmp:Rating", "4");
        }
        Folder helperFolder;
        StandIn helper(helperFolder,
                       "ORU_XMP_HELPER_TEST_HOLD='" + fifo + "' exec '" + xmpHelperPath() + "' \"$@\"", 30);
        XmpHelperRun run;
        std::thread caller([&] {
            run = runXmpHelper(writes ? protocol::kVerbWrite : protocol::kVerbRead,
                               writes ? file : std::string(), request, within(30));
        });
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        pollfd p{fd, POLLIN, 0};
        std::string limits, status;
        char text[64] = {};
        if (::poll(&p, 1, 30000) == 1 && ::read(fd, text, sizeof text - 1) > 0) {
            const std::string proc = "/proc/" + std::to_string(std::atoi(text));
            limits = readFile(proc + "/limits");
            status = readFile(proc + "/status");
        }
        ::close(fd);
        caller.join();
        EXPECT_EQ(limitOf(limits, "Max processes"), "0");
        EXPECT_EQ(limitOf(limits, "Max file size"),
                  writes ? std::to_string(tiff.size() + protocol::kWriteGrowthBytes) : "0");
        EXPECT_EQ(limitOf(limits, "Max open files"), "16");
        EXPECT_EQ(statusOf(status, "NoNewPrivs"), "1");
        EXPECT_EQ(statusOf(status, "Seccomp"), "2");
        // And it does its work so confined.
        EXPECT_TRUE(run.answered()) << run.failure;
        EXPECT_EQ(run.answer.status, frames::kOk) << run.answer.detail;
    }
}

// The helper the programs use is the one beside their own file (here the test program's).
TEST(XmpHelper, IsFoundBesideTheCallersOwnFile)
{
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string expected = std::filesystem::path(self).parent_path().string() + "/" + kXmpHelperName;
    EXPECT_EQ(xmpHelperPath(), expected);
    EXPECT_EQ(::access(expected.c_str(), X_OK), 0) << "the build puts a link to the helper there";
}

// The helper speaks one version of the protocol, the caller's: one of another is an install fault,
// named as such, and the helper reads nothing for it.
TEST(XmpHelper, AHelperOfAnotherVersionIsRefusedAsAnInstallFault)
{
    const std::vector<uint8_t> file = tiffWith(kPacket);
    Folder folder;
    // The real helper, told it is spoken to in the version before.
    StandIn helper(folder,
                   "shift 2; exec '" + xmpHelperPath() + "' --protocol " +
                       std::to_string(protocol::kVersion - 1) + " \"$@\"",
                   10);
    const XmpHelperRun run = runXmpHelper(protocol::kVerbRead, std::string(), kPacket, within(10));
    EXPECT_EQ(run.result, XmpHelperResult::Missing);
    EXPECT_EQ(run.failure.rfind("the XMP helper is not of this program's version (", 0), 0u) << run.failure;
    MetaDataParser parser;
    ASSERT_EQ(parser.parseMemory(file.data(), file.size()), 0);
    // Only what the caller's own pass keeps of the packet: the photographer's fields.
    EXPECT_EQ(
        parser.leftOut().rfind("the XMP packet but its xmp:Rating, as the XMP helper is not of this", 0), 0u)
        << parser.leftOut();
}

// Reading: the file's other metadata is read, the packet is left out but for what the photographer
// wrote, and why is said once, naming what was kept.
TEST(XmpHelper, AHelperThatFailsCostsTheFileItsPacketButThePhotographersFields)
{
    const std::vector<uint8_t> file = tiffWith(kPacket);
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.what);
        Folder folder;
        StandIn helper(folder, f.script, 1);
        MetaDataParser parser;
        ASSERT_EQ(parser.parseMemory(file.data(), file.size()), 0);
        std::string make, rating;
        parser.value("tiff:Make", make);
        parser.value("xmp:Rating", rating);
        EXPECT_EQ(make, "Gullcam");
        EXPECT_EQ(rating, "4");
        const std::string leftOut = "the XMP packet but its xmp:Rating, as " + std::string(f.why);
        EXPECT_EQ(parser.leftOut().substr(0, leftOut.size()), leftOut) << parser.leftOut();
    }
}

// What a photographer wrote, in the forms photo managers write it, comes through a packet the
// helper cannot finish; the rest of the packet does not, and a list past its bound is cut.
TEST(XmpHelper, ThePhotographersFieldsOfAPacketPastTheBoundsAreKept)
{
    std::string packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
        "xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:lr='http://ns.adobe.com/lightroom/1.0/' "
        "xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' "
        "xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' xmp:Label='Red' photoshop:City='Kyle'>"
        "<dc:title><rdf:Alt><rdf:li xml:lang='de'>Rotmilan</rdf:li><rdf:li xml:lang='x-default'>Red kite"
        "</rdf:li></rdf:Alt></dc:title>"
        "<dc:creator><rdf:Seq><rdf:li>R. S.</rdf:li></rdf:Seq></dc:creator>"
        "<xmp:Rating>5</xmp:Rating>"
        "<exif:GPSLatitude>57,16.5N</exif:GPSLatitude><exif:GPSLongitude>5,42.1W</exif:GPSLongitude>"
        "<lr:hierarchicalSubject><rdf:Bag><rdf:li>Birds|Kite</rdf:li></rdf:Bag></lr:hierarchicalSubject>"
        "<xmpMM:History><rdf:Seq><rdf:li rdf:parseType='Resource'><xmpMM:action>saved</xmpMM:action></rdf:li>"
        "</rdf:Seq></xmpMM:History><dc:subject><rdf:Bag>";
    for (int i = 0; i < 10005; ++i)
        packet += "<rdf:li>k" + std::to_string(i) + "</rdf:li>";
    packet += "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    const std::vector<uint8_t> file = tiffWith(packet);
    Folder folder;
    StandIn helper(folder, "exec sleep 600", 1);
    MetaDataParser parser;
    ASSERT_EQ(parser.parseMemory(file.data(), file.size()), 0);
    auto value = [&parser](const char* name) {
        std::string v;
        parser.value(name, v);
        return v;
    };
    const auto found = parser.properties().find("dc:title");
    ASSERT_NE(found, parser.properties().end());
    ASSERT_EQ(int(found->second.kind), int(ValueKind::Tree));
    const std::vector<XmpNode>& title = found->second.nodes;
    ASSERT_EQ(title.size(), 5u);
    EXPECT_EQ(title[1].value + "/" + title[2].value + " " + title[3].value + "/" + title[4].value,
              "Red kite/x-default Rotmilan/de");
    EXPECT_EQ(value("dc:creator"), "R. S.");
    EXPECT_EQ(value("xmp:Rating"), "5");
    EXPECT_EQ(value("xmp:Label"), "Red");
    EXPECT_EQ(value("photoshop:City"), "Kyle");
    EXPECT_EQ(value("exif:GPSLatitude"), "57,16.5N");
    EXPECT_EQ(value("exif:GPSLongitude"), "5,42.1W");
    EXPECT_EQ(value("lr:hierarchicalSubject"), "Birds|Kite");
    EXPECT_EQ(value("xmpMM:History"), "");
    EXPECT_EQ(value("dc:subject").substr(0, 6), "k0\x1Fk1\x1F");
    EXPECT_EQ(value("tiff:Make"), "Gullcam");
    const std::string leftOut = parser.leftOut();
    EXPECT_NE(leftOut.find("dc:subject: 10000 of 10005 items kept"), std::string::npos) << leftOut;
    EXPECT_NE(leftOut.find("the XMP packet but its "), std::string::npos) << leftOut;
    EXPECT_NE(leftOut.find(", as the XMP helper made no progress for 1 s"), std::string::npos) << leftOut;
}

// A program that ignores SIGCHLD has its children reaped for it: the helper's answer still counts,
// and a hanging helper is still ended.
TEST(XmpHelper, AProgramThatIgnoresItsChildrenStillGetsTheAnswer)
{
    const std::vector<uint8_t> file = tiffWith(kPacket);
    struct sigaction ignore = {};
    struct sigaction old = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &old);
    MetaDataParser parser;
    const int parsed = parser.parseMemory(file.data(), file.size());
    std::string rating;
    parser.value("xmp:Rating", rating);
    Folder folder;
    std::string leftOut;
    {
        StandIn helper(folder, "exec sleep 600", 1);
        MetaDataParser hanging;
        hanging.parseMemory(file.data(), file.size());
        leftOut = hanging.leftOut();
    }
    ::sigaction(SIGCHLD, &old, nullptr);
    EXPECT_EQ(parsed, 0);
    EXPECT_EQ(rating, "4") << parser.leftOut();
    EXPECT_EQ(leftOut, "the XMP packet but its xmp:Rating, as the XMP helper made no progress for 1 s");
}

// Writing: the saved file stays as it was written, whole, no copy or temporary file is left beside
// it, the write counts as done, and a note names the file, what it lost and why.
TEST(XmpHelper, AHelperThatFailsLeavesTheSavedFileWholeWithoutMetadata)
{
    const std::vector<uint8_t> tiff = tiffWith("");
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.what);
        Folder folder;
        const std::string saved = folder.path + "/.out.saving-1-2.tif";
        std::ofstream(saved, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), tiff.size());
        oru::imgio::Metadata metadata;
        metadata.set(oru::text::FastString("xmp:Rating"), oru::text::FastString("4"));
        {
            // The stand-in's folder is another one: what the write leaves beside the file shows.
            Folder helperFolder;
            StandIn helper(helperFolder, f.script, 1);
            ::testing::internal::CaptureStderr();
            EXPECT_TRUE(metadata.writeToNewFile(oru::text::FastString(saved)));
            const std::string note = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(note.rfind("note: " + folder.path +
                                     "/out.tif is written without its metadata (XMP lost): " + f.why,
                                 0),
                      0u)
                << note;
        }
        EXPECT_EQ(readFile(saved), std::string(tiff.begin(), tiff.end()));
        EXPECT_EQ(folder.names(), std::vector<std::string>{".out.saving-1-2.tif"});
    }
}

// A helper whose disk refused its write says with what: the save fails with that error, as it does
// for its pixels, and no smaller write is tried on that disk.
TEST(XmpHelper, AWriteTheDiskRefusedFailsTheSaveWithTheDisksError)
{
    const std::vector<uint8_t> tiff = tiffWith("");
    for (const int error : {EIO, ENOSPC}) {
        SCOPED_TRACE(std::strerror(error));
        Folder folder, helperFolder;
        const std::string saved = folder.path + "/.out.saving-1-2.tif";
        std::ofstream(saved, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), tiff.size());
        std::string answer(frames::kHead);
        frames::append(answer, frames::DiskError, std::to_string(error), std::strerror(error));
        frames::append(answer, frames::End, frames::kNotWritten, "the XMP toolkit could not write the file");
        const std::string runs = helperFolder.path + "/runs";
        StandIn helper(helperFolder,
                       "cat >/dev/null; echo >> " + runs + "; printf '" + printfBytes(answer) + "'", 1);
        oru::imgio::Metadata metadata;
        metadata.set(oru::text::FastString("xmp:Rating"), oru::text::FastString("4"));
        metadata.set(oru::text::FastString("xmpMM:InstanceID"), oru::text::FastString("xmp.iid:1"));
        errno = 0;
        EXPECT_FALSE(metadata.writeToNewFile(oru::text::FastString(saved)));
        EXPECT_EQ(errno, error);
        EXPECT_EQ(readFile(runs), "\n") << "one write, none smaller";
        EXPECT_TRUE(readFile(saved) == std::string(tiff.begin(), tiff.end()));
    }
}

namespace {

oru::imgio::Metadata cameraAndManager()
{
    oru::imgio::Metadata m;
    for (const auto& [k, v] :
         std::vector<std::pair<const char*, const char*>>{{"dc:title", "Red kite"},
                                                          {"exif:ExposureTime", "1/250"},
                                                          {"photoshop:City", "Kyle"},
                                                          {"xmpMM:InstanceID", "xmp.iid:1"},
                                                          {"crs:Exposure2012", "+0.50"}})
        m.set(oru::text::FastString(k), oru::text::FastString(v));
    return m;
}

std::string valueIn(const std::string& file, const char* name)
{
    MetaDataParser back;
    if (back.parseFile(file) != 0)
        return "(unreadable)";
    std::string v;
    back.value(name, v);
    return v;
}

} // namespace

// A helper that dies of what it was given while writing (as one at its bound does): the write is
// done once more with the photographer's fields and the EXIF and IPTC blocks, and the note names
// what that left out.
TEST(XmpHelper, AWriteThatFailsIsDoneAgainWithThePhotographersFieldsAndTheExifAndIptcBlocks)
{
    Folder folder;
    const std::string saved = folder.path + "/.out.saving-1-2.tif";
    const std::vector<uint8_t> tiff = tiffWith("");
    std::ofstream(saved, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), tiff.size());
    Folder helperFolder;
    // The first write crashes at once; everything else goes to the real helper.
    StandIn helper(helperFolder,
                   "case \"${11}\" in write) mkdir '" + helperFolder.path +
                       "/once' 2>/dev/null && kill -SEGV $$;; esac\n" + "exec '" + xmpHelperPath() +
                       "' \"$@\"",
                   // The second write's own time is a fifth of this: ample on a busy machine.
                   60);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(cameraAndManager().writeToNewFile(oru::text::FastString(saved)));
    const std::string note = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(note,
              "note: " + folder.path +
                  "/out.tif is written with only the photographer's fields, EXIF and IPTC of its metadata, "
                  "without 2 other XMP properties (crs:Exposure2012, xmpMM:InstanceID): the XMP helper "
                  "ended on signal 11 (Segmentation fault)\n");
    EXPECT_EQ(valueIn(saved, "dc:title"), "Red kite");
    EXPECT_EQ(valueIn(saved, "exif:ExposureTime"), "1/250");
    EXPECT_EQ(valueIn(saved, "photoshop:City"), "Kyle");
    EXPECT_EQ(valueIn(saved, "xmpMM:InstanceID"), "");
    EXPECT_EQ(folder.names(), std::vector<std::string>{".out.saving-1-2.tif"});
}

namespace {

// What a camera's JPEG holds once its photographer titled and tagged it: EXIF, IPTC keywords and the
// photographer's XMP, nothing a smaller write could leave out.
oru::imgio::Metadata cameraJpegMetadata()
{
    const std::vector<uint8_t> jpeg = oru::test::sampleJpegHeader();
    oru::binary_parse::ByteArrayCursor cursor(jpeg.data(), jpeg.size());
    oru::imgio::Metadata m;
    readMetadataFromByteArray(m, cursor, oru::text::FastString());
    m.set(oru::text::FastString("tiff:Make"), oru::text::FastString("Gullcam"));
    return m;
}

oru::metadata::PropertyMap propertiesOf(const std::string& file)
{
    MetaDataParser back;
    back.parseFile(file);
    return back.properties();
}

} // namespace

// A helper killed from outside while it writes (the out-of-memory killer, a person) did nothing the
// request caused: the same write is done once more and the file keeps all its metadata, with no
// note. Only a second kill costs the file its metadata. Each helper is killed where it holds, after
// it took its limits, by the test.
TEST(XmpHelper, AWriteKilledFromOutsideIsDoneOnceMoreBeforeItCostsTheMetadata)
{
    const oru::imgio::Metadata metadata = cameraJpegMetadata();
    struct Case
    {
        const char* what;
        std::string ext;
        int kills;
    };
    const Case cases[] = {
        {"a JPEG killed once", ".jpg", 1},
        {"a TIFF killed once", ".tif", 1},
        {"a JPEG killed twice", ".jpg", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bare =
            c.ext == ".jpg" ? oru::imgio::test::encodeJpeg(8, 8, 3) : tiffWith("");
        Folder folder;
        // What a write nobody disturbs puts into the file.
        const std::string reference = folder.path + "/.ref.saving-1-1" + c.ext;
        writeBytes(reference, bare);
        ASSERT_TRUE(metadata.writeToNewFile(oru::text::FastString(reference)));
        for (const char* name : {"dc:title", "dc:subject", "tiff:Make", "exif:DateTimeOriginal"})
            ASSERT_NE(valueIn(reference, name), "") << name;
        const std::string saved = folder.path + "/.out.saving-1-2" + c.ext;
        writeBytes(saved, bare);

        std::string note;
        bool written = false;
        int held = 0;
        {
            Folder helperFolder;
            const std::string fifo = helperFolder.path + "/hold";
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            // Read and written here: a helper's open of it never waits, and it holds until let go.
            int hold = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            int done[2];
            ASSERT_GE(hold, 0);
            ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
            StandIn helper(helperFolder,
                           "case \"${11}\" in write) export ORU_XMP_HELPER_TEST_HOLD='" + fifo +
                               "';; esac\n" + "exec '" + xmpHelperPath() + "' \"$@\"",
                           60);
            ::testing::internal::CaptureStderr();
            std::thread writer([&] {
                written = metadata.writeToNewFile(oru::text::FastString(saved));
                EXPECT_EQ(::write(done[1], "x", 1), 1);
            });
            std::string pids;
            while (hold >= 0) {
                pollfd p[2] = {{hold, POLLIN, 0}, {done[0], POLLIN, 0}};
                if (::poll(p, 2, 60000) <= 0 || (p[1].revents & POLLIN))
                    break;
                char text[64];
                const ssize_t n = ::read(hold, text, sizeof text);
                if (n > 0)
                    pids.append(text, std::size_t(n));
                for (std::size_t line = pids.find('\n'); line != std::string::npos; line = pids.find('\n')) {
                    const pid_t pid = pid_t(std::atoi(pids.substr(0, line).c_str()));
                    pids.erase(0, line + 1);
                    if (++held > c.kills) {
                        // Let go: the helper goes on with its write.
                        ::close(hold);
                        hold = -1;
                        break;
                    }
                    // The helper is this process's child until the write reaps it: its number is its own.
                    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
                    EXPECT_EQ(::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0), 0);
                    ::close(pidfd);
                }
            }
            writer.join();
            note = ::testing::internal::GetCapturedStderr();
            if (hold >= 0)
                ::close(hold);
            ::close(done[0]);
            ::close(done[1]);
        }
        EXPECT_TRUE(written || c.kills > 1);
        EXPECT_EQ(held, 2) << "each write held once";
        if (c.kills == 1) {
            EXPECT_EQ(note, "");
            EXPECT_EQ(propertiesOf(saved), propertiesOf(reference));
        } else {
            EXPECT_EQ(note, "note: " + folder.path + "/out" + c.ext +
                                " is written without its metadata (XMP, EXIF and IPTC lost): the XMP helper "
                                "ended on signal 9 (Killed)\n");
            EXPECT_EQ(readFile(saved), std::string(bare.begin(), bare.end()));
        }
        EXPECT_EQ(folder.names(),
                  (std::vector<std::string>{".out.saving-1-2" + c.ext, ".ref.saving-1-1" + c.ext}));
    }
}

// A TIFF takes its metadata where it lies, never through a copy of it; a write that fails after
// it changed the file leaves the file as it was, to the byte.
TEST(XmpHelper, ATiffIsWrittenInPlaceAndAFailedWriteIsUndone)
{
    Folder folder;
    const std::string saved = folder.path + "/.out.saving-1-2.tif";
    const std::vector<uint8_t> tiff = tiffWith("");
    const std::string bytes(tiff.begin(), tiff.end());
    std::ofstream(saved, std::ios::binary) << bytes;
    const std::string link = folder.path + "/same";
    ASSERT_EQ(::link(saved.c_str(), link.c_str()), 0);
    EXPECT_TRUE(cameraAndManager().writeToNewFile(oru::text::FastString(saved)));
    EXPECT_EQ(valueIn(link, "crs:Exposure2012"), "+0.50") << "the file the save holds has it";

    std::ofstream(saved, std::ios::binary | std::ios::trunc) << bytes;
    {
        Folder helperFolder;
        // A writer that changes the head and the end of the file, then dies.
        StandIn helper(helperFolder,
                       "printf 'MM\\0\\52\\377\\377\\377\\377' | dd of=\"${12}\" conv=notrunc 2>/dev/null; "
                       "head -c 70000 /dev/zero >> \"${12}\"; kill -9 $$",
                       5);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(cameraAndManager().writeToNewFile(oru::text::FastString(saved)));
        ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(readFile(saved), bytes);
    EXPECT_EQ(readFile(link), bytes);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{".out.saving-1-2.tif", "same"}));
}

// A write's helper gets its file in a folder of the write's own beside the output, holding that file
// alone (a TIFF's as a link, written in place), by the folder's descriptor: the folder it may make
// files in has no other file and no folder of the person's below it. The folder goes with the write.
TEST(XmpHelper, AWritesHelperWorksInAFolderOfItsOwnThatGoesWithTheWrite)
{
    for (const char* ext : {".jpg", ".tif"}) {
        SCOPED_TRACE(ext);
        Folder folder;
        ASSERT_EQ(::mkdir((folder.path + "/sub").c_str(), 0700), 0);
        const std::string saved = folder.path + "/.out.saving-1-2" + ext;
        const std::vector<uint8_t> bare =
            std::string(ext) == ".jpg" ? oru::imgio::test::encodeJpeg(8, 8, 3) : tiffWith("");
        std::ofstream(saved, std::ios::binary).write(reinterpret_cast<const char*>(bare.data()), bare.size());
        Folder helperFolder;
        const std::string seen = helperFolder.path + "/seen";
        StandIn helper(helperFolder,
                       "case \"${11}\" in write) { echo \"${12}\"; ls -A \"$(dirname \"${12}\")\"; "
                       "stat -c %h \"${12}\"; } > '" +
                           seen + "';; esac\nexec '" + xmpHelperPath() + "' \"$@\"",
                       60);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(cameraAndManager().writeToNewFile(oru::text::FastString(saved)));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        const std::string base = std::string(".out.saving-1-2") + ext;
        // The file's name, what its folder holds, and its links: a TIFF's is the saved file itself.
        EXPECT_EQ(readFile(seen), "/proc/self/fd/3/" + base + "\n" + base + "\n" +
                                      (std::string(ext) == ".tif" ? "2" : "1") + "\n");
        EXPECT_EQ(valueIn(saved, "dc:title"), "Red kite");
        EXPECT_EQ(folder.names(), (std::vector<std::string>{base, "sub"}));
    }
}

// A photograph has one processor time for the helper: once its read was ended at the limit or for
// its lack of progress, its write does not get the whole time again but only a short one for the
// smaller write, and the note names what ended the read. The stand-in's write ends at its limit at
// once (as SIGXCPU ends the helper).
TEST(XmpHelper, AReadEndedAtABoundLeavesThePhotographsWriteOnlyAShortTimeAndItsNoteTheReadsCause)
{
    struct Case
    {
        const char* what;
        const char* read;
        unsigned seconds;
        const char* runs;
        const char* why;
    };
    const Case cases[] = {
        {"over its time", "kill -XCPU $$", 5, "5 read\n1 write\n", "the XMP helper went over its time (5 s)"},
        {"stalled", "kill -STOP $$", 1, "1 read\n1 write\n", "the XMP helper made no progress for 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        const std::string log = folder.path + "/runs";
        StandIn helper(folder,
                       "echo \"$6 ${11}\" >> '" + log + "'; case \"${11}\" in read) " + c.read +
                           ";; *) kill -XCPU $$;; esac",
                       c.seconds);
        const std::vector<uint8_t> file = tiffWith(kPacket);
        oru::binary_parse::ByteArrayCursor cursor(file.data(), file.size());
        oru::imgio::Metadata metadata;
        ASSERT_TRUE(readMetadataFromByteArray(metadata, cursor, oru::text::FastString()));
        Folder out;
        const std::string saved = out.path + "/.out.saving-1-2.tif";
        std::ofstream(saved, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(metadata.writeToNewFile(oru::text::FastString(saved)));
        const std::string note = ::testing::internal::GetCapturedStderr();
        // The processor time each run was given, and what it was for.
        EXPECT_EQ(readFile(log), c.runs);
        EXPECT_EQ(note, "note: " + out.path +
                            "/out.tif is written without its metadata (XMP and EXIF lost): " + c.why + "\n");
    }
}

// A helper is ended when it makes too little progress to finish, never for the time a busy machine
// takes to give it the processor: one that takes its processor time slowly, waiting between its bits
// of work, answers past its seconds; one that is stopped is ended after them, and so is one that
// trickles its answer or its processor time below the floor, a second later; one that computes
// without end is ended at its processor time (the kernel's limit, and the caller's own for a helper
// that took none); one that works on without end, slowly, at the photograph's time on the clock.
TEST(XmpHelper, AHelperIsEndedWhenItMakesTooLittleProgressNotWhenItIsSlow)
{
    struct Case
    {
        const char* what;
        std::string script;
        unsigned wallSeconds;
        const char* rating;
        // The beginning of the reason given.
        const char* leftOut;
    };
    const std::string work = "j=0; while [ $j -lt 2000 ]; do j=$((j+1)); done; sleep 0.05";
    std::string trickle;
    for (unsigned char c : answerWithRating("3"))
        trickle += "printf '" + printfBytes(std::string(1, char(c))) + "'; sleep 0.5; ";
    const Case cases[] = {
        {"working slowly for longer than its seconds",
         "cat >/dev/null; i=0; while [ $i -lt 30 ]; do " + work + "; i=$((i+1)); done; printf '" +
             printfBytes(answerWithRating("3")) + "'",
         0, "3", ""},
        {"stopped", "kill -STOP $$", 0, "4",
         "the XMP packet but its xmp:Rating, as the XMP helper made no progress for 1 s"},
        {"trickling its answer", "cat >/dev/null; " + trickle, 0, "4",
         "the XMP packet but its xmp:Rating, as the XMP helper made too little progress to finish ("},
        {"trickling its processor time",
         "cat >/dev/null; while :; do j=0; while [ $j -lt 20 ]; do j=$((j+1)); done; sleep 0.2; done", 0, "4",
         "the XMP packet but its xmp:Rating, as the XMP helper made too little progress to finish ("},
        {"computing without end", "while :; do :; done", 0, "4",
         "the XMP packet but its xmp:Rating, as the XMP helper went over its time (1 s)"},
        {"working slowly without end", "cat >/dev/null; while :; do " + work + "; done", 2, "4",
         "the XMP packet but its xmp:Rating, as the XMP helper went over the photograph's time on the clock "
         "(2 s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        // The slow one without end has processor and idle time past its time on the clock.
        StandIn helper(folder, c.script, c.wallSeconds > 0 ? 60 : 1, c.wallSeconds);
        MetaDataParser parser;
        ASSERT_EQ(parser.loadXMPData(kPacket), 0);
        std::string rating;
        parser.value("xmp:Rating", rating);
        EXPECT_EQ(rating, c.rating);
        EXPECT_EQ(parser.leftOut().substr(0, std::strlen(c.leftOut)), c.leftOut) << parser.leftOut();
        if (*c.leftOut == 0) {
            EXPECT_EQ(parser.leftOut(), "");
        }
    }
}

// A JPEG of many packets: each is read by a helper of its own within one time for the file, and
// what they hold together is written back within the write's own limits.
TEST(XmpHelper, ManyPacketsOfOneFileAreReadAndWrittenWithinTheLimits)
{
    oru::test::Bytes jpeg(true);
    jpeg.u16(0xFFD8);
    for (int p = 0; p < 10; ++p) {
        std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                             "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                             "rdf:about='' xmlns:t='http://t.example/'>";
        for (int i = 0; i < 2500; ++i)
            packet += "<t:p" + std::to_string(p) + "v" + std::to_string(i) + ">1</t:p" + std::to_string(p) +
                      "v" + std::to_string(i) + ">";
        packet += "</rdf:Description></rdf:RDF></x:xmpmeta>";
        oru::test::Bytes xmp(true);
        xmp.text("http://ns.adobe.com/xap/1.0/").u8(0).text(packet);
        jpeg.append(oru::test::jpegSegment(0xFFE1, xmp.data()).data());
    }
    MetaDataParser parser;
    ASSERT_EQ(parser.parseMemory(jpeg.data().data(), jpeg.data().size()), 0);
    EXPECT_EQ(parser.properties().count("t:p9v2499"), 1u);
    EXPECT_EQ(parser.leftOut(), "");

    Folder folder;
    const std::string saved = folder.path + "/out.tif";
    const std::vector<uint8_t> tiff = tiffWith("");
    std::ofstream(saved, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), tiff.size());
    XmpHelperLimits limits;
    limits.seconds = 2;
    limits.memoryBytes = std::uint64_t(256) << 20;
    setXmpHelperLimits(limits);
    ::testing::internal::CaptureStderr();
    bool written = false;
    MetaDataParser writer;
    writer.writeXmpToFile(parser.properties(), saved.c_str(), false, &written);
    const std::string note = ::testing::internal::GetCapturedStderr();
    resetXmpHelperLimits();
    // Written, in part or not at all with its reason: the file is whole either way.
    EXPECT_TRUE(written);
    if (writer.xmpWriteLoss().rfind("without its metadata", 0) == 0) {
        EXPECT_EQ(readFile(saved), std::string(tiff.begin(), tiff.end()));
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.tif"});
    MetaDataParser back;
    ASSERT_EQ(back.parseFile(saved), 0);
    EXPECT_EQ(back.properties().count("tiff:Make"), 1u);
    if (writer.xmpWriteLoss().empty()) {
        EXPECT_EQ(back.properties().count("t:p9v2499"), 1u);
    }
}

// An answer that names as many cuts as an answer may and counts the rest: the packet's properties
// are kept, and the note says that more were cut.
TEST(XmpHelper, CutsTheHelperOnlyCountedAreSaidInTheNote)
{
    std::string answer(frames::kHead);
    frames::append(answer, frames::Namespace, "xmp", "http://ns.adobe.com/xap/1.0/");
    frames::append(answer, frames::Property, "xmp:Rating", "4");
    frames::append(answer, frames::Cut, "t:Text", encodeCut({0, 1, 2097152}));
    frames::append(answer, frames::MoreCuts, "4999", "");
    frames::append(answer, frames::End, frames::kOk, "");
    Folder folder;
    StandIn helper(folder, "cat >/dev/null; printf '" + printfBytes(answer) + "'", 5);
    MetaDataParser parser;
    ASSERT_EQ(parser.loadXMPData(kPacket), 0);
    EXPECT_EQ(parser.properties().at("xmp:Rating"), "4");
    EXPECT_EQ(parser.leftOut(), "t:Text: a text of 2048 KB left out; and 4999 more (the bounds: 10000 items, "
                                "1024 KB a property)");
}

} // namespace xmp_helper_test
