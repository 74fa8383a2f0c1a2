#pragma once
// Diagnostic: writes a graph of dependent jobs as a Graphviz DOT file, coloured by state and
// execution mode. Off unless a caller holds a JobGraphOutputEnabler.

#include "thread/DependentJob.h"
#include "thread/JobScoreFunction.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace oru::thread {

struct JobGraphNodeInfo
{
    int32_t id = -1;
    int32_t state = 2; // 0 pending, 1 scheduled, 2 done
    int32_t mode = 0;
    bool trivial = false;
    std::vector<int32_t> edges; // ids of the jobs this one depends on
    int32_t edgeCount = 0;
    std::string label; // name ":" tag
    uint64_t memory = 0;
};

class JobGraphViewer
{
public:
    virtual ~JobGraphViewer() = default;
    // Writes the jobs of both sets and everything they depend on. Failures are logged, not thrown.
    virtual void write(const text::FastString& fileName, const JobSet& pending, const JobSet& scheduled);

protected:
    virtual void writeHeader(std::ostream& out) = 0;
    virtual void addNode(std::ostream& out, const JobGraphNodeInfo& info) = 0;
    virtual void addEdge(std::ostream& out, int32_t from, int32_t to) = 0;
    virtual void writeFooter(std::ostream& out) = 0;

private:
    void visit(std::ostream& out, const DependentJobPtr& job, const JobSet& pending, const JobSet& scheduled,
               JobSet& visited);
};

class DOTJobGraphViewer : public JobGraphViewer
{
protected:
    void writeHeader(std::ostream& out) override;
    void addNode(std::ostream& out, const JobGraphNodeInfo& info) override;
    void addEdge(std::ostream& out, int32_t from, int32_t to) override;
    void writeFooter(std::ostream& out) override;

private:
    std::map<int32_t, JobGraphNodeInfo> _nodes;
    std::set<int32_t> _notDone, _trivial, _gpu, _cpu, _noRun, _done;
};

// Graph output is on while at least one enabling guard lives.
class JobGraphOutputEnabler
{
public:
    explicit JobGraphOutputEnabler(bool enable);
    ~JobGraphOutputEnabler();
    JobGraphOutputEnabler(const JobGraphOutputEnabler&) = delete;
    JobGraphOutputEnabler& operator=(const JobGraphOutputEnabler&) = delete;

private:
    bool _enabled;
};

bool isJobGraphOutputEnabled();
// "<base>/graph_YYYYMMDD_hhmmss" from the local time now; creates nothing.
void setGraphFolder(const text::FastString& baseFolder);
text::FastString graphFolder();

// Writes the next "Graph_<n>.dot" (and, the first time, the folder and its "run_dot.cmd") and
// answers an HTML link to the rendered picture, or "<no graph generated>" while output is off.
// Creating the folder may throw oru::Exception. Not for concurrent use.
text::FastString writeJobGraph(const std::vector<DependentJobPtr>& pending,
                               const std::vector<DependentJobPtr>& scheduled);
text::FastString writeJobGraph(const std::vector<DependentJobPtr>& pending, const JobSet& scheduled);
text::FastString writeJobGraph(const JobHeap& ready, const JobSet& scheduled);

// Label pieces of 11 bytes joined by the DOT line break "\n".
std::string wrapJobGraphLabel(const std::string& label);

} // namespace oru::thread
