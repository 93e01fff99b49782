#include <Common/Visualize/Process/zvMemorySnapshotProcess.h>

#include <Common/Base/Memory/Tracker/Report/zvVdbStreamReportUtil.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshotUtil.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/System/Io/Writer/VdbCommand/zvVdbCommandWriter.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/zvProcessFactory.h>

int zvMemorySnapshotProcess::registerProcess()
{
    s_tag = zvProcessFactory::getInstance().registerProcess("* Grab Memory Snapshot", create);
    return s_tag;
}

zvProcess* zvMemorySnapshotProcess::create(const zvArrayBase<zvProcessContext*>&)
{
    zvMemorySnapshotProcess* p = new zvMemorySnapshotProcess();
    return p;
}

void zvMemorySnapshotProcess::step(float)
{
    if (m_outStream != ZV_NULL)
    {
        zvVdbCommandWriter* writer =
            new zvVdbCommandWriter(m_outStream->getStreamWriter(), COMMAND_MEMORY_REPORT, REPORT_CHUNK_SIZE);
        {
            zvOstream stream(writer);
            zvTrackerScanSnapshot* snapshot = zvTrackerSnapshotUtil::createSnapshot();
            if (snapshot != ZV_NULL)
            {
                zvVdbStreamReportUtil::generateReport(*snapshot, stream);
                snapshot->removeReference();
            }
        }
        // Sends whatever is still buffered as the final chunk.
        writer->removeReference();
    }
    // Last: the handler deletes this process in there.
    if (m_processHandler != ZV_NULL)
        m_processHandler->deleteProcess(s_tag);
}
