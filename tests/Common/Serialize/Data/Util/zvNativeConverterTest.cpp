/*
 * Converts whole object graphs to native memory, either into live reference-counted objects with
 * toObjectResource or into packfile data with toPackfileData. A test links data nodes, converts
 * from the top one, reads the native graph through getContentsPointer and releases the resource.
 * Comparing heapInUse before and after shows whether a release or a refused conversion gave back
 * what it took. The global counters tell how many objects were finished, post-finished and cleaned
 * up.
 */
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Serialize/Resource/zvResource.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include "zvConversionFixture.h"

#include <vector>

using namespace zvCvTest;

namespace
{
    class GraphTest : public ConversionTest
    {
    protected:
        // The data objects being converted use the same heap, so the reading to compare with is
        // taken after the graph has been built.
        static int heapInUse()
        {
            zvMemoryAllocator::MemoryStatistics stats;
            zvMemoryRouter::getInstance().heap().getStatistics(stats);
            return stats.m_inUse;
        }
        // Any class with a value member can be named, which lets the same helper build
        // zvCvPostNode objects.
        zvDataObject node(int value, const char* className = "zvCvNode")
        {
            zvDataObject n = make(className);
            n["value"].setInt(value);
            return n;
        }
    };
} // namespace

TEST_F(GraphTest, AnOwningCycleFailsLiveAndConvertsAsPackfileData)
{
    zvDataObject a = node(1);
    zvDataObject b = node(2);
    a["next"].setObject(b);
    b["next"].setObject(a);
    const int before = heapInUse();
    {
        zvTest::MessageCapture cap;
        // Owning references in a ring would keep each other's counts above zero for good, so the
        // live conversion refuses the graph.
        EXPECT_EQ(ZV_NULL, zvDataObjectUtil::toObjectResource(a, classes(), types()));
        EXPECT_TRUE(cap.contains("Circular reference detected, loading as refcounted objects failed."));
        EXPECT_TRUE(cap.hasId(0x19CA1F60));
    }
    // The abandoned conversion left no block behind.
    EXPECT_EQ(before, heapInUse());

    zvPackfileData* data = zvDataObjectUtil::toPackfileData(a, classes());
    ASSERT_NE(ZV_NULL, data);
    EXPECT_GT(heapInUse(), before);
    EXPECT_EQ(2, data->getNumTrackedObjects());
    Node* na = static_cast<Node*>(data->getContentsPointer("zvCvNode", types()));
    ASSERT_NE(ZV_NULL, na);
    ASSERT_NE(ZV_NULL, na->m_next);
    // Packfile data tracks its objects itself and does not depend on their counts, so the ring can
    // exist natively.
    EXPECT_EQ(na, na->m_next->m_next);
    EXPECT_EQ(2, na->m_next->m_value);
    EXPECT_EQ(1, data->getReferenceCount());
    data->removeReference();
    // Both nodes are cleaned up on release although each still points to the other.
    EXPECT_EQ(2, g_cleanupCalls);
    EXPECT_EQ(before, heapInUse());
}

TEST_F(GraphTest, LiveObjectsCountTheirOwningReferences)
{
    zvDataObject top = node(1);
    zvDataObject shared = node(2);
    zvDataObject plain = make("zvCvPlain");
    plain["a"].setInt(7);
    top["next"].setObject(shared);
    top["other"].setObject(shared);
    top["plain"].setObject(plain);
    shared["plain"].setObject(plain);
    // This link back to the top does not own it, so the graph has no owning cycle and can be
    // loaded live.
    shared["weak"].setObject(top);

    const int before = heapInUse();
    zvObjectResource* res = zvDataObjectUtil::toObjectResource(top, classes(), types());
    ASSERT_NE(ZV_NULL, res);
    Node* t = static_cast<Node*>(res->getContentsPointer("zvCvNode", ZV_NULL));
    ASSERT_NE(ZV_NULL, t);
    EXPECT_EQ(1, t->getReferenceCount());
    ASSERT_EQ(t->m_next, t->m_other);
    // One reference each from m_next and m_other. The top object has just one, and the weak
    // pointer to it adds none.
    EXPECT_EQ(2, t->m_next->getReferenceCount());
    EXPECT_EQ(t, t->m_next->m_weak);
    // One plain object, reached twice, with no count of its own.
    EXPECT_EQ(t->m_plain, t->m_next->m_plain);
    EXPECT_EQ(7, t->m_plain->m_a);
    // One call for each distinct object, top, shared and plain, however many pointers lead to it.
    EXPECT_EQ(3, g_finishCalls);
    EXPECT_EQ(int(sizeof(Node)), t->getMemorySizeAndFlags());

    // The top object holds the rest; the resource frees the uncounted plain object.
    res->removeReference();
    EXPECT_EQ(before, heapInUse());
}

TEST_F(GraphTest, MoreOwningReferencesThanTheCountHoldsFailTheLiveLoad)
{
    // A tree of 32,768 leaves whose two pointers both own one shared node: 65,536 references.
    zvDataObject shared = node(0);
    std::vector<zvDataObject> level;
    for (int i = 0; i < 32768; ++i)
    {
        zvDataObject leaf = node(1);
        leaf["next"].setObject(shared);
        leaf["other"].setObject(shared);
        level.push_back(leaf);
    }
    // Joins neighbours in pairs until one root is left. The level starts at 32,768, a power of
    // two, so its size stays even and i + 1 is in range; 15 rounds are needed. Each joined node
    // gets a single owner, leaving shared as the one with too many.
    while (level.size() > 1)
    {
        std::vector<zvDataObject> up;
        for (std::size_t i = 0; i < level.size(); i += 2)
        {
            zvDataObject n = node(2);
            n["next"].setObject(level[i]);
            n["other"].setObject(level[i + 1]);
            up.push_back(n);
        }
        level.swap(up);
    }
    const int before = heapInUse();
    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_NULL, zvDataObjectUtil::toObjectResource(level[0], classes(), types()));
    EXPECT_TRUE(cap.hasId(0x2B7E41C3));
    // The conversion gives up before any object has been finished.
    EXPECT_EQ(0, g_finishCalls);
    EXPECT_EQ(before, heapInUse());
}

TEST_F(GraphTest, ObjectsReachedOnlyThroughNotOwnedPointersStayNull)
{
    zvDataObject top = node(1);
    zvDataObject target = node(2);
    // The only link to target does not own it, so nothing in the graph would keep the target
    // alive.
    top["weak"].setObject(target);
    for (bool live : {true, false})
    {
        SCOPED_TRACE(live);
        zvTest::MessageCapture cap;
        // The cast gives both branches of the conditional the common type zvResource*.
        zvResource* res = live ? static_cast<zvResource*>(zvDataObjectUtil::toObjectResource(top, classes(), types()))
                               : zvDataObjectUtil::toPackfileData(top, classes());
        ASSERT_NE(ZV_NULL, res);
        // Said, not asserted: a file's bytes can leave an object owned by nothing.
        EXPECT_TRUE(cap.hasId(0x1D4D6659));
        EXPECT_FALSE(cap.contains("] Assert:")) << cap.text();
        Node* t = static_cast<Node*>(res->getContentsPointer(ZV_NULL, types()));
        ASSERT_NE(ZV_NULL, t);
        EXPECT_EQ(ZV_NULL, t->m_weak);
        res->removeReference();
    }
}

TEST_F(GraphTest, PostFinishRunsLiveAndIsListedInPackfileData)
{
    zvDataObject top = node(1, "zvCvPostNode");
    zvDataObject next = node(2, "zvCvPostNode");
    top["next"].setObject(next);

    zvObjectResource* res = zvDataObjectUtil::toObjectResource(top, classes(), types());
    ASSERT_NE(ZV_NULL, res);
    // In live mode post-finishing is done by the time the conversion returns. It adds 1000 here,
    // so 1 and 2 become 1001 and 1002.
    EXPECT_EQ(2, g_postFinishCalls);
    Node* t = static_cast<Node*>(res->getContentsPointer("zvCvNode", ZV_NULL));
    EXPECT_EQ(1001, t->m_value);
    EXPECT_EQ(1002, t->m_next->m_value);
    res->removeReference();

    g_postFinishCalls = 0;
    zvPackfileData* data = zvDataObjectUtil::toPackfileData(top, classes());
    ASSERT_NE(ZV_NULL, data);
    EXPECT_EQ(0, g_postFinishCalls);
    EXPECT_EQ(2, data->getPostFinishObjects().getSize());
    // Called for its effect: asking for the contents with a type registry runs the post-finish
    // calls that were listed until now.
    data->getContentsPointer(ZV_NULL, types());
    EXPECT_EQ(2, g_postFinishCalls);
    data->removeReference();
}

TEST_F(GraphTest, RefusedGraphsGiveNull)
{
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(ZV_NULL, zvDataObjectUtil::toPackfileData(zvDataObject(), classes()));
        EXPECT_TRUE(cap.hasId(0x741F408E));
    }
    zvDataClass::Cinfo ci;
    ci.name = "zvCvUnregistered";
    m_world->newClass(ci);
    zvDataObject top = node(1);
    zvDataObject plain = make("zvCvPlain");
    top["plain"].setObject(plain);
    // A single object of an unregistered class makes the whole graph fail, though top and plain
    // could be converted on their own.
    top["next"].setObject(make("zvCvUnregistered"));
    const int before = heapInUse();
    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_NULL, zvDataObjectUtil::toObjectResource(top, classes(), types()));
    EXPECT_EQ(ZV_NULL, zvDataObjectUtil::toPackfileData(top, classes()));
    // One message from each of the two conversions.
    EXPECT_EQ(2, cap.countId(0x282FB828));
    EXPECT_EQ(before, heapInUse());
    EXPECT_EQ(0, g_finishCalls);
}

TEST_F(GraphTest, PlainTopObjectsAreFreedWithTheirBlock)
{
    zvDataObject rel = make("zvCvRel");
    zvDataArray r16 = arrayOf(rel, "r16", 3);
    r16[1].setInt(5);
    const int before = heapInUse();
    zvObjectResource* res = zvDataObjectUtil::toObjectResource(rel, classes(), types());
    ASSERT_NE(ZV_NULL, res);
    const Rel* r = static_cast<const Rel*>(res->getContentsPointer("zvCvRel", ZV_NULL));
    ASSERT_NE(ZV_NULL, r);
    // The offset counts from the address of the array member, not from the start of the object.
    // Element 1 is the one that was set to 5.
    EXPECT_EQ(5, reinterpret_cast<const zvInt16*>(reinterpret_cast<const char*>(&r->m_r16) + r->m_r16.offset)[1]);
    res->removeReference();
    EXPECT_EQ(before, heapInUse());
}

TEST_F(GraphTest, LiveObjectsMustFitTheReferenceWord)
{
    zvDataObject big = make("zvCvBigNode");
    // With 65,520 elements the object is refused as a live one, yet the same object converts to
    // packfile data with its full element count.
    arrayOf(big, "bytes", 0xFFF0);
    const int before = heapInUse();
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(ZV_NULL, zvDataObjectUtil::toObjectResource(big, classes(), types()));
        EXPECT_TRUE(cap.hasId(0x7343F387));
    }
    EXPECT_EQ(before, heapInUse());
    zvPackfileData* data = zvDataObjectUtil::toPackfileData(big, classes());
    ASSERT_NE(ZV_NULL, data);
    const BigNode* n = static_cast<const BigNode*>(data->getContentsPointer("zvCvNode", types()));
    ASSERT_NE(ZV_NULL, n);
    EXPECT_EQ(0xFFF0, n->m_bytes.size);
    data->removeReference();
}

// Each block of a conversion to packfile data refused in turn: the conversion gives null, or data whose
// every object is finished once, post-finished if it asks, and destroyed with the data.
TEST_F(GraphTest, PackfileDataRefusedAnyBlockFinishesAndDestroysEveryObjectOrIsNull)
{
    // A chain of three nodes of which two have a post-finish step, hence three finish and cleanup
    // calls but two post-finish calls below.
    zvDataObject top = node(1, "zvCvPostNode");
    zvDataObject next = node(2, "zvCvPostNode");
    zvDataObject last = node(3);
    top["next"].setObject(next);
    next["next"].setObject(last);
    zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
    int refusedResults = 0;
    bool refusedPastTheEnd = false;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        // The counters are global, so each pass has to start them at zero for the exact counts to
        // hold.
        g_postFinishCalls = g_finishCalls = g_cleanupCalls = 0;
        const int before = heapInUse();
        zvTest::MessageCapture cap;
        zvPackfileData* data = ZV_NULL;
        {
            // The refusing heap is installed for the conversion alone. It wraps the real heap, so
            // the heapInUse readings outside this block still account for the blocks handed out
            // inside it.
            zvTest::ScopedHeap heap(refusing);
            refusing.m_refuse = refusing.m_count + refuse;
            data = zvDataObjectUtil::toPackfileData(top, classes());
            // Read before the reset to -1, as that would make the comparison false and keep the
            // loop running.
            refusedPastTheEnd = refusing.m_count <= refusing.m_refuse;
            refusing.m_refuse = -1;
        }
        refusedResults += !data;
        if (data)
        {
            // Comes before the counter checks because fetching the contents is what triggers the
            // post-finish calls.
            Node* t = static_cast<Node*>(data->getContentsPointer(ZV_NULL, types()));
            ASSERT_NE(ZV_NULL, t) << "refusing block " << refuse;
            EXPECT_EQ(3, data->getNumTrackedObjects()) << "refusing block " << refuse;
            EXPECT_EQ(3, g_finishCalls) << "refusing block " << refuse;
            EXPECT_EQ(2, g_postFinishCalls) << "refusing block " << refuse;
            EXPECT_EQ(1001, t->m_value) << "refusing block " << refuse;
            // The last node has no post-finish step and keeps its plain 3.
            EXPECT_EQ(3, t->m_next->m_next->m_value) << "refusing block " << refuse;
            data->removeReference();
            EXPECT_EQ(3, g_cleanupCalls) << "refusing block " << refuse;
        }
        // Checked for null results as well, so a conversion that gave up halfway must have
        // returned its blocks too.
        EXPECT_EQ(before, heapInUse()) << "refusing block " << refuse;
    }
    // Guards against a sweep in which no refusal led to a null result.
    EXPECT_GT(refusedResults, 0);
}
