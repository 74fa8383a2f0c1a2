/*
 * Turns sets of jobs into numbered DOT files that Graphviz can render. The writeJobGraph overloads
 * reduce their input to two job sets, and writeGraph prepares the folder and hands both to a
 * viewer. The base viewer walks the dependencies depth first and reports nodes and edges; the DOT
 * viewer only collects them, grouped by colour, and prints everything in its footer. The enable
 * count, folder name, script flag and graph counter are shared by the whole process, and only the
 * enable count is atomic.
 */
#include "thread/JobGraphViewer.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "exception/Exception.h"
#include "time/Time.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

namespace oru::thread {

namespace {

const char* const kNoGraph = "<no graph generated>";

// Number of living guards that were constructed with true; output is on while it is not zero, so
// guards may nest or overlap.
std::atomic<int32_t> g_enabled{0};
int32_t g_scriptWritten = 0;
int32_t g_graphCounter = 0;
std::string& folderText()
{
    // Allocated on first use and never deleted, so the string stays usable while other static
    // objects are being destroyed.
    static std::string* folder = new std::string;
    return *folder;
}

JobSet toSet(const std::vector<DependentJobPtr>& jobs)
{
    return JobSet(jobs.begin(), jobs.end());
}

void appendNodeLines(std::ostream& out, const char* colour, const std::set<int32_t>& group,
                     const std::map<int32_t, JobGraphNodeInfo>& nodes, uint64_t& total)
{
    for (int32_t id : group) {
        const JobGraphNodeInfo& info = nodes.at(id);
        out << "\tnode [ color = " << colour << " label = \"" << wrapJobGraphLabel(info.label);
        if (info.memory != 0)
            out << "(" << static_cast<double>(info.memory) / 1024.0 << " KB)";
        out << "\" ] " << id << ";\n";
        total += info.memory;
    }
}

text::FastString writeGraph(const JobSet& pending, const JobSet& scheduled)
{
    if (!isJobGraphOutputEnabled())
        return text::FastString(kNoGraph);
    const std::string& folder = folderText();
    if (g_scriptWritten == 0) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error || !std::filesystem::is_directory(folder))
            // The base of the file-system error: the thread library sits below the file system.
            throw Exception("\"" + folder + "\" " + (error ? error.message() : "not a folder"));
        std::ofstream script(folder + "/run_dot.cmd", std::ios::out | std::ios::trunc);
        script << "dot -Tpng -O *.dot\n";
        g_scriptWritten = 1;
    }
    // The counter is raised before use, so the first file of the process is Graph_1.dot.
    const std::string fileName = folder + "/Graph_" + std::to_string(++g_graphCounter) + ".dot";
    DOTJobGraphViewer viewer;
    viewer.write(text::FastString(fileName), pending, scheduled);
    // With -O, dot appends the format to the input name, so Graph_1.dot renders to
    // Graph_1.dot.png. The link leads to a picture only after the script has been run.
    return text::FastString("<a HREF=\"" + fileName + ".png\">" + fileName + "</a>");
}

} // namespace

// ---- JobGraphViewer ----

void JobGraphViewer::write(const text::FastString& fileName, const JobSet& pending, const JobSet& scheduled)
{
    try {
        std::ofstream out;
        // Set before opening, so that a failed open or write throws and reaches the handlers below
        // instead of passing unnoticed.
        out.exceptions(std::ios::failbit | std::ios::badbit);
        out.open(fileName.toStdString(), std::ios::out | std::ios::trunc);
        writeHeader(out);
        // Shared by both sets and the recursion: a job that is in both sets, or is reached by
        // several paths, becomes one node.
        JobSet visited;
        for (const JobSet* set : {&pending, &scheduled}) {
            for (const DependentJobPtr& job : *set) {
                if (!visited.insert(job).second)
                    continue;
                visit(out, job, pending, scheduled, visited);
            }
        }
        writeFooter(out);
        out.close();
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogDebug, "std::exception caught: %*") % e.what();
    } catch (...) {
        ORU_LOG(debug::LogDebug, "unexpected exception caught");
    }
}

void JobGraphViewer::visit(std::ostream& out, const DependentJobPtr& job, const JobSet& pending,
                           const JobSet& scheduled, JobSet& visited)
{
    JobGraphNodeInfo info;
    info.id = job->id();
    info.mode = job->executionMode();
    // The order of the tests matters: a NoRun job counts as scheduled even if it is pending, which
    // lets addNode give it its own colour, and scheduled wins over pending. A job reached only as
    // a dependency and found in neither set is shown as done.
    if (info.mode == DependentJob::NoRun || scheduled.count(job))
        info.state = 1;
    else if (pending.count(job))
        info.state = 0;
    else
        info.state = 2;
    info.trivial = job->isTrivial();
    info.label = job->name().toStdString() + ":" + job->tag().toStdString();
    info.memory = job->resultMemorySize();
    addNode(out, info);

    for (const DependentJobPtr& dependency : job->dependencies()) {
        // The node of a dependency is added once, but the edge is added for every dependant. The
        // recursion comes first because addEdge needs both ends to be known.
        if (visited.insert(dependency).second)
            visit(out, dependency, pending, scheduled, visited);
        addEdge(out, job->id(), dependency->id());
    }
}

// ---- DOTJobGraphViewer ----

void DOTJobGraphViewer::writeHeader(std::ostream& out)
{
    // Clearing the collected nodes and groups lets one viewer write several graphs; leftovers
    // would trip the duplicate check in addNode.
    _nodes.clear();
    for (auto* group : {&_notDone, &_trivial, &_gpu, &_cpu, &_noRun, &_done})
        group->clear();
    out << "digraph FILTERING_JOBS{\n"
           "\tsubgraph Legend{\n"
           "\t\tnode [shape = box, style = filled, fontsize = 8 ]\n"
           "\t\tnode [color = lightblue, label = \"not done\" ] X\n"
           "\t\tnode [color = darkseagreen, label = \"CPU\" ] Y\n"
           "\t\tnode [color = orangered, label = \"GPU\" ] T\n"
           "\t\tnode [color = ivory, label = \"no run\" ] U\n"
           "\t\tnode [color = gray50, label = \"done\" ] W\n"
           "\t\tnode [color = gray75, label = \"trivial\" ] V\n"
           "\t\tstyle = filled;\n"
           "\t\tcolor = lightgrey;\n"
           "\t\tlabel = \"legend\";\n"
           "\t}\n";
}

// Writes nothing yet: the node is stored and its id filed in one colour group, which writeFooter
// prints later.
void DOTJobGraphViewer::addNode(std::ostream&, const JobGraphNodeInfo& info)
{
    ORU_ASSERT(_nodes.end() == _nodes.find(info.id));
    _nodes[info.id] = info;
    // Triviality only matters for pending jobs. A scheduled trivial job is coloured by its
    // execution mode, and a finished one is plain "done".
    switch (info.state) {
    case 0:
        (info.trivial ? _trivial : _notDone).insert(info.id);
        break;
    case 1:
        switch (info.mode) {
        case DependentJob::NoRun:
            _noRun.insert(info.id);
            break;
        case DependentJob::Gpu:
            _gpu.insert(info.id);
            break;
        case DependentJob::Cpu:
            _cpu.insert(info.id);
            break;
        default:
            ORU_ASSERT(0);
        }
        break;
    default:
        _done.insert(info.id);
    }
}

void DOTJobGraphViewer::addEdge(std::ostream&, int32_t from, int32_t to)
{
    auto itStart = _nodes.find(from);
    auto itEnd = _nodes.find(to);
    if (!ORU_VERIFY(itStart != _nodes.end() && itEnd != _nodes.end()))
        return;
    itStart->second.edges.push_back(to);
    itStart->second.edgeCount = static_cast<int32_t>(itStart->second.edges.size());
}

// Node lines must precede the edges: an edge that names an unknown id would create that node with
// whatever colour and label were set last.
void DOTJobGraphViewer::writeFooter(std::ostream& out)
{
    out << "\tnode [ shape = box, style = filled, fontsize = 8, width = 0.75, height = 0.65 /*, fixedsize = "
           "true*/ ] \n";
    uint64_t total = 0;
    appendNodeLines(out, "darkseagreen", _cpu, _nodes, total);
    appendNodeLines(out, "gray50", _done, _nodes, total);
    appendNodeLines(out, "gray75", _trivial, _nodes, total);
    appendNodeLines(out, "ivory", _noRun, _nodes, total);
    appendNodeLines(out, "lightblue", _notDone, _nodes, total);
    appendNodeLines(out, "orangered", _gpu, _nodes, total);
    for (const auto& [id, info] : _nodes) {
        if (info.edges.empty())
            continue;
        // A job 7 that depends on 3 and 5 gives "7 -> {3;5}", and with 3 alone it gives "7 -> 3".
        // Arrows point from the dependant to its dependency.
        out << "\t" << id << " -> ";
        if (info.edges.size() == 1) {
            out << info.edges.front();
        } else {
            out << "{";
            for (std::size_t i = 0; i < info.edges.size(); ++i)
                out << (i ? ";" : "") << info.edges[i];
            out << "}";
        }
        out << "\n";
    }
    // Each job sits in one group, so its memory is counted once; 3145728 bytes show as 3 MB.
    out << "\t\tnode [color = yellow, label = \"totalMemory: " << static_cast<double>(total) / 1048576.0
        << " MB\" ] Z\n";
    out << "}\n";
}

// ---- free functions ----

JobGraphOutputEnabler::JobGraphOutputEnabler(bool enable) : _enabled(enable)
{
    if (_enabled)
        ++g_enabled;
}

JobGraphOutputEnabler::~JobGraphOutputEnabler()
{
    // Lowers the count only if the constructor raised it, so a guard built with false has no
    // effect on others.
    if (_enabled)
        --g_enabled;
}

bool isJobGraphOutputEnabled()
{
    return g_enabled.load() != 0;
}

void setGraphFolder(const text::FastString& baseFolder)
{
    const time::Time now = time::Time::currentLocal();
    char stamp[96];
    // Even with six numbers of 11 characters each, the widest a 32-bit int gets, the text has 74
    // characters and fits the buffer.
    std::snprintf(stamp, sizeof stamp, "/graph_%04d%02d%02d_%02d%02d%02d", now.year(), now.month(), now.day(),
                  now.hours(), now.minutes(), now.seconds());
    // A std::string: a long per-user folder must not overrun a fixed buffer.
    folderText() = baseFolder.toStdString() + stamp;
}

text::FastString graphFolder()
{
    return text::FastString(folderText());
}

std::string wrapJobGraphLabel(const std::string& label)
{
    // A label of 25 bytes becomes pieces of 11, 11 and 3. The separator is a backslash followed by
    // an n, which Graphviz itself turns into a line break; a label of 11 bytes or fewer gets none.
    std::string wrapped;
    for (std::size_t i = 0; i < label.size(); i += 11) {
        if (i)
            wrapped += "\\n";
        wrapped += label.substr(i, 11);
    }
    return wrapped;
}

text::FastString writeJobGraph(const std::vector<DependentJobPtr>& pending,
                               const std::vector<DependentJobPtr>& scheduled)
{
    return writeGraph(toSet(pending), toSet(scheduled));
}

text::FastString writeJobGraph(const std::vector<DependentJobPtr>& pending, const JobSet& scheduled)
{
    // Tested here as well as in writeGraph, to spare building the set while output is off.
    if (!isJobGraphOutputEnabled())
        return text::FastString(kNoGraph);
    return writeGraph(toSet(pending), scheduled);
}

text::FastString writeJobGraph(const JobHeap& ready, const JobSet& scheduled)
{
    // The scores are dropped; only membership matters for the graph.
    JobSet pending;
    for (const ScoredJob& entry : ready)
        pending.insert(entry.second);
    return writeGraph(pending, scheduled);
}

} // namespace oru::thread
