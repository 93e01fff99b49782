/*
 * Checks in-memory mesh textures, materials and bodies, mostly by comparing their contents and
 * reference counts. The material tests build on the two-byte textures made by the texture helper,
 * and the body tests wrap a shape or a transform set. Objects come from new, which leaves the test
 * holding one reference, and each test ends by dropping its references with removeReference. An
 * expected count is therefore the test's own reference plus one for each other holder.
 */
#include <Common/Base/System/Io/zvIoTestUtil.h>
#include <Common/GeometryUtilities/Image/zvImage.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshBody.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshMaterial.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshShape.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshTexture.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesClassRecords.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvMeshTexture T;

    // The bytes live in a local array, so this depends on setData copying RAW data. A format that
    // keeps the caller's pointer, as PNG does, would leave the texture pointing into a finished
    // stack frame. The caller owns the returned reference.
    zvMemoryMeshTexture* texture(T::TextureUsageType usage, zvUint8 byte = 1)
    {
        zvMemoryMeshTexture* t = new zvMemoryMeshTexture();
        t->setUsageHint(usage);
        zvUint8 data[2] = {byte, 2};
        t->setData(data, 2, T::RAW);
        return t;
    }

    TEST(zvMemoryMeshTextureTest, DefaultsAndData)
    {
        zvMemoryMeshTexture* t = new zvMemoryMeshTexture();
        EXPECT_EQ(t->getFormat(), T::Unknown);
        EXPECT_FALSE(t->getHasMipMaps());
        EXPECT_EQ(t->getFilterMode(), T::ANISOTROPIC);
        EXPECT_EQ(t->getUsageHint(), T::UNKNOWN);
        EXPECT_EQ(t->getTextureCoordChannel(), -1);

        zvUint8 bytes[3] = {1, 2, 3};
        zvUint8* data;
        int size;
        T::Format format;
        t->setData(bytes, 3, T::RAW);
        // Writing to the source after the call tells a copy from a kept pointer: data[0] still
        // reads 1 below, not 9.
        bytes[0] = 9;
        t->getData(data, size, format);
        EXPECT_EQ(size, 3);
        EXPECT_EQ(data[0], 1);
        EXPECT_EQ(format, T::RAW);

        // PNG data is not copied. getData returns the caller's own array and the later 7 shows
        // through it, so the array has to stay alive as long as the texture's data is read.
        t->setData(bytes, 3, T::PNG);
        bytes[1] = 7;
        t->getData(data, size, format);
        EXPECT_EQ(data, bytes);
        EXPECT_EQ(data[1], 7);
        t->removeReference();
    }

    TEST(zvMemoryMeshTextureTest, EqualityComparesEveryByte)
    {
        zvMemoryMeshTexture* a = texture(T::DIFFUSE);
        zvMemoryMeshTexture* b = texture(T::DIFFUSE);
        zvMemoryMeshTexture* c = texture(T::DIFFUSE, 5);
        EXPECT_TRUE(a->equals(b));
        EXPECT_FALSE(a->equals(c));
        EXPECT_FALSE(a->equals(ZV_NULL));
        // The bytes and usage of a and b still match here, so the file name alone makes them
        // differ.
        b->setFilename("x.tga");
        EXPECT_FALSE(a->equals(b));
        for (zvMemoryMeshTexture* t : {a, b, c})
            t->removeReference();
    }

    // Subclasses that report another record, and one that keeps its base's record.
    struct OtherTexture : zvMemoryMeshTexture
    {
        const zvClass* getReflectedClass() const override { return &zvMeshTextureClass; }
    };
    struct OtherMaterial : zvMemoryMeshMaterial
    {
        const zvClass* getReflectedClass() const override { return ZV_NULL; }
    };
    struct ReportedBuffer : zvMemoryMeshVertexBuffer
    {
        const zvClass* getReflectedClass() const override { return &zvMemoryMeshVertexBufferClass; }
    };

    TEST(zvMemoryMeshMaterialTest, ComparisonsGoByClassRecord)
    {
        zvMemoryMeshTexture* a = texture(T::DIFFUSE);
        OtherTexture* other = new OtherTexture();
        other->setUsageHint(T::DIFFUSE);
        zvUint8 data[2] = {1, 2};
        other->setData(data, 2, T::RAW);
        // Usage and bytes match, so only the class record can separate the two. equals judges the
        // record of its argument: other reports the base record and is refused, while the plain
        // texture is accepted, so the answer depends on the direction of the call.
        EXPECT_FALSE(a->equals(other));
        EXPECT_TRUE(other->equals(a));

        zvMemoryMeshMaterial* m = new zvMemoryMeshMaterial("m");
        OtherMaterial* unreported = new OtherMaterial();
        unreported->setName("m");
        // The names are equal, so it is the null class record that makes the comparison fail.
        EXPECT_FALSE(m->equals(unreported));
        EXPECT_FALSE(m->equals(ZV_NULL));

        // The memory buffer itself reports no class, so only a buffer reporting its record is compatible.
        zvMemoryMeshVertexBuffer* plain = new zvMemoryMeshVertexBuffer();
        ReportedBuffer* reported = new ReportedBuffer();
        EXPECT_FALSE(m->isCompatible(plain));
        EXPECT_TRUE(m->isCompatible(reported));
        EXPECT_FALSE(m->isCompatible(ZV_NULL));
        // The vector type is spelled out because the pointers have different classes, and a bare
        // braced list of them has no single element type to deduce.
        for (zvReferencedObject* o : std::vector<zvReferencedObject*>{a, other, m, unreported, plain, reported})
            o->removeReference();
    }

    class zvMemoryMeshTextureFileTest : public zvIoTest::FileSystemTest
    {
    };

    TEST_F(zvMemoryMeshTextureFileTest, SamplersLoadTheTexturesFile)
    {
        // The length 18 is passed explicitly because the header contains zero bytes; without it
        // the string would end at the first one.
        const std::string tga = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0", 18) + "\1\2\3";
        m_dir.writeFile("t.tga", tga);
        zvMemoryMeshTexture* t = new zvMemoryMeshTexture();
        t->setFilename(m_dir.file("t.tga").c_str());
        zvMeshTexture::Sampler* sampler = t->createSampler();
        zvImage* image = sampler->loadImage(0);
        ASSERT_NE(image, nullptr);
        // The file's data ends in 1, 2, 3 and the loaded image begins with 3, so loading reverses
        // the order of the three colour bytes.
        EXPECT_EQ(image->getData()[0], 3);
        image->removeReference();
        sampler->removeReference();
        t->removeReference();
    }

    TEST(zvMemoryMeshMaterialTest, TexturesGoInUsageOrder)
    {
        zvMemoryMeshMaterial* m = new zvMemoryMeshMaterial("m");
        zvMemoryMeshTexture* normal1 = texture(T::NORMAL);
        zvMemoryMeshTexture* diffuse = texture(T::DIFFUSE);
        zvMemoryMeshTexture* normal2 = texture(T::NORMAL);
        zvMemoryMeshTexture* unknown = texture(T::UNKNOWN);
        // Added as normal, diffuse, normal, unknown, but stored as unknown, diffuse, normal,
        // normal. Textures of equal usage keep the order in which they were added, so normal1
        // stays before normal2.
        for (zvMemoryMeshTexture* t : {normal1, diffuse, normal2, unknown})
            m->addTexture(t);
        ASSERT_EQ(m->getNumTextures(), 4);
        EXPECT_EQ(m->getTexture(0), unknown);
        EXPECT_EQ(m->getTexture(1), diffuse);
        EXPECT_EQ(m->getTexture(2), normal1);
        EXPECT_EQ(m->getTexture(3), normal2);
        // One reference is the test's and one the material's; releasing the material gives back
        // only its own.
        EXPECT_EQ(normal1->getReferenceCount(), 2);
        m->removeReference();
        EXPECT_EQ(normal1->getReferenceCount(), 1);
        for (zvMemoryMeshTexture* t : {normal1, diffuse, normal2, unknown})
            t->removeReference();
    }

    TEST(zvMemoryMeshMaterialTest, EqualityIgnoresUserDataAndDominants)
    {
        zvMemoryMeshMaterial* a = new zvMemoryMeshMaterial("m");
        zvMemoryMeshMaterial* b = new zvMemoryMeshMaterial("m");
        zvVector4f diffuse, ambient, specular, emissive;
        // The default colours are kept in these four variables so that they can be put back later
        // in the test.
        a->getColors(diffuse, ambient, specular, emissive);
        EXPECT_EQ(diffuse.getComponent<0>(), 1.0f);
        EXPECT_EQ(ambient.getComponent<3>(), 1.0f);
        EXPECT_EQ(emissive.getComponent<3>(), 0.0f);

        a->setUserData(42);
        EXPECT_TRUE(a->equals(b));
        // The two textures differ in their first byte, 1 against 2, yet the materials still
        // compare equal because of their DOMINANTS usage.
        zvMemoryMeshTexture* d1 = texture(T::DOMINANTS, 1);
        zvMemoryMeshTexture* d2 = texture(T::DOMINANTS, 2);
        a->addTexture(d1);
        b->addTexture(d2);
        EXPECT_TRUE(a->equals(b));
        // Passing diffuse in the emissive place changes that one colour.
        a->setColors(diffuse, ambient, specular, diffuse);
        EXPECT_FALSE(a->equals(b));
        // Restoring the emissive colour leaves the tesselation factor as the only difference that
        // counts in the next comparison.
        a->setColors(diffuse, ambient, specular, emissive);
        a->setTesselationFactor(2.0f);
        EXPECT_FALSE(a->equals(b));

        *b = *a;
        EXPECT_EQ(b->getTesselationFactor(), 2.0f);
        EXPECT_EQ(b->getTexture(0), d1);
        // Assignment released the texture b held before, so d2 is back to the test's reference,
        // while d1 is now held by the test, a and b.
        EXPECT_EQ(d2->getReferenceCount(), 1);
        EXPECT_EQ(d1->getReferenceCount(), 3);
        for (zvReferencedObject* o : std::vector<zvReferencedObject*>{a, b, d1, d2})
            o->removeReference();
    }

    TEST(zvMemoryMeshBodyTest, SectionsSharingABufferShareItsClone)
    {
        zvVertexFormat format;
        format.addElement(zvVertexFormat::USAGE_POSITION, zvVertexFormat::TYPE_FLOAT32, 3);
        zvMemoryMeshVertexBuffer* shared = new zvMemoryMeshVertexBuffer(format, 3);
        zvMemoryMeshVertexBuffer* own = new zvMemoryMeshVertexBuffer(format, 3);
        // clone() returns a sharable buffer itself with one more reference. Clearing the flag
        // makes it produce a real copy, which the pointer comparisons below rely on.
        shared->m_isSharable = false;
        own->m_isSharable = false;
        zvMeshSectionCinfo sections[3];
        // The repeated buffer sits at positions 0 and 2 with another between them, so the match
        // has to be found beyond the neighbouring section.
        sections[0].m_vertexBuffer = shared;
        sections[1].m_vertexBuffer = own;
        sections[2].m_vertexBuffer = shared;
        for (zvMeshSectionCinfo& s : sections)
        {
            s.m_primitiveType = zvMeshSection::PRIMITIVE_TYPE_TRIANGLE_LIST;
            s.m_numPrimitives = 1;
        }
        zvMemoryMeshShape* shape = new zvMemoryMeshShape(sections, 3);
        zvMatrix4f identity;
        identity.setIdentity();
        zvMemoryMeshBody* body = new zvMemoryMeshBody(shape, identity, ZV_NULL);

        zvMeshVertexBuffer* first = body->getVertexBuffer(0);
        EXPECT_NE(first, shared);
        EXPECT_EQ(body->getVertexBuffer(2), first);
        EXPECT_NE(body->getVertexBuffer(1), first);
        // Sections 0 and 2 each hold a reference to the one clone; the clone for section 1 has a
        // single holder.
        EXPECT_EQ(first->getReferenceCount(), 2);
        EXPECT_EQ(body->getVertexBuffer(1)->getReferenceCount(), 1);
        EXPECT_EQ(body->getMeshShape(), shape);

        EXPECT_EQ(body->getNumIndexedTransforms(), 0);
        EXPECT_EQ(body->getNumIndexMappings(), 0);
        zvTest::MessageCapture capture;
        zvMatrix4f out;
        // The body was built with a null transform set description, so this call is reported by a
        // message naming m_transformSet, and out is not read afterwards.
        body->getIndexedTransforms(0, &out, 1);
        EXPECT_TRUE(capture.hasId(0x00423432));
        EXPECT_TRUE(capture.contains("m_transformSet"));

        // The body gives up its hold on the shape here, leaving only the test's reference.
        body->removeReference();
        EXPECT_EQ(shape->getReferenceCount(), 1);
        shape->removeReference();
        shared->removeReference();
        own->removeReference();
    }

    TEST(zvMemoryMeshBodyTest, ForwardsToItsTransformSet)
    {
        zvIndexedTransformSetCinfo info;
        info.m_numMatrices = 2;
        zvMatrix4f identity;
        identity.setIdentity();
        zvMemoryMeshBody* body = new zvMemoryMeshBody(ZV_NULL, identity, &info);
        EXPECT_EQ(body->getNumIndexedTransforms(), 2);
        // Column-major order puts the translation 4, 5, 6 in elements 12 to 14, so g[12] below is
        // its x part.
        const float c[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
        zvMatrix4f m;
        m.set4x4ColumnMajor(c);
        // Arguments are start index, source and count: only matrix 1 of the two is written.
        body->setIndexedTransforms(1, &m, 1);
        zvMatrix4f got[2];
        body->getIndexedTransforms(0, got, 2);
        float g[16];
        got[1].get4x4ColumnMajor(g);
        EXPECT_EQ(g[12], 4.0f);
        body->getIndexedInverseTransforms(0, got, 2);
        got[1].get4x4ColumnMajor(g);
        // A recomputed inverse would hold -4 here. Reading 0 shows that setting a transform leaves
        // the stored inverse alone.
        EXPECT_EQ(g[12], 0.0f);
        body->removeReference();
    }
} // namespace
