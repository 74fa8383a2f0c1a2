#pragma once
// How the conversion's per-control-point parameters appear in a control point's slider list.

namespace oru::guiext {
class ControlPointSet;
}

namespace oru::varnel {

// Orders, labels and steps the eight shown handle parameters; the last four fold away. Names the
// set does not hold are skipped, leaving a gap in the indices.
void setupControlPointParameters(guiext::ControlPointSet& set);

} // namespace oru::varnel
