/*
 * Runs the memory snapshot process in two settings. Created through a server handler, it sends its
 * report in one step and is then gone from the handler; driven by hand without a handler, it
 * reports on each step. A stub handler that just logs deletions shows that the request to be
 * deleted is made even when there is no stream to write to.
 */
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Visualize/Process/zvMemorySnapshotProcess.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/zvProcessFactory.h>
#include <Common/Visualize/zvServerProcessHandler.h>

#include <Support/zvTestSupport.h>
#include <Support/zvVdbTestClient.h>

#include <gtest/gtest.h>

#include <string>

using zvTest::VdbPacket;

namespace
{
    /// Checks the framing of one report and answers its text.
    std::string reportText(const std::vector<VdbPacket>& packets)
    {
        std::string text;
        for (size_t i = 0; i < packets.size(); ++i)
        {
            const VdbPacket& p = packets[i];
            EXPECT_EQ(0xD1, p.m_command);
            // The length counts the command byte as well as the payload.
            EXPECT_EQ(p.m_payload.size() + 1, p.m_length);
            // Without a payload there is no flag byte to read, and size() - 1 below would wrap
            // round to a huge value.
            if (p.m_payload.empty())
                continue;
            const bool last = i + 1 == packets.size();
            // The first payload byte is 1 on the final packet and 0 before it, and packets before
            // the final one are full. A text of 5000 bytes comes as 2048, 2048 and 904 bytes with
            // flags 0, 0 and 1.
            EXPECT_EQ(last ? 1 : 0, p.m_payload[0]) << "packet " << i;
            const size_t data = p.m_payload.size() - 1;
            if (!last)
            {
                EXPECT_EQ(2048u, data);
            }
            EXPECT_LE(data, 2048u);
            text.append(reinterpret_cast<const char*>(p.m_payload.data() + 1), data);
        }
        return text;
    }

    typedef zvTest::VdbArrayOutput Output;
} // namespace

TEST(zvMemorySnapshotProcess, ReportsOnceThroughItsHandlerThenIsGone)
{
    const int tag = zvMemorySnapshotProcess::registerProcess();
    EXPECT_EQ(tag, zvProcessFactory::getInstance().getProcessId("* Grab Memory Snapshot"));

    zvArray<zvProcessContext*> contexts;
    zvArray<char> bytes;
    zvArrayStreamWriter* writer = new zvArrayStreamWriter(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
    zvServerProcessHandler* handler = new zvServerProcessHandler(contexts, ZV_NULL, writer);

    ASSERT_EQ(ZV_SUCCESS, handler->createProcess(tag));
    ASSERT_NE(ZV_NULL, handler->getProcessByName("* Grab Memory Snapshot"));
    // Flushed before the size is read, so that whatever creation wrote lies below the mark.
    // Otherwise those bytes could turn up after it and be parsed as part of the report.
    handler->m_outStream->getStreamWriter()->flush();
    const int created = bytes.getSize();
    handler->step(16.0f);
    EXPECT_EQ(ZV_NULL, handler->getProcessByName("* Grab Memory Snapshot"));
    EXPECT_EQ(0, handler->m_processList.getSize());
    handler->m_outStream->getStreamWriter()->flush();

    int taken = created;
    const std::string text = reportText(zvTest::takePackets(bytes, taken));
    EXPECT_FALSE(text.empty());

    // Selecting it again grabs another snapshot.
    ASSERT_EQ(ZV_SUCCESS, handler->createProcess(tag));
    handler->step(16.0f);
    EXPECT_EQ(0, handler->m_processList.getSize());

    handler->removeReference();
    writer->removeReference();
    // The writer only borrows the array, so the array is freed last, after the handler and the
    // writer have been released.
    bytes.clearAndDeallocate();
}

TEST(zvMemorySnapshotProcess, WithoutHandlerReportsEveryStepAndWithoutStreamSendsNothing)
{
    zvMemorySnapshotProcess::registerProcess();
    Output out;
    {
        zvMemorySnapshotProcess* p = new zvMemorySnapshotProcess();
        p->m_outStream = out.m_stream;
        for (int step = 0; step < 2; ++step)
        {
            // With no handler set there is nobody to ask for deletion, so the same object can be
            // stepped again and reports again.
            p->step(16.0f);
            EXPECT_FALSE(reportText(out.packets()).empty()) << "step " << step;
        }
        p->removeReference();
    }

    // No stream: no packet, and the handler is still asked to delete it.
    struct DeleteLog : zvProcessHandler
    {
        zvResult registerProcess(const char*, int) override { return ZV_SUCCESS; }
        int getProcessId(const char*) override { return -1; }
        const char* getProcessName(int) override { return ZV_NULL; }
        zvProcess* getProcessByName(const char*) override { return ZV_NULL; }
        void getProcessesByType(int, zvArray<zvProcess*>&) override {}
        zvResult selectProcess(int) override { return ZV_SUCCESS; }
        zvResult createProcess(int) override { return ZV_SUCCESS; }
        // Logs the tag and leaves the process alone, so p is still valid after its step and the
        // test drops the reference itself.
        zvResult deleteProcess(int tag) override
        {
            m_deleted.push_back(tag);
            return ZV_SUCCESS;
        }
        std::vector<int> m_deleted;
    } log;
    zvMemorySnapshotProcess* p = new zvMemorySnapshotProcess();
    p->m_processHandler = &log;
    p->step(16.0f);
    EXPECT_EQ(std::vector<int>({zvMemorySnapshotProcess::s_tag}), log.m_deleted);
    EXPECT_TRUE(out.packets().empty());
    p->removeReference();
}
