#pragma once

// Writes a scan snapshot as the line-oriented memory report the remote
// viewer reads: providers and router wiring, every raw allocation with its
// call stack, every tracked block with its type, the program locations of
// the call stacks and the block-to-block references.

class zvTrackerScanSnapshot;
class zvOstream;

class zvVdbStreamReportUtil
{
public:
    /// Asserts on a stream that is not usable and writes the report regardless.
    static void generateReport(const zvTrackerScanSnapshot& snapshot, zvOstream& stream);
};
