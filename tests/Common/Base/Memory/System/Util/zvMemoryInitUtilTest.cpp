/*
 * Checks the data one module hands to another so that both share thread checks and a monitor
 * stream. The field offsets are fixed at compile time, then the shared pointers are saved, cleared
 * and put back, with the global state read after each step.
 */
#include <Common/Base/Memory/System/Util/zvMemoryInitUtil.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstddef>

// Pins where these fields lie, at bytes 0, 16, 32 and 48, so that inserting or reordering members
// ahead of them stops the build instead of silently shifting the layout.
static_assert(offsetof(zvMemoryInitUtil::SyncInfo, m_memoryRouter) == 0);
static_assert(offsetof(zvMemoryInitUtil::SyncInfo, m_singletonInitList) == 16);
static_assert(offsetof(zvMemoryInitUtil::SyncInfo, m_mtCheckSection) == 32);
static_assert(offsetof(zvMemoryInitUtil::SyncInfo, m_mtCheckStackTree) == 48);

// A second module takes the first one's thread checks and monitor stream, then
// lets go of them; the slots must stay usable without a null test throughout.
TEST(zvMemoryInitUtil, SharedThreadChecksAndMonitorStreamCanBeTakenAndCleared)
{
    // Remembers whether this test has to start the global checks, so that it shuts down just what
    // it started itself.
    const bool ownsGlobal = !zvMultiThreadCheck::isGlobalActive();
    if (ownsGlobal)
    {
        zvMultiThreadCheck::globalInit(&zvMemoryRouter::getInstance().heap());
    }
    zvMemoryInitUtil::SyncInfo info;
    info.m_mtCheckSection = zvMultiThreadCheck::getGlobalCriticalSection();
    info.m_mtCheckStackTree = zvMultiThreadCheck::getSharedStackTree();
    ASSERT_NE(info.m_mtCheckSection, nullptr);
    ASSERT_NE(info.m_mtCheckStackTree, nullptr);

    // Both pointers were saved in the struct first; without those copies there would be nothing to
    // restore after clearing.
    zvMultiThreadCheck::setGlobalCriticalSection(nullptr);
    zvMultiThreadCheck::setSharedStackTree(nullptr);
    EXPECT_FALSE(zvMultiThreadCheck::isGlobalActive());
    EXPECT_EQ(zvMultiThreadCheck::getStackTree(), nullptr);
    zvMultiThreadCheck::setGlobalCriticalSection(info.m_mtCheckSection);
    zvMultiThreadCheck::setSharedStackTree(info.m_mtCheckStackTree);
    EXPECT_TRUE(zvMultiThreadCheck::isGlobalActive());
    EXPECT_EQ(zvMultiThreadCheck::getStackTree(), info.m_mtCheckStackTree);

    zvMonitorStream::init();
    info.m_monitorStream = zvMonitorStream::getInstance();
    ASSERT_NE(info.m_monitorStream, nullptr);
    zvMonitorStream::setThreadStream(nullptr);
    EXPECT_EQ(zvMonitorStream::getInstance(), nullptr);
    zvMonitorStream::writeValue("Mfvalue", 1.0f); // goes to the bufferless stream
    // The stream from init is put back before quit, so that quit runs with that stream current and
    // not with the cleared slot.
    zvMonitorStream::setThreadStream(info.m_monitorStream);
    EXPECT_EQ(zvMonitorStream::getInstance(), info.m_monitorStream);
    zvMonitorStream::quit();

    if (ownsGlobal)
    {
        zvMultiThreadCheck::globalQuit();
    }
}
