// Shapes turned into point groups: one group per convex piece, placed by the
// accumulated transform of the wrappers above it.

#include <Ai/PhysicsBridge/Silhouette/zvaiRigidsimSilhouetteBuilder.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
    // The builder's output: all points in one flat array, and the length of each group in order.
    // Group k starts at the sum of the sizes before it, so with sizes {14, 14} the second group
    // begins at point 14.
    struct Groups
    {
        zvArray<zvVector4f> points;
        zvArray<int> sizes;
        std::vector<int> sizeList() const { return std::vector<int>(sizes.begin(), sizes.end()); }
    };

    Groups build(const zvpShape* shape, const zvQsTransformf& t)
    {
        Groups g;
        zvaiRigidsimSilhouetteBuilder::getSilhouettePoints(shape, t, g.points, g.sizes);
        return g;
    }
    // Under the identity the points come out in the shape's own space, so tests can compare them
    // with the numbers the shape was made from.
    Groups build(const zvpShape* shape)
    {
        zvQsTransformf t;
        t.setIdentity();
        return build(shape, t);
    }

    // The distance is |ab x ap| / |ab|, taken as the root of the ratio of squares. For ab = (0, 0,
    // 2) and p = (r, 0, 0) that is 2r / 2 = r. The two axis points must differ, or the division is
    // by zero.
    float distanceToAxis(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f ab, ap, c;
        ab.setSub(b, a);
        ap.setSub(p, a);
        c.setCross(ab, ap);
        return std::sqrt(c.lengthSquared<3>().getReal() / ab.lengthSquared<3>().getReal());
    }

    // Takes the first n of three points, (0,0,0), (1,0,0) and (0,1,0), so n must lie between 1 and
    // 3. The stride of 12 is in bytes, three floats. The caller owns the returned reference.
    zvpConvexVerticesShape* verticesShape(int n, float radius)
    {
        const float xyz[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        zvArray<zvVector4f> planes;
        return new zvpConvexVerticesShape(zvStridedVertices(xyz, n, 12), planes, radius);
    }

    // The first seven draws, from -2 to 2, give the axis, the angle and the translation; the last
    // three, from 0.5 to 2, give the scale. Scales stay positive, so no case mirrors or flattens a
    // shape.
    zvQsTransformf randomTransform(std::mt19937& rng)
    {
        std::uniform_real_distribution<float> d(-2.0f, 2.0f);
        std::uniform_real_distribution<float> s(0.5f, 2.0f);
        // One draw per statement: the order of a call's arguments is the compiler's, and the
        // seeded cases must be the same on every compiler.
        float v[10];
        for (int i = 0; i < 10; ++i)
        {
            v[i] = i < 7 ? d(rng) : s(rng);
        }
        zvVector4f axis(v[0], v[1], v[2], 0.0f);
        // setAxisAngle needs a unit axis, and the three raw draws have arbitrary length.
        axis.normalize<3, ZV_ACCURACY_FULL>();
        zvQuaternionf q;
        q.setAxisAngle(axis, v[3]);
        zvQsTransformf t;
        t.set(zvVector4f(v[4], v[5], v[6], 0.0f), q, zvVector4f(v[7], v[8], v[9], 1.0f));
        return t;
    }

    // Points are compared index by index, so the order within the groups must agree too; w is
    // ignored. The sizes are asserted first because the loop indexes b by a's count. A failed
    // ASSERT leaves this helper, not the test that called it.
    void expectSamePoints(const Groups& a, const Groups& b)
    {
        ASSERT_EQ(a.sizeList(), b.sizeList());
        ASSERT_EQ(a.points.getSize(), b.points.getSize());
        for (int i = 0; i < a.points.getSize(); ++i)
        {
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(a.points[i].getComponent(k), b.points[i].getComponent(k), 1e-4f) << i << " " << k;
            }
        }
    }
} // namespace

TEST(zvaiRigidsimSilhouetteBuilder, EveryShapeKindGivesItsPointGroups)
{
    // This capture spans the making and releasing of the shapes as well, while the one in the loop
    // covers a single build.
    zvTest::MessageCapture all;
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 1.0f, 1.5f, 0.0f), 0.0f);
    zvpBoxShape* box2 = new zvpBoxShape(zvVector4f(0.2f, 0.2f, 0.2f, 0.0f), 0.0f);
    const zvpShape* children[] = {box, box2};
    zvpListShape* list = new zvpListShape(children, 2);
    zvpCapsuleShape* capsule = new zvpCapsuleShape(zvVector4f(0, 0, 0), zvVector4f(0, 0, 2), 0.5f);
    zvpCylinderShape* cylinder = new zvpCylinderShape(zvVector4f(0, 0, 0), zvVector4f(0, 0, 2), 0.5f);
    // Both ends coincide, so there is no axis to set the 9-gons around; the result has a sphere's
    // 14 points instead of 18.
    zvpCylinderShape* flatCylinder = new zvpCylinderShape(zvVector4f(1, 1, 1), zvVector4f(1, 1, 1), 0.5f);
    // The w component is the sphere's radius.
    const zvVector4f spheres[] = {zvVector4f(0, 0, 0, 0.5f), zvVector4f(3, 0, 0, 1.0f)};
    zvpMultiSphereShape* multiSphere = new zvpMultiSphereShape(spheres, 2);
    zvpSphereShape* sphere = new zvpSphereShape(2.0f);
    zvpSimpleMeshShape* mesh = new zvpSimpleMeshShape(0.0f);
    mesh->m_vertices.pushBack(zvVector4f(0, 0, 0));
    mesh->m_vertices.pushBack(zvVector4f(1, 0, 0));
    mesh->m_vertices.pushBack(zvVector4f(0, 1, 0));
    mesh->m_vertices.pushBack(zvVector4f(1, 1, 0));
    mesh->m_triangles.pushBack({0, 1, 2, 0});
    // The two triangles share the edge between vertices 1 and 2 but stay separate groups of six;
    // shared corners are not merged.
    mesh->m_triangles.pushBack({1, 3, 2, 0});

    struct Case
    {
        const char* name;
        const zvpShape* shape;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {"box", box, {8}},
        {"list of two boxes", list, {8, 8}},
        {"capsule", capsule, {28}},
        {"cylinder", cylinder, {18}},
        {"cylinder with coincident ends", flatCylinder, {14}},
        {"multi-sphere", multiSphere, {14, 14}},
        {"sphere", sphere, {14}},
        {"mesh", mesh, {6, 6}},
    };
    for (const Case& c : cases)
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(build(c.shape).sizeList(), c.sizes) << c.name;
        EXPECT_EQ(capture.text(), "") << c.name;
    }

    // The box's own corners.
    const Groups b = build(box);
    // Absolute values leave the order of the corners open; this loop checks just that each point
    // lies at the half extents.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(std::fabs(b.points[i].getComponent(0)), 0.5f);
        EXPECT_FLOAT_EQ(std::fabs(b.points[i].getComponent(1)), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(b.points[i].getComponent(2)), 1.5f);
    }
    // The cylinder's 9-gons: inscribed circle of radius r, alternating ends, 40 degrees apart.
    const Groups cy = build(cylinder);
    // Nine sides span 40 degrees each, so a corner lies 20 degrees from the middle of its side.
    // Dividing by cos 20 pushes the corners out to 0.5 / 0.9397 = 0.532, which makes the sides
    // touch the true radius instead of cutting inside it.
    const float outer = 0.5f / std::cos(20.0f * 3.14159265f / 180.0f);
    for (int i = 0; i < 18; ++i)
    {
        EXPECT_NEAR(distanceToAxis(cy.points[i], zvVector4f(0, 0, 0), zvVector4f(0, 0, 2)), outer, 1e-5f);
        EXPECT_FLOAT_EQ(cy.points[i].getComponent(2), i % 2 ? 2.0f : 0.0f);
    }
    const float a0 = std::atan2(cy.points[0].getComponent(1), cy.points[0].getComponent(0));
    const float a1 = std::atan2(cy.points[2].getComponent(1), cy.points[2].getComponent(0));
    // Points 0 and 2 are neighbours on the same end. The remainder brings the difference into -pi
    // to pi, so a step across the atan2 seam, such as 170 to -150 degrees, counts as 40 and not
    // -320.
    EXPECT_NEAR(std::remainder(a1 - a0, 2.0f * 3.14159265f), 40.0f * 3.14159265f / 180.0f, 1e-5f);
    // The sphere of a multi-sphere sits at its centre.
    const Groups ms = build(multiSphere);
    // Point 14 opens the second sphere's group and is its +x point: centre 3 plus radius 1.
    EXPECT_FLOAT_EQ(ms.points[14].getComponent(0), 4.0f);

    // The casts give the braced list a single element type, without which the loop could not
    // deduce it.
    for (const zvpShape* s : {static_cast<const zvpShape*>(list), static_cast<const zvpShape*>(box),
                              static_cast<const zvpShape*>(box2), static_cast<const zvpShape*>(capsule),
                              static_cast<const zvpShape*>(cylinder), static_cast<const zvpShape*>(flatCylinder),
                              static_cast<const zvpShape*>(multiSphere), static_cast<const zvpShape*>(sphere),
                              static_cast<const zvpShape*>(mesh)})
    {
        s->removeReference();
    }
    EXPECT_EQ(all.text(), "");
}

TEST(zvaiRigidsimSilhouetteBuilder, AFlatTriangleGetsSixPointsOffAlongItsNormal)
{
    const zvVector4f a(0, 0, 0), b(2, 0, 0), c(0, 3, 0);
    // With radius 0 the triangle has no thickness of its own, so each corner is doubled, 0.01 to
    // either side of the plane.
    zvpTriangleShape* triangle = new zvpTriangleShape(0.0f);
    triangle->setVertex(0, a);
    triangle->setVertex(1, b);
    triangle->setVertex(2, c);
    const Groups g = build(triangle);
    ASSERT_EQ(g.sizeList(), std::vector<int>{6});
    // (c - b) x (a - c) = (-2, 3, 0) x (0, -3, 0) points along +z.
    const zvVector4f* corners[] = {&a, &b, &c};
    // The cross product is (0, 0, 6), and its length must not leak into the offset, which stays
    // 0.01. Corner i fills points 2i (along the normal) and 2i + 1 (against it), so b gives (2, 0,
    // 0.01) and (2, 0, -0.01). Swapping two vertices would flip the normal and with it the signs.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(g.points[2 * i].getComponent(2), 0.01f);
        EXPECT_FLOAT_EQ(g.points[2 * i + 1].getComponent(2), -0.01f);
        EXPECT_FLOAT_EQ(g.points[2 * i].getComponent(0), corners[i]->getComponent(0));
        EXPECT_FLOAT_EQ(g.points[2 * i + 1].getComponent(1), corners[i]->getComponent(1));
    }
    triangle->removeReference();
}

TEST(zvaiRigidsimSilhouetteBuilder, ConvexVerticesWithFewPointsBecomeSphereCapsuleAndTriangle)
{
    // Indexed by n - 1: one point gives a sphere's 14, two a capsule's 28, three a triangle's 6.
    const std::vector<int> expected[] = {{14}, {28}, {6}};
    for (int n = 1; n <= 3; ++n)
    {
        zvpConvexVerticesShape* shape = verticesShape(n, 0.25f);
        // The builder's choice rests on the number of points, so the shape must have kept all n
        // before the group sizes mean anything.
        ASSERT_EQ(shape->getNumCollisionSpheres(), n);
        zvTest::MessageCapture capture;
        const Groups g = build(shape);
        EXPECT_EQ(g.sizeList(), expected[n - 1]) << n;
        EXPECT_EQ(capture.text(), "");
        shape->removeReference();
    }
}

// Each wrapper is built around the same box under a random outer transform t, and must give the
// points the bare box gives under a transform composed by hand.
TEST(zvaiRigidsimSilhouetteBuilder, WrappersComposeTheirPlacementWithTheWalk)
{
    // One generator with a fixed seed runs through all rounds, so they differ from each other but
    // repeat from run to run.
    std::mt19937 rng(117);
    // Three unequal half extents make a wrong rotation or a swapped scale axis show up in the
    // points.
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 1.0f, 1.5f, 0.0f), 0.0f);
    for (int seed = 0; seed < 8; ++seed)
    {
        const zvQsTransformf t = randomTransform(rng);
        const zvQsTransformf own = randomTransform(rng);

        // Convex translate: t + R (s * c), R, s.
        zvpConvexTranslateShape* translate = new zvpConvexTranslateShape(box, own.m_translation);
        zvQsTransformf byHand = t;
        zvVector4f sc, rc;
        // The offset is scaled before it is rotated, because t applies its scale first. The other
        // order would give another point whenever the scale is uneven.
        sc.setMul(t.m_scale, own.m_translation);
        rc.setRotatedDirQuaternion(t.m_rotation, sc);
        byHand.m_translation.setAdd(t.m_translation, rc);
        expectSamePoints(build(translate, t), build(box, byHand));
        translate->removeReference();

        // Convex transform: t + R c, R Q, s * k.
        zvpConvexTransformShape* transform = new zvpConvexTransformShape(box, own);
        byHand = t;
        // Unlike the convex translate above, this wrapper's offset is rotated but not multiplied
        // by t's scale; the scales are combined separately below.
        rc.setRotatedDirQuaternion(t.m_rotation, own.m_translation);
        byHand.m_translation.setAdd(t.m_translation, rc);
        // The outer rotation stands on the left, so the wrapper's own rotation acts on the box
        // first.
        byHand.m_rotation.setMul(t.m_rotation, own.m_rotation);
        byHand.m_scale.setMul(t.m_scale, own.m_scale);
        expectSamePoints(build(transform, t), build(box, byHand));
        transform->removeReference();

        // Transform: t + R c, R Q, s.
        zvTransformf m;
        m.set(own.m_rotation, own.m_translation);
        zvpTransformShape* plain = new zvpTransformShape(box, m);
        byHand = t;
        rc.setRotatedDirQuaternion(t.m_rotation, own.m_translation);
        byHand.m_translation.setAdd(t.m_translation, rc);
        // The rotation is read back from the wrapper, so the expected value uses what it holds
        // after the trip through m. The wrapper carries no scale, and byHand keeps that of t.
        byHand.m_rotation.setMul(t.m_rotation, plain->getRotation());
        expectSamePoints(build(plain, t), build(box, byHand));
        plain->removeReference();
    }
    box->removeReference();
}

TEST(zvaiRigidsimSilhouetteBuilder, AnUnsupportedLeafGivesItsBoxCornersWithAWarning)
{
    zvAabb aabb;
    aabb.m_min.set(-1, -2, -3);
    aabb.m_max.set(1, 2, 3);
    zvpPlaneShape* plane = new zvpPlaneShape(zvVector4f(0, 0, 1, 0), aabb);
    // The capture must be open before build runs, since the warning is raised during the walk.
    zvTest::MessageCapture capture;
    const Groups g = build(plane);
    EXPECT_EQ(g.sizeList(), std::vector<int>{8});
    EXPECT_TRUE(capture.contains("Unsupported leaf shape type. Getting OBB instead"));
    zvAabb box;
    zvTransformf identity;
    identity.setIdentity();
    // The expected box is asked of the plane itself, with the same identity placement and no
    // tolerance, rather than taken from the box passed in above.
    plane->getAabb(identity, 0.0f, box);
    // Corner 0 starts at the minimum, corner 1 moves x to the maximum while y stays at the
    // minimum, and corner 7 has reached the maximum in z.
    EXPECT_EQ(g.points[0].getComponent(0), box.m_min.getComponent(0));
    EXPECT_EQ(g.points[7].getComponent(2), box.m_max.getComponent(2));
    EXPECT_EQ(g.points[1].getComponent(0), box.m_max.getComponent(0));
    EXPECT_EQ(g.points[1].getComponent(1), box.m_min.getComponent(1));
    plane->removeReference();
}

namespace
{
    // A walker whose answers are set per test. A leaf is recorded before its code is chosen, so
    // the leaf that stops a walk still appears in m_leaves.
    struct ScriptedWalker : public zvpShapeHierarchyWalker
    {
        int visitLeaf(const zvpShape* shape, const zvQsTransformf&) override
        {
            m_leaves.push_back(shape);
            return m_leafCode(shape);
        }
        int preVisit(const zvpShape* shape, const zvQsTransformf&) override { return m_preCode(shape); }
        // Both scripts answer 0 by default, which lets the walk carry on.
        std::function<int(const zvpShape*)> m_leafCode = [](const zvpShape*) { return 0; };
        std::function<int(const zvpShape*)> m_preCode = [](const zvpShape*) { return 0; };
        std::vector<const zvpShape*> m_leaves;
    };
} // namespace

// The tree is outer{inner{a, b}, c}. The boxes have equal sizes and are told apart by address.
TEST(zvaiRigidsimSilhouetteBuilder, WalkerCodesStopTheWalkOrSkipABranch)
{
    zvpBoxShape* a = new zvpBoxShape(zvVector4f(1, 1, 1, 0), 0.0f);
    zvpBoxShape* b = new zvpBoxShape(zvVector4f(1, 1, 1, 0), 0.0f);
    zvpBoxShape* c = new zvpBoxShape(zvVector4f(1, 1, 1, 0), 0.0f);
    const zvpShape* inner[] = {a, b};
    zvpListShape* innerList = new zvpListShape(inner, 2);
    const zvpShape* outer[] = {innerList, c};
    zvpListShape* outerList = new zvpListShape(outer, 2);
    zvQsTransformf t;
    t.setIdentity();

    ScriptedWalker all;
    EXPECT_EQ(zvaiRigidsimSilhouetteBuilder::walkShapeHierarchy(outerList, all, t), 0);
    // Children are visited in list order and depth first, so the inner list is finished before c.
    EXPECT_EQ(all.m_leaves, (std::vector<const zvpShape*>{a, b, c}));

    ScriptedWalker stop;
    stop.m_leafCode = [a](const zvpShape* s) { return s == a ? 1 : 0; };
    // A code of 1 ends the whole walk and is handed back to the caller, so neither b nor c is
    // reached.
    EXPECT_EQ(zvaiRigidsimSilhouetteBuilder::walkShapeHierarchy(outerList, stop, t), 1);
    EXPECT_EQ(stop.m_leaves, (std::vector<const zvpShape*>{a}));

    // A leaf is a branch of its own: answering 2 skips nothing else.
    ScriptedWalker skip;
    skip.m_leafCode = [a](const zvpShape* s) { return s == a ? 2 : 0; };
    EXPECT_EQ(zvaiRigidsimSilhouetteBuilder::walkShapeHierarchy(outerList, skip, t), 0);
    EXPECT_EQ(skip.m_leaves, (std::vector<const zvpShape*>{a, b, c}));

    ScriptedWalker skipBranch;
    skipBranch.m_preCode = [innerList](const zvpShape* s) { return s == innerList ? 2 : 0; };
    // A 2 from preVisit drops the children of that shape alone: a and b are missing, c is still
    // visited. The code is used up inside the walk, and the caller gets 0.
    EXPECT_EQ(zvaiRigidsimSilhouetteBuilder::walkShapeHierarchy(outerList, skipBranch, t), 0);
    EXPECT_EQ(skipBranch.m_leaves, (std::vector<const zvpShape*>{c}));

    outerList->removeReference();
    innerList->removeReference();
    a->removeReference();
    b->removeReference();
    c->removeReference();
}
