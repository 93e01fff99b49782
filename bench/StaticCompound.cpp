// The static compound shape against Bullet's btCompoundShape (when the build
// finds Bullet) over the same 10^4 boxes and spheres, placed, turned and
// scaled at random: building (baking against adding the children to the
// compound's tree), closest-hit rays (Bullet through rayTestSingle) and box
// queries (Bullet through its tree's collideTV). The rays on which the two
// name another nearest child are counted beside Bullet's ray time.

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#endif

namespace
{
    constexpr int NUM_CHILDREN = 10000;
    constexpr int NUM_QUERIES = 1000;

    // One placed child, described without either engine's types so that both can be built from it.
    // The axis has about unit length and the angle is in radians. For a box m_size holds the three
    // half extents; for a sphere only m_size[0] counts, as the radius.
    struct Child
    {
        bool m_box;
        float m_position[3];
        float m_axis[3];
        float m_angle;
        float m_size[3];
    };

    struct Scene
    {
        std::vector<Child> m_children;
        std::vector<std::pair<zvVector4f, zvVector4f>> m_rays;
        std::vector<zvAabb> m_boxes;
    };

    // Built on the first call and then shared, so the kit and Bullet see the same children, rays
    // and boxes. The index in m_children is the child's identity in both engines, and the ray
    // comparison depends on that.
    const Scene& scene()
    {
        static const Scene s = []
        {
            std::mt19937 rng{42};
            // The side grows with the cube root of the child count, which keeps the density fixed
            // at one child per 64 cubic units. For 10,000 children it is 4 * 21.54, about 86.2.
            const float extent = 4.0f * std::cbrt(float(NUM_CHILDREN));
            std::uniform_real_distribution<float> pos(0.0f, extent), unit(-1.0f, 1.0f), size(0.3f, 1.2f);
            Scene out;
            for (int i = 0; i < NUM_CHILDREN; ++i)
            {
                Child c;
                // Every third child, starting with the first, is a sphere: 3334 spheres and 6666
                // boxes.
                c.m_box = i % 3 != 0;
                for (int k = 0; k < 3; ++k)
                {
                    c.m_position[k] = pos(rng);
                    c.m_axis[k] = unit(rng);
                    c.m_size[k] = size(rng);
                }
                // The small term keeps the division below finite should the three draws all be
                // zero.
                const float len =
                    std::sqrt(c.m_axis[0] * c.m_axis[0] + c.m_axis[1] * c.m_axis[1] + c.m_axis[2] * c.m_axis[2]) +
                    1e-6f;
                for (float& a : c.m_axis)
                    a /= len;
                c.m_angle = 3.0f * unit(rng);
                out.m_children.push_back(c);
            }
            for (int i = 0; i < NUM_QUERIES; ++i)
            {
                // Both ends are drawn from the whole cube, so ray lengths run from short to right
                // across the scene.
                const zvVector4f from(pos(rng), pos(rng), pos(rng), 0.0f);
                const zvVector4f to(pos(rng), pos(rng), pos(rng), 0.0f);
                out.m_rays.push_back({from, to});
                const zvVector4f lo(pos(rng), pos(rng), pos(rng), 0.0f);
                zvVector4f hi;
                // The query boxes are 3 units on a side. Only the lower corner is drawn, so a box
                // may reach past the cube's far faces.
                hi.setAdd(lo, zvVector4f(3.0f, 3.0f, 3.0f, 0.0f));
                out.m_boxes.push_back(zvAabb(lo, hi));
            }
            return out;
        }();
        return s;
    }

    /// The kit's children: one unit box scaled per instance, and one unit sphere scaled evenly.
    struct KitChildren
    {
        // Holds the creating reference of both shapes until the destructor gives it back. With
        // half extents and radius of 1, an instance's scale is directly its half extents or its
        // radius.
        KitChildren()
            : m_box(new zvpBoxShape(zvVector4f(1.0f, 1.0f, 1.0f, 0.0f), 0.0f)), m_sphere(new zvpSphereShape(1.0f))
        {
        }
        ~KitChildren()
        {
            m_box->removeReference();
            m_sphere->removeReference();
        }
        zvpBoxShape* m_box;
        zvpSphereShape* m_sphere;
    };

    // Returns a compound that the caller owns and must release. Instances are added in scene
    // order, so an instance's index equals its index in m_children.
    zvpStaticCompoundShape* buildKit(const KitChildren& shapes)
    {
        zvpStaticCompoundShape* compound = new zvpStaticCompoundShape();
        for (const Child& c : scene().m_children)
        {
            zvQuaternionf q;
            q.setAxisAngle(zvVector4f(c.m_axis[0], c.m_axis[1], c.m_axis[2], 0.0f), c.m_angle);
            // A sphere repeats m_size[0] on the three axes, so it stays round and matches the
            // radius given to Bullet's sphere.
            const zvVector4f scale = c.m_box ? zvVector4f(c.m_size[0], c.m_size[1], c.m_size[2], 0.0f)
                                             : zvVector4f(c.m_size[0], c.m_size[0], c.m_size[0], 0.0f);
            zvQsTransformf t;
            t.set(zvVector4f(c.m_position[0], c.m_position[1], c.m_position[2], 0.0f), q, scale);
            // The two branches have different pointer types; casting one to the common base lets
            // the conditional convert the other.
            compound->addInstance(c.m_box ? static_cast<const zvpShape*>(shapes.m_box) : shapes.m_sphere, t);
        }
        // Baking comes after the last instance and before the compound is handed out for queries.
        compound->bake();
        return compound;
    }

    // Builds the shared compound on first use. The shapes are initialised before it, and neither
    // is deleted, so the returned reference holds until the program ends. The benchmarks that get
    // here call zvBench::init() first.
    const zvpStaticCompoundShape& kitCompound()
    {
        static const KitChildren* shapes = new KitChildren();
        static const zvpStaticCompoundShape* compound = buildKit(*shapes);
        return *compound;
    }

    /// The child a closest ray hits, -1 for none.
    int kitClosest(const std::pair<zvVector4f, zvVector4f>& r)
    {
        zvpShapeRayCastInput in;
        in.m_from = r.first;
        in.m_to = r.second;
        zvpShapeRayCastOutput out;
        const zvpStaticCompoundShape& s = kitCompound();
        // The hit key carries the instance index above the bits of the child shape's own key, so
        // shifting those out leaves the index. If the child key took 4 bits, key 0x123 would give
        // instance 0x12, or 18.
        return s.castRay(in, out) ? int(out.m_shapeKeys[0] >> s.getNumBitsForChildShapeKey()) : -1;
    }

    void BM_KitBake(benchmark::State& state)
    {
        zvBench::init();
        // Made once outside the loop, so the timing covers the compound and not its two child
        // shapes.
        KitChildren shapes;
        for (auto _ : state)
        {
            zvpStaticCompoundShape* s = buildKit(shapes);
            benchmark::DoNotOptimize(s);
            // Released in the loop, since a compound is made per iteration. Teardown is therefore
            // part of the time, as the delete is on the Bullet side.
            s->removeReference();
        }
        state.SetItemsProcessed(state.iterations() * NUM_CHILDREN);
    }
    BENCHMARK(BM_KitBake)->Unit(benchmark::kMillisecond);

    void BM_KitClosestRay(benchmark::State& state)
    {
        zvBench::init();
        int hits = 0;
        for (auto _ : state)
            for (const auto& r : scene().m_rays)
                hits += kitClosest(r) >= 0;
        state.SetItemsProcessed(state.iterations() * NUM_QUERIES);
        // The hits add up over all iterations, so dividing gives the hits of one pass, between 0
        // and 1000.
        state.counters["hits_per_pass"] = double(hits) / double(state.iterations());
    }
    BENCHMARK(BM_KitClosestRay);

    void BM_KitQueryAabb(benchmark::State& state)
    {
        zvBench::init();
        // Fetched before the loop, so building the compound is not counted as query time.
        const zvpStaticCompoundShape& s = kitCompound();
        zvArray<zvpShapeKey> keys;
        long found = 0;
        for (auto _ : state)
            for (const zvAabb& b : scene().m_boxes)
            {
                // The array is reused between queries; clearing it first means getSize() counts
                // this box's keys alone.
                keys.clear();
                s.queryAabb(b, keys);
                found += keys.getSize();
            }
        state.SetItemsProcessed(state.iterations() * NUM_QUERIES);
        state.counters["keys_per_query"] = double(found) / double(state.iterations() * NUM_QUERIES);
    }
    BENCHMARK(BM_KitQueryAabb);

#if defined(ZV_BENCH_HAVE_BULLET)
    /// Bullet takes no per-child scale on a shared shape: every child gets a shape of its own size.
    struct BulletCompound
    {
        // Makes one shape per child in scene order, so m_shapes[i] belongs to m_children[i];
        // build() pairs them by that index.
        BulletCompound()
        {
            for (const Child& c : scene().m_children)
            {
                // A box keeps its size only without a margin; a sphere's margin is its radius.
                if (c.m_box)
                {
                    m_shapes.push_back(new btBoxShape(btVector3(c.m_size[0], c.m_size[1], c.m_size[2])));
                    m_shapes.back()->setMargin(0.0f);
                }
                else
                {
                    m_shapes.push_back(new btSphereShape(c.m_size[0]));
                }
            }
        }
        ~BulletCompound()
        {
            for (btCollisionShape* s : m_shapes)
                delete s;
        }
        // Returns a new compound that the caller deletes. A btCompoundShape does not own its
        // children, so many builds can share m_shapes, which must outlive them. Passing true asks
        // for the dynamic tree that the box query walks; the count reserves room up front.
        btCompoundShape* build() const
        {
            btCompoundShape* compound = new btCompoundShape(true, NUM_CHILDREN);
            for (std::size_t i = 0; i < m_shapes.size(); ++i)
            {
                const Child& c = scene().m_children[i];
                // Carries only rotation and position, because the size is already in the child's
                // own shape.
                btTransform t(btQuaternion(btVector3(c.m_axis[0], c.m_axis[1], c.m_axis[2]), c.m_angle),
                              btVector3(c.m_position[0], c.m_position[1], c.m_position[2]));
                compound->addChildShape(t, m_shapes[i]);
            }
            return compound;
        }
        std::vector<btCollisionShape*> m_shapes;
    };

    // Never deleted, because the compound held by bulletObject() keeps pointers to these shapes.
    const BulletCompound& bulletChildren()
    {
        static const BulletCompound* c = new BulletCompound();
        return *c;
    }

    // Wraps one compound for the ray and box queries. The object's world transform stays at
    // identity, so the compound's space is world space and the scene's rays and boxes need no
    // conversion.
    btCollisionObject& bulletObject()
    {
        static btCollisionObject* object = []
        {
            btCollisionObject* o = new btCollisionObject();
            o->setCollisionShape(bulletChildren().build());
            return o;
        }();
        return *object;
    }

    /// The nearest hit and the child it is on: Bullet's closest callback keeps no child, so this one does.
    struct ClosestChild : btCollisionWorld::ClosestRayResultCallback
    {
        ClosestChild(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& hit, bool normalInWorld) override
        {
            // For a compound, Bullet puts the child's index in m_triangleIndex. Bullet reports a
            // hit only when it is nearer than the best so far, so the last index stored is the
            // nearest child's. The -2 keeps a hit without that information apart from -1, a miss.
            m_child = hit.m_localShapeInfo ? hit.m_localShapeInfo->m_triangleIndex : -2;
            return ClosestRayResultCallback::addSingleResult(hit, normalInWorld);
        }
        int m_child = -1;
    };

    int bulletClosest(const std::pair<zvVector4f, zvVector4f>& r)
    {
        const btVector3 from(r.first.getComponent<0>(), r.first.getComponent<1>(), r.first.getComponent<2>());
        const btVector3 to(r.second.getComponent<0>(), r.second.getComponent<1>(), r.second.getComponent<2>());
        // rayTestSingle takes the ray's ends as transforms; only their origins matter here, so the
        // rotations are identity.
        btTransform a, b;
        a.setIdentity();
        a.setOrigin(from);
        b.setIdentity();
        b.setOrigin(to);
        ClosestChild cb(from, to);
        btCollisionObject& o = bulletObject();
        btCollisionWorld::rayTestSingle(a, b, &o, o.getCollisionShape(), o.getWorldTransform(), cb);
        return cb.hasHit() ? cb.m_child : -1;
    }

    void BM_BulletBuild(benchmark::State& state)
    {
        // Fetched before the loop, so making the child shapes is not timed, only filling the
        // compound and its tree.
        const BulletCompound& children = bulletChildren();
        for (auto _ : state)
        {
            btCompoundShape* s = children.build();
            benchmark::DoNotOptimize(s);
            delete s;
        }
        state.SetItemsProcessed(state.iterations() * NUM_CHILDREN);
    }
    BENCHMARK(BM_BulletBuild)->Unit(benchmark::kMillisecond);

    void BM_BulletClosestRay(benchmark::State& state)
    {
        zvBench::init();
        // Rays on which the two name another nearest child. Exact slab and sphere tests of every child side
        // with the kit on the ones checked: Bullet's convex ray cast reports boxes the ray misses.
        int differ = 0;
        // An untimed pass that also builds both compounds, so the loop below finds Bullet's ready.
        // A ray counts when the child indices differ or when one side hits and the other returns
        // -1.
        for (const auto& r : scene().m_rays)
            differ += kitClosest(r) != bulletClosest(r);
        state.counters["rays_disagreeing"] = double(differ);
        int hits = 0;
        for (auto _ : state)
            for (const auto& r : scene().m_rays)
                hits += bulletClosest(r) >= 0;
        state.SetItemsProcessed(state.iterations() * NUM_QUERIES);
        state.counters["hits_per_pass"] = double(hits) / double(state.iterations());
    }
    BENCHMARK(BM_BulletClosestRay);

    // The tree calls Process once for each leaf whose volume overlaps the query, so this counts
    // children by their bounds, not by their exact shape.
    struct CountLeaves : btDbvt::ICollide
    {
        void Process(const btDbvtNode*) override { ++m_count; }
        long m_count = 0;
    };

    void BM_BulletQueryAabb(benchmark::State& state)
    {
        const btCompoundShape* s = static_cast<const btCompoundShape*>(bulletObject().getCollisionShape());
        // Present only because build() asked for the tree; a compound made without it returns null
        // here.
        const btDbvt* tree = s->getDynamicAabbTree();
        CountLeaves count;
        for (auto _ : state)
            for (const zvAabb& b : scene().m_boxes)
            {
                const btVector3 lo(b.m_min.getComponent<0>(), b.m_min.getComponent<1>(), b.m_min.getComponent<2>());
                const btVector3 hi(b.m_max.getComponent<0>(), b.m_max.getComponent<1>(), b.m_max.getComponent<2>());
                const btDbvtVolume volume = btDbvtVolume::FromMM(lo, hi);
                tree->collideTV(tree->m_root, volume, count);
            }
        state.SetItemsProcessed(state.iterations() * NUM_QUERIES);
        // m_count is not reset between boxes or iterations, so it is divided by the total number
        // of queries.
        state.counters["keys_per_query"] = double(count.m_count) / double(state.iterations() * NUM_QUERIES);
    }
    BENCHMARK(BM_BulletQueryAabb);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
