/*
 * Checks how plane collections and their type records behave when an object is rebuilt from stored
 * bytes. One test compares the records with the members in memory, including which of them are
 * flagged as not serialized. The others copy a live collection into LoadedCollection, spoil the
 * fields that loading cannot restore, run the finishCtor hook and compare the result with the
 * source or, for damaged planes, with a default collection. A loaded object goes through
 * finishCtor before use and through the cleanup hook at the end, while the source is dropped with
 * removeReference.
 */
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollection.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollectionReflection.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestPlanes.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef zvcdPlanarGeometryPlanesCollection Collection;

    Plane makePlane(zvInt64 nx, zvInt64 ny, zvInt64 nz, __int128 w)
    {
        return zvTest::makePlanarPlane(nx, ny, nz, w);
    }

    /// A collection's bytes as a loader leaves them: the planes in a buffer the
    /// object does not own, dEqn garbage, cache and lock pointers stale.
    struct LoadedCollection
    {
        // Copies raw bytes without running a Collection constructor, so the vtable word and
        // offsetAndScale come over unchanged. The planes go into a separate vector, which lets a
        // test damage them without touching the source.
        explicit LoadedCollection(const Collection& source)
            : m_block(sizeof(Collection)),
              m_planes(source.getPlanes().begin(), source.getPlanes().begin() + source.getNumPlanes())
        {
            std::memcpy(m_block.get(), static_cast<const void*>(&source), sizeof(Collection));
            for (Plane& p : m_planes)
            {
                for (double& d : p.m_dEqn)
                    d = 12345.0;
            }
            Collection* c = get();
            // Placement over the copied array fields: the loader's storage, not owned.
            std::memset(static_cast<void*>(&c->m_planes), 0, sizeof(c->m_planes));
            // The collection keeps a bare pointer and a count taken from the vector, so this call
            // has to be repeated after a test resizes it.
            c->m_planes.setDataUserFree(m_planes.data(), int(m_planes.size()), int(m_planes.size()));
            c->m_cache = reinterpret_cast<zvcdPlanarGeometryPredicates::OrientationCache*>(0x1234);
            c->m_criticalAccess = reinterpret_cast<zvCriticalSection*>(0x5678);
        }
        Collection* get() { return static_cast<Collection*>(m_block.get()); }

        // Both buffers belong to this helper, so the cleanup hook must run on the collection while
        // the helper is still alive.
        zvTest::ZeroedBlock m_block;
        std::vector<Plane> m_planes;
    };

    Collection* makeSource()
    {
        Collection* c = new Collection();
        c->accessPlanes().pushBack(makePlane(3, -5, 7, -11));
        // Sits near the limits: 2^48 - 3 in the normal and -(2^73 - 17) in the offset. That offset
        // does not fit in 64 bits, so a rebuild has to combine both words that hold it.
        c->accessPlanes().pushBack(
            makePlane((zvInt64(1) << 48) - 3, 12345, -(zvInt64(1) << 47), -((__int128(1) << 73) - 17)));
        return c;
    }
} // namespace

TEST(PlanarGeometryPlanesCollectionRecords, RecordsDescribeTheStoredMembers)
{
    const zvTest::RecordRow rows[] = {
        {&zvcdPlanarGeometryPrimitivesPlaneClass, "zvcdPlanarGeometryPrimitivesPlane", ZV_NULL, 0, int(sizeof(Plane)),
         "iEqn dEqn"},
        {&zvcdPlanarGeometryPlanesCollectionClass, "zvcdPlanarGeometryPlanesCollection", "zvReferencedObject", 0,
         int(sizeof(Collection)), "offsetAndScale planes cache criticalAccess"},
    };
    zvTest::expectRecordRows(rows, ZV_COUNT_OF(rows));

    // Only iEqn, offsetAndScale and planes are stored.
    const zvClass& plane = zvcdPlanarGeometryPrimitivesPlaneClass;
    EXPECT_EQ(plane.getDeclaredMember(0).getFlags() & zvClassMember::SERIALIZE_IGNORED, 0);
    EXPECT_NE(plane.getDeclaredMember(1).getFlags() & zvClassMember::SERIALIZE_IGNORED, 0);
    // The four doubles are recorded as 64-bit integers, which have the same width.
    EXPECT_EQ(plane.getDeclaredMember(1).getType(), zvClassMember::TYPE_INT64);
    EXPECT_EQ(plane.getDeclaredMember(1).getCstyleArraySize(), 4);
    const zvClass& collection = zvcdPlanarGeometryPlanesCollectionClass;
    // Indexed in the member order of the row above: offsetAndScale, planes, cache, criticalAccess.
    const int ignored[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ((collection.getDeclaredMember(i).getFlags() & zvClassMember::SERIALIZE_IGNORED) != 0, ignored[i] != 0)
            << i;
    }
    EXPECT_EQ(collection.getNumDeclaredEnums(), 1);
    EXPECT_STREQ(zvcdPlanarGeometryPlanesCollectionTypeInfo.getScopedName(), "zvcdPlanarGeometryPlanesCollection");
    // The type info gives the nested C++ name, while the class record checked above uses the flat
    // name without the scope.
    EXPECT_STREQ(zvcdPlanarGeometryPrimitivesPlaneTypeInfo.getScopedName(), "zvcdPlanarGeometryPrimitives::Plane");
}

TEST(PlanarGeometryPlanesCollectionRecords, FinishingRebuildsTheDoubleEquationsAndTheLock)
{
    Collection* source = makeSource();
    source->getOrientationCache();
    LoadedCollection loaded(*source);

    zvTest::MessageCapture capture;
    zvcdPlanarGeometryPlanesCollection_finishCtor(loaded.get(), 1);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    Collection* c = loaded.get();
    EXPECT_EQ(*reinterpret_cast<const void* const*>(c), zvcdPlanarGeometryPlanesCollection_getVtable());
    EXPECT_EQ(c->peekOrientationCache(), nullptr);
    EXPECT_NE(c->m_criticalAccess, nullptr);
    // A null check alone would pass with the stale pointer still in place, so the old value is
    // ruled out as well.
    EXPECT_NE(c->m_criticalAccess, reinterpret_cast<zvCriticalSection*>(0x5678));
    ASSERT_EQ(c->getNumPlanes(), source->getNumPlanes());
    for (int k = 0; k < c->getNumPlanes(); k++)
    {
        // Comparing whole planes covers dEqn too, so one surviving 12345.0 or a zero of the wrong
        // sign fails here.
        EXPECT_EQ(std::memcmp(&c->getPlane(k), &source->getPlane(k), sizeof(Plane)), 0) << k;
    }
    EXPECT_TRUE(c->getOffsetAndScale().allExactlyEqual<4>(source->getOffsetAndScale()));

    // The loaded object owns neither its planes nor its memory: the cleanup
    // hook frees only the lock it made.
    zvcdPlanarGeometryPlanesCollection_cleanup(c);
    source->removeReference();

    // A null object is left alone; a plane record's own hook rebuilds its dEqn.
    zvcdPlanarGeometryPlanesCollection_finishCtor(ZV_NULL, 1);
    Plane p = makePlane(6, 9, 12, 15);
    const Plane expected = p;
    p.m_dEqn[2] = -1.0;
    // With 0 as second argument the hook leaves dEqn alone, so the spoiled lane stays -1.0; with 1
    // it is computed again from iEqn.
    zvcdPlanarGeometryPrimitivesPlane_finishCtor(&p, 0);
    EXPECT_EQ(p.m_dEqn[2], -1.0);
    zvcdPlanarGeometryPrimitivesPlane_finishCtor(&p, 1);
    EXPECT_EQ(std::memcmp(&p, &expected, sizeof(Plane)), 0);
}

TEST(PlanarGeometryPlanesCollectionRecords, BrokenStoredPlanesResetToTheBounds)
{
    struct Case
    {
        const char* m_name;
        void (*m_break)(std::vector<Plane>&);
    };
    // Indices 0 to 5 are the bounds and 6 is the first plane added by makeSource. Each case spoils
    // one property, so a check that is dropped shows up under its own name.
    const Case cases[] = {
        {"bound moved", [](std::vector<Plane>& p) { p[3].m_iEqn[3] = 1; }},
        {"fewer than six", [](std::vector<Plane>& p) { p.resize(4); }},
        {"zero normal", [](std::vector<Plane>& p) { p[6] = makePlane(0, 0, 0, 5); }},
        {"normal above 49 bits", [](std::vector<Plane>& p) { p[6].m_iEqn[1] = zvInt64(1) << 63; }},
        {"offset -2^74",
         [](std::vector<Plane>& p)
         {
             // The low 11 bits of the third word are the top of the offset and the fourth word is
             // its low 64 bits. With 0x400 only the sign bit is set, giving -2^10 * 2^64 = -2^74.
             p[6].m_iEqn[2] = (p[6].m_iEqn[2] & ~zvInt64(0x7FF)) | 0x400;
             p[6].m_iEqn[3] = 0;
         }},
        {"packing bits", [](std::vector<Plane>& p) { p[6].m_iEqn[0] |= 1; }},
        {"packing bits of the third word", [](std::vector<Plane>& p) { p[6].m_iEqn[2] |= 0x800; }},
    };
    Collection* source = makeSource();
    const Collection bounds;
    for (const Case& k : cases)
    {
        LoadedCollection loaded(*source);
        k.m_break(loaded.m_planes);
        // The array still has the count from before the damage: after resize(4) it would claim
        // eight planes.
        loaded.get()->m_planes.setDataUserFree(loaded.m_planes.data(), int(loaded.m_planes.size()),
                                               int(loaded.m_planes.size()));
        zvTest::MessageCapture capture;
        zvcdPlanarGeometryPlanesCollection_finishCtor(loaded.get(), 1);
        EXPECT_EQ(capture.countId(0x5C0D29E4), 1) << k.m_name;
        Collection* c = loaded.get();
        // Must stop the test on failure, because the loop below reads six planes by index.
        ASSERT_EQ(c->getNumPlanes(), 6) << k.m_name;
        for (int b = 0; b < 6; b++)
        {
            EXPECT_EQ(std::memcmp(&c->getPlane(b), &bounds.getPlane(b), sizeof(Plane)), 0) << k.m_name << b;
        }
        zvcdPlanarGeometryPlanesCollection_cleanup(c);
    }
    source->removeReference();
}
