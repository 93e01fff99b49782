/*
 * Checks a string map that keeps its own copy of each key, so callers may change or free theirs
 * after an insert. A copy lives until its entry is removed or the map is cleared or destroyed, and
 * a key that cannot be copied must leave no entry behind.
 */
#include <Common/Base/Container/StringMap/zvStorageStringMap.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>

TEST(zvStorageStringMapTest, OwnsCopiesOfItsKeys)
{
    zvStorageStringMap<int> map;
    std::string key = "alpha";
    map.insert(key.c_str(), 1);
    const char* stored = map.getKey(map.findKey("alpha"));
    EXPECT_NE(key.c_str(), stored);
    key = "zzzzz"; // the caller's text may change or go
    EXPECT_EQ(1, map.getWithDefault("alpha", -1));

    // An existing key keeps its copy and only takes the value.
    map.insert("alpha", 2);
    EXPECT_EQ(stored, map.getKey(map.findKey("alpha")));
    EXPECT_EQ(2, map.getWithDefault("alpha", -1));
    EXPECT_EQ(1, map.getSize());

    map.insert("beta", 3);
    map.insert("gamma", 4);
    EXPECT_EQ(ZV_SUCCESS, map.removeKey("beta"));
    EXPECT_EQ(ZV_FAILURE, map.removeKey("beta"));
    EXPECT_FALSE(map.hasKey("beta"));
    map.remove(map.findKey("gamma"));
    EXPECT_EQ(1, map.getSize());
    map.clear();
    EXPECT_EQ(0, map.getSize());
    // Still filed when the map goes out of scope, so the destructor has a key copy to release.
    map.insert("delta", 5);
    // The checking memory system reports any copy left behind at exit.
}

TEST(zvStorageStringMapTest, KeyWhoseCopyFailsIsNotAdded)
{
    zvStorageStringMap<int> map;
    // Refuses from the first request on. The map is built beforehand, with the normal heap in
    // place.
    zvTest::FailingAllocator failing(0);
    zvMemoryAllocator* heap = &zvMemoryRouter::getInstance().heap();
    zvMemoryRouter::getInstance().setHeap(&failing);
    EXPECT_EQ(ZV_FAILURE, map.insert("alpha", 1));
    // The old heap must return before the next insert, which needs memory, and before failing goes
    // out of scope, or the router would be left with a pointer to a dead object.
    zvMemoryRouter::getInstance().setHeap(heap);
    EXPECT_FALSE(map.hasKey("alpha"));
    EXPECT_EQ(0, map.getSize());

    map.insert("alpha", 2);
    EXPECT_EQ(2, map.getWithDefault("alpha", -1));
}
