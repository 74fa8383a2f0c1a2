/*
 * Checks the dot text written for a set of jobs, and the numbered files and links made from it.
 * The text is matched against a small graph of six jobs that each get a different colour. Graph
 * numbers and the script belong to the process, so the test that counts from the first graph runs
 * in a process of its own. Output is switched by scoped objects that put the earlier state back.
 */
#include "thread/JobGraphViewer.h"

#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace oru::thread;

namespace {

// A job whose name, tag, mode and memory size are fixed when it is built. clone() returns null, so
// it suits only code that does not copy jobs.
class GraphJob : public DependentJob
{
public:
    GraphJob(const char* name, const char* tag, int32_t mode, uint64_t memory = 0) : _memory(memory)
    {
        setName(name);
        setTag(tag);
        setExecutionMode(mode);
    }
    int32_t compare(const DependentJob& other) const override { return id() - other.id(); }
    DependentJob* clone() const override { return nullptr; }
    int32_t precondition() override { return executionMode(); }
    uint64_t resultMemorySize() const override { return _memory; }
    oru::text::FastString description() const override { return name(); }
    bool performComputation() override { return true; }

private:
    uint64_t _memory;
};

DependentJobPtr job(const char* name, int32_t mode, uint64_t memory = 0, const char* tag = "t")
{
    return DependentJobPtr(new GraphJob(name, tag, mode, memory));
}

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string id(const DependentJobPtr& j)
{
    return std::to_string(j->id());
}

struct TempFolder
{
    TempFolder()
    {
        // mkdtemp() writes the chosen name over the six X characters, so the pattern must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/oru_graph_XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

} // namespace

TEST(JobGraphViewer, DotTextOfStatesModesEdgesAndMemory)
{
    TempFolder tmp;
    auto done = job("Done", DependentJob::Cpu, 1024 * 1024);
    auto cpu = job("TileComputationJob", DependentJob::Cpu, 2048, "abcdef"); // label of 25 bytes
    auto gpu = job("Gpu", DependentJob::Gpu);
    auto trivial = job("Trivial", DependentJob::Cpu);
    auto waiting = job("Waiting", DependentJob::Cpu);
    auto noRun = job("NoRun", DependentJob::NoRun);
    trivial->setTrivial(true);
    cpu->addDependency(done);
    gpu->addDependency(trivial);
    gpu->addDependency(waiting);
    gpu->addDependency(noRun);

    const fs::path file = tmp.path / "g.dot";
    DOTJobGraphViewer viewer;
    // The jobs done and noRun are in neither set. They are drawn because cpu and gpu depend on
    // them, so the writer has to follow the edges and not just list the sets.
    viewer.write(oru::text::FastString(file.string()), JobSet{trivial, waiting}, JobSet{cpu, gpu});
    const std::string dot = readFile(file);

    EXPECT_EQ(dot.rfind("digraph FILTERING_JOBS{\n\tsubgraph Legend{\n", 0), 0u);
    EXPECT_NE(dot.find("\t\tnode [color = gray75, label = \"trivial\" ] V\n\t\tstyle = filled;\n"),
              std::string::npos);
    EXPECT_NE(dot.find("\tnode [ shape = box, style = filled, fontsize = 8, width = 0.75, height = 0.65 /*, "
                       "fixedsize = true*/ ] \n"),
              std::string::npos);

    // One line per node, grouped by colour name in alphabetical order.
    const std::string lines[] = {
        "\tnode [ color = darkseagreen label = \"TileComputa\\ntionJob:abc\\ndef(2 KB)\" ] " + id(cpu) +
            ";\n",
        "\tnode [ color = gray50 label = \"Done:t(1024 KB)\" ] " + id(done) + ";\n",
        "\tnode [ color = gray75 label = \"Trivial:t\" ] " + id(trivial) + ";\n",
        "\tnode [ color = ivory label = \"NoRun:t\" ] " + id(noRun) + ";\n",
        "\tnode [ color = lightblue label = \"Waiting:t\" ] " + id(waiting) + ";\n",
        "\tnode [ color = orangered label = \"Gpu:t\" ] " + id(gpu) + ";\n",
    };
    // Each search covers the whole text, and at holds the place of the line before, so the loop
    // proves the order of the lines as well as their presence.
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = dot.find(line);
        ASSERT_NE(found, std::string::npos) << line << "\n" << dot;
        EXPECT_GT(found, at) << line;
        at = found;
    }

    // A single dependency stands bare after the arrow; several are joined by semicolons inside
    // braces.
    EXPECT_NE(dot.find("\t" + id(cpu) + " -> " + id(done) + "\n"), std::string::npos) << dot;
    std::vector<std::string> targets;
    for (const auto& d : gpu->dependencies())
        targets.push_back(id(d)); // address order
    EXPECT_NE(dot.find("\t" + id(gpu) + " -> {" + targets[0] + ";" + targets[1] + ";" + targets[2] + "}\n"),
              std::string::npos)
        << dot;
    // The sum takes in done, which is reached only as a dependency: 1024 KB + 2 KB = 1026 KB, and
    // 1026 / 1024 = 1.00195 MB.
    EXPECT_NE(dot.find("\t\tnode [color = yellow, label = \"totalMemory: 1.00195 MB\" ] Z\n}\n"),
              std::string::npos)
        << dot;
}

TEST(JobGraphViewer, LabelsWrapEvery11Bytes)
{
    // The 25 bytes split into 11, 11 and 3. The break is a backslash and the letter n, an escape
    // for dot to read, not a real line end. A text of exactly 11 bytes gets no break, so none is
    // left trailing.
    EXPECT_EQ(wrapJobGraphLabel("0123456789abcdefghijklmno"), "0123456789a\\nbcdefghijkl\\nmno");
    EXPECT_EQ(wrapJobGraphLabel("0123456789a"), "0123456789a");
    EXPECT_EQ(wrapJobGraphLabel(""), "");
}

TEST(JobGraphViewer, UnwritableFileIsLoggedNotThrown)
{
    DOTJobGraphViewer viewer;
    EXPECT_NO_THROW(
        viewer.write(oru::text::FastString("/nonexistent-dir/x/g.dot"), JobSet{job("A", 3)}, JobSet{}));
}

namespace {

void firstGraphsOfTheProcess()
{
    TempFolder tmp;
    setGraphFolder(oru::text::FastString(tmp.path.string()));
    const std::string folder = graphFolder().toStdString();
    // Only the length of this pattern is used: 7 for "/graph_", 8, an underscore and 6 make 22,
    // the same 22 that the long-folder test adds to its base.
    const std::string stampShape = "/graph_dddddddd_dddddd";
    ASSERT_EQ(folder.size(), tmp.path.string().size() + stampShape.size());
    EXPECT_EQ(folder.substr(tmp.path.string().size(), 7), "/graph_");

    const std::vector<DependentJobPtr> jobs{job("A", DependentJob::Cpu)};
    // Output is off at the start, so the answer is a fixed text and not even the folder is
    // created.
    EXPECT_EQ(writeJobGraph(jobs, jobs).toStdString(), "<no graph generated>");
    EXPECT_EQ(writeJobGraph(jobs, JobSet{}).toStdString(), "<no graph generated>");
    EXPECT_FALSE(fs::exists(folder));

    {
        // The switches nest: the inner one wins while it lives, and they are undone in reverse
        // order, so output is off again after the block.
        JobGraphOutputEnabler off(false);
        EXPECT_FALSE(isJobGraphOutputEnabled());
        JobGraphOutputEnabler on(true);
        EXPECT_TRUE(isJobGraphOutputEnabled());
        const std::string first = writeJobGraph(jobs, std::vector<DependentJobPtr>{}).toStdString();
        EXPECT_EQ(first, "<a HREF=\"" + folder + "/Graph_1.dot.png\">" + folder + "/Graph_1.dot</a>");
        EXPECT_EQ(readFile(folder + "/run_dot.cmd"), "dot -Tpng -O *.dot\n");
        EXPECT_TRUE(fs::exists(folder + "/Graph_1.dot"));

        // Removed so that its absence after the second graph proves that the script is not written
        // again.
        fs::remove(folder + "/run_dot.cmd");
        JobHeap heap;
        pushJobHeap(heap, ScoredJob(1, jobs[0]));
        const std::string second = writeJobGraph(heap, JobSet{}).toStdString();
        EXPECT_NE(second.find("/Graph_2.dot</a>"), std::string::npos) << second;
        EXPECT_FALSE(fs::exists(folder + "/run_dot.cmd")); // written with the first graph only
    }
    EXPECT_FALSE(isJobGraphOutputEnabled());
}

} // namespace

// The script and the graph numbers belong to the process.
TEST(JobGraphViewer, NumberedGraphsScriptOnceAndOnlyWhileEnabled)
{
    // In a shared process, a graph written by an earlier test would shift the numbers and use up
    // the one writing of the script.
    oru::test::runInAFreshProcess(firstGraphsOfTheProcess);
}

TEST(JobGraphViewer, LongBaseFolderIsKeptWhole)
{
    // The base has 5 + 400 = 405 bytes, so the full folder has 427. A path cut short anywhere
    // would fail one of the two checks. The folder is only named here, not created by the test.
    const std::string longBase = "/tmp/" + std::string(400, 'd');
    setGraphFolder(oru::text::FastString(longBase));
    EXPECT_EQ(graphFolder().toStdString().substr(0, longBase.size()), longBase);
    EXPECT_EQ(graphFolder().size(), longBase.size() + 22);
}
