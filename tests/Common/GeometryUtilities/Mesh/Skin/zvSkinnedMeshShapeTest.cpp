/*
 * Checks skinned mesh shapes, the reference shapes that pair such a shape with bones and
 * transforms, and skin bindings. A skinned shape keeps all bone indices in one buffer: bone sets
 * are ranges in it, bone sections are ranges of sets tied to a mesh shape, and parts join a set to
 * a section of that mesh. The tests build these in that order, then read back the bones, mappings
 * and debug text derived from them. Others copy an object's raw bytes, spoil or shorten its arrays
 * and finish it through its type info to see what is refused or trimmed.
 */
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshShape.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinBinding.h>
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinnedRefMeshShape.h>
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesClassRecords.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    typedef zvSkinnedMeshShape::BoneSetId BoneSetId;

    // Copies into a std::vector so that whole lists can be compared and printed by the test
    // macros.
    std::vector<zvInt16> values(const zvArray<zvInt16>& a)
    {
        return std::vector<zvInt16>(a.begin(), a.end());
    }

    /// A mesh shape of n empty triangle-list sections over one vertex buffer.
    zvMemoryMeshShape* makeShape(int n, zvMeshVertexBuffer* vb = ZV_NULL, const zvUint16* indices = ZV_NULL,
                                 int numTriangles = 0)
    {
        // Every section gets the same vertex buffer and indices, so n changes only the number of
        // sections. Without indices the index type is NONE.
        std::vector<zvMeshSectionCinfo> sections(static_cast<std::size_t>(n));
        for (zvMeshSectionCinfo& s : sections)
        {
            s.m_vertexBuffer = vb;
            s.m_primitiveType = zvMeshSection::PRIMITIVE_TYPE_TRIANGLE_LIST;
            s.m_indexType = indices != ZV_NULL ? zvMeshSection::INDEX_TYPE_UINT16 : zvMeshSection::INDEX_TYPE_NONE;
            s.m_indices = indices;
            s.m_numPrimitives = numTriangles;
        }
        // The caller owns the returned reference and has to remove it.
        return new zvMemoryMeshShape(sections.data(), n);
    }

    // Behaves as a reference shape but reports a different class, so that a check on the class can
    // fail while the skinned mesh still matches.
    struct OtherRefShape : zvSkinnedRefMeshShape
    {
        using zvSkinnedRefMeshShape::zvSkinnedRefMeshShape;
        const zvClass* getReflectedClass() const override { return &zvSkinBindingClass; }
    };

    // The section index counts within the mesh shape of the bone section that owns the set, not
    // across all shapes. Both values are narrowed to 16 bits, and the remaining fields keep their
    // defaults.
    zvSkinnedMeshShape::Part part(int boneSet, int meshSection)
    {
        zvSkinnedMeshShape::Part p;
        p.m_boneSetId = zvUint16(boneSet);
        p.m_meshSectionIndex = zvUint16(meshSection);
        return p;
    }

    TEST(zvSkinnedMeshShapeTest, BoneSetsFollowEachOtherInTheBoneBuffer)
    {
        zvStorageSkinnedMeshShape* shape = new zvStorageSkinnedMeshShape();
        const zvInt16 four[4] = {1, 2, 3, 4};
        const zvInt16 three[3] = {7, 8, 9};
        EXPECT_EQ(shape->addBoneSet(four, 4).value(), 0);
        const BoneSetId second = shape->addBoneSet(three, 3);
        EXPECT_EQ(second.value(), 1);
        zvSkinnedMeshShape::BoneSet set;
        shape->getBoneSet(second, set);
        // The first set fills entries 0 to 3 of the bone buffer, so the second starts at 4 and
        // covers entries 4 to 6.
        EXPECT_EQ(set.m_boneBufferOffset, 4);
        EXPECT_EQ(set.m_numBones, 3);

        zvArray<zvInt16> bones;
        // A leftover entry shows that the call replaces the contents of the array and does not
        // append to them.
        bones.pushBack(99);
        shape->getBoneSetBones(second, bones);
        EXPECT_EQ(values(bones), (std::vector<zvInt16>{7, 8, 9}));

        zvTest::MessageCapture capture;
        // An invalid id is reported through a message, as the call has no return value to signal
        // it.
        shape->getBoneSet(BoneSetId::invalid(), set);
        EXPECT_TRUE(capture.hasId(0xF03465FC));
        shape->removeReference();
    }

    TEST(zvSkinnedMeshShapeTest, TheBaseClassStoresNoBoneSets)
    {
        // Supplies only the overrides it needs to be instantiated and leaves addBoneSet and
        // getName to the base class, whose answers are an id with raw value 0xFFFF and a null
        // name.
        class Empty : public zvSkinnedMeshShape
        {
        public:
            int getNumBoneSections() const override { return 0; }
            void getBoneSection(int, BoneSection&) const override {}
            void getBoneSet(BoneSetId, BoneSet&) const override {}
            void getBoneSetBones(BoneSetId, zvArray<zvInt16>&) const override {}
            int getNumParts() const override { return 0; }
            void getPart(int, Part&) const override {}
        };
        Empty e;
        const zvInt16 bone = 1;
        EXPECT_EQ(e.addBoneSet(&bone, 1).valueUnchecked(), 0xFFFF);
        EXPECT_EQ(e.getName(), nullptr);
    }

    TEST(zvSkinnedMeshShapeTest, SectionBonesAndMappings)
    {
        zvStorageSkinnedMeshShape* skinned = new zvStorageSkinnedMeshShape();
        const zvInt16 a[2] = {5, 2};
        const zvInt16 b[2] = {2, 9};
        const zvInt16 c[1] = {4};
        // The sets get ids 0 to 3 in the order they are added, and the sections and parts below
        // refer to them by these numbers. Sets 2 and 3 hold the same bone but stay separate.
        skinned->addBoneSet(a, 2);
        skinned->addBoneSet(b, 2);
        skinned->addBoneSet(c, 1);
        skinned->addBoneSet(c, 1);
        zvMemoryMeshShape* shared = makeShape(3);
        zvMemoryMeshShape* own = makeShape(2);
        // The arguments are the mesh shape, the first set and the number of sets. Section 0 owns
        // sets 0 and 1, section 1 owns set 2, and section 2 owns set 3. The first two share one
        // mesh shape.
        skinned->addBoneSection(shared, 0, 2);
        skinned->addBoneSection(shared, 2, 1);
        skinned->addBoneSection(own, 3, 1);
        // Parts are added out of order, with sets 3, 0, 2 and 1, so that sortParts has something
        // to do later.
        skinned->addPart(part(3, 1));
        skinned->addPart(part(0, 0));
        skinned->addPart(part(2, 2));
        skinned->addPart(part(1, 1));

        zvArray<zvInt16> bones;
        skinned->calcBoneSectionBones(0, bones);
        // Section 0 joins {5, 2} and {2, 9}: the result is sorted and the shared bone 2 appears
        // once.
        EXPECT_EQ(values(bones), (std::vector<zvInt16>{2, 5, 9}));

        zvArray<zvArray<zvInt16>> perSection;
        zvArray<zvInt16> mapping;
        // The mapping has one entry per mesh section, giving the bone section that uses it. Part
        // (3, 1) belongs to bone section 2, whose shape starts at 3, so entry 3 + 1 = 4 becomes 2.
        // No part uses the own shape's section 0, so entry 3 stays -1.
        skinned->calcBoneSectionMappings(perSection, mapping);
        ASSERT_EQ(perSection.getSize(), 3);
        EXPECT_EQ(values(perSection[2]), (std::vector<zvInt16>{4}));
        // Bases 0, 0 and 3: the shared shape's sections 0..2, then the own shape's 3..4.
        EXPECT_EQ(values(mapping), (std::vector<zvInt16>{0, 0, 1, -1, 2}));

        // Sorting goes by bone set id, so the part added first, with set 3, ends up last.
        skinned->sortParts();
        zvSkinnedMeshShape::Part p;
        skinned->getPart(0, p);
        EXPECT_EQ(p.m_boneSetId, 0);
        skinned->getPart(3, p);
        EXPECT_EQ(p.m_boneSetId, 3);

        // Section 3 of the shared shape, which has three: not the own shape's first section, nothing.
        skinned->addPart(part(0, 3));
        skinned->calcBoneSectionMappings(perSection, mapping);
        EXPECT_EQ(values(mapping), (std::vector<zvInt16>{0, 0, 1, -1, 2}));

        // Set 7 lies in no bone section, since they cover sets 0 to 3, so the part cannot be
        // assigned and is reported.
        skinned->addPart(part(7, 0));
        zvTest::MessageCapture capture;
        skinned->calcBoneSectionMappings(perSection, mapping);
        EXPECT_TRUE(capture.hasId(0x6AF6B60));

        shared->removeReference();
        own->removeReference();
        // The test's reference is gone, and the two that remain come from the two bone sections
        // that use this shape.
        EXPECT_EQ(shared->getReferenceCount(), 2);
        skinned->removeReference();
    }

    TEST(zvSkinnedMeshShapeTest, DebugPrintWritesSectionsPartsVerticesAndTriangles)
    {
        zvVertexFormat format;
        format.addElement(zvVertexFormat::USAGE_POSITION, zvVertexFormat::TYPE_FLOAT32, 3);
        zvMemoryMeshVertexBuffer* vb = new zvMemoryMeshVertexBuffer(format, 3);
        zvMeshVertexBuffer::LockedVertices::Buffer pos;
        vb->getElementBuffer(0, pos);
        // Only the x of vertex 0 is set; the printed lines below expect zero for the other
        // coordinates.
        static_cast<float*>(pos.m_start)[0] = 1.5f;
        const zvUint16 indices[3] = {0, 1, 2};
        zvMemoryMeshShape* mesh = makeShape(1, vb, indices, 1);

        zvStorageSkinnedMeshShape* skinned = new zvStorageSkinnedMeshShape();
        const zvInt16 bone = 0;
        skinned->addBoneSet(&bone, 1);
        skinned->addBoneSection(mesh, 0, 1);
        zvSkinnedMeshShape::Part p = part(0, 0);
        // The part covers 2 of the buffer's 3 vertices, so two vertex lines are expected, while
        // its 3 indices still give one triangle that names vertex 2.
        p.m_numVertices = 2;
        p.m_numIndices = 3;
        skinned->addPart(p);

        zvTest::MessageCapture capture;
        skinned->debugPrint();
        const std::string text = capture.text();
        for (const char* line :
             {"---------------------------------------------------", "Num bone sections: 1. Num parts: 1.",
              "Bone section 0. Start boneSet 0, numBoneSets 1. Num sections 1",
              "Part 0. BoneSet 0. Sub-mesh 0. Start vertex 0. NumVerts 2. Start Index 0. NumIndices 3.",
              "Vtx 0.\t(1.500000, 0.000000, 0.000000)", "Vtx 1.\t(0.000000, 0.000000, 0.000000)", "Tri (0, 1, 2)."})
            EXPECT_NE(text.find(line), std::string::npos) << line;
        EXPECT_EQ(capture.count("Vtx "), 2);
        // Printing has to read the vertices, and no lock may be left behind afterwards.
        EXPECT_FALSE(vb->isLocked());

        skinned->removeReference();
        mesh->removeReference();
        vb->removeReference();
    }

    TEST(zvSkinnedRefMeshShapeTest, CombinesShapesOfOneSkinnedMesh)
    {
        // Shapes a and b refer to the same skinned mesh and can be combined; c refers to another
        // one and cannot be combined with them.
        zvStorageSkinnedMeshShape* skinned = new zvStorageSkinnedMeshShape();
        zvStorageSkinnedMeshShape* other = new zvStorageSkinnedMeshShape();
        const zvInt16 bonesA[1] = {3};
        const zvInt16 bonesB[2] = {4, 5};
        zvQTransformf t[2];
        t[0].setIdentity();
        t[0].setTranslation(zvVector4f(1, 0, 0, 0));
        t[1].setIdentity();
        zvSkinnedRefMeshShape* a = new zvSkinnedRefMeshShape(skinned, bonesA, t, 1);
        zvSkinnedRefMeshShape* b = new zvSkinnedRefMeshShape(skinned, bonesB, t, 2);
        zvSkinnedRefMeshShape* c = new zvSkinnedRefMeshShape(other, bonesA, t, 1);
        // A reference shape has no mesh sections of its own, which is why lockSection further down
        // can only report an error.
        EXPECT_EQ(a->getNumSections(), 0);

        zvQTransformf place[2];
        place[0].setIdentity();
        place[0].setTranslation(zvVector4f(0, 2, 0, 0));
        place[1].setIdentity();
        const zvSkinnedRefMeshShape* ab[2] = {a, b};
        zvSkinnedRefMeshShape* combined = zvSkinnedRefMeshShape::createCombined(ab, place, 2);
        ASSERT_NE(combined, nullptr);
        // Bones are joined in the order of the input shapes: {3} followed by {4, 5}.
        EXPECT_EQ(values(combined->m_bones), (std::vector<zvInt16>{3, 4, 5}));
        // Bone 0 comes from a, whose transform moves by (1, 0, 0), and place[0] moves by (0, 2,
        // 0). Neither rotates, so the combined translation is (1, 2, 0).
        const zvVector4f moved = combined->getLocalFromRootTransform(0).getTranslation();
        EXPECT_EQ(moved.getComponent<0>(), 1.0f);
        EXPECT_EQ(moved.getComponent<1>(), 2.0f);
        EXPECT_EQ(combined->m_skinnedMeshShape, skinned);
        combined->removeReference();

        zvTest::MessageCapture capture;
        const zvSkinnedRefMeshShape* ac[2] = {a, c};
        // A mismatch yields no shape at all, not one built from the inputs that agree.
        EXPECT_EQ(zvSkinnedRefMeshShape::createCombined(ac, place, 2), nullptr);
        EXPECT_TRUE(capture.hasId(0x293DFAF1));
        // Same skinned mesh, but a shape reporting another class.
        OtherRefShape* d = new OtherRefShape(skinned);
        const zvSkinnedRefMeshShape* ad[2] = {a, d};
        // The next check looks for the same id, so the earlier message has to go first or it would
        // satisfy the check by itself.
        capture.clear();
        EXPECT_EQ(zvSkinnedRefMeshShape::createCombined(ad, place, 2), nullptr);
        EXPECT_TRUE(capture.hasId(0x293DFAF1));
        d->removeReference();
        zvMeshSection section;
        a->lockSection(0, zvMeshShape::ACCESS_INDICES, section);
        EXPECT_TRUE(capture.hasId(0x1B11DAB5));

        for (zvReferencedObject* o : {static_cast<zvReferencedObject*>(a), static_cast<zvReferencedObject*>(b),
                                      static_cast<zvReferencedObject*>(c)})
            o->removeReference();
        skinned->removeReference();
        other->removeReference();
    }

    TEST(zvSkinBindingTest, FindsTheHighestBoneOfAName)
    {
        zvMemoryMeshShape* skin = makeShape(2);
        zvMatrix4f m[3];
        for (zvMatrix4f& x : m)
            x.setIdentity();
        // Bones 0 and 2 share a name and bone 1 has none.
        const zvStringPtr names[3] = {zvStringPtr("arm"), zvStringPtr(), zvStringPtr("arm")};
        zvSkinBinding* binding = new zvSkinBinding(skin, m, names, 3);
        // Of the two bones with this name the higher index is returned, 2 and not 0.
        EXPECT_EQ(binding->findBoneIndex("arm"), 2);
        // Names are compared with regard to case.
        EXPECT_EQ(binding->findBoneIndex("Arm"), -1);
        // A null name finds nothing, not even the unnamed bone 1.
        EXPECT_EQ(binding->findBoneIndex(ZV_NULL), -1);
        EXPECT_EQ(binding->getNumSections(), 2);
        binding->removeReference();
        // The binding holds a reference on its skin and gives it back when destroyed, leaving the
        // test's own.
        EXPECT_EQ(skin->getReferenceCount(), 1);
        skin->removeReference();
    }
    TEST(zvSkinBindingTest, WithoutASkinItHasNoSectionsAndNoName)
    {
        // A file may leave the skin pointer null; every forwarded operation must then answer empty.
        zvSkinBinding* binding = new zvSkinBinding(ZV_NULL, ZV_NULL, ZV_NULL, 0);
        EXPECT_EQ(0, binding->getNumSections());
        zvMeshSection section;
        // A non-zero start value proves that lockSection really clears the section and does not
        // merely leave it alone.
        section.m_numPrimitives = 7;
        binding->lockSection(0, 0, section);
        EXPECT_EQ(0, section.m_numPrimitives);
        binding->unlockSection(section);
        // There is no skin to carry the name, so it is dropped and getName still answers null.
        binding->setName("skin");
        EXPECT_EQ(nullptr, binding->getName());
        binding->removeReference();
    }
    // A loaded shape as the loader leaves it: the built shape's bytes over borrowed copies of its
    // arrays, finished through its type info.
    TEST(zvSkinnedMeshShapeTest, LoadedShapesPointingOutsideTheirArraysAreRefused)
    {
        typedef zvStorageSkinnedMeshShape S;
        zvMemoryMeshShape* mesh = makeShape(2);
        S* shape = new S();
        const zvInt16 a[2] = {5, 2};
        const zvInt16 b[2] = {2, 9};
        shape->addBoneSet(a, 2);
        shape->addBoneSet(b, 2);
        shape->addBoneSection(mesh, 0, 2);
        shape->addPart(part(0, 0));
        shape->addPart(part(1, 1));
        // The valid shape has 4 bones, 2 sets, 1 section and 2 parts, and each entry after the
        // first breaks one range. Set 1 starts at 2, so 3 bones would end at 5, past the 4 stored;
        // a section starting at set 1 with 2 sets would end at 3, past the 2 stored. Negative
        // counts have to be refused as well.
        void (*const alterations[])(S&) = {
            [](S&) {},
            [](S& x) { x.m_boneSets[1].m_numBones = 3; },
            [](S& x) { x.m_boneSets[0].m_boneBufferOffset = 4; },
            [](S& x) { x.m_boneSections[0].m_numBoneSets = 3; },
            [](S& x) { x.m_boneSections[0].m_numBoneSets = -1; },
            [](S& x) { x.m_boneSections[0].m_startBoneSetId = 1; },
            [](S& x) { x.m_parts[1].m_boneSetId = 2; },
            [](S& x) { x.m_parts[0].m_numIndices = -3; },
        };
        for (std::size_t k = 0; k < sizeof(alterations) / sizeof(alterations[0]); ++k)
        {
            zvTest::ZeroedBlock object(sizeof(S));
            std::memcpy(object.get(), static_cast<void*>(shape), sizeof(S));
            S& loaded = *static_cast<S*>(object.get());
            zvInt16 bones[4];
            S::BoneSet sets[2];
            S::Part parts[2];
            // Raw bytes are used because the copied section holds the mesh shape's pointer without
            // a reference of its own; no destructor runs on this storage that could release it.
            alignas(S::BoneSection) unsigned char sections[sizeof(S::BoneSection)];
            std::memcpy(bones, shape->m_bonesBuffer.begin(), sizeof(bones));
            std::memcpy(sets, shape->m_boneSets.begin(), sizeof(sets));
            std::memcpy(static_cast<void*>(parts), shape->m_parts.begin(), sizeof(parts));
            std::memcpy(sections, static_cast<void*>(shape->m_boneSections.begin()), sizeof(sections));
            // These arrays point to the local copies, so the alterations leave the built shape
            // intact for the next round.
            loaded.m_bonesBuffer.setDataUserFree(bones, 4, 4);
            loaded.m_boneSets.setDataUserFree(sets, 2, 2);
            loaded.m_parts.setDataUserFree(parts, 2, 2);
            loaded.m_boneSections.setDataUserFree(reinterpret_cast<S::BoneSection*>(sections), 1, 1);
            alterations[k](loaded);
            zvTest::MessageCapture capture;
            zvStorageSkinnedMeshShapeTypeInfo.finishLoadedObject(object.get(), 1);
            EXPECT_EQ(loaded.getReflectedClass(), &zvStorageSkinnedMeshShapeClass);
            const bool refused = k != 0;
            EXPECT_EQ(capture.countId(0x6AF6B62), refused ? 1 : 0) << k;
            // A refused shape is emptied and not merely flagged, so later calls find nothing out
            // of range to follow.
            EXPECT_EQ(loaded.getNumParts(), refused ? 0 : 2) << k;
            zvArray<zvInt16> used;
            loaded.calcBoneSectionBones(0, used);
            EXPECT_EQ(values(used), refused ? std::vector<zvInt16>{} : std::vector<zvInt16>({2, 5, 9})) << k;
            // The refusal is the only message; asking the emptied shape for the bones of section 0
            // gives an empty list silently.
            EXPECT_EQ(capture.lines().size(), refused ? 1u : 0u) << k;
            // Drop the borrowed sections without releasing the built shape's references.
            loaded.m_boneSections.setDataUserFree(ZV_NULL, 0, 0);
            zvStorageSkinnedMeshShapeTypeInfo.cleanupLoadedObject(object.get());
        }
        shape->removeReference();
        mesh->removeReference();
    }
    TEST(zvSkinnedRefMeshShapeTest, LoadedShapesKeepOnlyTheBonesWithTransforms)
    {
        zvStorageSkinnedMeshShape* skinned = new zvStorageSkinnedMeshShape();
        const zvInt16 bones[3] = {4, 5, 6};
        zvQTransformf t[3];
        for (zvQTransformf& x : t)
            x.setIdentity();
        zvSkinnedRefMeshShape* shape = new zvSkinnedRefMeshShape(skinned, bones, t, 3);
        // Stored transforms for all three bones, for two, and for one and a half.
        for (const int numVectors : {6, 4, 3})
        {
            zvTest::ZeroedBlock object(sizeof(zvSkinnedRefMeshShape));
            std::memcpy(object.get(), static_cast<void*>(shape), sizeof(zvSkinnedRefMeshShape));
            zvSkinnedRefMeshShape& loaded = *static_cast<zvSkinnedRefMeshShape*>(object.get());
            zvInt16 storedBones[3] = {4, 5, 6};
            loaded.m_bones.setDataUserFree(storedBones, 3, 3);
            // The vectors are borrowed from the built shape and only the stated size is cut, while
            // the bone list keeps its three entries. Finishing the object has to bring the two
            // into line.
            loaded.m_localFromRootTransforms.setDataUserFree(shape->m_localFromRootTransforms.begin(), numVectors,
                                                             numVectors);
            zvTest::MessageCapture capture;
            zvSkinnedRefMeshShapeTypeInfo.finishLoadedObject(object.get(), 1);
            EXPECT_EQ(capture.countId(0x293DFAF2), numVectors == 6 ? 0 : 1) << numVectors;
            // Integer division drops the half transform: 3 / 2 = 1 bone is kept.
            EXPECT_EQ(loaded.getNumBones(), numVectors / 2);
            const zvSkinnedRefMeshShape* one[1] = {&loaded};
            zvSkinnedRefMeshShape* combined = zvSkinnedRefMeshShape::createCombined(one, t, 1);
            ASSERT_NE(combined, nullptr);
            // Combining copies two vectors per kept bone, so 3 stored vectors yield 2 and the odd
            // one is not carried over.
            EXPECT_EQ(combined->m_localFromRootTransforms.getSize(), 2 * (numVectors / 2));
            combined->removeReference();
            // The loaded copy holds no reference of its own on the skinned shape.
            loaded.m_skinnedMeshShape = ZV_NULL;
            zvSkinnedRefMeshShapeTypeInfo.cleanupLoadedObject(object.get());
        }
        shape->removeReference();
        skinned->removeReference();
    }
} // namespace
