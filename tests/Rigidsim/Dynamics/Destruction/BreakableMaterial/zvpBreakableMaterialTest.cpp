/*
 * Checks how breakable materials map shape keys and sub-shape ids to sub-materials, for a simple
 * material and for list, extended mesh and static compound shapes. The multi-material mapping
 * tests build a shape whose children carry sub-material indices, call createInverseMapping(), and
 * compare the descriptors and ids with literals. SubMaterials and ListOf own what they create and
 * drop their references at scope end; several checks read reference counts, so one extra reference
 * changes the expected numbers. InstalledAccess swaps in a process-wide shape access for one test
 * and then puts the former one back, which the last test relies on.
 */
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpExtendedMeshShapeBreakableMaterial.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpListShapeBreakableMaterial.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpSimpleBreakableMaterial.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpStaticCompoundShapeBreakableMaterial.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>

#include <Common/Base/Types/Properties/zvRefCountedProperties.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvpBreakableMultiMaterial::InverseMapping::Descriptor Descriptor;

    // Keeps the keys in the order they arrive, duplicates included, so a comparison with m_keys
    // checks order and count as well as content.
    struct KeyRecorder : zvpBreakableMaterial::ShapeKeyCollector
    {
        void addShapeKey(zvpShapeKey key) override { m_keys.push_back(key); }
        std::vector<zvpShapeKey> m_keys;
    };

    /// Two simple sub-materials, released with the fixture.
    struct SubMaterials
    {
        // The position in m_list is the index that shape infos refer to: index 0 has strength 1,
        // index 1 has strength 2. Any higher index is out of range for a material built from this
        // list.
        SubMaterials()
        {
            m_list.pushBack(new zvpSimpleBreakableMaterial(1.0f));
            m_list.pushBack(new zvpSimpleBreakableMaterial(2.0f));
        }
        // Gives up only the reference each sub-material was created with. A multi-material built
        // from the list holds its own, which is why the tests expect a count of 2 while one such
        // material lives.
        ~SubMaterials()
        {
            for (zvpBreakableMaterial* m : m_list)
                m->removeReference();
        }
        zvArray<zvpBreakableMaterial*> m_list;
    };

    // Pair i belongs to sub-material i and holds the offset of its first id and the number of its
    // ids. With pairs {0,1},{1,2} and ids {1,0,2}, sub-material 0 owns id 1 and sub-material 1
    // owns ids 0 and 2. createInverseMapping() must have run, as the mapping is dereferenced
    // unchecked.
    std::vector<std::pair<int, int>> descriptorsOf(const zvpBreakableMultiMaterial& m)
    {
        std::vector<std::pair<int, int>> out;
        for (const Descriptor& d : m.getInverseMapping()->m_descriptors)
            out.emplace_back(d.m_offset, d.m_numKeys);
        return out;
    }

    std::vector<zvUint32> idsOf(const zvpBreakableMultiMaterial& m)
    {
        const zvArray<zvUint32>& ids = m.getInverseMapping()->m_subShapeIds;
        return std::vector<zvUint32>(ids.begin(), ids.end());
    }

    /// A list of boxes whose children carry the given sub-material indices.
    struct ListOf
    {
        // Every child points to the same m_box, since the tests tell children apart by index and
        // info only. An info may be out of range; nothing here checks it.
        explicit ListOf(std::vector<zvUint16> infos) : m_box(zvVector4f(0.5f, 0.5f, 0.5f))
        {
            std::vector<const zvpShape*> children(infos.size(), &m_box);
            m_list = new zvpListShape(children.data(), int(children.size()));
            for (size_t i = 0; i < infos.size(); ++i)
                m_list->m_childInfo[int(i)].m_shapeInfo = infos[i];
        }
        // The destructor body runs before the members are destroyed, so the list is let go while
        // m_box, which its children point to, still exists.
        ~ListOf() { m_list->removeReference(); }
        zvpBoxShape m_box;
        zvpListShape* m_list;
    };

    /// Stands in for the static compound shape: instances with extra infos and an enabled flag.
    class StaticCompoundDouble : public zvpShape, public zvpShapeContainer
    {
    public:
        // m_extraInfo is the sub-material index of the whole instance, whatever the number of
        // child keys below it. m_enabled is what disabling through the shape access changes.
        struct Instance
        {
            const zvpShape* m_shape;
            zvUint16 m_extraInfo;
            bool m_enabled;
        };

        // A key holds the child key in its low childBits bits and the instance above them. With 2
        // bits, key 9 (binary 1001) is instance 2, child 1.
        explicit StaticCompoundDouble(int childBits) : zvpShape(zvcdShapeType::STATIC_COMPOUND), m_childBits(childBits)
        {
        }
        const zvpShapeContainer* getContainer() const override { return this; }
        zvpShapeKey getFirstKey() const override { return keyAfter(0); }
        // Asks the instance's own container for its next child and moves to the next instance when
        // there is none. An instance without a container has a single key. For a box, a list of
        // two and a box with 2 child bits, the keys run 0, 4, 5, 8, then invalid. The key passed
        // in must name an existing instance, as the index is not checked.
        zvpShapeKey getNextKey(zvpShapeKey key) const override
        {
            const int instance = int(key >> m_childBits);
            const zvpShapeContainer* c = m_instances[instance].m_shape->getContainer();
            const zvpShapeKey child = c ? c->getNextKey(key & ((1u << m_childBits) - 1)) : ZV_INVALID_SHAPE_KEY;
            return child != ZV_INVALID_SHAPE_KEY ? (zvpShapeKey(instance) << m_childBits) | child
                                                 : keyAfter(instance + 1);
        }
        // Returns null for every key, so an instance's shape can be had from this class only
        // through m_instances, which ShapeAccess::getInstanceShape() reads.
        const zvpShape* getChildShape(zvpShapeKey, zvpShapeBufferStorage&) const override { return ZV_NULL; }

        std::vector<Instance> m_instances;
        int m_childBits;

    private:
        // Gives the first key of the instance at this index, or the invalid key past the end; that
        // ends an iteration and also covers a compound with no instances. Disabled instances are
        // not skipped.
        zvpShapeKey keyAfter(int instance) const
        {
            if (instance >= int(m_instances.size()))
                return ZV_INVALID_SHAPE_KEY;
            const zvpShapeContainer* c = m_instances[instance].m_shape->getContainer();
            return (zvpShapeKey(instance) << m_childBits) | (c ? c->getFirstKey() : 0);
        }
    };

    struct StaticCompoundAccess : zvpStaticCompoundShapeBreakableMaterial::ShapeAccess
    {
        // The cast is unchecked: whoever calls the access must already know that the shape is a
        // StaticCompoundDouble.
        static const StaticCompoundDouble& of(const zvpShape* s)
        {
            return *static_cast<const StaticCompoundDouble*>(s);
        }
        int getNumInstances(const zvpShape* s) const override { return int(of(s).m_instances.size()); }
        // Equals the instance count because each instance carries its info inside itself, so an
        // instance without an info cannot occur here.
        int getNumInstanceExtraInfos(const zvpShape* s) const override { return int(of(s).m_instances.size()); }
        zvUint16 getInstanceExtraInfo(const zvpShape* s, int id) const override
        {
            return of(s).m_instances[id].m_extraInfo;
        }
        const zvpShape* getInstanceShape(const zvpShape* s, int id) const override
        {
            return of(s).m_instances[id].m_shape;
        }
        void setInstanceEnabled(zvpShape* s, int id, bool enabled) const override
        {
            static_cast<StaticCompoundDouble*>(s)->m_instances[id].m_enabled = enabled;
        }
    };

    // Holds the shape access for one scope. The setting is static and would outlive the test, so a
    // StaticCompoundAccess left in place would later cast other compound shapes to the wrong
    // class. The destructor also runs when an assertion leaves the test early.
    struct InstalledAccess
    {
        InstalledAccess() : m_previous(zvpStaticCompoundShapeBreakableMaterial::getShapeAccess())
        {
            zvpStaticCompoundShapeBreakableMaterial::setShapeAccess(&m_access);
        }
        // Restores the former access before m_access is destroyed, so the static setting does not
        // keep a pointer to a dead object.
        ~InstalledAccess() { zvpStaticCompoundShapeBreakableMaterial::setShapeAccess(m_previous); }
        const zvpStaticCompoundShapeBreakableMaterial::ShapeAccess* m_previous;
        StaticCompoundAccess m_access;
    };
} // namespace

TEST(zvpBreakableMaterial, SimpleMaterialAnswersItselfAndMapsNothing)
{
    zvpSimpleBreakableMaterial m(3.0f);
    const zvpBoxShape box(zvVector4f(1, 1, 1));
    EXPECT_EQ(m.m_typeAndFlags, 0x11);
    EXPECT_EQ(m.getShapeKeyMaterial(&box, 0), &m);
    // A null shape and an arbitrary key show that a simple material answers without looking at
    // either argument.
    EXPECT_EQ(m.getShapeKeyMaterial(ZV_NULL, 0xDEADBEEF), &m);
    EXPECT_EQ(m.getNumSubMaterials(), 0);
    EXPECT_EQ(m.getSubShapeMaterialIndex(&box, 0), -1);
}

// Follows the reference count of value: 1 from its creation, plus one for each property block that
// holds it. Two separate blocks make 3, whereas a block shared by both materials would leave it at
// 2.
TEST(zvpBreakableMaterial, DuplicateOwnsACopyOfThePropertyBlock)
{
    zvpSimpleBreakableMaterial* value = new zvpSimpleBreakableMaterial(7.0f);
    zvpSimpleBreakableMaterial* m = new zvpSimpleBreakableMaterial(3.0f);
    m->m_properties = new zvRefCountedProperties();
    m->m_properties->addProperty(5, value);

    zvpBreakableMaterial* copy = m->duplicate();
    ASSERT_NE(copy->m_properties, ZV_NULL);
    EXPECT_NE(copy->m_properties, m->m_properties);
    EXPECT_EQ(copy->m_properties->accessProperty(5), value);
    EXPECT_EQ(copy->getMaterialStrength(), 3.0f);
    EXPECT_EQ(copy->m_typeAndFlags, 0x11);
    EXPECT_EQ(value->getReferenceCount(), 3);

    // The original goes first, so the copy's block has to keep value alive by its own reference.
    // Once the copy is gone too, only the test's reference is left.
    m->removeReference();
    EXPECT_EQ(copy->m_properties->accessProperty(5), value);
    copy->removeReference();
    EXPECT_EQ(value->getReferenceCount(), 1);
    value->removeReference();
}

TEST(zvpBreakableMaterial, ListInverseMappingGroupsChildrenBySubMaterial)
{
    SubMaterials subs;
    // The fourth child names a sub-material the material does not have.
    ListOf shape({1, 0, 1, 9});
    zvpListShapeBreakableMaterial m(subs.m_list, 1.0f);
    EXPECT_EQ(m.getMappingType(), zvpBreakableMaterial::MAPPING_LIST);
    EXPECT_EQ(m.getNumSubMaterials(), 2);
    EXPECT_EQ(subs.m_list[0]->getReferenceCount(), 2);

    m.createInverseMapping(shape.m_list);
    // Infos {1, 0, 1, 9} put child 1 under sub-material 0 and children 0 and 2 under sub-material
    // 1. Child 3 names index 9 of two, so it gets no id and the ids hold three entries for four
    // children.
    EXPECT_EQ(descriptorsOf(m), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
    EXPECT_EQ(idsOf(m), (std::vector<zvUint32>{1, 0, 2}));
    EXPECT_EQ(m.getShapeKeyMaterial(shape.m_list, 0), subs.m_list[1]);
    // Key 3 is a real child with an index out of range, key 4 is past the last child; both end in
    // null.
    EXPECT_EQ(m.getShapeKeyMaterial(shape.m_list, 3), ZV_NULL);
    EXPECT_EQ(m.getShapeKeyMaterial(shape.m_list, 4), ZV_NULL);

    zvArray<zvUint32> ids;
    ids.pushBack(2);
    ids.pushBack(3);
    zvArray<zvUint16> indices;
    // The indices come back as the children store them, so child 3 yields 9 although no such
    // sub-material exists. A caller has to check the range before using one.
    m.getSubShapeMaterialIndices(shape.m_list, ids, indices);
    EXPECT_EQ(std::vector<zvUint16>(indices.begin(), indices.end()), (std::vector<zvUint16>{1, 9}));

    // For a list the sub-shape id is the child's key, so ids 2 and 3 come out unchanged, even for
    // the child without a sub-material.
    KeyRecorder keys;
    m.getShapeKeysForSubShapes(shape.m_list, ids.begin(), ids.getSize(), keys);
    EXPECT_EQ(keys.m_keys, (std::vector<zvpShapeKey>{2, 3}));

    // Through a Tazu tree the material reads the tree's list.
    zvpTazuBvTreeShape* tree = new zvpTazuBvTreeShape(shape.m_list, ZV_NULL);
    zvpListShapeBreakableMaterial viaTree(subs.m_list, 1.0f);
    viaTree.createInverseMapping(tree);
    EXPECT_EQ(idsOf(viaTree), idsOf(m));
    EXPECT_EQ(viaTree.getShapeKeyMaterial(tree, 2), subs.m_list[1]);
    tree->removeReference();

    // Index 7 has no descriptor and is skipped.
    const zvUint16 broken[2] = {1, 7};
    // Sub-material 1 owns children 0 and 2, so these two go off. Child 3 stays on because the
    // mapping never listed it.
    m.disableSubShapes(shape.m_list, broken, 2);
    EXPECT_FALSE(shape.m_list->isChildEnabled(0));
    EXPECT_TRUE(shape.m_list->isChildEnabled(1));
    EXPECT_FALSE(shape.m_list->isChildEnabled(2));
    EXPECT_TRUE(shape.m_list->isChildEnabled(3));
}

// The copy shares the mapping object and takes its own reference on each sub-material: fixture,
// original and copy make 3. Releasing the original and then the copy brings it back to 1.
TEST(zvpBreakableMaterial, MultiDuplicateSharesSubMaterialsAndMapping)
{
    SubMaterials subs;
    ListOf shape({0, 1});
    zvpListShapeBreakableMaterial* m = new zvpListShapeBreakableMaterial(subs.m_list, 1.0f);
    m->createInverseMapping(shape.m_list);
    zvpBreakableMaterial* copy = m->duplicate();
    EXPECT_EQ(static_cast<zvpBreakableMultiMaterial*>(copy)->getInverseMapping(), m->getInverseMapping());
    EXPECT_EQ(m->getInverseMapping()->getReferenceCount(), 2);
    EXPECT_EQ(subs.m_list[1]->getReferenceCount(), 3);
    m->removeReference();
    EXPECT_EQ(copy->getShapeKeyMaterial(shape.m_list, 1), subs.m_list[1]);
    copy->removeReference();
    EXPECT_EQ(subs.m_list[1]->getReferenceCount(), 1);
}

TEST(zvpBreakableMaterial, WrongShapeTypeIsReported)
{
    SubMaterials subs;
    const zvpBoxShape box(zvVector4f(1, 1, 1));
    zvpListShapeBreakableMaterial list(subs.m_list, 1.0f);
    zvpExtendedMeshShapeBreakableMaterial mesh(subs.m_list, 8, 1.0f);
    zvpStaticCompoundShapeBreakableMaterial compound(subs.m_list, 1.0f);
    InstalledAccess access;
    const struct
    {
        zvpBreakableMaterial* m_material;
        const char* m_text;
    } cases[] = {{&list, "Failed to access the zvpListShape"},
                 {&mesh, "Failed to access the zvpExtendedMeshShape"},
                 {&compound, "Failed to access the static compound shape"}};
    for (const auto& c : cases)
    {
        // A new capture for each case makes the count of exactly one apply to that case alone. The
        // three materials report the same id, so the text is what tells them apart.
        zvTest::MessageCapture capture;
        EXPECT_EQ(c.m_material->getShapeKeyMaterial(&box, 0), ZV_NULL);
        EXPECT_EQ(capture.countId(0x623113be), 1) << c.m_text;
        EXPECT_TRUE(capture.contains(c.m_text)) << c.m_text;
    }
}

TEST(zvpBreakableMaterial, ExtendedMeshIdsSpanTheirSubpart)
{
    // Ten triangles in subpart 0 (sub-material 1), two spheres in shapes subpart 0 (sub-material 0).
    std::vector<zvFloat32> vertices;
    std::vector<zvUint16> indices;
    for (int i = 0; i < 12; ++i)
    {
        // The heights i*i % 7 run 0, 1, 4, 2, 2, 4, 1, 0, 1, 4, 2, 2. No three neighbours lie on a
        // line, so none of the ten triangles is degenerate.
        vertices.insert(vertices.end(), {zvFloat32(i), zvFloat32((i * i) % 7), 0.0f});
    }
    for (int t = 0; t < 10; ++t)
    {
        indices.insert(indices.end(), {zvUint16(t), zvUint16(t + 1), zvUint16(t + 2)});
    }
    zvpExtendedMeshShape::TrianglesSubpart part;
    // The subpart stores bare pointers into the vectors, so both must be completely filled before
    // data() is taken; growing them afterwards could move their storage. The stridings are in
    // bytes: three 4-byte floats make 12, three 16-bit indices make 6.
    part.m_vertexBase = vertices.data();
    part.m_vertexStriding = 12;
    part.m_numVertices = 12;
    part.m_indexBase = indices.data();
    part.m_indexStriding = 6;
    part.m_stridingType = zvpExtendedMeshShape::INDICES_INT16;
    part.m_numTriangleShapes = 10;
    part.m_shapeInfo = 1;
    const zvpSphereShape sphere(0.5f);
    const zvpConvexShape* spheres[2] = {&sphere, &sphere};
    zvpExtendedMeshShape::ShapesSubpart shapes(spheres, 2, zvVector4f(0, 0, 5));
    shapes.m_shapeInfo = 0;
    zvpExtendedMeshShape mesh(0.0f, 8);
    mesh.addTrianglesSubpart(part);
    mesh.addShapesSubpart(shapes);

    SubMaterials subs;
    zvpExtendedMeshShapeBreakableMaterial m(subs.m_list, 8, 1.0f);
    // Of the 32 key bits, 8 select the subpart, which leaves 24 below it. Clearing those 24 turns
    // 0x81ABCDEF into 0x81000000, and convertShapeKeysToSubShapeIds() does the same in place for a
    // whole array.
    EXPECT_EQ(m.getNumSubShapeBits(), 24);
    EXPECT_EQ(m.getMappingType(), zvpBreakableMaterial::MAPPING_EXTENDED_MESH);
    EXPECT_EQ(m.getSubShapeId(0x81ABCDEFu), 0x81000000u);
    zvArray<zvpShapeKey> keys;
    keys.pushBack(0x12345678u);
    m.convertShapeKeysToSubShapeIds(keys);
    EXPECT_EQ(keys[0], 0x12000000u);

    m.createInverseMapping(&mesh);
    EXPECT_EQ(descriptorsOf(m), (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    // A subpart takes one id, the key of its last element, instead of one id for each element. Id
    // 9 is the tenth triangle and covers keys 0 to 9; 0x80000001 is the second sphere, with the
    // top bit marking a shapes subpart.
    EXPECT_EQ(idsOf(m), (std::vector<zvUint32>{0x80000001u, 9}));
    EXPECT_EQ(m.getShapeKeyMaterial(&mesh, 0x80000001u), subs.m_list[0]);
    // A subpart the mesh does not have.
    EXPECT_EQ(m.getShapeKeyMaterial(&mesh, 0x05000000u), ZV_NULL);

    KeyRecorder recorder;
    const zvUint32 id = 9;
    m.getShapeKeysForSubShapes(&mesh, &id, 1, recorder);
    EXPECT_EQ(recorder.m_keys, (std::vector<zvpShapeKey>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(zvpBreakableMaterial, StaticCompoundMapsInstances)
{
    InstalledAccess access;
    const zvpBoxShape box(zvVector4f(1, 1, 1));
    ListOf pair({0, 0});
    StaticCompoundDouble shape(2);
    shape.m_instances = {{&box, 1, true}, {pair.m_list, 0, true}, {&box, 1, true}};

    SubMaterials subs;
    zvpStaticCompoundShapeBreakableMaterial m(subs.m_list, 1.0f);
    EXPECT_EQ(m.getMappingType(), zvpBreakableMaterial::MAPPING_STATIC_COMPOUND);
    EXPECT_EQ(m.getNumSubShapeBits(), 0);
    // The material starts with 0 sub-shape bits, so the value can simply be or-ed in. It has to
    // match the 2 child bits of the shape: key 9 >> 2 then gives instance 2.
    m.m_typeAndFlags |= 2 << zvpBreakableMaterial::SUB_SHAPE_BITS_SHIFT;
    EXPECT_EQ(m.getSubShapeId(0x9), 2u);

    m.createInverseMapping(&shape);
    EXPECT_EQ(descriptorsOf(m), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
    EXPECT_EQ(idsOf(m), (std::vector<zvUint32>{1, 0, 2}));

    KeyRecorder keys;
    const zvUint32 ids[2] = {1, 2};
    m.getShapeKeysForSubShapes(&shape, ids, 2, keys);
    // Instance 1 is the list of two and gives 1 << 2 = 4 and 5; instance 2 is a box and gives only
    // 2 << 2 = 8.
    EXPECT_EQ(keys.m_keys, (std::vector<zvpShapeKey>{4, 5, 8}));

    const zvUint16 which = 1;
    m.disableSubShapes(&shape, &which, 1);
    EXPECT_FALSE(shape.m_instances[0].m_enabled);
    EXPECT_TRUE(shape.m_instances[1].m_enabled);
    EXPECT_FALSE(shape.m_instances[2].m_enabled);

    zvTest::MessageCapture capture;
    // Key 12 names instance 3, one past the last of the three, and must be reported as well as
    // answered with null.
    EXPECT_EQ(m.getShapeKeyMaterial(&shape, 3u << 2), ZV_NULL);
    EXPECT_TRUE(capture.hasId(0x0017a29c));
}

TEST(zvpBreakableMaterial, TheKitsStaticCompoundIsReachedWithoutAnAccessOfTheProgram)
{
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(1, 1, 1));
    ListOf pair({0, 0});
    zvpStaticCompoundShape* shape = new zvpStaticCompoundShape();
    // The same transform is moved on by 3 along x after each instance, which places them at 0, 3
    // and 6.
    zvQsTransformf t;
    t.setIdentity();
    for (const zvpShape* s : {static_cast<const zvpShape*>(box), static_cast<const zvpShape*>(pair.m_list),
                              static_cast<const zvpShape*>(box)})
    {
        shape->addInstance(s, t);
        t.m_translation.add(zvVector4f(3, 0, 0));
    }
    shape->bake();
    // The test drops its own reference here, while two instances go on using the box; the compound
    // has to keep it alive.
    box->removeReference();
    // The sub-material of each instance, as a file delivers it.
    for (zvUint16 info : {zvUint16(1), zvUint16(0), zvUint16(1)})
        shape->m_instanceExtraInfos.pushBack(info);

    SubMaterials subs;
    zvpStaticCompoundShapeBreakableMaterial m(subs.m_list, 1.0f);
    // The bit count comes from the baked shape, and the expected keys below come from
    // composeShapeKey(), so this test does not depend on how many bits the compound chooses.
    m.m_typeAndFlags |= shape->getNumBitsForChildShapeKey() << zvpBreakableMaterial::SUB_SHAPE_BITS_SHIFT;
    m.createInverseMapping(shape);
    EXPECT_EQ(descriptorsOf(m), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));

    KeyRecorder keys;
    const zvUint32 ids[2] = {1, 2};
    m.getShapeKeysForSubShapes(shape, ids, 2, keys);
    EXPECT_EQ(keys.m_keys, (std::vector<zvpShapeKey>{shape->composeShapeKey(1, 0), shape->composeShapeKey(1, 1),
                                                     shape->composeShapeKey(2, 0)}));

    const zvUint16 which = 1;
    m.disableSubShapes(shape, &which, 1);
    // The flag means disabled, so true here matches a false m_enabled in StaticCompoundDouble.
    EXPECT_TRUE(shape->getInstances()[0].hasFlag(zvpStaticCompoundShape::Instance::FLAG_IS_DISABLED));
    EXPECT_FALSE(shape->getInstances()[1].hasFlag(zvpStaticCompoundShape::Instance::FLAG_IS_DISABLED));
    EXPECT_TRUE(shape->getInstances()[2].hasFlag(zvpStaticCompoundShape::Instance::FLAG_IS_DISABLED));
    // The compound has to go before the end of the scope, because one of its instances is the list
    // whose box lives inside pair.
    shape->removeReference();
}
