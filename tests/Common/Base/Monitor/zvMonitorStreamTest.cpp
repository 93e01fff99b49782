/*
 * Checks the writing side of the monitor stream: which bytes the macros store, when entries are
 * dropped, and who owns the buffer. The fixture borrows the calling thread's stream, leaves it
 * without a buffer and swaps in a recording allocator, so each test picks its own buffer and can
 * read allocations from the event list. Written bytes are read back with decode() and readAt(),
 * which know the layout independently of the writer's records. Tests fill buffers with a known
 * pattern first, which makes stray writes and stale contents visible.
 */
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Entry sizes by kind as a reader applies them, independent of the records.
    int entrySize(char kind)
    {
        switch (kind)
        {
        case 'T': case 'E': case 'S': case 'l': case 'R': case 'M': return 16;
        case 'L': case 'O': case 'W': case 'm': return 24;
        case 'Y': case 'P': case 'p': case 'N': return 8;
        // 0 means an unknown kind and makes decode() stop.
        default: return 0;
        }
    }

    // Copies the bytes out instead of casting the pointer, as a value in the stream need not be
    // aligned for its type.
    template <typename T> T readAt(const char* p, int offset)
    {
        T v;
        std::memcpy(&v, p + offset, sizeof(T));
        return v;
    }

    // One decoded entry. The label is copied, but p points into the stream's buffer and is valid
    // only while that buffer exists and is not rewritten.
    struct Entry
    {
        int m_offset;
        std::string m_label;
        const char* p;
    };

    // Walks from m_start to m_end, taking the kind of each entry from the first character of its
    // label. The label words must be pointers to live strings, which holds for the literals used
    // here.
    std::vector<Entry> decode(const zvMonitorStream& s)
    {
        std::vector<Entry> out;
        for (const char* p = s.m_start; p < s.m_end;)
        {
            const char* label = readAt<const char*>(p, 0);
            int size = entrySize(label[0]);
            EXPECT_NE(size, 0) << label;
            // Without a size the walk could not advance and would loop forever.
            if (size == 0)
                break;
            out.push_back({int(p - s.m_start), label, p});
            p += size;
        }
        return out;
    }

    // Timer kinds store their two tick words at bytes 8 and 12. For 'W' entries the same words
    // hold the accumulated ticks instead of a point in time.
    zvUint32 time0(const Entry& e) { return readAt<zvUint32>(e.p, 8); }
    zvUint32 time1(const Entry& e) { return readAt<zvUint32>(e.p, 12); }

    /// Allocator that grants buffers rounded up to 256 bytes.
    class GrantingAllocator : public zvTest::RecordingAllocator
    {
    public:
        void* allocateBuffer(int& size) override
        {
            // Passes the larger size back through the reference: a request for 1000 becomes (1000
            // + 255) & ~255 = 1024.
            size = (size + 255) & ~255;
            return allocateBlock(size);
        }
    };

    /// Runs the test on the calling thread's stream with the router's debug
    /// allocator replaced by a recording one; whatever the thread's stream
    /// held before is put back afterwards.
    class MonitorStreamTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Remembers whether the stream was made here, so that TearDown removes it only in that
            // case.
            m_createdStream = zvMonitorStream::getInstance() == ZV_NULL;
            if (m_createdStream)
                zvMonitorStream::init();
            m_stream = zvMonitorStream::getInstance();
            ASSERT_NE(m_stream, nullptr);
            m_saved.emplace(*m_stream);
            // Detaches the buffer without releasing it, since the saved copy still points to it
            // and is put back in TearDown.
            m_stream->setStaticBuffer(ZV_NULL, 0, false);

            m_savedDebug = &zvMemoryRouter::getInstance().debug();
            // debugAllocator() is virtual and called from SetUp, not from a constructor, so a
            // derived fixture's allocator is the one that gets installed.
            zvMemoryRouter::getInstance().setDebug(debugAllocator());
        }

        void TearDown() override
        {
            // SetUp stopped before it changed anything, so there is nothing to restore.
            if (m_stream == ZV_NULL)
                return;
            // The order matters. The buffer goes back while the recording allocator that supplied
            // it is still installed, and before the saved fields overwrite the pointer to it.
            m_stream->releaseBuffer();
            zvMemoryRouter::getInstance().setDebug(m_savedDebug);
            *m_stream = *m_saved;
            if (m_createdStream)
                zvMonitorStream::quit();
        }

        virtual zvTest::RecordingAllocator* debugAllocator() { return &m_debugAlloc; }

        zvMonitorStream& s() { return *m_stream; }

        zvTest::RecordingAllocator m_debugAlloc;
        zvMonitorStream* m_stream = ZV_NULL;

    private:
        // Holds no value until SetUp has a stream to copy.
        std::optional<zvMonitorStream> m_saved;
        zvMemoryAllocator* m_savedDebug = ZV_NULL;
        bool m_createdStream = false;
    };

    class MonitorStreamGrantingTest : public MonitorStreamTest
    {
    protected:
        zvTest::RecordingAllocator* debugAllocator() override { return &m_granting; }
        GrantingAllocator m_granting;
    };

    // Writes 13 entries, 208 bytes in total, when there is room. It is also called with a full
    // stream, without a buffer and on threads without a stream, where it must do nothing.
    void writeOneOfEach()
    {
        ZV_TIMER_BEGIN("TtOuter");
        ZV_TIMER_BEGIN_LIST("LtList", "StFirst");
        ZV_TIMER_SPLIT_LIST("StSecond");
        ZV_TIMER_END_LIST();
        ZV_MONITOR_ADD_VALUE("MiCount", 7);
        ZV_MONITOR_ADD_VALUE("MfReal", 2.5f);
        ZV_TIMER_PUSH("PtGroup");
        ZV_TIMER_POP();
        zvMonitorStream::MultiTimerCommand acc = {};
        ZV_MONITOR_ADD_MULTI_TIMER("YtEmpty", acc); // no calls: nothing written
        // Two calls give the accumulator a count of 2, so the macro now writes a 'Y' and a 'W'
        // entry.
        acc.addCall(zvMonitorStream::readTicks());
        acc.addCall(zvMonitorStream::readTicks());
        ZV_MONITOR_ADD_MULTI_TIMER("YtMany", acc);
        zvMonitorStream::writeTimerBeginObjectName("OtObject", "crate");
        ZV_TIMER_END("EtObject");
        // Without an argument the label is the plain "Et". It closes TtOuter.
        ZV_TIMER_END();
    }
}

TEST_F(MonitorStreamTest, WritesEntriesWithTheirLabelsSizesAndWords)
{
    alignas(16) char buffer[1024];
    // The pattern shows up in words that the writer should have cleared and is checked again
    // behind the last entry.
    std::memset(buffer, 0xCD, sizeof(buffer));
    s().setStaticBuffer(buffer, sizeof(buffer), false);

    writeOneOfEach();

    struct Expected
    {
        const char* m_label;
        int m_offset;
    };
    // Each offset is the previous one plus that entry's size: "LtList" at 16 takes 24 bytes, so
    // "StSecond" follows at 40. "YtEmpty" is missing because an accumulator without calls writes
    // nothing.
    const Expected expected[] = {
        {"TtOuter", 0},   {"LtList", 16},    {"StSecond", 40}, {"lt", 56},        {"MiCount", 72},
        {"MfReal", 88},   {"PtGroup", 104},  {"pt", 112},      {"YtMany", 120},   {"Wt", 128},
        {"OtObject", 152}, {"EtObject", 176}, {"Et", 192},
    };
    std::vector<Entry> entries = decode(s());
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].m_label, expected[i].m_label) << i;
        EXPECT_EQ(entries[i].m_offset, expected[i].m_offset) << i;
    }
    EXPECT_EQ(s().m_end - s().m_start, 208);
    for (size_t i = 208; i < sizeof(buffer); ++i)
        ASSERT_EQ(buffer[i], char(0xCD)) << "written past the last entry at " << i;

    // Timer kinds: ticks in word 0, never decreasing; word 1 is 0, not what
    // the buffer held before.
    zvUint32 previous = time0(entries[0]);
    for (const Entry& e : entries)
    {
        char k = e.m_label[0];
        // Skips kinds without tick words, as well as 'M' and 'W', whose words are a value and a
        // sum.
        if (entrySize(k) < 16 || k == 'M' || k == 'W')
            continue;
        EXPECT_EQ(time1(e), 0u) << e.m_label;
        // The unsigned difference allows for a counter that wraps: from 0xFFFFFFF0 to 0x10 it is
        // 0x20 and passes. One tick backwards gives 0xFFFFFFFF and fails.
        EXPECT_LT(zvUint32(time0(e) - previous), 0x80000000u) << e.m_label;
        previous = time0(e);
    }

    // The second string of 'L' and 'O' entries lies at byte 16, behind the tick words.
    EXPECT_STREQ(readAt<const char*>(entries[1].p, 16), "StFirst");
    EXPECT_STREQ(readAt<const char*>(entries[10].p, 16), "crate");

    // Values as floats, padding cleared.
    EXPECT_EQ(readAt<zvFloat32>(entries[4].p, 8), 7.0f);
    EXPECT_EQ(readAt<zvFloat32>(entries[5].p, 8), 2.5f);
    EXPECT_EQ(readAt<zvUint32>(entries[4].p, 12), 0u);

    // The accumulated timer: Y immediately followed by W, 0 in the unused words.
    const Entry& w = entries[9];
    // The length of the two calls varies, so just the range is checked; a sum below zero would
    // land in the upper half.
    EXPECT_LT(time0(w), 0x80000000u);
    EXPECT_EQ(time1(w), 0u);
    EXPECT_EQ(readAt<zvUint32>(w.p, 16), 2u);
    EXPECT_EQ(readAt<zvUint32>(w.p, 20), 0u);
}

TEST_F(MonitorStreamTest, MemoryEntryLayout)
{
    alignas(16) char buffer[128];
    std::memset(buffer, 0xCD, sizeof(buffer));
    s().setStaticBuffer(buffer, sizeof(buffer), false);

    int block = 0;
    // The size has its top bit set, to show that it is stored as a full unsigned 32-bit value.
    // Layout: label at 0, pointer at 8, size at 16, cleared padding at 20.
    zvMonitorStream::writeMemory("mt", &block, 0x80000010u);

    ASSERT_EQ(s().m_end - s().m_start, 24);
    EXPECT_STREQ(readAt<const char*>(buffer, 0), "mt");
    EXPECT_EQ(readAt<const void*>(buffer, 8), &block);
    EXPECT_EQ(readAt<zvUint32>(buffer, 16), 0x80000010u);
    EXPECT_EQ(readAt<zvUint32>(buffer, 20), 0u);
}

TEST_F(MonitorStreamTest, FullStreamDropsEntriesAtTheLimit)
{
    // 96 bytes: the limit lies at byte 48, so two timers and one value fit.
    alignas(16) char buffer[96];
    s().setStaticBuffer(buffer, sizeof(buffer), false);
    EXPECT_EQ(s().m_capacityMinus16, buffer + 48);

    ZV_TIMER_BEGIN("TtA");
    ZV_TIMER_BEGIN("TtB");
    ZV_MONITOR_ADD_VALUE("MiC", 1);
    // 16 + 16 + 16 = 48 bytes, so the end now sits exactly on the limit and the later entries are
    // dropped whole.
    EXPECT_EQ(s().m_end, buffer + 48);
    ZV_TIMER_END();
    ZV_TIMER_BEGIN_LIST("LtD", "StE");
    EXPECT_EQ(s().m_end, buffer + 48);
    ASSERT_EQ(decode(s()).size(), 3u);
}

TEST_F(MonitorStreamTest, NoWriterPassesTheEndOfAnyBuffer)
{
    const std::vector<std::function<void()>> writers = {
        [] { ZV_TIMER_BEGIN("TtX"); },
        [] { ZV_TIMER_END(); },
        [] { ZV_TIMER_BEGIN_LIST("LtX", "StY"); },
        [] { ZV_TIMER_SPLIT_LIST("StX"); },
        [] { ZV_TIMER_END_LIST(); },
        [] { ZV_TIMER_POP(); },
        [] { ZV_MONITOR_ADD_VALUE("MfX", 1.0f); },
        [] {
            zvMonitorStream::MultiTimerCommand acc = {};
            acc.m_callCount = 1;
            ZV_MONITOR_ADD_MULTI_TIMER("YtX", acc);
        },
        [] { zvMonitorStream::writeTimerBeginObjectName("OtX", "o"); },
        [] { zvMonitorStream::writeMemory("mt", ZV_NULL, 8); },
    };
    // The sizes lie around the 48-byte margin: up to 48 nothing may be written, 49 is the first
    // that takes an entry.
    const int sizes[] = {1, 8, 47, 48, 49, 56, 64, 72, 100, 257};
    const int offsets[] = {0, 3}; // caller buffers need not be aligned

    alignas(16) char arena[512];
    for (int size : sizes)
        for (int offset : offsets)
            for (size_t w = 0; w < writers.size(); ++w)
            {
                SCOPED_TRACE(testing::Message() << "size " << size << " offset " << offset << " writer " << w);
                std::memset(arena, 0xAB, sizeof(arena));
                // Leaves guard bytes on both sides: the largest buffer ends at 64 + 3 + 257 = 324
                // of 512.
                char* start = arena + 64 + offset;
                s().setStaticBuffer(start, size, false);

                // Fill with the smallest entry until the stream stops taking them.
                for (char* before = ZV_NULL; before != s().m_end;)
                {
                    before = s().m_end;
                    ZV_TIMER_POP();
                }
                int limit = zvMax2(size - int(zvMonitorStream::WRITE_LIMIT_MARGIN), 0);
                // An entry is taken as long as m_end lies below the limit, so the fill ends at the
                // limit rounded up to 8. For size 100 the limit is 52 and the fill stops at 56;
                // for size 48 it is 0 and nothing is written.
                EXPECT_EQ(s().m_end - start, (limit + 7) / 8 * 8);

                // One more attempt of every kind, directly after a smaller fill too.
                writers[w]();
                // Goes back one small entry, to a start just below the limit where a write is
                // accepted again. This is the latest start possible, and the longest write, 'Y'
                // plus 'W' with 8 + 24 = 32 bytes, must still fit in the 48-byte margin.
                s().m_end -= (s().m_end > start) ? 8 : 0;
                writers[w]();

                EXPECT_LE(s().m_end, start + size);
                for (int i = 0; i < int(sizeof(arena)); ++i)
                {
                    // Bytes inside the buffer may have changed; those before and after it must
                    // still hold the pattern.
                    if (arena + i < start || arena + i >= start + size)
                    {
                        ASSERT_EQ(arena[i], char(0xAB)) << "byte " << (arena + i - start);
                    }
                }
            }
}

TEST_F(MonitorStreamTest, OwnedAndCallerBuffers)
{
    auto& events = m_debugAlloc.m_events;

    s().resize(1000);
    // The event list grows by one for an allocation or a free, so its size after each step shows
    // exactly what that step did.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].m_isAlloc);
    EXPECT_EQ(events[0].m_size, 1000);
    char* owned = s().m_start;
    EXPECT_EQ(owned, events[0].m_ptr);
    EXPECT_TRUE(s().m_ownsBuffer);
    EXPECT_EQ(s().m_capacity, owned + 1000);
    EXPECT_EQ(s().m_capacityMinus16, owned + 1000 - 48);

    // Same size: buffer and contents stay.
    ZV_TIMER_BEGIN("TtKeep");
    // Resizing to the current size is no reset: the 16 bytes written just before are still there.
    s().resize(1000);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(s().m_start, owned);
    EXPECT_EQ(s().m_end, owned + 16);

    // Other size: the old buffer goes back with its size, contents are gone.
    s().resize(2000);
    ASSERT_EQ(events.size(), 3u);
    // The free comes before the new allocation, so the two buffers never exist at the same time.
    EXPECT_FALSE(events[1].m_isAlloc);
    EXPECT_EQ(events[1].m_ptr, owned);
    EXPECT_EQ(events[1].m_size, 1000);
    EXPECT_EQ(events[2].m_size, 2000);
    EXPECT_EQ(s().m_end, s().m_start);

    // A caller buffer without the release flag leaves the owned one alone...
    alignas(16) char buffer[256];
    // The stream is about to forget this pointer without freeing it, so the test keeps it and
    // gives the buffer back by hand.
    char* owned2 = s().m_start;
    s().setStaticBuffer(buffer, sizeof(buffer), false);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_FALSE(s().m_ownsBuffer);
    EXPECT_EQ(s().m_start, buffer);
    EXPECT_EQ(s().m_end, buffer);
    EXPECT_EQ(s().m_capacity, buffer + 256);
    // The free below goes straight to the allocator, so a tracker, if there is one, has to be told
    // here.
    if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
        tracker->onDeleteRaw(owned2);
    m_debugAlloc.freeBuffer(owned2, 2000);
    // Starts the count again from zero for the steps that follow.
    events.clear();

    // ...and is never freed by the stream.
    s().releaseBuffer();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(s().m_start, nullptr);
    EXPECT_EQ(s().m_end, nullptr);
    EXPECT_EQ(s().m_capacity, nullptr);
    EXPECT_EQ(s().m_capacityMinus16, nullptr);
    EXPECT_FALSE(s().m_ownsBuffer);

    // With the flag the owned buffer is freed first.
    s().resize(512);
    char* owned3 = s().m_start;
    s().setStaticBuffer(buffer, sizeof(buffer), true);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[1].m_isAlloc);
    EXPECT_EQ(events[1].m_ptr, owned3);
    EXPECT_EQ(events[1].m_size, 512);
    EXPECT_EQ(s().m_start, buffer);

    // Resizing a caller buffer away does not free it either.
    s().resize(0);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(s().m_start, nullptr);
    // A negative size acts like 0: no allocation and no buffer.
    s().resize(-4);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(s().m_start, nullptr);
}

TEST_F(MonitorStreamGrantingTest, OwnedBufferUsesAndFreesTheGrantedSize)
{
    s().resize(1000);
    ASSERT_EQ(m_granting.m_events.size(), 1u);
    // The stream uses the 1024 bytes it was granted, not the 1000 it asked for, and sets its limit
    // from the real end.
    EXPECT_EQ(s().m_capacity - s().m_start, 1024);
    EXPECT_EQ(s().m_capacityMinus16, s().m_capacity - 48);

    char* owned = s().m_start;
    s().releaseBuffer();
    ASSERT_EQ(m_granting.m_events.size(), 2u);
    EXPECT_EQ(m_granting.m_events[1].m_ptr, owned);
    // The free must name the granted size, so the stream has to derive it from its capacity and
    // not from the request.
    EXPECT_EQ(m_granting.m_events[1].m_size, 1024);
}

TEST_F(MonitorStreamTest, BufferlessStreamsRecordNothing)
{
    // The thread's stream without a buffer, and with one smaller than the margin.
    writeOneOfEach();
    EXPECT_EQ(s().m_end, nullptr);
    s().resize(0);
    EXPECT_TRUE(m_debugAlloc.m_events.empty());

    // 40 bytes are less than the 48-byte margin, so no entry may be taken. Even reset() has to
    // leave out the note it otherwise writes.
    char tiny[40];
    std::memset(tiny, 0xAB, sizeof(tiny));
    s().setStaticBuffer(tiny, sizeof(tiny), false);
    writeOneOfEach();
    s().reset();
    EXPECT_EQ(s().m_end, tiny);
    for (char c : tiny)
        EXPECT_EQ(c, char(0xAB));

    // A thread with a fresh stream, and one that never got a stream or router.
    std::thread([] {
        // Gives this thread a memory router, which init() needs to create a stream; the next
        // thread goes without one.
        zvTest::ScopedThreadRouter router("monitor");
        zvMonitorStream::init();
        zvMonitorStream* fresh = zvMonitorStream::getInstance();
        ASSERT_NE(fresh, nullptr);
        writeOneOfEach();
        EXPECT_EQ(fresh->m_start, nullptr);
        EXPECT_EQ(fresh->m_end, nullptr);
        EXPECT_EQ(fresh->m_capacity, nullptr);
        EXPECT_EQ(fresh->m_capacityMinus16, nullptr);
        EXPECT_FALSE(fresh->m_ownsBuffer);
        zvMonitorStream::quit();
        EXPECT_EQ(zvMonitorStream::getInstance(), nullptr);
        // After quit() the thread has no stream again, and the macros must cope with that.
        writeOneOfEach();
    }).join();
    std::thread([] {
        EXPECT_EQ(zvMonitorStream::getInstance(), nullptr);
        writeOneOfEach();
        zvMonitorStream::init(); // no router: stays without a stream
        EXPECT_EQ(zvMonitorStream::getInstance(), nullptr);
        writeOneOfEach();
    }).join();
}

TEST_F(MonitorStreamTest, ResetLeavesOnlyTheBuildNote)
{
    alignas(16) char buffer[256];
    std::memset(buffer, 0xCD, sizeof(buffer));
    s().setStaticBuffer(buffer, sizeof(buffer), false);
    writeOneOfEach();

    // The note is an ordinary 'M' entry with value 0 that takes 16 bytes, so after a reset the
    // stream is not empty but ends at byte 16.
    auto expectOnlyNote = [&] {
        std::vector<Entry> entries = decode(s());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].m_label, "MfDev build. Use Release for profiling.");
        EXPECT_EQ(readAt<zvFloat32>(buffer, 8), 0.0f);
        EXPECT_EQ(s().m_end, buffer + 16);
    };
    s().reset();
    expectOnlyNote();

    // Reset from a reading thread writes into the stream being reset.
    writeOneOfEach();
    // Taken on the test's own thread. The new thread has no stream, so a note written through that
    // thread's instance would be lost and the check for one entry would fail.
    zvMonitorStream* stream = &s();
    std::thread([stream] { stream->reset(); }).join();
    expectOnlyNote();
}
