/*
 * Checks how an in-memory shape gathers the indices of its sections into one 16-bit and one 32-bit
 * array and hands them out again through lockSection and unlockSection. A shared fixture supplies
 * section descriptions over one vertex buffer and one material, and the tests build a shape from
 * one, two or three of them. Further tests cover a material swapped while locked, an unknown index
 * type, and shapes finished in place from copied bytes whose sections reach outside the index
 * arrays.
 */
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshShape.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshMaterial.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    typedef zvMeshSection S;

    typedef zvMemoryMeshMaterial TestMaterial;

    /// Three sections: 16-bit triangles, a 32-bit strip and an unindexed list, over one buffer.
    struct ThreeSections
    {
        // The descriptions point at index arrays inside this same object, so a copied fixture
        // would still refer to the original's arrays.
        ThreeSections()
        {
            zvVertexFormat format;
            format.addElement(zvVertexFormat::USAGE_POSITION, zvVertexFormat::TYPE_FLOAT32, 3);
            m_buffer = new zvMemoryMeshVertexBuffer(format, 8);
            m_material = new TestMaterial;
            m_cinfo[0].m_primitiveType = S::PRIMITIVE_TYPE_TRIANGLE_LIST;
            m_cinfo[0].m_numPrimitives = 2;
            m_cinfo[0].m_indexType = S::INDEX_TYPE_UINT16;
            m_cinfo[0].m_indices = m_i16;
            m_cinfo[1].m_primitiveType = S::PRIMITIVE_TYPE_TRIANGLE_STRIP;
            // A strip of n triangles uses n + 2 indices, so 5 triangles take all 7 entries of
            // m_i32, whereas the list of 2 above takes 2 * 3 = 6.
            m_cinfo[1].m_numPrimitives = 5;
            m_cinfo[1].m_indexType = S::INDEX_TYPE_UINT32;
            m_cinfo[1].m_indices = m_i32;
            // Start index, transform index and bone mapping get distinctive values so that the
            // lock test can see that each was carried over.
            m_cinfo[1].m_vertexStartIndex = 1;
            m_cinfo[1].m_transformIndex = 3;
            m_cinfo[1].m_boneMatrixMap.m_mapping.pushBack(7);
            m_cinfo[2].m_primitiveType = S::PRIMITIVE_TYPE_TRIANGLE_LIST;
            m_cinfo[2].m_numPrimitives = 1;
            m_cinfo[2].m_indexType = S::INDEX_TYPE_NONE;
            for (zvMeshSectionCinfo& c : m_cinfo)
            {
                // The descriptions hold plain pointers and add no reference; the counts stay at 1
                // until a shape is built.
                c.m_vertexBuffer = m_buffer;
                c.m_material = m_material;
            }
        }
        ~ThreeSections()
        {
            // Only the fixture's own references are dropped. A shape built from the descriptions
            // holds its own.
            m_material->removeReference();
            m_buffer->removeReference();
        }

        zvUint16 m_i16[6] = {0, 1, 2, 2, 1, 3};
        zvUint32 m_i32[7] = {10, 11, 12, 13, 14, 15, 16};
        zvMemoryMeshVertexBuffer* m_buffer;
        TestMaterial* m_material;
        zvMeshSectionCinfo m_cinfo[3];
    };
} // namespace

TEST(zvMemoryMeshShape, SectionsPointIntoTheRightIndexArrays)
{
    ThreeSections input;
    zvMemoryMeshShape* shape = new zvMemoryMeshShape(input.m_cinfo, 3);
    // One reference from the fixture plus one from each of the three sections.
    EXPECT_EQ(input.m_buffer->getReferenceCount(), 4);
    EXPECT_EQ(input.m_material->getReferenceCount(), 4);
    ASSERT_EQ(shape->getNumSections(), 3);
    EXPECT_EQ(shape->m_indices16.getSize(), 6);
    EXPECT_EQ(shape->m_indices32.getSize(), 7);

    zvMeshSection s;
    // The same s is reused for each lock, so every lock is paired with an unlock before the next
    // one.
    shape->lockSection(0, zvMeshShape::ACCESS_INDICES, s);
    EXPECT_EQ(s.m_indices, shape->m_indices16.begin());
    EXPECT_EQ(s.m_numIndices, 6);
    // The buffer was not asked for in the access flags, so it is left null.
    EXPECT_EQ(s.m_vertexBuffer, nullptr);
    EXPECT_EQ(s.m_sectionIndex, 0);
    shape->unlockSection(s);

    shape->lockSection(1, zvMeshShape::ACCESS_INDICES | zvMeshShape::ACCESS_VERTEX_BUFFER, s);
    EXPECT_EQ(s.m_indices, shape->m_indices32.begin());
    EXPECT_EQ(std::memcmp(s.m_indices, input.m_i32, sizeof(input.m_i32)), 0);
    EXPECT_EQ(s.m_numIndices, 7);
    EXPECT_EQ(s.m_primitiveType, S::PRIMITIVE_TYPE_TRIANGLE_STRIP);
    EXPECT_EQ(s.m_vertexStartIndex, 1);
    EXPECT_EQ(s.m_transformIndex, 3);
    EXPECT_EQ(s.m_vertexBuffer, input.m_buffer);
    ASSERT_EQ(s.m_boneMatrixMap->m_mapping.getSize(), 1);
    EXPECT_EQ(s.m_boneMatrixMap->m_mapping[0], 7);
    shape->unlockSection(s);

    shape->lockSection(2, zvMeshShape::ACCESS_INDICES, s);
    // An unindexed section has no index pointer but still reports a count, 1 triangle * 3 = 3.
    EXPECT_EQ(s.m_indices, nullptr);
    EXPECT_EQ(s.m_numIndices, 3);
    shape->unlockSection(s);

    // A second 16-bit section's offset is where the first one's indices end.
    zvMeshSectionCinfo twice[2] = {input.m_cinfo[0], input.m_cinfo[0]};
    zvMemoryMeshShape* two = new zvMemoryMeshShape(twice, 2);
    two->lockSection(1, zvMeshShape::ACCESS_INDICES, s);
    // Both sections copy the same six source indices, so the second run begins at element 6 of the
    // shared array.
    EXPECT_EQ(s.m_indices, two->m_indices16.begin() + 6);
    two->unlockSection(s);
    two->removeReference();

    {
        zvTest::MessageCapture capture;
        zvMeshSection untouched;
        // With three sections the valid range is 0 to 2. The bad index is reported and the section
        // keeps its initial values, so there is nothing to unlock.
        shape->lockSection(3, zvMeshShape::ACCESS_INDICES, untouched);
        EXPECT_TRUE(capture.contains("i >= 0 && i < m_size"));
        EXPECT_EQ(untouched.m_sectionIndex, -1);
        EXPECT_EQ(untouched.m_indices, nullptr);
    }
    shape->setName("cube");
    EXPECT_STREQ(shape->getName(), "cube");
    shape->removeReference();
    // Releasing the shape drops the three references its sections held, taking the count from 4
    // back to 1.
    EXPECT_EQ(input.m_buffer->getReferenceCount(), 1);
    EXPECT_EQ(input.m_material->getReferenceCount(), 1);
}

TEST(zvMemoryMeshShape, AMaterialChangedBeforeUnlockIsInstalled)
{
    ThreeSections input;
    zvMemoryMeshShape* shape = new zvMemoryMeshShape(input.m_cinfo, 1);
    TestMaterial* other = new TestMaterial;
    zvMeshSection s;
    // With no access flags the section still carries its material.
    shape->lockSection(0, 0, s);
    EXPECT_EQ(s.m_material, input.m_material);
    s.m_material = other;
    // Unlocking compares nothing the caller must declare: the material found in s is put into the
    // shape, which takes a reference to the new one and releases the old one.
    shape->unlockSection(s);
    EXPECT_EQ(shape->m_sections[0].m_material, other);
    EXPECT_EQ(other->getReferenceCount(), 2);
    EXPECT_EQ(input.m_material->getReferenceCount(), 1);
    shape->removeReference();
    EXPECT_EQ(other->getReferenceCount(), 1);
    other->removeReference();
}

TEST(zvMemoryMeshShape, AnUnknownIndexTypeContributesNoIndices)
{
    ThreeSections input;
    // The constructor reports this type and stores no indices for the section, while the next
    // section still gets its seven.
    input.m_cinfo[0].m_indexType = 3;
    zvTest::MessageCapture capture;
    zvMemoryMeshShape* shape = new zvMemoryMeshShape(input.m_cinfo, 2);
    EXPECT_TRUE(capture.hasId(0x1312312));
    EXPECT_TRUE(capture.contains("Unknown type"));
    EXPECT_EQ(shape->m_indices16.getSize(), 0);
    EXPECT_EQ(shape->m_indices32.getSize(), 7);
    zvMeshSection s;
    shape->lockSection(0, zvMeshShape::ACCESS_INDICES, s);
    EXPECT_EQ(s.m_indices, nullptr);
    shape->unlockSection(s);
    shape->removeReference();
}

TEST(zvMemoryMeshShape, LoadedShapesIndexingOutsideShowNoSections)
{
    ThreeSections input;
    zvMemoryMeshShape* shape = new zvMemoryMeshShape(input.m_cinfo, 3);
    // Each entry breaks one rule. Offset 1 plus 6 indices passes the end at 6, and offset -1
    // starts before the array. A strip of 6 needs 8 of 7 indices, and 0x7FFFFFFF + 2 overflows an
    // int. Type 9 is refused as a primitive type, and the last entry leaves 5 indices where 6 are
    // used.
    void (*const alterations[])(zvMemoryMeshShape&) = {
        [](zvMemoryMeshShape& x) { x.m_sections[0].m_indexBufferOffset = 1; },
        [](zvMemoryMeshShape& x) { x.m_sections[1].m_indexBufferOffset = -1; },
        [](zvMemoryMeshShape& x) { x.m_sections[1].m_numPrimitives = 6; },
        [](zvMemoryMeshShape& x) { x.m_sections[1].m_numPrimitives = 0x7FFFFFFF; },
        [](zvMemoryMeshShape& x) { x.m_sections[0].m_primitiveType = 9; },
        [](zvMemoryMeshShape& x) { x.m_indices16.setDataUserFree(x.m_indices16.begin(), 5, 5); },
    };
    for (auto alter : alterations)
    {
        // The bytes as a loader leaves them; nothing is owned or counted.
        zvTest::ZeroedBlock object(sizeof(zvMemoryMeshShape));
        // The raw copy also duplicates the array headers, which still point at the original's
        // storage, so each array is pointed at borrowed memory before anything is altered or
        // cleaned up.
        std::memcpy(object.get(), static_cast<void*>(shape), sizeof(zvMemoryMeshShape));
        zvMemoryMeshShape& loaded = *static_cast<zvMemoryMeshShape*>(object.get());
        loaded.m_sections.setDataUserFree(shape->m_sections.begin(), 3, 3);
        loaded.m_indices16.setDataUserFree(shape->m_indices16.begin(), 6, 6);
        loaded.m_indices32.setDataUserFree(shape->m_indices32.begin(), 7, 7);
        // Work on a copy of the sections so the original keeps its values.
        alignas(16) unsigned char sectionBytes[3 * sizeof(zvMemoryMeshShape::Section)];
        std::memcpy(sectionBytes, static_cast<void*>(shape->m_sections.begin()), sizeof(sectionBytes));
        loaded.m_sections.setDataUserFree(reinterpret_cast<zvMemoryMeshShape::Section*>(sectionBytes), 3, 3);
        alter(loaded);
        zvTest::MessageCapture capture;
        zvMemoryMeshShape_finishCtor(object.get(), 1);
        // One message is expected per shape, however many of its sections are affected.
        EXPECT_EQ(capture.countId(0xD8279A0E), 1);
        EXPECT_EQ(loaded.getNumSections(), 0);
        zvMeshSection s;
        // Section 0 is refused even where the alteration touched only section 1, since the whole
        // shape then shows no sections.
        loaded.lockSection(0, zvMeshShape::ACCESS_INDICES, s);
        EXPECT_EQ(s.m_indices, nullptr);
        // Drop the borrowed sections without releasing the original's references.
        loaded.m_sections.setDataUserFree(ZV_NULL, 0, 0);
        zvMemoryMeshShape_cleanup(object.get());
    }
    // The passes took and released no references on the original, so this single release still
    // ends it normally.
    shape->removeReference();
}
