// Seeded scenes of convex, mesh, list and nested-compound instances, checked
// against the same children placed in a list shape (rays) and against
// brute-force box tests over every key (box queries and box casts).

#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpAabbCastCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Dynamics/World/zvpMeshTestShapes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace
{
    // One name for the compound under test, used here both as the scene's root and as a child
    // nested inside another compound.
    typedef zvpStaticCompoundShape Shape;

    /// The children every scene draws from, one reference each.
    struct Library
    {
        // Builds the children from the inside out: the list needs the three convex shapes, and the
        // nested compound needs the list. Messages raised on the way go into the capture.
        Library()
        {
            zvTest::MessageCapture quiet;
            m_box = new zvpBoxShape(zvVector4f(0.5f, 0.3f, 0.8f, 0.0f));
            m_sphere = new zvpSphereShape(0.6f);
            m_capsule = new zvpCapsuleShape(zvVector4f(-0.5f, 0, 0, 0), zvVector4f(0.5f, 0, 0, 0), 0.3f);
            const zvpShape* parts[3] = {m_box, m_sphere, m_capsule};
            m_list = new zvpListShape(parts, 3);
            // Nesting gives the scenes deep keys. This compound holds a box, a sphere and the
            // list, and the list holds the same box and sphere again plus the capsule, so one
            // outer key must pick a leaf through two containers. It is baked here, before a scene
            // adds it.
            m_nested = new Shape();
            m_nested->addInstance(m_box, qs(1.0f, 0.0f, 0.0f, 0.3f, 1.0f));
            m_nested->addInstance(m_sphere, qs(-1.0f, 0.5f, 0.0f, 0.0f, 1.0f));
            m_nested->addInstance(m_list, qs(0.0f, -1.0f, 1.0f, 1.1f, 1.0f));
            m_nested->bake();
        }
        ~Library()
        {
            // Containers are released before the shapes they hold, the reverse of the order of
            // construction.
            for (zvpShape* s : std::vector<zvpShape*>{m_nested, m_list, m_capsule, m_sphere, m_box})
                s->removeReference();
        }

        // Position, turn and one scale for all three axes. The axis is fixed but tilted, so the
        // turn mixes all three coordinates, and it is normalised because an axis-angle rotation
        // needs a unit axis.
        static zvQsTransformf qs(zvReal x, zvReal y, zvReal z, zvReal angle, zvReal scale)
        {
            zvQuaternionf q;
            zvVector4f axis(0.3f, 1.0f, -0.2f, 0.0f);
            axis.normalize<3>();
            q.setAxisAngle(axis, angle);
            zvQsTransformf t;
            t.set(zvVector4f(x, y, z, 0.0f), q, zvVector4f(scale, scale, scale, 0.0f));
            return t;
        }

        zvpBoxShape* m_box;
        zvpSphereShape* m_sphere;
        zvpCapsuleShape* m_capsule;
        zvpListShape* m_list;
        Shape* m_nested;
        // A grid of 3 by 3 cells with two triangles each, so 18 keys. The library owns it, so a
        // library must outlive the scenes that use it; the tests ensure this by declaring it
        // first.
        zvTest::TazuGrid m_mesh{3, -1.5f, -1.5f};
    };

    /// The box from the support along the six axes: a shape's getAabb may be looser than the shape.
    template <typename PROJECTION> zvAabb tightBox(PROJECTION project)
    {
        // Entries 0 to 2 hold the support along +x, +y and +z, entries 3 to 5 the support along
        // -x, -y and -z.
        zvReal p[6];
        for (int axis = 0; axis < 6; ++axis)
        {
            zvVector4f d = zvVector4f::getConstant<ZV_QUADREAL_0>();
            d.setComponent(axis % 3, axis < 3 ? 1.0f : -1.0f);
            p[axis] = project(d);
        }
        zvAabb box;
        box.m_max.set(p[0], p[1], p[2], 0.0f);
        // The support along a negative axis is the negated minimum. A box spanning x from 1.5 to
        // 2.5 gives 2.5 along +x and -1.5 along -x, so the minimum comes out as 1.5.
        box.m_min.set(-p[3], -p[4], -p[5], 0.0f);
        return box;
    }

    /// The compound and the same children, each in its transform, as one list.
    struct Scene
    {
        // Draws each child and its placement from the seeded engine and adds it to both shapes in
        // the same step. A fixed seed means a failing scene comes back on the next run, but adding
        // or removing a draw changes everything drawn after it, the queries included.
        Scene(const Library& lib, unsigned seed, int numInstances) : m_rng(seed)
        {
            std::uniform_real_distribution<float> pos(-40.0f, 40.0f), angle(-3.0f, 3.0f), scale(0.5f, 2.0f);
            std::vector<const zvpShape*> placed;
            for (int i = 0; i < numInstances; ++i)
            {
                zvQuaternionf q;
                zvVector4f axis(pos(m_rng), pos(m_rng), pos(m_rng), 0.0f);
                axis.normalize<3>();
                q.setAxisAngle(axis, angle(m_rng));
                const zvVector4f at(pos(m_rng), pos(m_rng), pos(m_rng), 0.0f);
                // Ten equally likely values: three give boxes, two a sphere or a capsule, two the
                // mesh, two the list and one the nested compound.
                const int kind = int(m_rng() % 10);
                const zvpShape* child;
                // Mesh, list and nested children keep this unit scale, because the reference
                // places them with a rigid transform that could not reproduce a scale.
                zvVector4f s(1.0f, 1.0f, 1.0f, 0.0f);
                if (kind < 3)
                {
                    // Boxes take any scale, mirrored ones too.
                    child = lib.m_box;
                    // Only kind 0 gets a negative x, so about a third of the boxes are mirrored.
                    s.set(scale(m_rng) * (kind == 0 ? -1.0f : 1.0f), scale(m_rng), scale(m_rng), 0.0f);
                }
                else if (kind < 5)
                {
                    child = kind == 3 ? static_cast<const zvpShape*>(lib.m_sphere) : lib.m_capsule;
                    // One factor for all axes: a sphere scaled unevenly would no longer be a
                    // sphere.
                    const zvReal u = scale(m_rng);
                    s.set(u, u, u, 0.0f);
                }
                else if (kind < 7)
                    child = lib.m_mesh.m_shape;
                else if (kind < 9)
                    child = lib.m_list;
                else
                    child = lib.m_nested;
                zvQsTransformf t;
                t.set(at, q, s);
                // The returned index must equal the loop counter, since the ray test later
                // compares instance numbers with positions in the reference list.
                EXPECT_EQ(m_compound->addInstance(child, t), i);
                if (child->isConvex())
                {
                    // The convex wrapper takes the full transform, scale and mirroring included.
                    placed.push_back(new zvpConvexTransformShape(static_cast<const zvpConvexShape*>(child), t));
                }
                else
                {
                    // Rotation and position alone are enough here, as the scale of a child that
                    // isn't convex is 1.
                    zvTransformf rigid;
                    rigid.set(q, at);
                    placed.push_back(new zvpTransformShape(child, rigid));
                }
            }
            // Baking comes after the last addition, because a baked compound takes no more
            // instances.
            m_compound->bake();
            m_reference = new zvpListShape(placed.data(), int(placed.size()));
            // Gives up the creation references; from here on the list is what keeps the placed
            // children alive.
            for (const zvpShape* p : placed)
                p->removeReference();
        }
        ~Scene()
        {
            m_reference->removeReference();
            m_compound->removeReference();
        }

        // What the brute-force side knows about one key. The tight leaf box decides what a query
        // must find, the wider instance box what it is allowed to report.
        struct Leaf
        {
            zvpShapeKey m_key;
            /// The leaf's box and its whole instance's box, in the compound's space.
            zvAabb m_box;
            zvAabb m_instanceBox;
        };

        /// Every enabled key of the compound.
        std::vector<Leaf> leaves() const
        {
            std::vector<Leaf> out;
            zvpShapeBufferStorage buffer;
            // Walks the compound's own key sequence up to the invalid key. Disabled keys turn up
            // in this walk too, so they are filtered out below.
            for (zvpShapeKey k = m_compound->getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = m_compound->getNextKey(k))
            {
                // The child may be built inside the buffer, which the next round overwrites, so
                // both boxes are worked out at once and no leaf pointer is kept.
                const zvpShape* leaf = m_compound->getChildShape(k, buffer);
                if (!leaf || !m_compound->isShapeKeyEnabled(k))
                    continue;
                // The instance index sits above the child bits. With 3 child bits, key 19 is
                // instance 19 >> 3 = 2 and child key 3.
                const Shape::Instance& instance =
                    m_compound->getInstances()[int(k >> m_compound->getNumBitsForChildShapeKey())];
                Leaf l;
                l.m_key = k;
                l.m_box = tightBox([leaf](const zvVector4f& d) { return leaf->getMaximumProjection(d); });
                l.m_instanceBox = tightBox(
                    [&instance](const zvVector4f& d)
                    { return Shape::getInstanceMaximumProjection(instance.getShape(), instance.getTransform(), d); });
                out.push_back(l);
            }
            return out;
        }

        // Shared by the construction and by the tests, which go on drawing their rays and boxes
        // from it.
        std::mt19937 m_rng;
        Shape* m_compound = new Shape();
        zvpListShape* m_reference = ZV_NULL;
    };

    // Separating test on the three axes, with touching boxes counted as overlapping. If one box
    // ends at x = 1 and the other starts at 1.5, they are apart with no growth and meet with a
    // growth of 0.5.
    bool overlaps(const zvAabb& a, const zvAabb& b, zvReal grow)
    {
        for (int i = 0; i < 3; ++i)
            if (a.m_min.getComponent(i) > b.m_max.getComponent(i) + grow ||
                b.m_min.getComponent(i) > a.m_max.getComponent(i) + grow)
                return false;
        return true;
    }

    /// Whether a box of half extents `half` whose centre moves from `from` by `path` meets `leaf`, grown by
    /// `grow`, on the way.
    bool sweepMeets(const zvVector4f& from, const zvVector4f& path, const zvVector4f& half, const zvAabb& leaf,
                    zvReal grow)
    {
        // The moving box is shrunk to its centre and the leaf widened by the half extents instead,
        // which leaves a segment against a box. Starting from 0 and 1 keeps the answer within the
        // path.
        zvReal enter = 0.0f, leave = 1.0f;
        for (int i = 0; i < 3; ++i)
        {
            // On one axis, a centre moving from 0 by 10 with half extent 1 towards a leaf from 4
            // to 6 gets lo = 3 and hi = 7, so it touches the leaf between 0.3 and 0.7 of the path.
            const zvReal lo = leaf.m_min.getComponent(i) - half.getComponent(i) - grow - from.getComponent(i);
            const zvReal hi = leaf.m_max.getComponent(i) + half.getComponent(i) + grow - from.getComponent(i);
            const zvReal d = path.getComponent(i);
            // Without movement on this axis there is nothing to divide by: the centre is either
            // between the two bounds for the whole path or never.
            if (d == 0.0f)
            {
                if (lo > 0.0f || hi < 0.0f)
                    return false;
                continue;
            }
            // A negative direction swaps the two times, hence the min and max. From 10 by -10
            // against the same leaf they are 0.7 and 0.3.
            const zvReal t0 = lo / d, t1 = hi / d;
            enter = std::max(enter, std::min(t0, t1));
            leave = std::min(leave, std::max(t0, t1));
        }
        // The axes must be overlapped at one common time. If the last entry comes after the first
        // exit, the box passes the leaf by.
        return enter <= leave;
    }

    /// Collects every key; never lowers the early-out fraction.
    struct AllKeys : public zvpAabbCastCollector
    {
        void addLeaf(zvpShapeKey key) override { m_keys.insert(key); }
        // A set folds repeated keys together, so a cast that reports a key twice goes unnoticed
        // here; only the box query is checked for that.
        std::set<zvpShapeKey> m_keys;
    };

    /// How far a reported instance may lie from the query: a tenth of the scene, more than a 4-bit node code
    /// of the tree ever rounds a box outwards by, and far less than the scene.
    zvReal slackOf(const Shape& shape)
    {
        zvVector4f e;
        shape.m_tree.m_domain.getHalfExtents(e);
        // Half extents times 0.2 is a tenth of the full width: a largest half extent of 45 gives a
        // slack of 9.
        return 0.2f * zvMax2(e.getComponent<0>(), zvMax2(e.getComponent<1>(), e.getComponent<2>()));
    }
} // namespace

// Casts each ray through both shapes, in the plain form and in the collector form, and compares
// hit or miss, fraction, normal and instance.
TEST(zvpStaticCompoundShapeScenes, RaysMatchTheSameChildrenInAList)
{
    Library lib;
    for (int n : {1, 10, 200, 2000})
    {
        SCOPED_TRACE(n);
        Scene scene(lib, unsigned(n) * 7919u, n);
        // Slightly wider than the 40 units within which instances are centred, so some rays start
        // or end outside the crowd.
        std::uniform_real_distribution<float> pos(-45.0f, 45.0f);
        int hits = 0;
        for (int r = 0; r < 200; ++r)
        {
            zvpShapeRayCastInput ray;
            ray.m_from.set(pos(scene.m_rng), pos(scene.m_rng), pos(scene.m_rng), 0.0f);
            ray.m_to.set(pos(scene.m_rng), pos(scene.m_rng), pos(scene.m_rng), 0.0f);
            zvpShapeRayCastOutput got, want;
            const bool hit = scene.m_compound->castRay(ray, got);
            ASSERT_EQ(hit, scene.m_reference->castRay(ray, want)) << "ray " << r;

            // The collector form sees the same nearest hit, with the compound's key right under the root.
            const zvTransformf& identity = zvTransformf::getIdentity();
            // Both roots sit at the identity, so the collectors report in the same space as the
            // plain casts and the normals can be compared directly.
            zvpCdBody compoundRoot(scene.m_compound, &identity), listRoot(scene.m_reference, &identity);
            zvpClosestRayHitCollector gotAll, wantAll;
            scene.m_compound->castRayWithCollector(ray, compoundRoot, gotAll);
            scene.m_reference->castRayWithCollector(ray, listRoot, wantAll);
            ASSERT_EQ(gotAll.hasHit(), hit) << "ray " << r;
            if (hit)
            {
                EXPECT_NEAR(gotAll.getHit().m_hitFraction, want.m_hitFraction, 1e-5f) << "ray " << r;
                EXPECT_NEAR(gotAll.getHit().m_normal.dot<3>(want.m_normal).getReal(), 1.0f, 1e-4f) << "ray " << r;
                EXPECT_EQ(gotAll.getHit().m_shapeKeys[0], got.m_shapeKeys[0]) << "ray " << r;
            }

            if (!hit)
            {
                // A miss must leave the output at its starting fraction, 1.
                EXPECT_EQ(got.m_hitFraction, 1.0f);
                continue;
            }
            ++hits;
            EXPECT_NEAR(got.m_hitFraction, want.m_hitFraction, 1e-5f) << "ray " << r;
            const int instance = int(got.m_shapeKeys[0] >> scene.m_compound->getNumBitsForChildShapeKey());
            // Two leaves at the same fraction are a tie either shape may break.
            if (std::abs(got.m_hitFraction - want.m_hitFraction) > 1e-6f)
                continue;
            // The list's key is the child's position, which equals the instance index because both
            // shapes were filled in one loop.
            EXPECT_EQ(instance, int(want.m_shapeKeys[0])) << "ray " << r;
            EXPECT_NEAR(got.m_normal.getComponent<0>(), want.m_normal.getComponent<0>(), 1e-4f) << "ray " << r;
            EXPECT_NEAR(got.m_normal.getComponent<1>(), want.m_normal.getComponent<1>(), 1e-4f) << "ray " << r;
            EXPECT_NEAR(got.m_normal.getComponent<2>(), want.m_normal.getComponent<2>(), 1e-4f) << "ray " << r;
        }
        // Small scenes are nearly empty, so rays may miss everything there. From 200 instances on,
        // too few hits would mean that the comparisons above hardly ran.
        if (n >= 200)
        {
            EXPECT_GT(hits, 10) << "the scene should be hit often enough to compare";
        }
    }
}

// The two directions are checked differently: a leaf whose tight box meets the query must be
// reported, while a reported key only needs its instance to lie within the slack.
TEST(zvpStaticCompoundShapeScenes, BoxQueriesAndCastsFindEveryLeafABruteForceTestFinds)
{
    Library lib;
    for (int n : {1, 10, 200, 2000})
    {
        SCOPED_TRACE(n);
        Scene scene(lib, unsigned(n) * 104729u, n);
        // Some instances and keys switched off: they must never come back.
        for (int i = 0; i < n; i += 7)
            scene.m_compound->setInstanceEnabled(i, false);
        // Taken after the switching off, so disabled keys are absent from the expected set. With
        // one instance, index 0 is disabled and nothing may come back at all.
        const auto leaves = scene.leaves();
        const zvReal slack = slackOf(*scene.m_compound);
        std::uniform_real_distribution<float> pos(-40.0f, 40.0f), size(0.5f, 8.0f);
        for (int q = 0; q < 24; ++q)
        {
            zvAabb box;
            const zvVector4f c(pos(scene.m_rng), pos(scene.m_rng), pos(scene.m_rng), 0.0f);
            const zvVector4f h(size(scene.m_rng), size(scene.m_rng), size(scene.m_rng), 0.0f);
            box.m_min.setSub(c, h);
            box.m_max.setAdd(c, h);
            zvArray<zvpShapeKey> found;
            {
                zvTest::MessageCapture quiet; // the list children are walked key by key
                scene.m_compound->queryAabb(box, found);
            }
            const std::set<zvpShapeKey> got(found.begin(), found.end());
            // The set drops repeats, so a difference in size means duplicates in the array.
            EXPECT_EQ(int(got.size()), found.getSize()) << "a key reported twice";

            // The cast: the box moved by a random path; a leaf counts when the swept box meets it.
            const zvVector4f to(pos(scene.m_rng), pos(scene.m_rng), pos(scene.m_rng), 0.0f);
            zvVector4f path;
            // The cast takes the target of the box's centre, whereas the brute-force sweep wants
            // the movement, so the start is subtracted.
            path.setSub(to, c);
            AllKeys cast;
            {
                zvTest::MessageCapture quiet;
                scene.m_compound->castAabb(box, to, cast);
            }

            std::set<zvpShapeKey> enabled;
            // Nested trees may answer from cells or the box around the whole sweep, and lists are walked key by
            // key: a reported key's instance, not the leaf itself, must lie near the query.
            for (const Scene::Leaf& leaf : leaves)
            {
                const zvpShapeKey key = leaf.m_key;
                enabled.insert(key);
                // No growth here: a leaf that even touches the box has to be found.
                if (overlaps(leaf.m_box, box, 0.0f))
                {
                    EXPECT_EQ(got.count(key), 1u) << "query " << q << " misses key " << key;
                }
                if (got.count(key))
                {
                    EXPECT_TRUE(overlaps(leaf.m_instanceBox, box, slack))
                        << "query " << q << " reports far key " << key;
                }
                if (sweepMeets(c, path, h, leaf.m_box, 0.0f))
                {
                    EXPECT_EQ(cast.m_keys.count(key), 1u) << "cast " << q << " misses key " << key;
                }
                if (cast.m_keys.count(key))
                {
                    EXPECT_TRUE(sweepMeets(c, path, h, leaf.m_instanceBox, slack))
                        << "cast " << q << " reports far key " << key;
                }
            }
            // The loop over the leaves can't notice keys it has no leaf for, so the reported keys
            // are checked from the other side as well.
            for (zvpShapeKey k : got)
                EXPECT_EQ(enabled.count(k), 1u) << "query " << q << " reports disabled or unknown key " << k;
            for (zvpShapeKey k : cast.m_keys)
                EXPECT_EQ(enabled.count(k), 1u) << "cast " << q << " reports disabled or unknown key " << k;
        }
    }
}
