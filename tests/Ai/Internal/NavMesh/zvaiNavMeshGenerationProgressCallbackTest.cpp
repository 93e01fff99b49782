/*
 * Pins down the defaults: a new context holds only its settings pointer, and the base callback
 * answers true for each step tried.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvaiNavMeshGenerationProgressCallbackTest, TheBaseAlwaysContinuesAndTheContextStartsEmpty)
{
    // A made-up address that is only compared; nothing may read through it.
    const zvaiNavMeshGenerationSettings* settings = reinterpret_cast<const zvaiNavMeshGenerationSettings*>(0x40);
    zvaiNavMeshGenerationProgressCallbackContext context(settings);
    EXPECT_EQ(settings, context.m_settings);
    const void* const* words = reinterpret_cast<const void* const*>(&context);
    // Guards the indexed reads below: word 0 is the settings pointer, words 1 to 13 must be null.
    static_assert(sizeof(context) == 14 * sizeof(void*));
    for (int i = 1; i < 14; ++i)
    {
        EXPECT_EQ(ZV_NULL, words[i]) << i;
    }

    zvaiNavMeshGenerationProgressCallback* callback = new zvaiNavMeshGenerationProgressCallback;
    ASSERT_NE(ZV_NULL, callback);
    for (int step = 1; step <= 21; ++step)
    {
        EXPECT_TRUE(callback->stepStarted(step, &context));
        EXPECT_TRUE(callback->stepProgress(step, 0, 1, &context));
        EXPECT_TRUE(callback->stepFinished(step, &context));
    }
    callback->edgePairRejected(0, 1, 2, 3, 4, 5);
    delete callback;
}
