/*
 * Tests a shape that holds a set of rays, each with a length above zero being lengthened at its
 * end by a given distance. It offers the stored rays and a bounding box around their ends, while a
 * ray cast against it reports no hit.
 */
#include <Rigidsim/Collide/Shape/Misc/MultiRay/zvpMultiRayShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvpMultiRayShape, StoresExtendedRaysAndBoxesTheirEnds)
{
    const zvpMultiRayShape::Ray rays[2] = {{zvVector4f(0, 0, 0), zvVector4f(0, 0, 2)},
                                           {zvVector4f(1, 1, 1), zvVector4f(1, 1, 1)}};
    zvpMultiRayShape* s = new zvpMultiRayShape(rays, 2, 0.5f);
    ASSERT_EQ(s->getRays().getSize(), 2);
    const zvpMultiRayShape::Ray& r = s->getRays()[0];
    EXPECT_EQ(r.m_start.getComponent<2>(), 0.0f);
    // The w of the start keeps the length before extension, 2, while the end moves on by 0.5 to z
    // = 2.5.
    EXPECT_NEAR(r.m_start.getComponent<3>(), 2.0f, 1e-5f);
    EXPECT_NEAR(r.m_end.getComponent<2>(), 2.5f, 1e-5f);
    // A point ray keeps length 0 and is not extended.
    EXPECT_EQ(s->getRays()[1].m_start.getComponent<3>(), 0.0f);
    EXPECT_EQ(s->getRays()[1].m_end.getComponent<0>(), 1.0f);

    zvAabb a, b;
    s->getAabb(zvTransformf::getIdentity(), 0.0f, a);
    s->getAabb(zvTransformf::getIdentity(), 1.0f, b);
    // The tolerance passed to getAabb makes no difference, so 0 and 1 must give exactly the same
    // box.
    EXPECT_TRUE(a.m_min.allExactlyEqual<3>(b.m_min) && a.m_max.allExactlyEqual<3>(b.m_max));
    EXPECT_NEAR(a.m_max.getComponent<2>(), 2.5f, 1e-5f);
    EXPECT_EQ(a.m_max.getComponent<0>(), 1.0f);

    zvpShapeRayCastInput in;
    in.m_from.set(0, 0, -1);
    in.m_to.set(0, 0, 5);
    zvpShapeRayCastOutput out;
    // The ray runs right along the first stored ray, and still there is no hit and the fraction
    // stays at 1.
    EXPECT_FALSE(s->castRay(in, out));
    EXPECT_EQ(out.m_hitFraction, 1.0f);
    s->removeReference();
}

TEST(zvpMultiRayShape, ShapeWithoutRaysHasTheEmptyBox)
{
    zvTest::MessageCapture cap;
    // A shape with no rays is accepted: its box is empty and the id checked below is not reported.
    zvpMultiRayShape* s = new zvpMultiRayShape(ZV_NULL, 0, 0.5f);
    zvAabb box;
    s->getAabb(zvTransformf::getIdentity(), 0.0f, box);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_FALSE(cap.hasId(0x264718F3));
    s->removeReference();
}
