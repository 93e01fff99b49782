/*
 * Checks how type info runs the finish and cleanup functions of a loaded object and what it
 * reports to the installed memory tracker. A table row selects a virtual table, the two functions
 * and a tracker. The loop then makes the same three calls on one buffer and compares two logs:
 * s_calls, filled by the functions, and the tracker's event list. Both logs keep call order, so
 * s_calls must be cleared for each row.
 */
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    /// Records the four object operations the hooks use, for one block.
    class RecordingTracker : public zvMemoryTracker
    {
    public:
        explicit RecordingTracker(const void* watched) : m_watched(watched) {}
        void onNewReferencedObject(const char* name, int size, void* block) override
        {
            record("newReferenced", name, size, block);
        }
        void onDeleteReferencedObject(void* block) override { record("deleteReferenced", ZV_NULL, 0, block); }
        void onNewObject(const char* name, int size, void* block) override { record("new", name, size, block); }
        void onDeleteObject(void* block) override { record("delete", ZV_NULL, 0, block); }
        void onNewRaw(const char*, int, void*) override {}
        void onDeleteRaw(void*) override {}
        void addTypeDefinition(const TypeDefinition&) override {}
        void clearTypeDefinitions() override {}
        const TypeDefinition* findTypeDefinition(const char*) override { return ZV_NULL; }
        int getTypeDefinitions(const TypeDefinition**) override { return 0; }

        // The tracker is installed for the whole process while the hooks run, so events for other
        // blocks are dropped here. A null name leaves the bare operation, as in "delete", while a
        // name adds the size, as in "new Shape 48".
        void record(const char* op, const char* name, int size, void* block)
        {
            if (block == m_watched)
            {
                m_events.push_back(std::string(op) +
                                   (name ? std::string(" ") + name + " " + std::to_string(size) : ""));
            }
        }

        const void* m_watched;
        std::vector<std::string> m_events;
    };

    std::vector<std::string> s_calls;
    void finish(void*, int flag)
    {
        s_calls.push_back("finish " + std::to_string(flag));
    }
    void cleanup(void*)
    {
        s_calls.push_back("cleanup");
    }
    // Only the address is used: a non-null table pointer is what makes the type count as virtual.
    const int s_vtable = 0;
} // namespace

TEST(zvTypeInfoHooksTest, LoadedObjectsAreFinishedCleanedAndReportedByWhetherTheyHaveAVirtualTable)
{
    struct Row
    {
        bool vtable;
        bool functions;
        bool tracker;
        std::vector<std::string> calls;
        std::vector<std::string> tracked;
    };
    // Two finish calls appear because the no-track and the tracking form both run the function,
    // yet only one creation event is expected. The last row shows that reporting does not depend
    // on the functions being set.
    const Row rows[] = {
        {true, true, true, {"finish 1", "finish 1", "cleanup"}, {"newReferenced Shape 48", "deleteReferenced"}},
        {false, true, true, {"finish 1", "finish 1", "cleanup"}, {"new Shape 48", "delete"}},
        {true, true, false, {"finish 1", "finish 1", "cleanup"}, {}},
        {false, false, false, {}, {}},
        {false, false, true, {}, {"new Shape 48", "delete"}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.vtable << r.functions << r.tracker);
        alignas(16) unsigned char object[48] = {};
        const zvTypeInfo info("Shape", "!Shape", r.functions ? finish : ZV_NULL, r.functions ? cleanup : ZV_NULL,
                              r.vtable ? &s_vtable : ZV_NULL, 48);
        EXPECT_EQ(r.vtable, info.isVirtual());
        EXPECT_EQ(48, info.getSize());
        RecordingTracker tracker(object);
        // The instance is global and the tracker lives for one iteration, so the previous one must
        // be put back before the tracker goes out of scope.
        zvMemoryTracker* saved = zvMemoryTracker::getInstancePtr();
        zvMemoryTracker::setInstance(r.tracker ? &tracker : ZV_NULL);
        s_calls.clear();
        // The no-track form never reports, with or without a tracker.
        info.finishLoadedObjectNoTrack(object, 1);
        info.finishLoadedObject(object, 1);
        info.cleanupLoadedObject(object);
        zvMemoryTracker::setInstance(saved);
        EXPECT_EQ(r.calls, s_calls);
        EXPECT_EQ(r.tracked, tracker.m_events);
    }
}
