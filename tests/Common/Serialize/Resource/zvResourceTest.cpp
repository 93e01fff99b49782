/*
 * Exercises the loaded contents of a packfile, from tracking raw blocks through typed access and
 * finishing to release, and then the simpler resource that holds one object. A test registers
 * zeroed blocks as chunks and as tracked objects; the first access that passes a type registry
 * runs their finish functions, and release runs the matching cleanups. Global counters show how
 * often each ran, so a skipped or repeated pass is noticed. Several tests swap in an allocator
 * that refuses blocks, to hold the rule that an access gives whole contents or null.
 */
#include <Common/Serialize/Resource/zvResource.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <map>

#include "../Data/Util/zvConversionFixture.h"

using namespace zvCvTest;

namespace
{
    /// Zeroed heap blocks tracked by a packfile data that frees them itself.
    class PackfileDataTest : public ConversionTest
    {
    protected:
        void SetUp() override
        {
            ConversionTest::SetUp();
            m_data = new zvPackfileData(ZV_NULL);
        }
        void TearDown() override
        {
            // A test that releases the data itself sets the pointer to null, which keeps this from
            // dropping the reference twice.
            if (m_data)
            {
                m_data->removeReference();
            }
            ConversionTest::TearDown();
        }
        // Registers the block twice over: as a chunk, so that its memory is freed with the data,
        // and as a tracked object under its class name, by which the finishing pass looks up its
        // type.
        void* add(const zvClass& k)
        {
            void* p = zvMemoryRouter::getInstance().heap().allocateBlock(k.getObjectSize());
            std::memset(p, 0, std::size_t(k.getObjectSize()));
            m_data->addChunk(p, k.getObjectSize(), 7);
            m_data->trackObject(p, k.getName());
            return p;
        }

        zvPackfileData* m_data = ZV_NULL;
    };
} // namespace

TEST_F(PackfileDataTest, TypedAccessChecksTheContentsClass)
{
    void* top = add(s_derivedClass);
    m_data->setContentsWithName(top, "zvCvDerived");
    EXPECT_STREQ("zvCvDerived", m_data->getContentsTypeName());
    // A request for zvCvPlain is met by zvCvDerived contents, and a null class name skips the
    // check. No registry is passed in this test, so nothing gets finished.
    EXPECT_EQ(top, m_data->getContentsPointer("zvCvPlain", ZV_NULL));
    EXPECT_EQ(top, m_data->getContentsPointer(ZV_NULL, ZV_NULL));

    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_NULL, m_data->getContentsPointer("zvCvOther", ZV_NULL));
    EXPECT_TRUE(cap.contains("Requested 'zvCvOther', but packfile data contains 'zvCvDerived'."));
    EXPECT_TRUE(cap.hasId(0x599A0B9C));
    EXPECT_EQ(0, g_finishCalls);
}

TEST_F(PackfileDataTest, FirstAccessWithARegistryFinishesEveryObjectOnce)
{
    Node* top = static_cast<Node*>(add(s_postNodeClass));
    add(s_plainClass);
    m_data->addPostFinishObject({top, &s_postNodeClass});
    m_data->setContentsWithName(top, "zvCvNode");

    // Access without a registry hands out the raw object and does not use up the finishing pass,
    // which still runs at the next access that has one.
    EXPECT_EQ(top, m_data->getContentsPointer(ZV_NULL, ZV_NULL));
    EXPECT_EQ(0, g_finishCalls);
    EXPECT_EQ(top, m_data->getContentsPointer("zvCvNode", types()));
    EXPECT_EQ(2, g_finishCalls);
    EXPECT_EQ(1, g_postFinishCalls);
    // The block was zeroed, so this value shows that the pass has worked on the object itself.
    EXPECT_EQ(1000, top->m_value);
    EXPECT_EQ(top, m_data->getContentsPointer("zvCvNode", types()));
    EXPECT_EQ(2, g_finishCalls);
    EXPECT_EQ(1, g_postFinishCalls);

    m_data->removeReference();
    m_data = ZV_NULL;
    // One cleanup for each of the two finished objects, run as the last reference goes.
    EXPECT_EQ(2, g_cleanupCalls);
}

// Packfile data made with each of its blocks refused in turn, its first finishing access then refused its
// first block: that access finishes nothing and gives null, and the next finishes every object once.
TEST_F(PackfileDataTest, ARefusedFirstAccessFinishesNothingAndTheNextFinishesEachObjectOnce)
{
    m_data->removeReference();
    m_data = ZV_NULL;
    zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
    zvTest::ScopedHeap heap(refusing);
    int refusedAccesses = 0;
    bool refusedPastTheEnd = false;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        g_postFinishCalls = g_finishCalls = g_cleanupCalls = 0;
        zvTest::MessageCapture cap;
        // `m_count` is the number of requests so far, so with a count of 10 and `refuse` at 2, two
        // more blocks are given and the third is refused. Setting `m_refuse` to -1 turns refusal
        // off.
        refusing.m_refuse = refusing.m_count + refuse;
        m_data = new zvPackfileData(ZV_NULL);
        // A count that has not passed the refused index means construction needed fewer blocks
        // than that. Every block has then been refused once, and this round is the last.
        refusedPastTheEnd = refusing.m_count <= refusing.m_refuse;
        refusing.m_refuse = -1;
        if (!m_data)
        {
            continue;
        }
        Node* top = static_cast<Node*>(add(s_postNodeClass));
        add(s_plainClass);
        ASSERT_EQ(ZV_SUCCESS, m_data->addPostFinishObject({top, &s_postNodeClass}));
        m_data->setContentsWithName(top, "zvCvNode");
        // Refuses the very next request, whichever part of the access makes it.
        refusing.m_refuse = refusing.m_count;
        void* const first = m_data->getContentsPointer("zvCvNode", types());
        refusing.m_refuse = -1;
        if (!first)
        {
            refusedAccesses++;
            EXPECT_EQ(0, g_finishCalls) << "refusing block " << refuse;
        }
        // The totals below hold on both paths: after a refused access this call does the
        // finishing, and after a successful one it must not repeat it.
        EXPECT_EQ(top, m_data->getContentsPointer("zvCvNode", types())) << "refusing block " << refuse;
        EXPECT_EQ(2, g_finishCalls) << "refusing block " << refuse;
        EXPECT_EQ(1, g_postFinishCalls) << "refusing block " << refuse;
        m_data->removeReference();
        m_data = ZV_NULL;
        EXPECT_EQ(2, g_cleanupCalls) << "refusing block " << refuse;
    }
    // Without this the test would also pass if the first access never asked for a block, leaving
    // the refusal untested.
    EXPECT_GT(refusedAccesses, 0) << "no refusal reached the first access";
}

namespace
{
    /// The blocks the holding finish took, by object; a refused one leaves its object without.
    std::map<const void*, void*> s_held;
    // The call is counted even when the block is refused, so the counter gives the objects
    // visited, not the blocks held.
    void finishHolding(void* object, int)
    {
        g_finishCalls++;
        if (void* block = zvMemoryRouter::getInstance().heap().allocateBlock(32))
        {
            s_held[object] = block;
        }
    }
    void cleanupHolding(void* object)
    {
        g_cleanupCalls++;
        // An object whose block was refused has no entry here, yet its cleanup is still called and
        // must cope with that.
        const auto it = s_held.find(object);
        if (it != s_held.end())
        {
            zvMemoryRouter::getInstance().heap().freeBlock(it->second, 32);
            s_held.erase(it);
        }
    }
} // namespace

// The plain objects' finishes take a block each, the first finishing access refused each heap request in turn:
// the contents whole, or null with every finished object destroyed and every block of the load freed.
TEST_F(PackfileDataTest, AFinishRefusedABlockFailsTheLoadWhole)
{
    // The functions are replaced before any access, since the first access with a registry is what
    // calls them. The null test comes first because `strcmp` cannot take a null name.
    for (zvTypeInfo& info : m_infos)
    {
        if (info.getTypeName() != ZV_NULL && std::strcmp(info.getTypeName(), "zvCvPlain") == 0)
        {
            info.m_finishLoadedObjectFunction = &finishHolding;
            info.m_cleanupLoadedObjectFunction = &cleanupHolding;
        }
    }
    Node* top = ZV_NULL;
    void* contents = ZV_NULL;
    int refusedFinishes = 0;
    const int refused = zvTest::underEachRefusal(
        [&]
        {
            g_postFinishCalls = g_finishCalls = g_cleanupCalls = 0;
            // Only the first round finds data here, the one from SetUp; later rounds start with
            // the null left by the check below.
            if (m_data)
            {
                m_data->removeReference();
            }
            m_data = new zvPackfileData(ZV_NULL);
            top = static_cast<Node*>(add(s_postNodeClass));
            add(s_plainClass);
            add(s_plainClass);
            ASSERT_EQ(ZV_SUCCESS, m_data->addPostFinishObject({top, &s_postNodeClass}));
            m_data->setContentsWithName(top, "zvCvNode");
        },
        [&] { contents = m_data->getContentsPointer("zvCvNode", types()); },
        [&](bool, const zvTest::MessageCapture& messages)
        {
            if (contents != ZV_NULL)
            {
                EXPECT_EQ(top, contents);
                EXPECT_EQ(2u, s_held.size());
                EXPECT_EQ(1, g_postFinishCalls);
            }
            else if (messages.hasId(0x4A45F948))
            {
                refusedFinishes++;
                // A refusal in one finish does not stop the pass: the node and both plain objects
                // are all visited, then all three are cleaned up and the chunks and tracking
                // dropped.
                EXPECT_EQ(3, g_finishCalls);
                EXPECT_EQ(3, g_cleanupCalls);
                EXPECT_TRUE(s_held.empty());
                EXPECT_EQ(0, m_data->getNumChunks());
                EXPECT_EQ(0, m_data->getNumTrackedObjects());
                EXPECT_EQ(ZV_NULL, m_data->getContentsPointer("zvCvNode", types()));
                EXPECT_EQ(ZV_NULL, m_data->getContentsTypeName());
            }
            else
            {
                // Refused filing the types: nothing was finished.
                EXPECT_EQ(0, g_finishCalls);
            }
            m_data->removeReference();
            m_data = ZV_NULL;
            // Holds for each outcome: three finishes and three cleanups for a whole or a failed
            // load, none of either when the pass did not start.
            EXPECT_EQ(g_finishCalls, g_cleanupCalls);
            EXPECT_TRUE(s_held.empty());
        });
    EXPECT_GT(refused, 0);
    // Makes sure that some refusal landed inside a finish function and not just in the work before
    // it.
    EXPECT_GT(refusedFinishes, 0);
}

// Refused its room, an object, an export, an import or a post-finish entry is not kept and the call says so.
TEST_F(PackfileDataTest, RefusedEntriesAreNotKeptAndSaySo)
{
    int a = 0;
    void* slot = ZV_NULL;
    Plain plain = {1};
    zvTest::FailingAllocator none(0);
    zvTest::MessageCapture cap;
    {
        // The failing heap is in force for these four calls only, because the arrays and the
        // retries below need room again.
        zvTest::ScopedHeap heap(none);
        EXPECT_EQ(ZV_FAILURE, m_data->addExport("a", &a));
        EXPECT_EQ(ZV_FAILURE, m_data->addImport("i", &slot));
        EXPECT_EQ(ZV_FAILURE, m_data->addPostFinishObject({&plain, &s_plainClass}));
        EXPECT_EQ(ZV_FAILURE, m_data->trackObject(&plain, "zvCvPlain"));
    }
    zvArray<zvResource::Import> imports;
    zvArray<zvResource::Export> exports;
    m_data->getImportsExports(imports, exports);
    EXPECT_EQ(0, imports.getSize());
    EXPECT_EQ(0, exports.getSize());
    EXPECT_EQ(0, m_data->getPostFinishObjects().getSize());
    EXPECT_EQ(0, m_data->getNumTrackedObjects());
    EXPECT_EQ(ZV_NULL, m_data->getTrackedClassName(&plain));
    EXPECT_EQ(ZV_SUCCESS, m_data->addExport("a", &a));
    EXPECT_EQ(ZV_SUCCESS, m_data->trackObject(&plain, "zvCvPlain"));
    EXPECT_EQ(1, m_data->getNumTrackedObjects());
    // `plain` is a local and the data lives on until TearDown, so the data must let go of it
    // before this function returns.
    m_data->detachMemory();
}

TEST_F(PackfileDataTest, AFailedFinishingPassGivesNullFromThenOn)
{
    void* top = add(s_plainClass);
    void* stray = zvMemoryRouter::getInstance().heap().allocateBlock(8);
    m_data->addChunk(stray, 8, 7);
    // The block is a proper chunk, but no type info carries this name. One such object makes the
    // whole pass fail, even though the contents object has a known type.
    m_data->trackObject(stray, "zvCvUnknown");
    m_data->setContentsWithName(top, "zvCvPlain");

    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_NULL, m_data->getContentsPointer(ZV_NULL, types()));
    EXPECT_TRUE(cap.contains("Found unregistered type 'zvCvUnknown'."));
    EXPECT_EQ(ZV_NULL, m_data->getContentsPointer(ZV_NULL, types()));
    // Access without a registry would normally give the raw pointer; after a failed pass it gives
    // null too. The single message counted below shows that the pass is not tried again.
    EXPECT_EQ(ZV_NULL, m_data->getContentsPointer(ZV_NULL, ZV_NULL));
    EXPECT_EQ(1, cap.countId(0x4A45F946));
}

TEST_F(PackfileDataTest, ContentsMustBeTrackedAndSet)
{
    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_NULL, m_data->getContentsPointer(ZV_NULL, types()));
    EXPECT_TRUE(cap.hasId(0x599A0A9E));
    EXPECT_EQ(ZV_NULL, m_data->getContentsTypeName());

    Plain outside = {1};
    // The object was never tracked, so it is turned down and the contents stay unset.
    m_data->setContentsWithName(&outside, "zvCvPlain");
    EXPECT_TRUE(cap.hasId(0x045D23E2));
    EXPECT_EQ(ZV_NULL, m_data->getContentsTypeName());

    void* top = add(s_plainClass);
    // Here the address is tracked but under another class name. The mismatch is reported, yet the
    // pointer is still taken as the contents.
    m_data->setContentsWithName(top, "zvCvOther");
    EXPECT_TRUE(cap.hasId(0x045D23E3));
    EXPECT_EQ(top, m_data->getContentsPointer(ZV_NULL, ZV_NULL));
}

TEST_F(PackfileDataTest, DestructorsRunOnlyForFinishedObjects)
{
    void* top = add(s_membersClass);
    m_data->setContentsWithName(top, "zvCvMembers");
    // No access with a registry came before, so there is nothing to clean up. Tracking and
    // contents are dropped all the same, while the chunk stays until the data is released.
    m_data->callDestructors();
    EXPECT_EQ(0, g_cleanupCalls);
    EXPECT_EQ(0, m_data->getNumTrackedObjects());
    EXPECT_EQ(ZV_NULL, m_data->getContentsTypeName());
    EXPECT_EQ(1, m_data->getNumChunks());
}

TEST_F(PackfileDataTest, ExportsAndImports)
{
    int a = 0, b = 0;
    void* slots[3] = {};
    m_data->addExport("a1", &a);
    m_data->addExport("b", &b);
    m_data->addExport("a2", &a);
    m_data->addImport("i0", &slots[0]);
    m_data->addImport("i1", &slots[1]);
    {
        zvTest::MessageCapture cap;
        m_data->addImport("i1again", &slots[1]);
        EXPECT_TRUE(cap.hasId(0x80FD563F));
    }
    // Removal goes by address: both "a1" and "a2" point at `a` and go together, leaving "b". The
    // import removal below takes just one of the two entries for its slot, and "i1" is left.
    m_data->removeExport(&a);
    m_data->removeImport(&slots[1]);

    zvArray<zvResource::Import> imports;
    zvArray<zvResource::Export> exports;
    // The stale entry must be gone afterwards: two imports are expected, not three, so the arrays
    // are emptied before they are filled.
    imports.pushBack({"stale", &slots[2]});
    m_data->getImportsExports(imports, exports);
    ASSERT_EQ(1, exports.getSize());
    EXPECT_EQ(&b, exports[0].data);
    ASSERT_EQ(2, imports.getSize());
    EXPECT_EQ(&slots[0], imports[0].location);
    EXPECT_STREQ("i1", imports[1].name);
}

TEST_F(ConversionTest, ObjectResourceStealAndRelease)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    void* block = heap.allocateBlock(sizeof(Derived));
    std::memset(block, 0, sizeof(Derived));
    zvObjectResource* res = new zvObjectResource({block, &s_derivedClass});
    {
        zvTest::MessageCapture cap;
        // A steal that fails the class check leaves the contents in place, as the next lines show.
        EXPECT_EQ(ZV_NULL, res->stealContentsPointer("zvCvOther", ZV_NULL));
        EXPECT_TRUE(cap.hasId(0x599A0B9C));
    }
    EXPECT_STREQ("zvCvDerived", res->getContentsTypeName());
    EXPECT_EQ(block, res->getContentsPointer("zvCvPlain", ZV_NULL));
    EXPECT_EQ(block, res->stealContentsPointer("zvCvPlain", ZV_NULL));
    EXPECT_EQ(ZV_NULL, res->getContentsTypeName());
    // After a successful steal the resource holds nothing, so its release runs no cleanup and the
    // caller has to free the block, with the size it was allocated with.
    res->removeReference();
    EXPECT_EQ(0, g_cleanupCalls);
    heap.freeBlock(block, sizeof(Derived));

    // A plain contents is cleaned and freed; a counted one loses one reference.
    void* plain = heap.allocateBlock(sizeof(Plain));
    res = new zvObjectResource({plain, &s_plainClass});
    res->removeReference();
    EXPECT_EQ(1, g_cleanupCalls);

    Node* node = new Node();
    // The count goes to 2, one reference for the resource and one for the test, so the node is
    // still alive when its count is read after the release.
    node->addReference();
    res = new zvObjectResource({node, &s_nodeClass});
    res->removeReference();
    EXPECT_EQ(1, node->getReferenceCount());
    node->removeReference();
}
