// The planar classes' records and loaded-object hooks: the rows of the
// geometry collide library, the hooks over bytes as a loader leaves them,
// damaged stored ids refused, and a CSG result through every loader.

#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarCsgOperandReflection.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryReflection.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollectionReflection.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollectionReflection.h>
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolidReflection.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarEntityReflection.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestOperands.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Serialize/Packfile/Binary/zvNativePackfileUtils.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
    typedef zvcdPlanarCsgOperand Operand;
    typedef zvcdPlanarSolid Solid;
    typedef zvcdPlanarSolid::Node Node;
    typedef zvcdPlanarSolid::NodeStorage NodeStorage;
    typedef zvcdPlanarGeometryPolygonCollection Polygons;
    typedef zvcdPlanarGeometryPrimitives::Collection<28> Store;

    // Reads the first pointer-sized bytes of the object, where the virtual table pointer lies on
    // the platforms in use. Copying the bytes avoids reading the object through an unrelated type.
    const void* vtableOf(const void* object)
    {
        const void* v;
        std::memcpy(&v, object, sizeof(v));
        return v;
    }

    /// The bytes of a reference-counted object as a loader leaves them: not
    /// owned (a removed reference frees nothing), the table pointer garbage.
    template <typename T> T* loadedCopy(zvTest::ZeroedBlock& block, const T& source)
    {
        // The byte copy takes over the source's member pointers without adding references, so
        // callers must redirect or reference each member that the cleanup will release.
        std::memcpy(block.get(), static_cast<const void*>(&source), sizeof(T));
        T* t = static_cast<T*>(block.get());
        // Done while the copied table pointer is still intact; the garbage goes in last.
        t->setNotOwned();
        // Stands in the first word until a finish hook installs the real table, so a hook that
        // forgets to do so shows up in the vtableOf comparisons.
        const void* garbage = reinterpret_cast<const void*>(0x7777);
        std::memcpy(block.get(), &garbage, sizeof(garbage));
        return t;
    }

    /// Array storage the loaded object does not own.
    template <typename T> void placeArray(zvArray<T>& a, std::vector<T>& data)
    {
        // The copied header still points at the source's storage. Clearing the bytes drops that
        // pointer without freeing anything, and the array is then aimed at the vector. The vector
        // must outlive the array, and must be placed again if it reallocates.
        std::memset(static_cast<void*>(&a), 0, sizeof(a));
        a.setDataUserFree(data.data(), int(data.size()), int(data.size()));
    }

    // A solid and its node storage in the state between reading and finishing. The constructor
    // builds raw copies, a test may then damage them, finish() runs the hooks, and the destructor
    // cleans up. The nodes are a private copy, so damage does not reach the source solid, but the
    // planes collection is shared with it.
    struct LoadedSolid
    {
        explicit LoadedSolid(const Solid& source)
            : m_storageBlock(sizeof(NodeStorage)), m_solidBlock(sizeof(Solid)),
              m_nodes(source.getNodes()->m_storage.begin(),
                      source.getNodes()->m_storage.begin() + source.getNodes()->getSize())
        {
            m_storage = loadedCopy(m_storageBlock, *source.getNodes());
            placeArray(m_storage->m_storage, m_nodes);
            m_solid = loadedCopy(m_solidBlock, source);
            // The byte copy still named the source's nodes; from here the solid sees only the
            // private ones.
            m_solid->m_nodes = m_storage;
            // The copy holds its own reference to the shared planes.
            source.getPlanesCollection()->addReference();
            // A pointer that leads nowhere: the solid's hook has to overwrite it without following
            // or releasing it.
            m_solid->m_debugger = reinterpret_cast<zvcdPlanarEntityDebugger*>(0x5151);
        }
        void finish()
        {
            // The storage goes first because the solid's hook judges its root and split planes
            // against the nodes that survived the storage's own check.
            zvcdPlanarSolidNodeStorage_finishCtor(m_storage, 1);
            zvcdPlanarSolid_finishCtor(m_solid, 1);
        }
        ~LoadedSolid()
        {
            // Reverse order of finishing: the solid still refers to the storage while it lets go
            // of its members.
            zvcdPlanarSolid_cleanup(m_solid);
            zvcdPlanarSolidNodeStorage_cleanup(m_storage);
        }
        zvTest::ZeroedBlock m_storageBlock, m_solidBlock;
        // Backs the storage's array. A push_back may move the elements, so the damage functions
        // that append a node call placeArray again.
        std::vector<Node> m_nodes;
        NodeStorage* m_storage;
        Solid* m_solid;
    };

    /// The module's records in the registries the loaders read, as a program's start-up makes them.
    class PlanarLoaders : public ::testing::Test
    {
    protected:
        // Runs once before the first test of this fixture, so every load in it finds the records
        // registered.
        static void SetUpTestSuite() { zvTest::registerModuleForLoaders(); }
    };

    Operand* load(const std::vector<std::uint8_t>& bytes, zvResource*& resource)
    {
        // The loaded operand lives inside the resource handed out here. The caller must drop the
        // resource's reference when done, and must not touch the operand after that.
        resource = zvSerializeUtil::loadFromBuffer(bytes.data(), int(bytes.size()), ZV_NULL);
        // A null resource means that the bytes could not be loaded. The lookup below may also give
        // null, so callers check the operand and the resource separately.
        if (resource == ZV_NULL)
            return ZV_NULL;
        return static_cast<Operand*>(resource->getContentsPointer(
            "zvcdPlanarCsgOperand", zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
    }

    void expectSameWords(const Store* a, const Store* b)
    {
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Sizes must agree before the memcmp, which would otherwise read past the shorter store. A
        // failing ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(a->getStorageSize(), b->getStorageSize());
        EXPECT_EQ(std::memcmp(a->getWords(), b->getWords(), sizeof(zvInt32) * a->getStorageSize()), 0);
        // The bitmaps and list heads are compared as well as the words, so the free space, not
        // just the polygons, has to come through unchanged.
        EXPECT_EQ(a->m_primaryBitmap, b->m_primaryBitmap);
        EXPECT_EQ(std::memcmp(a->m_secondaryBitmaps, b->m_secondaryBitmaps, sizeof(a->m_secondaryBitmaps)), 0);
        EXPECT_EQ(std::memcmp(a->m_freeBlocks, b->m_freeBlocks, sizeof(a->m_freeBlocks)), 0);
    }
} // namespace

TEST(PlanarRecords, RowsOfTheGeometryCollideLibrary)
{
    // Each row pairs a record with its name, parent, size and member names in order. Sizes written
    // as sizeof follow the type, while the literal 28, 64 and 24 would expose a change in the
    // layout of those three.
    const zvTest::RecordRow rows[] = {
        {&zvcdPlanarSolidNodeStorageClass, "zvcdPlanarSolidNodeStorage", "zvReferencedObject", 0,
         int(sizeof(NodeStorage)), "storage firstFreeNodeId"},
        {&zvcdPlanarSolidNodeClass, "zvcdPlanarSolidNode", ZV_NULL, 0, 28,
         "parent left right nextFreeNodeId planeId data typeAndFlags"},
        {&zvcdPlanarSolidClass, "zvcdPlanarSolid", "zvcdPlanarEntity", 0, int(sizeof(Solid)),
         "nodes planes rootNodeId"},
        {&zvcdPlanarGeometryPrimitivesPlaneClass, "zvcdPlanarGeometryPrimitivesPlane", ZV_NULL, 0, 64, "iEqn dEqn"},
        {&zvcdPlanarCsgOperandGeomSourceClass, "zvcdPlanarCsgOperandGeomSource", ZV_NULL, 0, 24,
         "geometry materialOffset numMaterialIds flipPolygons"},
        {&zvcdPlanarCsgOperandClass, "zvcdPlanarCsgOperand", "zvReferencedObject", 0, int(sizeof(Operand)),
         "geometry danglingGeometry solid geomSources regions"},
        {&zvcdPlanarGeometryPrimitivesCollection28Class, "zvcdPlanarGeometryPrimitivesCollection28",
         "zvReferencedObject", 0, int(sizeof(Store)), "storage primaryBitmap secondaryBitmaps freeBlocks"},
        {&zvcdPlanarGeometryPolygonCollectionClass, "zvcdPlanarGeometryPolygonCollection",
         "zvcdPlanarGeometryPrimitivesCollection28", 0, int(sizeof(Polygons)), ""},
        {&zvcdPlanarGeometryPlanesCollectionClass, "zvcdPlanarGeometryPlanesCollection", "zvReferencedObject", 0,
         int(sizeof(zvcdPlanarGeometryPlanesCollection)), "offsetAndScale planes cache criticalAccess"},
        {&zvcdPlanarGeometryClass, "zvcdPlanarGeometry", "zvcdPlanarEntity", 0, int(sizeof(zvcdPlanarGeometry)),
         "planes polys vertices"},
        {&zvcdPlanarEntityClass, "zvcdPlanarEntity", "zvReferencedObject", 0, int(sizeof(zvcdPlanarEntity)),
         "debugger"},
    };
    zvTest::expectRecordRows(rows, ZV_COUNT_OF(rows));
    zvTest::expectRecordsInStaticLists(rows, ZV_COUNT_OF(rows),
                                       "zvcdPlanarSolidNodeStorage zvcdPlanarSolidNode zvcdPlanarSolid "
                                       "zvcdPlanarGeometryPrimitivesPlane zvcdPlanarCsgOperandGeomSource "
                                       "zvcdPlanarCsgOperand zvcdPlanarGeometryPrimitivesCollection28 "
                                       "zvcdPlanarGeometryPolygonCollection zvcdPlanarGeometryPlanesCollection "
                                       "zvcdPlanarGeometry zvcdPlanarEntity");
    // The second list holds exactly the three records that have no parent class in the rows above.
    zvTest::expectRegistriesFind(
        {"zvcdPlanarSolidNodeStorage", "zvcdPlanarSolid", "zvcdPlanarCsgOperand",
         "zvcdPlanarGeometryPrimitivesCollection28", "zvcdPlanarGeometryPolygonCollection",
         "zvcdPlanarGeometryPlanesCollection", "zvcdPlanarGeometry", "zvcdPlanarEntity"},
        {"zvcdPlanarSolidNode", "zvcdPlanarGeometryPrimitivesPlane", "zvcdPlanarCsgOperandGeomSource"});

    // Scoped names: the nested names, and the template instance's own.
    const struct
    {
        const zvTypeInfo* m_info;
        const char* m_scoped;
    } scoped[] = {
        {&zvcdPlanarSolidNodeStorageTypeInfo, "!zvcdPlanarSolid::NodeStorage"},
        {&zvcdPlanarSolidNodeTypeInfo, "!zvcdPlanarSolid::Node"},
        {&zvcdPlanarCsgOperandGeomSourceTypeInfo, "!zvcdPlanarCsgOperand::GeomSource"},
        {&zvcdPlanarGeometryPrimitivesCollection28TypeInfo, "!zvcdPlanarGeometryPrimitivesCollection28_typename"},
        {&zvcdPlanarSolidTypeInfo, "!zvcdPlanarSolid"},
        {&zvcdPlanarEntityTypeInfo, "!zvcdPlanarEntity"},
    };
    for (const auto& s : scoped)
        EXPECT_STREQ(s.m_info->getScopedNameRaw(), s.m_scoped);
    EXPECT_STREQ(zvcdPlanarSolidNodeStorageTypeInfo.getTypeName(), "zvcdPlanarSolidNodeStorage");

    // The solid's node types; the never-stored members.
    ASSERT_EQ(zvcdPlanarSolidClass.getNumDeclaredEnums(), 1);
    const zvClassEnum& types = zvcdPlanarSolidClass.getDeclaredEnum(0);
    EXPECT_STREQ(types.getName(), "NodeTypes");
    ASSERT_EQ(types.getNumItems(), 6);
    // The last of the six items has the value 15, not 5, so item positions and node type values
    // must not be mixed up.
    EXPECT_EQ(types.getItem(5).getValue(), 15);
    EXPECT_STREQ(types.getItem(5).getName(), "NODE_TYPE_FREE");
    // Members are named by their position in the rows above: entity 0 is debugger, operand 4 is
    // regions, geometry 2 is vertices. Inserting a member before one of them shifts these numbers.
    const struct
    {
        const zvClass* m_class;
        int m_member;
    } ignored[] = {{&zvcdPlanarEntityClass, 0}, {&zvcdPlanarCsgOperandClass, 4}, {&zvcdPlanarGeometryClass, 2}};
    for (const auto& i : ignored)
        EXPECT_NE(i.m_class->getDeclaredMember(i.m_member).getFlags() & zvClassMember::SERIALIZE_IGNORED, 0)
            << i.m_class->getName();
    // Member 3 is freeBlocks, the array of list heads.
    EXPECT_EQ(zvcdPlanarGeometryPrimitivesCollection28Class.getDeclaredMember(3).getCstyleArraySize(), 832);
}

TEST(PlanarRecords, HooksOverLoadedBytes)
{
    // A null object is left alone by every finish hook.
    for (void (*finish)(void*, int) :
         {zvcdPlanarSolidNodeStorage_finishCtor, zvcdPlanarSolidNode_finishCtor, zvcdPlanarSolid_finishCtor,
          zvcdPlanarCsgOperandGeomSource_finishCtor, zvcdPlanarCsgOperand_finishCtor,
          zvcdPlanarGeometryPrimitivesCollection28_finishCtor, zvcdPlanarGeometryPolygonCollection_finishCtor,
          zvcdPlanarGeometry_finishCtor, zvcdPlanarEntity_finishCtor, zvcdPlanarGeometryPlanesCollection_finishCtor})
        finish(ZV_NULL, 1);

    // getVtable names the table of an object made the normal way.
    zvTest::PlanarBody body;
    Operand* op = zvTest::makeBoxesOperand(body, {{0, 0, 0, 4, 4, 4}});
    zvcdPlanarEntity* entity = new zvcdPlanarEntity();
    // Pairs live objects, built by their ordinary constructors, with the table each class's
    // getVtable reports. The members come from the one operand, so building it covers all but the
    // plain entity.
    const struct
    {
        const void* m_object;
        const void* m_vtable;
    } tables[] = {
        {op, zvcdPlanarCsgOperand_getVtable()},
        {op->getSolid(), zvcdPlanarSolid_getVtable()},
        {op->getSolid()->getNodes(), zvcdPlanarSolidNodeStorage_getVtable()},
        {op->getGeometry(), zvcdPlanarGeometry_getVtable()},
        {op->getGeometry()->getPolygons(), zvcdPlanarGeometryPolygonCollection_getVtable()},
        {op->getPlanesCollection(), zvcdPlanarGeometryPlanesCollection_getVtable()},
        {entity, zvcdPlanarEntity_getVtable()},
    };
    for (const auto& t : tables)
        EXPECT_EQ(vtableOf(t.m_object), t.m_vtable);
    zvcdPlanarSolid::ArrayMgr arrays;
    EXPECT_NE(zvcdPlanarGeometryPrimitivesCollection28_getVtable(), nullptr);
    // The polygon collection derives from this store, so the two hooks must name different tables,
    // or a finished polygon store would act as its base class.
    EXPECT_NE(zvcdPlanarGeometryPrimitivesCollection28_getVtable(), zvcdPlanarGeometryPolygonCollection_getVtable());

    // Loaded solids and entities have no debugger, whatever the bytes held;
    // a sound tree keeps its root and nodes.
    zvcdPlanarEntityDebugger* debugger = new zvcdPlanarEntityDebugger();
    // Gives the source a real debugger, so that the count checked further down would reveal a hook
    // that released a pointer it never referenced.
    op->getSolid()->setDebugger(debugger);
    {
        zvTest::MessageCapture capture;
        LoadedSolid loaded(*op->getSolid());
        loaded.finish();
        // A sound solid must be finished without any message; a report here would mean the checks
        // refuse good data.
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        EXPECT_EQ(vtableOf(loaded.m_solid), zvcdPlanarSolid_getVtable());
        EXPECT_EQ(loaded.m_solid->getDebugger(), nullptr);
        EXPECT_EQ(loaded.m_solid->getRootNodeId(), op->getSolid()->getRootNodeId());
        EXPECT_EQ(loaded.m_storage->getSize(), op->getSolid()->getNodes()->getSize());
        // The box measures 4 by 4 by 4, hence a volume of 64.
        EXPECT_NEAR(zvTest::planarSolidVolume(loaded.m_solid), 64.0, 1e-9);

        zvTest::ZeroedBlock block(sizeof(zvcdPlanarEntity));
        zvcdPlanarEntity* e = loadedCopy(block, *entity);
        // Set without adding a reference, as raw loaded bytes would be. Finishing must forget the
        // pointer, not release it.
        e->m_debugger = debugger;
        zvcdPlanarEntity_finishCtor(e, 1);
        EXPECT_EQ(vtableOf(e), zvcdPlanarEntity_getVtable());
        EXPECT_EQ(e->getDebugger(), nullptr);
        zvcdPlanarEntity_cleanup(e);
    }
    // One reference from the creator and one from the operand's solid. A release by either loaded
    // copy would leave fewer.
    EXPECT_EQ(debugger->getReferenceCount(), 2);
    op->getSolid()->setDebugger(ZV_NULL);
    debugger->removeReference();
    entity->removeReference();
    op->removeReference();
}

TEST(PlanarRecords, DamagedStoredTreesAreRefused)
{
    struct Case
    {
        const char* m_name;
        zvUint32 m_reportId; // 0: sound
        // Tells the two outcomes apart: either the storage drops all its nodes, or it keeps them
        // and only the solid loses its root.
        bool m_storageEmptied;
        // Edits the raw copies before the hooks run. It receives the root's index and the number
        // of planes, so that damage can be placed just outside the valid ranges.
        void (*m_damage)(LoadedSolid&, zvUint32 root, int numPlanes);
    };
    // Faults in links, node types or the free list are visible to the storage alone; they carry
    // the first report id and empty it. Plane ids and the root can be judged only with the solid
    // at hand; they carry the second id and leave the nodes in place.
    const Case cases[] = {
        {"sound", 0, false, [](LoadedSolid&, zvUint32, int) {}},
        {"child past the nodes", 0x2E7B40C1, true,
         [](LoadedSolid& l, zvUint32 r, int) { l.m_nodes[r].m_left = zvUint32(l.m_nodes.size()) + 5; }},
        {"child naming another parent", 0x2E7B40C1, true,
         [](LoadedSolid& l, zvUint32 r, int) { l.m_nodes[l.m_nodes[r].m_right].m_parent = l.m_nodes[r].m_right; }},
        {"stray leaf naming a parent that does not hold it", 0x2E7B40C1, true,
         [](LoadedSolid& l, zvUint32 r, int)
         {
             // A copy of the root turned into a leaf. It names the root as its parent, but neither
             // of the root's child links leads to it, so only a check from child to parent can
             // notice it.
             Node leaf = l.m_nodes[r];
             leaf.m_typeAndFlags = Solid::NODE_TYPE_IN;
             leaf.m_parent = r;
             l.m_nodes.push_back(leaf);
             // The push_back may have moved the nodes and has changed their number, so the array
             // needs the new address and size.
             placeArray(l.m_storage->m_storage, l.m_nodes);
         }},
        {"leaf naming a leaf as its parent", 0x2E7B40C1, true,
         [](LoadedSolid& l, zvUint32 r, int)
         {
             // Walks down the left links until it meets a node that is not internal. The tree is
             // still sound at this point, so the walk ends at a leaf.
             zvUint32 leaf = r;
             while (l.m_nodes[leaf].m_typeAndFlags == Solid::NODE_TYPE_INTERNAL)
                 leaf = l.m_nodes[leaf].m_left;
             Node stray = l.m_nodes[leaf];
             // The parent index lies in range, but the node it names is a leaf and has no
             // children. A range check alone would let this pass.
             stray.m_parent = leaf;
             l.m_nodes.push_back(stray);
             placeArray(l.m_storage->m_storage, l.m_nodes);
         }},
        {"unknown node type", 0x2E7B40C1, true,
         [](LoadedSolid& l, zvUint32 r, int) { l.m_nodes[l.m_nodes[r].m_left].m_typeAndFlags = 9; }},
        {"free list head past the nodes", 0x2E7B40C1, true,
         [](LoadedSolid& l, zvUint32, int) { l.m_storage->m_firstFreeNodeId = zvUint32(l.m_nodes.size()) + 1000; }},
        {"free list through an allocated node", 0x2E7B40C1, true,
         [](LoadedSolid& l, zvUint32 r, int) { l.m_storage->m_firstFreeNodeId = r; }},
        {"split plane past the planes", 0x2E7B40C2, false,
         [](LoadedSolid& l, zvUint32 r, int n) { l.m_nodes[r].m_planeId = zvUint32(n + 3); }},
        {"split plane with stray bits", 0x2E7B40C2, false,
         [](LoadedSolid& l, zvUint32 r, int) { l.m_nodes[r].m_planeId |= 0x40000000u; }},
        {"root past the nodes", 0x2E7B40C2, false,
         [](LoadedSolid& l, zvUint32, int) { l.m_solid->m_rootNodeId = zvUint32(l.m_nodes.size()); }},
    };
    zvTest::PlanarBody body;
    // Two boxes with a gap between x = 4 and x = 6, so the tree has several split nodes and leaves
    // to damage.
    Operand* op = zvTest::makeBoxesOperand(body, {{0, 0, 0, 4, 4, 4}, {6, 0, 0, 9, 4, 4}});
    const Solid& source = *op->getSolid();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        // Built anew for each case, so one case's damage cannot carry over into the next.
        LoadedSolid loaded(source);
        c.m_damage(loaded, source.getRootNodeId(), source.getPlanesCollection()->getNumPlanes());
        zvTest::MessageCapture capture;
        // The hooks run with the capture already in place; their reports are what the checks below
        // count.
        loaded.finish();
        if (c.m_reportId == 0)
        {
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
            EXPECT_EQ(loaded.m_solid->getRootNodeId(), source.getRootNodeId());
            continue;
        }
        // At least one report, not exactly one, since a single damaged link may be noticed at more
        // than one node.
        EXPECT_GE(capture.countId(c.m_reportId), 1) << capture.text();
        EXPECT_FALSE(loaded.m_solid->isValid());
        EXPECT_EQ(loaded.m_storage->getSize() == 0, c.m_storageEmptied);
        // What is left is safe to use and to fill again.
        EXPECT_EQ(loaded.m_storage->validate(), ZV_SUCCESS);
        // With no valid root left, the solid has to count as empty and not as a partly readable
        // tree.
        EXPECT_EQ(zvTest::planarSolidVolume(loaded.m_solid), 0.0);
        // One inside leaf with no parent is the smallest complete tree, and enough to make the
        // refused solid valid again.
        loaded.m_solid->setRootNodeId(loaded.m_storage->createNode(Solid::NODE_TYPE_IN, Solid::INVALID_NODE_ID));
        EXPECT_TRUE(loaded.m_solid->isValid());
    }
    op->removeReference();
}

// A solid stored without node storage is given an empty one; refused it, the solid is said and left without storage
// or root (the loaders watching the heap then fail the load).
TEST(PlanarRecords, ASolidRefusedItsStandInStorageIsSaidAndDropped)
{
    zvTest::PlanarBody body;
    Operand* op = zvTest::makeBoxesOperand(body, {{0, 0, 0, 4, 4, 4}});
    {
        // Built under the working heap, before the failing one is put in place, so that only the
        // hooks meet the refusal.
        LoadedSolid loaded(*op->getSolid());
        // The separate storage stays in the fixture and is still finished and cleaned up; only the
        // solid's link to it is cut.
        loaded.m_solid->m_nodes = ZV_NULL;
        zvTest::MessageCapture capture;
        zvTest::FailingAllocator none(0);
        {
            // The inner scope ends before the checks, so reading the captured messages runs on the
            // normal heap again.
            zvTest::ScopedHeap heap(none);
            loaded.finish();
        }
        EXPECT_EQ(capture.countId(0x2E7B40C3), 1) << capture.text();
        EXPECT_EQ(loaded.m_solid->getNodes(), nullptr);
        EXPECT_FALSE(loaded.m_solid->isValid());
    }
    op->removeReference();
}

TEST(PlanarRecords, DamagedStoredWordsAreRefused)
{
    zvTest::PlanarBody body;
    Operand* op = zvTest::makeBoxesOperand(body, {{0, 0, 0, 4, 4, 4}});
    Polygons* source = op->getGeometry()->getPolygons();
    // A free block in the store, so that lists and bitmaps are stored too.
    const zvUint32 first = source->getFirstPolygonId();
    // The second id has to be read before the removal, as it is the polygon being removed. The
    // first stays and is the one the damage functions work on.
    const zvUint32 second = source->getNextPolygonId(first);
    source->removePolygon(second);
    // Confirms that the store is sound with its free block, so that a refusal below comes from the
    // damage alone.
    ASSERT_EQ(source->validate(), ZV_SUCCESS);
    struct Case
    {
        const char* m_name;
        bool m_storeFault;  // the word store's own check fails
        bool m_layoutFault; // only the polygon layout check fails
        void (*m_damage)(std::vector<zvInt32>& words, Polygons& p, zvUint32 first);
    };
    // The two flags separate what each hook can see. Most of the damage breaks the store's own
    // bookkeeping and is refused by both hooks; the last case leaves that intact and breaks only
    // the polygon layout.
    const Case cases[] = {
        {"sound", false, false, [](std::vector<zvInt32>&, Polygons&, zvUint32) {}},
        {"head past the words", true, false,
         [](std::vector<zvInt32>& w, Polygons& p, zvUint32)
         {
             // A head of 0 means an empty list, so only lists that hold a block are sent past the
             // last word.
             for (zvUint32& h : p.m_freeBlocks)
                 if (h != 0)
                     h = zvUint32(w.size()) + 40;
         }},
        {"bitmap without a list", true, false,
         [](std::vector<zvInt32>&, Polygons& p, zvUint32) { p.m_secondaryBitmaps[20] = 1; }},
        {"primary bit past the rows", true, false,
         [](std::vector<zvInt32>&, Polygons& p, zvUint32) { p.m_primaryBitmap |= 1u << 27; }},
        {"end flag lost", true, false,
         [](std::vector<zvInt32>& w, Polygons&, zvUint32) { w[w.size() - 5] &= ~zvInt32(0x40000000); }},
        {"size copy wrong", true, false,
         [](std::vector<zvInt32>& w, Polygons& p, zvUint32)
         {
             // Changes the word two past each list head, where a free block repeats its size, so
             // the copy no longer agrees with the block.
             for (zvUint32& h : p.m_freeBlocks)
                 if (h != 0)
                     w[h + 2] += 4;
         }},
        {"payload end lost", false, true,
         [](std::vector<zvInt32>& w, Polygons&, zvUint32 f)
         {
             // The loop stops at the word carrying 0x40000000 and does not touch it. The block's
             // extent thus stays readable to the store's check while the marks inside the block
             // are gone.
             for (zvUint32 i = f; !(w[i] & 0x40000000); i++)
                 w[i] &= ~zvInt32(0x20000000);
             w[f + 11] &= ~zvInt32(0x20000000);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        // Pass 0 finishes the bytes as the plain store, pass 1 as the polygon collection that
        // derives from it.
        for (int hook = 0; hook < 2; hook++)
        {
            zvTest::ZeroedBlock block(sizeof(Polygons));
            // Fresh words for each pass, because both the damage and a hook may have written to
            // the previous ones.
            std::vector<zvInt32> words(source->getWords(), source->getWords() + source->getStorageSize());
            Polygons* p = loadedCopy(block, *source);
            placeArray(p->m_storage, words);
            // Runs after the array was placed on the vector, so edits to words are seen through p
            // as well.
            c.m_damage(words, *p, first);
            zvTest::MessageCapture capture;
            (hook == 0 ? zvcdPlanarGeometryPrimitivesCollection28_finishCtor
                       : zvcdPlanarGeometryPolygonCollection_finishCtor)(p, 1);
            // With "payload end lost", pass 0 accepts the bytes silently and pass 1 refuses them;
            // a store fault is refused in both passes.
            const bool refused = c.m_storeFault || (hook == 1 && c.m_layoutFault);
            // A refused store is cut down to 8 words, while an accepted one keeps its size.
            EXPECT_EQ(p->getStorageSize() == 8, refused) << hook;
            EXPECT_EQ(capture.lines().empty(), !refused) << hook << capture.text();
            if (hook == 1)
            {
                EXPECT_EQ(vtableOf(p), zvcdPlanarGeometryPolygonCollection_getVtable());
                // Emptied or not, the store hands out blocks again.
                int size = 6;
                // Zero is no block id, so anything else shows that the store can allocate again.
                EXPECT_NE(p->allocBlock(size), 0u);
            }
            (hook == 0 ? zvcdPlanarGeometryPrimitivesCollection28_cleanup
                       : zvcdPlanarGeometryPolygonCollection_cleanup)(p);
        }
    }
    op->removeReference();
}

TEST(PlanarRecords, GeometryFinishedBeforeDamagedPlanesTakesNone)
{
    typedef zvcdPlanarGeometryPlanesCollection Planes;
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    zvTest::PlanarBody body;
    // A face of the domain: it names bound planes only.
    const auto addFace = [&body]()
    {
        // The four boundary ids are 2, 3, 4 and 5. With all six bounds they are in range, but
        // against the two planes stored below each of them is past the end.
        Polygons* polys = body.m_geometry->getPolygons();
        const zvUint32 id = polys->addPolygon(0, 0, 4);
        for (int k = 0; k < 4; k++)
            polys->getPolygon(id).setBoundaryPlaneId(k, zvUint32(2 + k));
    };
    // The planes as a loader leaves them, not yet finished, holding two of the
    // six bounds (the spare room keeps even a faulty read inside the vector).
    std::vector<Plane> stored(body.m_planes->getPlanes().begin(), body.m_planes->getPlanes().end());
    ASSERT_EQ(stored.size(), 6u);
    zvTest::ZeroedBlock planesBlock(sizeof(Planes));
    Planes* planes = loadedCopy(planesBlock, *body.m_planes);
    // Drops the copied array header without freeing the planes, which still belong to the body's
    // collection.
    std::memset(static_cast<void*>(&planes->m_planes), 0, sizeof(planes->m_planes));
    // Size 2 but capacity 6: a reader that trusts the size sees planes 0 and 1 only.
    planes->m_planes.setDataUserFree(stored.data(), 2, int(stored.size()));
    planes->m_cache = ZV_NULL;
    planes->m_criticalAccess = ZV_NULL;
    // Before its own hook has run, the collection must report no planes at all, not the 2 its
    // array claims. This is what lets a geometry finished too early notice the state.
    EXPECT_EQ(planes->getNumLoadedPlanes(), 0);

    // Finished before the planes: the face is refused, no vertex is built.
    // Finished after them (reset to the six bounds): the face is kept.
    for (int planesFinished = 0; planesFinished < 2; planesFinished++)
    {
        SCOPED_TRACE(planesFinished);
        if (planesFinished)
        {
            // Holds whatever the planes' hook says about being two instead of six, so that it is
            // not counted among the geometry's reports.
            zvTest::MessageCapture quiet;
            zvcdPlanarGeometryPlanesCollection_finishCtor(planes, 1);
            EXPECT_EQ(planes->getNumLoadedPlanes(), 6);
        }
        // Added in each pass because the copy below uses the body's own polygon store, and the
        // pass that refuses the face leaves none in it.
        addFace();
        zvTest::ZeroedBlock geometryBlock(sizeof(zvcdPlanarGeometry));
        zvcdPlanarGeometry* g = loadedCopy(geometryBlock, *body.m_geometry);
        // No reference is added for the planes: they are a copy that is not owned, and they are
        // cleaned up by hand at the end.
        g->m_planes = planes;
        // The copy took the pointer without a reference, and its cleanup gives one back. Without
        // this line the body's own store would lose a reference.
        g->m_polys->addReference();
        zvTest::MessageCapture capture;
        zvcdPlanarGeometry_finishCtor(g, 1);
        EXPECT_EQ(capture.countId(0x3C5B8E10), planesFinished ? 0 : 1) << capture.text();
        EXPECT_EQ(g->getPolygons()->getFirstPolygonId() != 0, planesFinished == 1);
        // Vertices are computed from the planes a face names, so they may exist only if the planes
        // were finished first.
        EXPECT_EQ(g->getVertices() != ZV_NULL && g->getVertices()->getSize() > 0, planesFinished == 1);
        zvcdPlanarGeometry_cleanup(g);
    }
    // Comes last, as both geometry copies referred to these planes.
    zvcdPlanarGeometryPlanesCollection_cleanup(planes);
}

TEST(PlanarRecords, DamagedStoredOperandsAreEmptied)
{
    zvTest::registerModuleForLoaders();
    // The hook is looked up through the class, as a loader would do it, so the registration above
    // has to come first.
    const zvPostFinishFunction postFinish = getPostFinishFunction(zvcdPlanarCsgOperandClass);
    ASSERT_EQ(postFinish, &zvcdPlanarCsgOperand_postFinish);
    // The second body supplies planes that are equal in content but are a different object, which
    // is what the dangling geometry case needs.
    zvTest::PlanarBody body, other;
    Operand* op = zvTest::makeBoxesOperand(body, {{0, 0, 0, 4, 4, 4}});
    zvcdPlanarGeometry* foreign = new zvcdPlanarGeometry(other.m_planes);
    const struct
    {
        const char* m_name;
        int m_damage;
    } cases[] = {{"sound", 0},
                 {"dangling geometry on other planes", 1},
                 {"no material ids", 2},
                 {"material range past 2^29", 3},
                 {"source without geometry", 4},
                 {"polygon material id past 2^29 with the offset", 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        zvTest::ZeroedBlock block(sizeof(Operand));
        std::vector<Operand::GeomSource> sources(op->getGeomSources().begin(), op->getGeomSources().end());
        Operand* loaded = loadedCopy(block, *op);
        placeArray(loaded->m_geomSources, sources);
        // The copy holds its own references, as loaded objects do.
        op->getGeometry()->addReference();
        op->getSolid()->addReference();
        // The regions are never stored, so the bytes may hold anything; the finish hook must
        // replace this with null without following it.
        loaded->m_regions = reinterpret_cast<zvcdConvexCellsTree3D*>(0x9999);
        if (c.m_damage == 1)
            loaded->m_danglingGeometry = zvcdPlanarRefs::referenced(foreign);
        if (c.m_damage == 2)
            sources[0].m_numMaterialIds = 0;
        // The assignment inside the product sets the count to 2 and adds 0 to the offset. Two ids
        // starting at 2^29 - 1 end with 2^29, one past the last allowed id.
        if (c.m_damage == 3)
            sources[0].m_materialOffset = (1 << 29) - 1 + 0 * (sources[0].m_numMaterialIds = 2);
        if (c.m_damage == 4)
            zvcdPlanarRefs::release(sources[0].m_geometry);
        // The range itself fits; one polygon's own id does not.
        Polygons* sourcePolys = op->getGeomSources()[0].m_geometry->getPolygons();
        const zvUint32 firstPolygon = sourcePolys->getFirstPolygonId();
        // Remembered because the polygons are shared between the operand and its copies; the value
        // is put back at the end of each case.
        const zvUint32 savedMaterial = sourcePolys->getPolygon(firstPolygon).getMaterialId();
        if (c.m_damage == 5)
        {
            // One id at 2^29 - 1 is the last that fits, so the range check passes. The polygon's
            // own id is at least 1 after the change, and with the offset it reaches 2^29.
            sources[0].m_materialOffset = (1 << 29) - 1;
            sources[0].m_numMaterialIds = 1;
            sourcePolys->getPolygon(firstPolygon).setMaterialId(savedMaterial + 1);
        }
        zvTest::MessageCapture capture;
        zvcdPlanarCsgOperand_finishCtor(loaded, 1);
        EXPECT_EQ(loaded->getRegions(), nullptr);
        // The checks wait for the loaders' last step, after every count is set.
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        // Runs as a separate last step: the finish hook above only resets what is not stored, and
        // this call decides whether the operand is kept or emptied.
        postFinish(loaded);
        if (c.m_damage == 0)
        {
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
            EXPECT_EQ(loaded->getSolid(), op->getSolid());
            EXPECT_EQ(loaded->getGeomSources().getSize(), 1);
        }
        else
        {
            // Exactly one report for each refused operand. All its members go together, even when
            // just one geometry source is damaged.
            EXPECT_EQ(capture.countId(0x3F10C2C0), 1) << capture.text();
            EXPECT_EQ(loaded->getSolid(), nullptr);
            EXPECT_EQ(loaded->getGeometry(), nullptr);
            EXPECT_EQ(loaded->getDanglingGeometry(), nullptr);
            EXPECT_EQ(loaded->getGeomSources().getSize(), 0);
        }
        // Restored before the cleanup, while the operand still holds the polygons, so that the
        // next case starts from sound data.
        sourcePolys->getPolygon(firstPolygon).setMaterialId(savedMaterial);
        zvcdPlanarCsgOperand_cleanup(loaded);
    }
    // Every reference the copies took came back.
    EXPECT_EQ(op->getSolid()->getReferenceCount(), 1);
    EXPECT_EQ(foreign->getReferenceCount(), 1);
    foreign->removeReference();
    op->removeReference();
}

TEST_F(PlanarLoaders, CsgResultRoundTripsThroughEveryLoader)
{
    Operand* result = zvTest::makeCsgResult();
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->getGeometry(), nullptr);
    const double volume = zvTest::planarSolidVolume(result->getSolid());
    EXPECT_NEAR(volume, 6640.0, 1e-6);
    // Serves as the reference for the loaded copies, which are put through the same operation
    // further down.
    const double unionVolume = zvTest::useLoadedOperand(result);
    EXPECT_GT(unionVolume, volume);
    static const char* const s_formats[] = {"binary tagfile", "XML tagfile", "packfile"};
    // The format number selects the entry of s_formats and is what savePlanarObject takes: 2, for
    // example, is the packfile.
    for (int format = 0; format < 3; format++)
    {
        SCOPED_TRACE(s_formats[format]);
        zvTest::MessageCapture capture;
        const std::vector<std::uint8_t> bytes = zvTest::savePlanarObject(result, zvcdPlanarCsgOperandClass, format);
        ASSERT_FALSE(bytes.empty());
        zvResource* resource = ZV_NULL;
        Operand* loaded = load(bytes, resource);
        ASSERT_NE(loaded, nullptr) << capture.text();
        // An undamaged file must load without a message, which also shows that the hooks accept
        // everything the saver writes.
        EXPECT_TRUE(capture.lines().empty()) << capture.text();

        // Member by member.
        EXPECT_EQ(loaded->getRegions(), nullptr);
        EXPECT_EQ(loaded->getDanglingGeometry(), nullptr);
        const Solid* a = result->getSolid();
        const Solid* b = loaded->getSolid();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getDebugger(), nullptr);
        EXPECT_EQ(b->getRootNodeId(), a->getRootNodeId());
        // The free list head is stored too, so the loaded tree hands out the same node ids next as
        // the saved one.
        EXPECT_EQ(b->getNodes()->m_firstFreeNodeId, a->getNodes()->m_firstFreeNodeId);
        ASSERT_EQ(b->getNodes()->getSize(), a->getNodes()->getSize());
        EXPECT_EQ(std::memcmp(b->getNodes()->m_storage.begin(), a->getNodes()->m_storage.begin(),
                              sizeof(Node) * a->getNodes()->getSize()),
                  0);
        const zvcdPlanarGeometryPlanesCollection* pa = a->getPlanesCollection();
        const zvcdPlanarGeometryPlanesCollection* pb = b->getPlanesCollection();
        ASSERT_NE(pb, nullptr);
        // Compares addresses, not contents: the solid and the geometry must come back sharing one
        // planes object, since plane ids mean something only within a collection.
        EXPECT_EQ(loaded->getGeometry()->getPlanesCollection(), pb);
        ASSERT_EQ(pb->getNumPlanes(), pa->getNumPlanes());
        // Compared byte for byte; no rounding is allowed, not even in the XML form.
        for (int k = 0; k < pa->getNumPlanes(); k++)
            EXPECT_EQ(std::memcmp(&pb->getPlane(k), &pa->getPlane(k), sizeof(zvcdPlanarGeometryPrimitives::Plane)), 0)
                << k;
        EXPECT_TRUE(pb->getOffsetAndScale().allExactlyEqual<4>(pa->getOffsetAndScale()));
        expectSameWords(loaded->getGeometry()->getPolygons(), result->getGeometry()->getPolygons());
        // The vertices are marked as not serialized, so finding them here means that finishing
        // rebuilt them from the planes and polygons.
        EXPECT_NE(loaded->getGeometry()->getVertices(), nullptr);
        ASSERT_EQ(loaded->getGeomSources().getSize(), result->getGeomSources().getSize());
        for (int i = 0; i < result->getGeomSources().getSize(); i++)
        {
            const Operand::GeomSource& x = result->getGeomSources()[i];
            const Operand::GeomSource& y = loaded->getGeomSources()[i];
            EXPECT_EQ(y.m_materialOffset, x.m_materialOffset);
            EXPECT_EQ(y.m_numMaterialIds, x.m_numMaterialIds);
            EXPECT_EQ(y.m_flipPolygons, x.m_flipPolygons);
            ASSERT_NE(y.m_geometry, nullptr);
            expectSameWords(y.m_geometry->getPolygons(), x.m_geometry->getPolygons());
        }

        // By boolean result: the loaded body behaves as the saved one.
        EXPECT_EQ(zvTest::planarSolidVolume(loaded->getSolid()), volume);
        EXPECT_NEAR(zvTest::planarGeometryVolume(loaded->getGeometry()), volume, 1e-6);
        EXPECT_EQ(zvTest::useLoadedOperand(loaded), unionVolume);
        // Frees the loaded operand and its members with the resource, so this has to follow the
        // last use of loaded.
        resource->removeReference();
    }
    result->removeReference();
}

TEST_F(PlanarLoaders, MutatedSavedBytesLoadSafely)
{
    Operand* result = zvTest::makeCsgResult();
    ASSERT_NE(result, nullptr);
    std::mt19937 rng(158);
    for (int format = 0; format < 3; format++)
    {
        const std::vector<std::uint8_t> bytes = zvTest::savePlanarObject(result, zvcdPlanarCsgOperandClass, format);
        int loadedCount = 0;
        for (int round = 0; round < 150; round++)
        {
            std::vector<std::uint8_t> mutated = bytes;
            // Between one and four changes per round, so that faults also occur in combination.
            const int flips = 1 + int(rng() % 4);
            for (int f = 0; f < flips; f++)
            {
                // The XML text keeps parsing when a digit becomes another digit: the values change.
                std::uint8_t& b = mutated[rng() % mutated.size()];
                // The two other formats get one flipped bit at a random place. In XML a byte that
                // is no digit is left alone and f-- draws again, so the number of changes is kept.
                if (format != 1)
                    b ^= std::uint8_t(1u << (rng() % 8));
                else if (b >= '0' && b <= '9')
                    b = std::uint8_t('0' + rng() % 10);
                else
                    f--;
            }
            zvTest::MessageCapture capture;
            zvResource* resource = ZV_NULL;
            Operand* loaded = load(mutated, resource);
            // A failed load is an accepted outcome for mutated bytes; only operands that did load
            // are examined.
            if (loaded != ZV_NULL)
            {
                loadedCount++;
                // Whatever survived the hooks is consistent.
                if (const Solid* s = loaded->getSolid())
                {
                    EXPECT_EQ(s->getNodes()->validate(), ZV_SUCCESS);
                    // Without planes the count is 0, and then validate can accept no split plane
                    // id.
                    const int n = s->getPlanesCollection() ? s->getPlanesCollection()->getNumPlanes() : 0;
                    EXPECT_EQ(s->validate(n), ZV_SUCCESS);
                }
                // The result is not compared, since changed values may describe another body; the
                // point is that the operation runs to its end.
                zvTest::useLoadedOperand(loaded);
            }
            // Kept apart from the check on loaded, because a resource can exist without containing
            // a usable operand.
            if (resource != ZV_NULL)
                resource->removeReference();
        }
        // Without at least one successful load in 150 rounds, the checks above would never have
        // run for this format.
        EXPECT_GT(loadedCount, 0) << format;
    }
    result->removeReference();
}

TEST_F(PlanarLoaders, DamagedFilesAreRefusedWithAReport)
{
    // Each damage is written into the object, saved in every format, undone,
    // and the loaded copy checked.
    struct Case
    {
        const char* m_name;
        // A value of 0 asks only that something was reported, without fixing which message.
        zvUint32 m_reportId;
        // Called twice per format, first to apply the damage and then to undo it. The calls must
        // alternate, because the undo restores the value saved by the call before it.
        void (*m_damage)(Operand& o, bool undo);
        bool (*m_refused)(const Operand& loaded);
    };
    // The functions are plain pointers made from lambdas without captures, so a value can pass
    // from the damage to its undo only through static storage.
    static zvUint32 s_saved = 0;
    const Case cases[] = {
        {"child past the nodes", 0x2E7B40C1,
         [](Operand& o, bool undo)
         {
             Node& n = o.getSolid()->getNodes()->m_storage[int(o.getSolid()->getRootNodeId())];
             if (!undo)
                 s_saved = n.m_left;
             // Far past the last node, so the link is out of range and the loaded storage is
             // expected to come back empty.
             n.m_left = undo ? s_saved : 100000;
         },
         [](const Operand& l) { return !l.getSolid()->isValid() && l.getSolid()->getNodes()->getSize() == 0; }},
        {"split plane past the planes", 0x2E7B40C2,
         [](Operand& o, bool undo)
         {
             Node& n = o.getSolid()->getNodes()->m_storage[int(o.getSolid()->getRootNodeId())];
             if (!undo)
                 s_saved = n.m_planeId;
             // Here the nodes themselves stay consistent, so they are kept and only the solid
             // loses its root.
             n.m_planeId = undo ? s_saved : 5000;
         },
         [](const Operand& l) { return !l.getSolid()->isValid() && l.getSolid()->getNodes()->getSize() > 0; }},
        {"free list head past the words", 0x0,
         [](Operand& o, bool undo)
         {
             Store* p = o.getGeometry()->getPolygons();
             if (!undo)
                 s_saved = p->m_freeBlocks[100];
             p->m_freeBlocks[100] = undo ? s_saved : 0x00FFFFFFu;
         },
         [](const Operand& l)
         { return l.getGeometry() != ZV_NULL && l.getGeometry()->getPolygons()->getFirstPolygonId() == 0; }},
        {"source without material ids", 0x3F10C2C0,
         [](Operand& o, bool undo) { o.getGeomSources()[1].m_numMaterialIds = undo ? 1 : 0; },
         [](const Operand& l) { return l.getSolid() == ZV_NULL && l.getGeomSources().isEmpty(); }},
        {"non-finite scale", 0x5C0D29E4,
         [](Operand& o, bool undo)
         {
             // The scale is a float and does not fit the shared integer, so this case keeps its
             // own static.
             static float s_scale = 0.0f;
             zvcdPlanarGeometryPlanesCollection* planes = o.getPlanesCollection();
             if (!undo)
                 s_scale = planes->getOffsetAndScale().getComponent<3>();
             planes->setPositionScale(undo ? s_scale : std::numeric_limits<float>::quiet_NaN());
         },
         [](const Operand& l)
         {
             const zvcdPlanarGeometryPlanesCollection* p = l.getPlanesCollection();
             // The effects follow one another: the planes fall back to their 6 bounds, after which
             // the solid's splits and the geometry's faces name planes that are gone and are
             // dropped as well.
             return p != ZV_NULL && p->getNumPlanes() == 6 && !l.getSolid()->isValid() &&
                    l.getGeometry()->getPolygons()->getFirstPolygonId() == 0;
         }},
    };
    Operand* result = zvTest::makeCsgResult();
    ASSERT_NE(result, nullptr);
    const double volume = zvTest::planarSolidVolume(result->getSolid());
    for (const Case& c : cases)
    {
        for (int format = 0; format < 3; format++)
        {
            SCOPED_TRACE(testing::Message() << c.m_name << " format " << format);
            // The order matters: damage, save, undo, and only then load, so the shared source is
            // sound again before anything can end the test early.
            c.m_damage(*result, false);
            std::vector<std::uint8_t> bytes;
            {
                // Messages raised while saving the damaged object are kept away from the capture
                // that the checks read.
                zvTest::MessageCapture quiet;
                bytes = zvTest::savePlanarObject(result, zvcdPlanarCsgOperandClass, format);
            }
            c.m_damage(*result, true);
            zvTest::MessageCapture capture;
            zvResource* resource = ZV_NULL;
            Operand* loaded = load(bytes, resource);
            // The damage must be dealt with inside the object; the load as a whole still has to
            // succeed.
            ASSERT_NE(loaded, nullptr) << capture.text();
            EXPECT_FALSE(capture.lines().empty());
            if (c.m_reportId != 0)
            {
                EXPECT_GE(capture.countId(c.m_reportId), 1) << capture.text();
            }
            EXPECT_TRUE(c.m_refused(*loaded));
            // The refused object still works as an (emptier) operand.
            zvTest::useLoadedOperand(loaded);
            resource->removeReference();
        }
    }
    // Every damage was undone.
    EXPECT_EQ(zvTest::planarSolidVolume(result->getSolid()), volume);
    result->removeReference();
}

TEST_F(PlanarLoaders, RefusedOperandGivesItsMembersBack)
{
    // The operand is finished before its members have their counts; a refused
    // one must still free them once the resource goes.
    Operand* result = zvTest::makeCsgResult();
    ASSERT_NE(result, nullptr);
    for (int format = 0; format < 3; format++)
    {
        for (int damaged = 0; damaged < 2; damaged++)
        {
            SCOPED_TRACE(testing::Message() << "format " << format << " damaged " << damaged);
            // The sound value is 1. Setting 0 leaves the second source without material ids, for
            // which the operand is refused.
            result->getGeomSources()[1].m_numMaterialIds = damaged ? 0 : 1;
            std::vector<std::uint8_t> bytes;
            {
                zvTest::MessageCapture quiet;
                bytes = zvTest::savePlanarObject(result, zvcdPlanarCsgOperandClass, format);
            }
            // Put back right after saving; the rounds below work only on the saved bytes.
            result->getGeomSources()[1].m_numMaterialIds = 1;
            int live = 0;
            for (int round = 0; round < 2; round++)
            {
                // Overwritten at the start of each round, so the comparison after the loop uses
                // the count from before the second load.
                live = zvTest::memorySystem().getNumLiveBlocks();
                zvTest::MessageCapture capture;
                zvResource* resource = ZV_NULL;
                Operand* loaded = load(bytes, resource);
                ASSERT_NE(loaded, nullptr) << capture.text();
                // The flag doubles as the expected number of reports: 0 for the sound file, 1 for
                // the damaged one.
                EXPECT_EQ(capture.countId(0x3F10C2C0), damaged) << capture.text();
                EXPECT_EQ(loaded->getSolid() == ZV_NULL, damaged == 1);
                resource->removeReference();
            }
            // The first round may fill lasting caches; the second adds nothing.
            EXPECT_EQ(zvTest::memorySystem().getNumLiveBlocks(), live);
        }
    }
    result->removeReference();
}

// An operand whose solid was stored without node storage or root, loaded from a packfile into a resource under each
// heap request refused in turn: its solid over an empty stand-in storage, or the load fails.
TEST_F(PlanarLoaders, ASolidStoredWithoutNodesLoadsWithItsStandInOrFails)
{
    zvTest::PlanarBody body;
    Operand* op = zvTest::makeBoxesOperand(body, {{0, 0, 0, 4, 4, 4}});
    Solid* solid = op->getSolid();
    // Kept so that the solid can be made whole again after saving.
    NodeStorage* nodes = solid->m_nodes;
    const Solid::NodeId root = solid->getRootNodeId();
    // The pointer is cleared directly, which leaves the storage's reference count alone; putting
    // the same pointer back restores the solid with no count to correct.
    solid->m_nodes = ZV_NULL;
    solid->setRootNodeId(Solid::INVALID_NODE_ID);
    const std::vector<std::uint8_t> file = zvTest::savePlanarObject(op, zvcdPlanarCsgOperandClass, 2);
    const zvTypeInfoRegistry* types = zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry();
    solid->m_nodes = nodes;
    solid->setRootNodeId(root);
    ASSERT_FALSE(file.empty());
    {
        zvResource* resource = ZV_NULL;
        Operand* loaded = ZV_NULL;
        int failed = 0;
        // The first function is the load repeated under the refusals, the second judges each
        // attempt. Both share resource and loaded by reference, so an attempt's result is still
        // there when it is checked.
        const int refused = zvTest::underEachRefusal(
            [&]
            {
                resource = zvNativePackfileUtils::loadIntoResource(file.data(), int(file.size()), types);
                loaded = resource != ZV_NULL
                             ? static_cast<Operand*>(resource->getContentsPointer("zvcdPlanarCsgOperand", types))
                             : ZV_NULL;
            },
            [&](bool, const zvTest::MessageCapture&)
            {
                // Two outcomes are accepted: an operand whose solid has a storage but no valid
                // root, or no operand at all. A solid without storage must not get through.
                if (loaded != ZV_NULL)
                {
                    ASSERT_NE(loaded->getSolid(), nullptr);
                    EXPECT_NE(loaded->getSolid()->getNodes(), nullptr);
                    EXPECT_FALSE(loaded->getSolid()->isValid());
                }
                else
                {
                    failed++;
                }
                if (resource != ZV_NULL)
                    resource->removeReference();
                // Cleared so that a released resource from one attempt is not mistaken for the
                // result of the next.
                resource = ZV_NULL;
            });
        // Both counts must be positive: requests were really refused, and at least one refusal
        // made the load fail.
        EXPECT_GT(refused, 0);
        EXPECT_GT(failed, 0);
    }
    op->removeReference();
}

// An operand whose solid was stored without node storage, loaded into heap objects from a current packfile (whose
// buffer is finished without the classes' own finishing, the copies finishing instead): the copy keeps its solid,
// over a stand-in storage, and its geometry, as a load into a resource does.
TEST_F(PlanarLoaders, AnOperandWhoseSolidHasNoStoredNodesKeepsItsMembersLoadedOnTheHeap)
{
    zvTest::PlanarBody body;
    Operand* op = zvTest::makeBoxesOperand(body, {{0, 0, 0, 4, 4, 4}});
    ASSERT_NE(op->getGeometry(), nullptr);
    Solid* solid = op->getSolid();
    NodeStorage* nodes = solid->m_nodes;
    // Only the storage is cut off; the root id stays as it was and is saved naming a node that has
    // no storage behind it.
    solid->m_nodes = ZV_NULL;
    const std::vector<std::uint8_t> file = zvTest::savePlanarObject(op, zvcdPlanarCsgOperandClass, 2);
    solid->m_nodes = nodes;
    ASSERT_FALSE(file.empty());
    const zvTypeInfoRegistry* types = zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry();

    // Loaded into a resource first, to establish what the heap load below has to match: both solid
    // and geometry are present.
    zvResource* native = zvNativePackfileUtils::loadIntoResource(file.data(), int(file.size()), types);
    ASSERT_NE(native, nullptr);
    const Operand* inResource = static_cast<const Operand*>(native->getContentsPointer("zvcdPlanarCsgOperand", types));
    ASSERT_NE(inResource, nullptr);
    EXPECT_NE(inResource->getSolid(), nullptr);
    EXPECT_NE(inResource->getGeometry(), nullptr);
    native->removeReference();

    zvResource* resource = ZV_NULL;
    Operand* loaded = load(file, resource);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->getSolid(), nullptr);
    EXPECT_NE(loaded->getSolid()->getNodes(), nullptr);
    EXPECT_NE(loaded->getGeometry(), nullptr);
    resource->removeReference();
    op->removeReference();
}
