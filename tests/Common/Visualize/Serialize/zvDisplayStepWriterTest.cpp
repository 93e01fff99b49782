#include <Common/Visualize/Serialize/zvDisplayStepWriter.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Io/Socket/zvSocket.h>
#include <Common/Visualize/Serialize/zvDisplaySender.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Serialize/zvDisplayTransformBlock.h>
#include <Common/Visualize/zvServerDebugDisplayHandler.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
    /// Takes at most m_limit bytes a call (all when negative) and records each call.
    class Inner : public zvStreamWriter
    {
    public:
        bool isOk() const override { return m_ok; }
        int write(const void* buf, int nbytes) override
        {
            int n = m_limit >= 0 && nbytes > m_limit ? m_limit : nbytes;
            if (m_budget >= 0)
            {
                n = n < m_budget ? n : m_budget;
                m_budget -= n;
            }
            m_bytes.append(static_cast<const char*>(buf), size_t(n));
            m_calls.push_back(nbytes);
            return n;
        }
        void flush() override { ++m_flushes; }
        std::string m_bytes;
        std::vector<int> m_calls;
        int m_limit = -1;
        /// Bytes taken over all calls until reset (unbounded when negative), as a socket's free space.
        int m_budget = -1;
        int m_flushes = 0;
        bool m_ok = true;
    };
} // namespace

TEST(zvDisplayStepWriter, HoldsAStepAndHandsItOverInOneWrite)
{
    Inner* inner = new Inner();
    zvDisplayStepWriter* w = new zvDisplayStepWriter(inner);
    EXPECT_TRUE(w->isBuffered());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(3, w->write("abc", 3));
    EXPECT_TRUE(inner->m_calls.empty());
    EXPECT_EQ(3000, w->getPendingSize());
    w->flush();
    EXPECT_EQ(std::vector<int>({3000}), inner->m_calls);
    EXPECT_EQ(1, inner->m_flushes);
    EXPECT_EQ(0, w->getPendingSize());
    // An empty step writes nothing.
    w->flush();
    EXPECT_EQ(1u, inner->m_calls.size());

    // What the inner writer does not take waits, in order, for the next flush.
    inner->m_limit = 0;
    ASSERT_EQ(4, w->write("wxyz", 4));
    w->flush();
    EXPECT_EQ(4, w->getPendingSize());
    inner->m_limit = 3;
    ASSERT_EQ(2, w->write("12", 2));
    w->flush();
    EXPECT_EQ(inner->m_bytes.substr(3000), "wxyz12");

    // A writer whose inner writer failed takes nothing more.
    inner->m_ok = false;
    EXPECT_FALSE(w->isOk());
    EXPECT_EQ(0, w->write("q", 1));
    EXPECT_EQ(0, w->write(ZV_NULL, 0));
    w->removeReference();
    inner->removeReference();
}

namespace
{
    /// A server packet: its length, the command and the payload.
    std::string packet(zvUint8 command, const std::string& payload)
    {
        const zvInt32 length = zvInt32(payload.size()) + 1;
        std::string p(4, '\0');
        std::memcpy(&p[0], &length, 4);
        return p + char(command) + payload;
    }

    std::string bytesOf(const void* v, size_t n)
    {
        return std::string(static_cast<const char*>(v), n);
    }

    /// A move packet (0x02: transform, id, tag; 0x17: id, matrix, tag) whose pose bytes are all fill.
    std::string move(zvUint8 command, zvUint64 id, zvInt32 tag, char fill)
    {
        if (command == 0x02)
            return packet(command, std::string(28, fill) + bytesOf(&id, 8) + bytesOf(&tag, 4));
        return packet(command, bytesOf(&id, 8) + std::string(64, fill) + bytesOf(&tag, 4));
    }
} // namespace

TEST(zvDisplayStepWriter, WaitingTransformsSupersededByALaterOneAreDroppedAndAFullQueueCutsOff)
{
    Inner* inner = new Inner();
    zvDisplayStepWriter* w = new zvDisplayStepWriter(inner);
    w->setQueueLimits(0, 1 << 20);
    const std::string step = packet(0x00, std::string(4, 'f'));
    const std::string add = packet(0x01, std::string(20, 'g'));
    // The head packet, partly taken, stays whole although a later one moves the same geometry.
    const std::string kept[] = {move(0x02, 1, 7, 'a'), add,  move(0x02, 2, 8, 'b'),
                                move(0x17, 2, 7, 'c'), step, move(0x02, 3, 7, 'd'),
                                move(0x02, 1, 7, 'e'), step};
    const std::string dropped[] = {move(0x02, 2, 7, 'x'), move(0x02, 1, 7, 'y')};
    const std::string written[] = {kept[0], dropped[0], kept[1], dropped[1], kept[2],
                                   kept[3], kept[4],    kept[5], kept[6],    kept[7]};
    std::string all, expected;
    for (const std::string& p : written)
        all += p;
    for (const std::string& p : kept)
        expected += p;
    inner->m_budget = 10;
    ASSERT_EQ(int(all.size()), w->write(all.data(), int(all.size())));
    w->flush();
    EXPECT_EQ(2, w->getNumCoalesced());
    EXPECT_EQ(int(expected.size()) - 10, w->getPendingSize());
    inner->m_budget = -1;
    w->flush();
    EXPECT_EQ(expected, inner->m_bytes);
    EXPECT_EQ(0, w->getPendingSize());
    EXPECT_TRUE(w->isOk());

    // Below the coalescing size nothing is dropped.
    inner->m_bytes.clear();
    w->setQueueLimits(1000, 1 << 20);
    inner->m_budget = 0;
    ASSERT_EQ(int(all.size()), w->write(all.data(), int(all.size())));
    w->flush();
    inner->m_budget = -1;
    w->flush();
    EXPECT_EQ(all, inner->m_bytes);
    EXPECT_EQ(2, w->getNumCoalesced());

    // Past the cut-off size with nothing to drop the writer fails: the client ends.
    w->setQueueLimits(0, 100);
    inner->m_budget = 0;
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(int(step.size()), w->write(step.data(), int(step.size())));
    w->flush();
    EXPECT_TRUE(w->wasCutOff());
    EXPECT_FALSE(w->isOk());
    EXPECT_EQ(0, w->getPendingSize());
    EXPECT_EQ(0, w->write("q", 1));
    w->removeReference();
    inner->removeReference();
}

namespace
{
    /// A writer that coalesces whatever waits, over an inner writer that can be stalled.
    class CoalescingStepWriter : public ::testing::Test
    {
    protected:
        CoalescingStepWriter() { m_writer->setQueueLimits(0, 1 << 20); }
        ~CoalescingStepWriter() override
        {
            m_writer->removeReference();
            m_inner->removeReference();
        }

        /// Writes bytes while the inner writer takes nothing, then lets the queue out.
        void sendAfterStall(const std::string& bytes)
        {
            m_inner->m_budget = 0;
            ASSERT_EQ(int(bytes.size()), m_writer->write(bytes.data(), int(bytes.size())));
            m_writer->flush();
            m_inner->m_budget = -1;
            m_writer->flush();
        }

        Inner* m_inner = new Inner();
        zvDisplayStepWriter* m_writer = new zvDisplayStepWriter(m_inner);
    };
} // namespace

TEST_F(CoalescingStepWriter, AStepFlushedInsideAPacketKeepsItsFraming)
{
    const std::string first = move(0x02, 1, 7, 'a');
    const std::string superseded = move(0x02, 1, 7, 'y');
    const std::string last = move(0x02, 1, 7, 'z');
    // The first part of a packet goes out whole; its rest comes with the next step.
    for (const int split : {4, 20})
    {
        m_inner->m_bytes.clear();
        ASSERT_EQ(split, m_writer->write(first.data(), split));
        m_writer->flush();
        EXPECT_EQ(0, m_writer->getPendingSize());
        sendAfterStall(first.substr(size_t(split)) + superseded + last);
        EXPECT_EQ(first + last, m_inner->m_bytes) << split;
    }
    EXPECT_EQ(2, m_writer->getNumCoalesced());
    EXPECT_TRUE(m_writer->isOk());
}

TEST_F(CoalescingStepWriter, TransformsOfTheAllOnesGeometryIdStayUncoalesced)
{
    const std::string kept[] = {move(0x02, ~zvUint64(0), 7, 'a'), move(0x17, ~zvUint64(0), 7, 'b'),
                                move(0x02, 5, 7, 'd')};
    sendAfterStall(kept[0] + kept[1] + move(0x02, 5, 7, 'c') + kept[2]);
    EXPECT_EQ(kept[0] + kept[1] + kept[2], m_inner->m_bytes);
    EXPECT_EQ(1, m_writer->getNumCoalesced());
}

namespace
{
    /// A socket that takes at most m_budget bytes (all while negative), records which thread wrote, and
    /// waits as a socket does.
    class FakeSocket : public zvSocket
    {
    public:
        bool isOk() const override { return m_open.load(); }
        void close() override { m_open = false; }
        int read(void* buf, int nbytes) override
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const int n = std::min(nbytes, int(m_incoming.size()));
            std::memcpy(buf, m_incoming.data(), size_t(n));
            m_incoming.erase(0, size_t(n));
            return n;
        }
        int write(const void* buf, int nbytes) override
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const int n = m_budget < 0 ? nbytes : std::min(nbytes, m_budget);
            if (m_budget >= 0)
                m_budget -= n;
            m_sent.append(static_cast<const char*>(buf), size_t(n));
            if (n > 0)
                m_writers.insert(std::this_thread::get_id());
            return n;
        }
        bool waitReady(bool forWrite, int milliseconds) override
        {
            for (int i = 0; i < milliseconds; ++i)
            {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (forWrite ? m_budget != 0 : !m_incoming.empty())
                        return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        }
        zvResult connect(const char*, int) override { return ZV_FAILURE; }
        zvResult listen(int, const char*) override { return ZV_FAILURE; }
        zvSocket* pollForNewClient() override { return ZV_NULL; }

        std::string sent()
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_sent;
        }
        void setBudget(int budget)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_budget = budget;
        }

        std::mutex m_mutex;
        std::string m_sent;
        std::string m_incoming;
        std::set<std::thread::id> m_writers;
        int m_budget = -1;
        std::atomic<bool> m_open{true};
    };

    /// Waits up to two seconds for done().
    template <typename F> bool eventually(F&& done)
    {
        for (int i = 0; i < 2000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    }
} // namespace

// With a sender, a flush leaves the socket to the sender's thread: the bytes arrive whole and in
// order from that thread only, a full socket keeps them queued (coalesced and cut off as without
// one), and commands are read through the same writer.
TEST(zvDisplayStepWriter, ASenderThreadHandsTheQueueToTheSocket)
{
    zvDisplaySender sender;
    ASSERT_TRUE(sender.start());
    FakeSocket* socket = new FakeSocket();
    zvDisplayStepWriter* w = new zvDisplayStepWriter(&socket->getWriter(), socket);
    ASSERT_TRUE(w->setSender(&sender));
    zvDisplayStepReader* reader = new zvDisplayStepReader(w, 50);

    const std::string step = packet(0x00, std::string(4, 'f'));
    std::string expected;
    for (int s = 0; s < 50; ++s)
    {
        const std::string p = move(0x02, zvUint64(s % 5 + 1), 7, char('a' + s % 20)) + step;
        ASSERT_EQ(int(p.size()), w->write(p.data(), int(p.size())));
        expected += p;
        w->flush();
    }
    EXPECT_TRUE(eventually([&] { return socket->sent().size() == expected.size(); }));
    EXPECT_EQ(expected, socket->sent());
    EXPECT_EQ(0, w->getPendingSize());
    {
        std::lock_guard<std::mutex> lock(socket->m_mutex);
        EXPECT_EQ(1u, socket->m_writers.size());
        EXPECT_EQ(0u, socket->m_writers.count(std::this_thread::get_id()));
    }

    // Commands come through the writer's lock; a batch that never ends closes the socket at the timeout.
    {
        std::lock_guard<std::mutex> lock(socket->m_mutex);
        socket->m_incoming = std::string("\xC2\x01\x00\x00\x00\xF0", 6);
    }
    char got[6] = {};
    EXPECT_EQ(6, reader->read(got, 6));
    EXPECT_EQ(0, std::memcmp(got, "\xC2\x01\x00\x00\x00\xF0", 6));
    EXPECT_TRUE(reader->isOk());

    // A socket that takes nothing: the queue waits and is coalesced, then cut off.
    w->setQueueLimits(0, 1000);
    socket->setBudget(0);
    const std::string superseded = move(0x02, 9, 7, 'x'), last = move(0x02, 9, 7, 'y');
    const std::string stepBytes = superseded + last + step;
    ASSERT_EQ(int(stepBytes.size()), w->write(stepBytes.data(), int(stepBytes.size())));
    w->flush();
    EXPECT_TRUE(eventually([&] { return w->getNumCoalesced() == 1; }));
    EXPECT_EQ(int((last + step).size()), w->getPendingSize());
    EXPECT_TRUE(w->isOk());
    for (int i = 0; i < 200 && w->isOk(); ++i)
    {
        ASSERT_EQ(int(step.size()), w->write(step.data(), int(step.size())));
        w->flush();
    }
    EXPECT_TRUE(eventually([&] { return !w->isOk(); }));
    EXPECT_TRUE(w->wasCutOff());
    EXPECT_EQ(expected, socket->sent());
    reader->removeReference();
    w->removeReference();
    socket->removeReference();
}

// A step that outgrows its block while the sender's thread has drained the queue goes on in the
// queue's block: a large one is handed over as it stands and leaves before its flush, a small one is
// moved; the socket gets every byte in order either way.
TEST(zvDisplayStepWriter, AStepOutgrowingItsBlockGoesOnInTheDrainedQueuesBlock)
{
    zvDisplaySender sender;
    ASSERT_TRUE(sender.start());
    FakeSocket* socket = new FakeSocket();
    zvDisplayStepWriter* w = new zvDisplayStepWriter(&socket->getWriter(), socket);
    ASSERT_TRUE(w->setSender(&sender));
    std::string expected;
    int piece = 0;
    const auto write = [&](int bytes)
    {
        // Pieces of 1 to 997 bytes, which end inside packets as often as not.
        for (int done = 0; done < bytes;)
        {
            const int n = std::min(bytes - done, 1 + (piece * 37) % 997);
            const std::string b(size_t(n), char('a' + piece++ % 26));
            ASSERT_EQ(n, w->write(b.data(), n));
            expected += b;
            done += n;
        }
    };
    // Each step: bytes written before the queue is seen drained, then bytes after, and whether the step
    // outgrows every block so far with more than 64 KiB in it.
    const int steps[][3] = {{100, 300000, 0}, {70000, 1500000, 1}, {10, 150000, 0}, {90000, 10, 0}, {500, 40, 0}};
    for (const auto& step : steps)
    {
        write(step[0]);
        const size_t before = expected.size() - size_t(step[0]);
        ASSERT_TRUE(eventually([&] { return socket->sent().size() == before; }));
        write(step[1]);
        if (step[2] != 0)
        {
            // Handed over when it outgrew its block: on its way before the flush.
            EXPECT_TRUE(eventually([&] { return socket->sent().size() > before; }));
        }
        w->flush();
        EXPECT_LE(w->getPendingSize(), int(expected.size() - before));
    }
    EXPECT_TRUE(eventually([&] { return socket->sent().size() == expected.size(); }));
    EXPECT_TRUE(socket->sent() == expected);
    EXPECT_TRUE(w->isOk());
    w->removeReference();
    socket->removeReference();
}

TEST(zvDisplayStepWriter, AWriterThatOutlivesItsSenderSendsOnItsStep)
{
    zvDisplaySender* sender = new zvDisplaySender();
    ASSERT_TRUE(sender->start());
    FakeSocket* socket = new FakeSocket();
    zvDisplayStepWriter* w = new zvDisplayStepWriter(&socket->getWriter(), socket);
    ASSERT_TRUE(w->setSender(sender));
    const std::string first = packet(0x00, std::string(4, 'a'));
    ASSERT_EQ(int(first.size()), w->write(first.data(), int(first.size())));
    // Written but not flushed when the sender goes: the bytes stay queued, in order.
    const std::string second = packet(0x00, std::string(4, 'b'));
    w->flush();
    ASSERT_EQ(int(second.size()), w->write(second.data(), int(second.size())));
    delete sender;
    const std::string third = packet(0x00, std::string(4, 'c'));
    ASSERT_EQ(int(third.size()), w->write(third.data(), int(third.size())));
    w->flush();
    EXPECT_EQ(first + second + third, socket->sent());
    {
        std::lock_guard<std::mutex> lock(socket->m_mutex);
        EXPECT_EQ(1u, socket->m_writers.count(std::this_thread::get_id())) << "the last bytes went out on the step";
    }
    w->removeReference();
    socket->removeReference();
}

TEST(zvDisplayStepWriter, AReadThatStaysShortClosesTheSocketAtTheTimeout)
{
    zvDisplaySender sender;
    ASSERT_TRUE(sender.start());
    FakeSocket* socket = new FakeSocket();
    zvDisplayStepWriter* w = new zvDisplayStepWriter(&socket->getWriter(), socket);
    ASSERT_TRUE(w->setSender(&sender));
    zvDisplayStepReader* reader = new zvDisplayStepReader(w, 30);
    {
        std::lock_guard<std::mutex> lock(socket->m_mutex);
        socket->m_incoming = "\xC2\x01";
    }
    char got[5] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(2, reader->read(got, 5));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_FALSE(socket->isOk());
    EXPECT_FALSE(reader->isOk());
    EXPECT_FALSE(w->isOk());
    reader->removeReference();
    w->removeReference();
    socket->removeReference();
}

namespace
{
    /// count transforms of made-up floats and ids, from seed; the ids repeat every five so that a
    /// waiting queue has superseded ones.
    void fillBlock(zvDisplayTransformBlock* block, int count, int seed)
    {
        ASSERT_TRUE(block->setCount(count));
        for (int i = 0; i < count; ++i)
        {
            for (int k = 0; k < 7; ++k)
                block->getPacked()[7 * i + k] = float(seed) + 0.5f * float(i) + 0.125f * float(k);
            block->getIds()[i] = zvDisplayId(0x1000 + i % 5);
        }
    }

    /// The update packets of a block's transforms, field by field.
    std::string packetsOf(const zvDisplayTransformBlock* block, zvInt32 tag)
    {
        std::string bytes;
        for (int i = 0; i < block->getCount(); ++i)
        {
            const zvUint64 id = block->getIds()[i];
            bytes += packet(0x02, bytesOf(block->getPacked() + 7 * i, 28) + bytesOf(&id, 8) + bytesOf(&tag, 4));
        }
        return bytes;
    }
} // namespace

// Blocks queued by reference reach the socket as the bytes of their packets at their places among
// the written bytes, whether the socket takes each step at once or the steps wait together; while
// they wait they count in the queue's size, and they are held until written out.
TEST(zvDisplayStepWriter, QueuedTransformBlocksLeaveAsTheirPacketsInPlace)
{
    zvDisplaySender sender;
    ASSERT_TRUE(sender.start());
    FakeSocket* socket = new FakeSocket();
    zvDisplayStepWriter* w = new zvDisplayStepWriter(&socket->getWriter(), socket);
    EXPECT_FALSE(w->writeTransformBlock(ZV_NULL, 1));
    ASSERT_TRUE(w->setSender(&sender));
    zvDisplayTransformBlockPool pool;
    const std::string step = packet(0x00, std::string(4, 'f'));
    const std::string text = packet(0x05, "note");
    std::string expected;
    // Per step: transforms of its first block (0: none), of a second one, whether text comes first,
    // and whether the socket takes nothing until the last step of a run.
    const int steps[][4] = {{3, 0, 1, 0}, {1, 0, 0, 0}, {7, 2, 1, 1}, {0, 0, 1, 1}, {4, 4, 0, 1}, {5, 0, 0, 0}};
    std::vector<zvDisplayTransformBlock*> held;
    for (int s = 0; s < int(sizeof(steps) / sizeof(steps[0])); ++s)
    {
        const int* st = steps[s];
        if (st[3] != 0)
            socket->setBudget(0);
        const int before = w->getPendingSize();
        int written = 0;
        if (st[2] != 0)
        {
            ASSERT_EQ(int(text.size()), w->write(text.data(), int(text.size())));
            expected += text;
            written += int(text.size());
        }
        for (int b = 0; b < 2; ++b)
        {
            if (st[b] == 0)
                continue;
            zvDisplayTransformBlock* block = pool.acquire(st[b]);
            ASSERT_NE(ZV_NULL, block);
            fillBlock(block, st[b], 10 * s + b);
            ASSERT_TRUE(w->writeTransformBlock(block, 3 + b));
            EXPECT_EQ(2, block->getReferenceCount());
            held.push_back(block);
            expected += packetsOf(block, 3 + b);
            written += block->getPacketBytes();
        }
        ASSERT_EQ(int(step.size()), w->write(step.data(), int(step.size())));
        expected += step;
        written += int(step.size());
        EXPECT_EQ(before + written, w->getPendingSize()) << s;
        if (st[3] == 0)
            socket->setBudget(-1);
        w->flush();
        if (st[3] == 0)
            EXPECT_TRUE(eventually([&] { return socket->sent().size() == expected.size(); })) << s;
        else
            EXPECT_TRUE(eventually([&] { return w->getPendingSize() == before + written; })) << s;
    }
    EXPECT_EQ(expected, socket->sent());
    EXPECT_EQ(0, w->getPendingSize());
    // Written out, the blocks go back at the next flush; an empty block is not taken.
    w->flush();
    ASSERT_TRUE(eventually([&] { return socket->sent().size() == expected.size(); }));
    ASSERT_EQ(int(step.size()), w->write(step.data(), int(step.size())));
    w->flush();
    for (const zvDisplayTransformBlock* block : held)
        EXPECT_EQ(1, block->getReferenceCount());
    zvDisplayTransformBlock* empty = pool.acquire(0);
    ASSERT_NE(ZV_NULL, empty);
    EXPECT_FALSE(w->writeTransformBlock(empty, 1));
    EXPECT_TRUE(w->isOk());
    w->removeReference();
    socket->removeReference();
}

// A waiting queue bounds its blocks' packets as the bytes they stand for: superseded transforms are
// dropped and a queue past the cut-off ends the client, which lets its blocks go.
TEST(zvDisplayStepWriter, WaitingTransformBlocksAreCoalescedAndCutOffAsTheirBytes)
{
    zvDisplaySender sender;
    ASSERT_TRUE(sender.start());
    FakeSocket* socket = new FakeSocket();
    zvDisplayStepWriter* w = new zvDisplayStepWriter(&socket->getWriter(), socket);
    ASSERT_TRUE(w->setSender(&sender));
    zvDisplayTransformBlockPool pool;
    socket->setBudget(0);
    w->setQueueLimits(0, 2000);
    // Ten transforms of five ids: the first five are superseded by the last five.
    zvDisplayTransformBlock* block = pool.acquire(10);
    ASSERT_NE(ZV_NULL, block);
    fillBlock(block, 10, 1);
    ASSERT_TRUE(w->writeTransformBlock(block, 7));
    w->flush();
    EXPECT_TRUE(eventually([&] { return w->getNumCoalesced() == 5; }));
    EXPECT_EQ(5 * 45, w->getPendingSize());
    const std::string all = packetsOf(block, 7);
    socket->setBudget(-1);
    const std::string step = packet(0x00, std::string(4, 'f'));
    ASSERT_EQ(int(step.size()), w->write(step.data(), int(step.size())));
    w->flush();
    EXPECT_TRUE(eventually([&] { return socket->sent().size() == 5 * 45 + step.size(); }));
    EXPECT_EQ(all.substr(5 * 45) + step, socket->sent());

    // Blocks of new ids each step, on a socket that takes nothing, pass the cut-off.
    socket->setBudget(0);
    for (int s = 0; s < 20 && w->isOk(); ++s)
    {
        zvDisplayTransformBlock* b = pool.acquire(5);
        ASSERT_NE(ZV_NULL, b);
        fillBlock(b, 5, s);
        for (int i = 0; i < 5; ++i)
            b->getIds()[i] = zvDisplayId(100 + 5 * s + i);
        // The sender can cut the client off between the loop's check and this write.
        if (!w->writeTransformBlock(b, 7))
        {
            ASSERT_FALSE(w->isOk());
            break;
        }
        w->flush();
        eventually([&] { return w->getPendingSize() == 0 || !w->isOk() || w->getPendingSize() > 45 * 5 * s; });
    }
    EXPECT_TRUE(eventually([&] { return !w->isOk(); }));
    EXPECT_TRUE(w->wasCutOff());
    w->removeReference();
    // The writer's end let every block go.
    zvDisplayTransformBlock* again = pool.acquire(1);
    EXPECT_EQ(1, again->getReferenceCount());
    // Free blocks are handed out again, and a burst's spare ones are not all kept.
    const int kept = pool.getNumBlocks();
    EXPECT_LE(kept, 5);
    for (int i = 0; i < 8; ++i)
        pool.acquire(1);
    EXPECT_EQ(kept, pool.getNumBlocks());
    socket->removeReference();
}

namespace
{
    /// A network client's output as the server builds it: a step writer handing a fake socket to a
    /// sender's thread, and a display handler writing through it.
    struct SentClient
    {
        /// Without a sender the writer hands each step to the socket itself and takes no blocks.
        explicit SentClient(zvDisplaySender* sender)
            : m_socket(new FakeSocket()), m_writer(new zvDisplayStepWriter(&m_socket->getWriter(), m_socket)),
              m_out(new zvDisplaySerializeOStream(m_writer)), m_handler(new zvServerDebugDisplayHandler(m_out, ZV_NULL))
        {
            if (sender != ZV_NULL)
                m_writer->setSender(sender);
            m_handler->m_stepWriter = m_writer;
        }
        ~SentClient()
        {
            m_handler->removeReference();
            m_out->removeReference();
            m_writer->removeReference();
            m_socket->removeReference();
        }
        FakeSocket* m_socket;
        zvDisplayStepWriter* m_writer;
        zvDisplaySerializeOStream* m_out;
        zvServerDebugDisplayHandler* m_handler;
    };
} // namespace

// Packed transforms reach a client with a sender as a block by reference. With each allocation of the
// stepping thread refused in turn (a block, the pool's list, the writer's lists and queue), each client
// still gets the bytes of its calls, or ends without a wrong byte when its own output could not grow.
TEST(zvDisplayStepWriter, RefusedBlocksStillSendEachClientTheBytesOfItsCallsOrEndIt)
{
    zvDisplayTransformBlockPool source;
    zvDisplayTransformBlock* arrays = source.acquire(60);
    ASSERT_NE(ZV_NULL, arrays);
    fillBlock(arrays, 60, 3);
    const zvFloat32* packed = arrays->getPacked();
    const zvDisplayId* ids = arrays->getIds();
    // Clients 0 and 1 share their blocks, client 2 packs alone; batches repeat, change and are unnamed.
    struct Call
    {
        int m_client, m_first, m_count, m_tag;
        zvUint64 m_batch;
    };
    const Call calls[] = {{0, 0, 60, 1, 5}, {1, 0, 60, 1, 5}, {2, 0, 60, 1, 5}, {1, 4, 20, 2, 6},
                          {0, 4, 20, 2, 6}, {2, 4, 20, 2, 0}, {0, 0, 10, 1, 0}, {1, 0, 60, 3, 7}};
    const std::string step = packet(0x00, std::string(4, 'f'));
    std::string expected[3];
    for (const Call& c : calls)
    {
        const zvInt32 tag = c.m_tag;
        for (int i = c.m_first; i < c.m_first + c.m_count; ++i)
            expected[c.m_client] += packet(0x02, bytesOf(packed + 7 * i, 28) + bytesOf(&ids[i], 8) + bytesOf(&tag, 4));
    }
    for (std::string& e : expected)
        e += step;

    bool refusedPastTheEnd = false;
    int sentWhole = 0;
    for (int refuse = -1; !refusedPastTheEnd; ++refuse)
    {
        zvDisplaySender sender;
        ASSERT_TRUE(sender.start());
        SentClient clients[3] = {SentClient(&sender), SentClient(&sender), SentClient(&sender)};
        zvSharedTransformPackets* shared = new zvSharedTransformPackets();
        clients[0].m_handler->setSharedTransformPackets(shared);
        clients[1].m_handler->setSharedTransformPackets(shared);
        shared->removeReference();
        {
            zvTest::MessageCapture capture;
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            zvTest::ScopedHeap heap(refusing);
            for (const Call& c : calls)
                clients[c.m_client].m_handler->updateGeometriesPacked(packed + 7 * c.m_first, ids + c.m_first,
                                                                      c.m_count, c.m_tag, c.m_batch);
            for (SentClient& c : clients)
            {
                c.m_writer->write(step.data(), int(step.size()));
                c.m_writer->flush();
            }
            refusedPastTheEnd = refusing.m_count <= refuse;
        }
        for (int c = 0; c < 3; ++c)
        {
            zvDisplayStepWriter* w = clients[c].m_writer;
            FakeSocket* socket = clients[c].m_socket;
            EXPECT_TRUE(eventually([&] { return socket->sent().size() == expected[c].size() || !w->isOk(); }));
            const std::string sent = socket->sent();
            if (w->isOk())
            {
                EXPECT_EQ(expected[c], sent) << "refused " << refuse << " client " << c;
                ++sentWhole;
            }
            else
            {
                EXPECT_NE(-1, refuse) << "client " << c;
                EXPECT_EQ(expected[c].substr(0, sent.size()), sent) << "refused " << refuse << " client " << c;
            }
        }
    }
    // Most refusals fall back to the bytes: a test where every client ended would show nothing.
    EXPECT_GT(sentWhole, 3);
}

// A block handed to the handlers is held by every client with a sender, not copied, and leaves as the
// packets of its first getCount() transforms; a client without one is sent the same bytes.
TEST(zvDisplayStepWriter, AHandedBlockIsHeldByEachSentClientAndLeavesAsItsPackets)
{
    zvDisplayTransformBlockPool pool;
    zvDisplayTransformBlock* block = pool.acquire(60);
    ASSERT_NE(ZV_NULL, block);
    fillBlock(block, 60, 9);
    block->shrinkCount(45);
    zvDisplaySender sender;
    ASSERT_TRUE(sender.start());
    SentClient clients[3] = {SentClient(&sender), SentClient(&sender), SentClient(ZV_NULL)};
    for (SentClient& c : clients)
    {
        EXPECT_EQ(ZV_FAILURE, c.m_handler->updateGeometriesBlock(ZV_NULL, 4));
        ASSERT_EQ(ZV_SUCCESS, c.m_handler->updateGeometriesBlock(block, 4));
    }
    EXPECT_EQ(3, block->getReferenceCount());
    const std::string step = packet(0x00, std::string(4, 'f'));
    const std::string expected = packetsOf(block, 4) + step;
    for (SentClient& c : clients)
    {
        c.m_writer->write(step.data(), int(step.size()));
        c.m_writer->flush();
    }
    for (SentClient& c : clients)
    {
        EXPECT_TRUE(eventually([&] { return c.m_socket->sent().size() >= expected.size(); }));
        EXPECT_EQ(expected, c.m_socket->sent());
    }
    // An empty block sends nothing and is not held again.
    const int held = block->getReferenceCount();
    block->shrinkCount(0);
    for (SentClient& c : clients)
        EXPECT_EQ(ZV_SUCCESS, c.m_handler->updateGeometriesBlock(block, 4));
    EXPECT_EQ(held, block->getReferenceCount());
}
