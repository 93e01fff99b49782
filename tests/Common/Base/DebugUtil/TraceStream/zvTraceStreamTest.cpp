/*
 * Checks a trace stream's line counter, title filter and length limit by printing into local
 * buffers.
 */
#include <Common/Base/DebugUtil/TraceStream/zvTraceStream.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>

TEST(zvTraceStream, TitlesCounterAndPrefix)
{
    zvTraceStream* trace = static_cast<zvTraceStream*>(zvTraceStream::create());
    trace->disableTitle("a");

    // Without a stream lines are counted, nothing written.
    trace->printf("b", "%d\n", 1);
    EXPECT_EQ(trace->getCounter(), 1);

    char buf[4096];
    {
        zvOstream os(buf, sizeof(buf), true);
        trace->m_stream = &os;
        trace->printf("a", "#hidden\n");
        EXPECT_EQ(trace->getCounter(), 1);
        trace->printf("b", "#x\n");
        trace->printf("b", "#");
        trace->printf("b", "plain %.1f\n", 2.5);
        // trace outlives os and keeps a plain pointer to it, so it is reset before os goes away.
        trace->m_stream = ZV_NULL;
    }
    // A leading # writes the counter as a prefix. The disabled title leaves no gap in the numbers,
    // and text without # follows directly but still counts, which makes 4.
    EXPECT_EQ(std::string(buf), "   2\t\tx\n   3\t\tplain 2.5\n");
    EXPECT_EQ(trace->getCounter(), 4);

    std::string longText(2000, 'y');
    char big[4096];
    {
        zvOstream os(big, sizeof(big), true);
        trace->m_stream = &os;
        trace->printf("b", "%s", longText.c_str());
        trace->m_stream = ZV_NULL;
    }
    // The 2000 characters are cut to 1023.
    EXPECT_EQ(std::string(big).size(), 1023u);
    trace->removeReference();
}
