/*
 * Checks how height fields store their samples and how a bounded plane answers casts. A source
 * field is compressed to 16-bit codes and copied back to plain storage, with heights, coarse tree
 * and flags compared on the way; arrays that are too short must leave a field that nothing can
 * hit. Sphere queries return a vector with the normal in the first three components and the
 * distance in the fourth. The plane tests trace rays and spheres whose hit fractions can be worked
 * out by hand.
 */
#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldTestUtil.h>

#include <Rigidsim/Collide/Shape/HeightField/CompressedSampledHeightField/zvpCompressedSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>

using namespace zvHeightFieldTest;

TEST(zvpCompressedSampledHeightFieldShape, QuantisesTheSourceRange)
{
    FunctionField src(cinfo(3, 2, 0, 10), [](int x, int z) { return x == 2 && z == 1 ? 10.0f : (x == 1 ? 4.0f : 0.0f); });
    // Must come before the compressed field is made, which takes the tree over from its source at
    // construction.
    src.buildCoarseMinMaxTree(1);
    zvpCompressedSampledHeightFieldShape* c = new zvpCompressedSampledHeightFieldShape(src);
    EXPECT_EQ(c->m_offset, 0.0f);
    // The factor is written as a bit pattern so that the comparison is exact to the last bit.
    EXPECT_EQ(c->m_scale, 10.0f * std::bit_cast<float>(0x37800080u));
    // Heights are stored at x + xRes * z, so point (2, 1) is entry 5, the last of six. It has the
    // highest source value and gets the largest 16-bit code, while the lowest value gets 0.
    EXPECT_EQ(c->m_storage[2 + 3 * 1], 65535);
    EXPECT_EQ(c->m_storage[0], 0);
    EXPECT_EQ(c->m_heightfieldType, zvpSampledHeightFieldShape::HEIGHTFIELD_COMPRESSED);
    for (int x = 0; x < 3; x++)
        for (int z = 0; z < 2; z++)
        {
            const zvReal h = c->getHeightAtImpl(x, z);
            // Encoding may lose about one step, and the loss goes downwards: apart from rounding,
            // a decoded height does not exceed its source. A step here is about 10 / 65535 =
            // 0.00015.
            EXPECT_LE(h, src.getHeightAtImpl(x, z) + 1e-5f);
            EXPECT_GE(h, src.getHeightAtImpl(x, z) - c->m_scale * 1.01f);
        }

    // A storage copy reproduces the decoded heights and keeps the tree, flip and range.
    c->m_triangleFlip = true;
    zvpStorageSampledHeightFieldShape* s = new zvpStorageSampledHeightFieldShape(*c);
    // The flag was changed on the compressed field after construction, so the copy has to read its
    // current state.
    EXPECT_TRUE(s->m_triangleFlip);
    EXPECT_EQ(s->m_coarseness, 1);
    ASSERT_EQ(s->m_coarseTreeData.getSize(), c->m_coarseTreeData.getSize());
    EXPECT_EQ(s->m_coarseTreeData[0].m_minMaxData.getSize(), c->m_coarseTreeData[0].m_minMaxData.getSize());
    EXPECT_EQ(s->m_raycastMaxY, 10.0f);
    for (int x = 0; x < 3; x++)
        for (int z = 0; z < 2; z++)
            EXPECT_EQ(s->getHeightAtImpl(x, z), c->getHeightAtImpl(x, z));
    s->removeReference();
    c->removeReference();
}

TEST(zvpCompressedSampledHeightFieldShape, FlatFieldGivesZeroCodes)
{
    // Equal limits leave a range of width 0, which must not end in a division by zero. The scale
    // and the codes become 0, and decoding gives back the lower limit, 5.
    FunctionField src(cinfo(3, 3, 5, 5), [](int, int) { return 5.0f; });
    zvpCompressedSampledHeightFieldShape* c = new zvpCompressedSampledHeightFieldShape(src);
    EXPECT_EQ(c->m_scale, 0.0f);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(c->m_storage[i], 0);
    EXPECT_EQ(c->getHeightAtImpl(2, 2), 5.0f);
    c->removeReference();
}

TEST(zvpSampledHeightFieldShape, ShortHeightArraysGiveAnEmptyField)
{
    // The casts below need a registered walker, whatever an earlier test has requested.
    zvpSampledHeightField_AllCasts_registerComponent().request();
    // A 3 x 3 field needs nine entries and gets five.
    const std::vector<zvReal> heights(5, 0.0f);
    const std::vector<zvUint16> codes(5, 0);
    zvTest::MessageCapture cap;
    zvpStorageSampledHeightFieldShape* s = storageField(cinfo(3, 3, 0, 1), heights);
    zvpCompressedSampledHeightFieldShape* c =
        new zvpCompressedSampledHeightFieldShape(cinfo(3, 3, 0, 1), codes.data(), int(codes.size()), 0.0f, 1.0f);
    EXPECT_TRUE(cap.hasId(0x5A7E11C0));
    EXPECT_TRUE(cap.hasId(0x5A7E11C1));
    // Both fields must act as if they had no surface: an empty box, no ray hit and the huge
    // distance that stands for no contact, although the ray and sphere lie over the nominal grid.
    for (zvpSampledHeightFieldShape* f : {static_cast<zvpSampledHeightFieldShape*>(s), static_cast<zvpSampledHeightFieldShape*>(c)})
    {
        zvAabb box;
        f->getAabb(zvTransformf::getIdentity(), 0.0f, box);
        EXPECT_TRUE(box.isEmpty());
        zvpShapeRayCastInput in;
        in.m_from.set(1, 1, 1);
        in.m_to.set(1.2f, -1, 1.1f);
        zvpShapeRayCastOutput out;
        EXPECT_FALSE(f->castRay(in, out));
        zvSphere sphere(zvVector4f(1, 0.5f, 1), zvSimdReal(1.0f));
        zvVector4f result;
        f->collideSpheres({&sphere, 1}, &result);
        EXPECT_EQ(result.getComponent<3>(), 3.40282e38f);
    }
    EXPECT_FALSE(cap.hasId(0x264718F3)); // no array read out of bounds
    s->removeReference();
    c->removeReference();
}

TEST(zvpStorageSampledHeightFieldShape, CollideSpheresOverAFlatField)
{
    const std::vector<zvReal> heights(16, 0.0f);
    for (bool projection : {false, true})
    {
        // On level ground the vertical distance and the one along the normal are equal, so both
        // modes share the same expected values.
        zvpSampledHeightFieldBaseCinfo ci = cinfo(4, 4, 0, 0);
        ci.m_useProjectionBasedHeight = projection;
        zvpStorageSampledHeightFieldShape* s = storageField(ci, heights);
        // The first sphere is over the grid, and its centre height 3 less radius 1 gives distance
        // 2. The others lie just before the edge at x = 0 and far beyond the last point at x = 3.
        const zvSphere spheres[3] = {zvSphere(zvVector4f(1.5f, 3, 1.5f), zvSimdReal(1.0f)),
                                     zvSphere(zvVector4f(-0.5f, 3, 1.5f), zvSimdReal(1.0f)),
                                     zvSphere(zvVector4f(70001.5f, 3, 1.5f), zvSimdReal(1.0f))};
        zvVector4f out[3];
        s->collideSpheres({spheres, 3}, out);
        EXPECT_FLOAT_EQ(out[0].getComponent<1>(), 1.0f) << projection;
        EXPECT_FLOAT_EQ(out[0].getComponent<0>(), 0.0f);
        EXPECT_FLOAT_EQ(out[0].getComponent<3>(), 2.0f);
        // Off the grid the normal still points up, so the distance is what tells a caller that
        // there is no contact.
        for (int i = 1; i < 3; i++)
        {
            EXPECT_EQ(out[i].getComponent<1>(), 1.0f);
            EXPECT_EQ(out[i].getComponent<3>(), 3.40282e38f);
        }
        zvpShape::CalcSizeForSpuInput spu;
        // A limit too small for the object gives -1; otherwise the answer is the size of the
        // object itself, without its height array.
        EXPECT_EQ(s->calcSizeForSpu(spu, 16), -1);
        EXPECT_EQ(s->calcSizeForSpu(spu, 4096), int(sizeof(zvpStorageSampledHeightFieldShape)));
        s->removeReference();
    }
}

TEST(zvpPlaneShape, RaysHitFromTheFrontInsideTheBox)
{
    zvpPlaneShape* p = new zvpPlaneShape(zvVector4f(0, 1, 0, 0), zvAabb(zvVector4f(-1, -1, -1), zvVector4f(1, 1, 1)));
    EXPECT_EQ(p->getType(), zvcdShapeType::PLANE);
    zvpShapeRayCastInput in;
    in.m_from.set(0, 1, 0);
    in.m_to.set(0, -1, 0);
    zvpShapeRayCastOutput out;
    ASSERT_TRUE(p->castRay(in, out));
    // The plane y = 0 cuts the ray from 1 to -1 halfway.
    EXPECT_NEAR(out.m_hitFraction, 0.5f, 1e-6f);
    EXPECT_EQ(out.m_normal.getComponent<1>(), 1.0f);
    EXPECT_EQ(out.m_normal.getComponent<3>(), 0.0f);
    EXPECT_EQ(out.m_shapeKeys[0], ZV_INVALID_SHAPE_KEY);

    zvpShapeRayCastOutput below;
    // The plane is one-sided, so the same line from behind misses. The next ray comes from the
    // front but at x = 2, outside the box that ends at 1.
    in.m_from.set(0, -1, 0);
    in.m_to.set(0, 1, 0);
    EXPECT_FALSE(p->castRay(in, below));
    in.m_from.set(2, 1, 0);
    in.m_to.set(2, -1, 0);
    EXPECT_FALSE(p->castRay(in, below));

    zvAabb box;
    zvTransformf t;
    t.setIdentity();
    t.setTranslation(zvVector4f(5, 0, 0));
    p->getAabb(t, 0.1f, box);
    // In x, 5 - 1 - 0.1 = 3.9; the translation leaves y alone, so its upper side is 1 + 0.1.
    EXPECT_FLOAT_EQ(box.m_min.getComponent<0>(), 3.9f);
    EXPECT_FLOAT_EQ(box.m_max.getComponent<1>(), 1.1f);

    const zvSphere sphere(zvVector4f(0, 3, 0), zvSimdReal(1.0f));
    zvVector4f d;
    p->collideSpheres({&sphere, 1}, &d);
    EXPECT_EQ(d.getComponent<3>(), 2.0f);

    // The collector form asserts on a body of another shape and still casts.
    zvpPlaneShape* other = new zvpPlaneShape(zvVector4f(0, 1, 0), zvVector4f(0, 0, 0), zvVector4f(1, 1, 1));
    zvpCdBody body(other, &t);
    zvTest::MessageCapture cap;
    zvpClosestRayHitCollector c;
    in.m_from.set(0, 1, 0);
    in.m_to.set(0, -1, 0);
    // The body sits at x = 5, yet a ray at x = 0 hits: the input is taken in the shape's own space
    // and is not moved by the body's transform.
    p->castRayWithCollector(in, body, c);
    EXPECT_TRUE(cap.hasId(0x7F1D0D08));
    EXPECT_TRUE(c.hasHit());
    other->removeReference();
    p->removeReference();
}

TEST(zvpPlaneShape, SphereCasts)
{
    zvpPlaneShape* p = new zvpPlaneShape(zvVector4f(0, 1, 0), zvVector4f(0, 0, 0), zvVector4f(1, 1, 1));
    zvTransformf t;
    t.setIdentity();
    zvpCdBody body(p, &t);
    zvpHeightFieldShape::zvpSphereCastInput in;
    in.m_radius = 0.5f;
    in.m_from.set(0, 2, 0);
    in.m_to.set(0, -2, 0);
    zvpClosestRayHitCollector c;
    p->castSphere(in, body, c);
    ASSERT_TRUE(c.hasHit());
    // The sphere touches when its centre reaches y = 0.5, after 1.5 of the 4 units: 1.5 / 4 =
    // 0.375.
    EXPECT_NEAR(c.getHit().m_hitFraction, 0.375f, 1e-5f);

    // Starting sunk and going deeper by at least the allowed penetration: hit at 0.
    in.m_from.set(0, 0.3f, 0);
    in.m_to.set(0, 0.0f, 0);
    // The sphere starts 0.5 - 0.3 = 0.2 deep and ends 0.5 deep, so it sinks by 0.3 more, which is
    // over this limit.
    in.m_maxExtraPenetration = 0.2f;
    zvpClosestRayHitCollector c2;
    p->castSphere(in, body, c2);
    ASSERT_TRUE(c2.hasHit());
    EXPECT_EQ(c2.getHit().m_hitFraction, 0.0f);
    // The same 0.3 stays under a limit of 0.5, so nothing is reported. A new collector is used
    // because c2 already holds a hit.
    in.m_maxExtraPenetration = 0.5f;
    zvpClosestRayHitCollector c3;
    p->castSphere(in, body, c3);
    EXPECT_FALSE(c3.hasHit());
    p->removeReference();
}
