/*
 * Checks the capture and printing of stacks, then the call tree that stores them. Stacks are
 * passed innermost frame first, while the tree shares nodes from the outermost frame inwards, so
 * stacks with the same callers have those nodes in common. An insert returns an id, which stays
 * readable until it has been released as often as it was inserted.
 */
#include <Common/Base/System/StackTracer/zvStackTracer.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The context pointer carries the vector that receives the lines, so that vector must outlive
    // the dump.
    void collect(const char* text, void* context)
    {
        static_cast<std::vector<std::string>*>(context)->emplace_back(text);
    }

    struct Tree : public zvStackTracer::CallTree
    {
        Tree() : zvStackTracer::CallTree(&zvMemoryRouter::getInstance().heap()) {}
    };
}

TEST(zvStackTracerTest, CapturesAndPrintsFrames)
{
    zvStackTracer tracer;
    zvUlong trace[32];
    const int n = tracer.getStackTrace(trace, 32);
    ASSERT_GT(n, 2);
    // The capacity caps the result: the stack is known to be deeper than 2, so it is cut there.
    EXPECT_EQ(2, tracer.getStackTrace(trace, 2));
    EXPECT_EQ(0, tracer.getStackTrace(trace, 0));

    std::vector<std::string> lines;
    tracer.dumpStackTrace(trace, 2, collect, &lines);
    ASSERT_EQ(2u, lines.size());
    for (const std::string& line : lines)
    {
        EXPECT_NE(std::string::npos, line.find("(0):'")) << line;
        EXPECT_EQ("'\n", line.substr(line.size() - 2)) << line;
    }

    // An exported function of a shared library resolves to its name.
    const zvUlong libcAddress = reinterpret_cast<zvUlong>(&std::abort) + 1;
    lines.clear();
    // The address lies one byte into the function, much as a return address lies inside its
    // caller, so the lookup has to find the enclosing symbol and not an exact match.
    tracer.dumpStackTrace(&libcAddress, 1, collect, &lines);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("abort'")) << lines[0];

    lines.clear();
    tracer.getModuleInfo(collect, &lines);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0u, lines[0].find("Linux \"/")) << lines[0];
}

TEST(zvStackTracerTest, ReplacingAnInitialisedImplementationAsserts)
{
    zvTest::MessageCapture cap;
    zvStackTracer::Implementation* installed = zvStackTracer::getImplementation();
    ASSERT_NE(nullptr, installed);
    zvStackTracer().refreshSymbols();
    EXPECT_TRUE(installed->m_initialized);
    // Setting the implementation that is already in place replaces nothing, so it raises no
    // message although that one is initialised.
    zvStackTracer::setImplementation(installed);
    EXPECT_FALSE(cap.hasId(0x33AE9223));

    zvStackTracer::Implementation other;
    zvStackTracer::setImplementation(&other);
    EXPECT_TRUE(cap.hasId(0x33AE9223));
    // The other implementation lives on this stack frame, so the installed one must be back in
    // place before the test returns.
    zvStackTracer::setImplementation(installed);
}

TEST(zvStackTracerTest, SameStackTwiceSharesItsNodes)
{
    Tree tree;
    EXPECT_TRUE(tree.isEmpty());
    const zvUlong stack[] = {0x30, 0x20, 0x10};
    const int a = tree.insertCallStack(stack, 3);
    const int b = tree.insertCallStack(stack, 3);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, tree.getNode(a).m_usageCount);
    // Three frames plus the root make 4 nodes. The second insert adds none and only raises the
    // usage count to 2.
    EXPECT_EQ(4, tree.getNumNodes());
    EXPECT_EQ(3, tree.getCallStackSize(a));

    // Takes the usage count from 2 to 1, so the stack is still readable; the second release frees
    // its nodes.
    tree.releaseCallStack(a);
    EXPECT_FALSE(tree.isEmpty());
    EXPECT_EQ(3, tree.getCallStackSize(a));
    tree.releaseCallStack(a);
    EXPECT_TRUE(tree.isEmpty());
    // Stale or foreign identifiers are ignored.
    tree.releaseCallStack(a);
    tree.releaseCallStack(-1);
    tree.releaseCallStack(12345);
    EXPECT_EQ(0, tree.getCallStackSize(a));

    // Freed nodes are reused before the storage grows.
    const int c = tree.insertCallStack(stack, 3);
    EXPECT_GE(c, 0);
    EXPECT_EQ(4, tree.getNumNodes());
    tree.releaseCallStack(c);
}

TEST(zvStackTracerTest, SharedOuterFramesAndPartialRelease)
{
    Tree tree;
    const zvUlong first[] = {0xA1, 0x20, 0x10};
    const zvUlong second[] = {0xB1, 0xB0, 0x20, 0x10};
    const int a = tree.insertCallStack(first, 3);
    const int b = tree.insertCallStack(second, 4);
    // The root, 0x10 and 0x20 are shared. The first stack adds 0xA1 and the second adds 0xB0 and
    // 0xB1: 3 + 1 + 2 = 6.
    EXPECT_EQ(6, tree.getNumNodes());

    zvUlong out[8];
    ASSERT_EQ(4, tree.getCallStack(b, out, 8));
    EXPECT_EQ(std::vector<zvUlong>(second, second + 4), std::vector<zvUlong>(out, out + 4));

    // Frees 0xB1 and 0xB0 only, since 0x20 still leads to 0xA1 and has to stay for the first
    // stack.
    tree.releaseCallStack(b);
    ASSERT_EQ(3, tree.getCallStack(a, out, 8));
    EXPECT_EQ(std::vector<zvUlong>(first, first + 3), std::vector<zvUlong>(out, out + 3));
    EXPECT_EQ(0, tree.getCallStackSize(b));

    zvArray<zvUlong> values;
    zvArray<int> parents;
    tree.getParentsAndValues(values, parents);
    // The arrays still cover 6 nodes after the partial release, so freed ones keep their entries.
    // Entry 0 is the root, with value 0 and no parent.
    ASSERT_EQ(6, values.getSize());
    EXPECT_EQ(0u, values[0]);
    EXPECT_EQ(-1, parents[0]);
    tree.releaseCallStack(a);
    EXPECT_TRUE(tree.isEmpty());
}

TEST(zvStackTracerTest, GetCallStackReturnsTheInnermostFrames)
{
    Tree tree;
    const zvUlong stack[] = {8, 7, 6, 5, 4, 3, 2, 1};
    const int id = tree.insertCallStack(stack, 8);
    zvUlong out[5];
    // With room for 5 of the 8 frames the outer ones are dropped, which leaves 8, 7, 6, 5 and 4.
    ASSERT_EQ(5, tree.getCallStack(id, out, 5));
    EXPECT_EQ(std::vector<zvUlong>(stack, stack + 5), std::vector<zvUlong>(out, out + 5));

    Tree copy;
    copy = tree;
    // Ids carry over to a copy and move along with the nodes in a swap.
    EXPECT_EQ(8, copy.getCallStackSize(id));
    Tree swapped;
    swapped.swap(copy);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(8, swapped.getCallStackSize(id));
    tree.quit();
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_EQ(0, tree.getNumNodes());
    // An empty stack gets -1 rather than the id of the root.
    EXPECT_EQ(-1, tree.insertCallStack(stack, 0));
}

TEST(zvStackTracerTest, DumpCallStack)
{
    Tree tree;
    char buf[4096];
    {
        zvOstream os(buf, sizeof(buf), true);
        tree.dumpCallStack(-1, os);
    }
    EXPECT_STREQ("No stack trace\n", buf);

    const int id = tree.insertCallStackFromCurrentThread();
    ASSERT_GE(id, 0);
    {
        zvOstream os(buf, sizeof(buf), true);
        tree.dumpCallStack(id, os);
    }
    const std::string text(buf);
    EXPECT_NE(std::string::npos, text.find("(0):'")) << text;
    tree.releaseCallStack(id);
    EXPECT_TRUE(tree.isEmpty());
}

TEST(zvStackTracerTest, OutOfMemoryLeavesTheTreeConsistent)
{
    zvTest::FailingAllocator failing(3);
    zvStackTracer::CallTree tree(&failing);
    const zvUlong small[] = {1, 2};
    const int id = tree.insertCallStack(small, 2);
    ASSERT_GE(id, 0);
    // The storage cannot grow past its first block.
    std::vector<zvUlong> big(200);
    for (size_t i = 0; i < big.size(); ++i)
    {
        big[i] = 1000 + i;
    }
    zvTest::MessageCapture cap;
    // 200 new frames need more nodes than the first block holds. The failed insert must take back
    // the nodes it had already added, or the release below would not leave the tree empty.
    EXPECT_EQ(-1, tree.insertCallStack(big.data(), int(big.size())));
    EXPECT_EQ(2, tree.getCallStackSize(id));
    tree.releaseCallStack(id);
    EXPECT_TRUE(tree.isEmpty());
    // The tree is still alive when the blocks are counted, so its storage has to be given back
    // here first.
    tree.quit();
    EXPECT_EQ(0, failing.getNumBlocksInUse());
}
