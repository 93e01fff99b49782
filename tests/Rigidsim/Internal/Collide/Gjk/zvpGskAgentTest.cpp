/*
 * Tests a contact manifold at two levels: single edits through zvpGskManifoldUtil, and whole
 * collision steps through zvpGskAgentUtil::processCollision. A recording contact manager hands out
 * ids and tracks which are live, so the tests can compare its books with the ids stored in the
 * manifold. The edit tests build features by hand with cacheOf and points with cdPoint, so no real
 * geometry is needed. The step tests use Pair, which owns the transforms, bodies, cache, manifold
 * and output of two shapes; a pose must be placed before the cache is initialised, and both come
 * before the first step. Cache, manifold and normal then carry over from one step to the next.
 */
#include <Rigidsim/Collide/Agent3/zvpAgent3.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpGskAgentUtil.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifoldUtil.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

// Layout is pinned at compile time, so a field added to or widened in these structs stops the
// build here.
static_assert(sizeof(zvpGskCache) == 12);
static_assert(sizeof(zvpGskManifold) == 68);
static_assert(sizeof(zvpGskManifold::ContactPoint) == 8);

namespace
{
    /// Hands out ids 0, 1, 2, ...; records every call and checks removals.
    class RecordingContactMgr : public zvpContactMgr
    {
    public:
        RecordingContactMgr() : zvpContactMgr(TYPE_NULL_CONTACT_MGR) {}
        void processContact(const zvpCollidable&, const zvpCollidable&, const zvpProcessCollisionInput&,
                            zvpProcessCollisionData&) override
        {
        }
        // A refusal returns the invalid id and leaves both the id counter and the live set
        // untouched, so the next accepted point gets the id it would have had anyway.
        zvUint16 addContactPoint(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                                 zvpProcessCollisionOutput&, const zvpGskCache*, zvContactPoint&) override
        {
            // Refused requests count as well, so m_adds is the number of calls and not the number
            // of points.
            ++m_adds;
            if (m_refuse)
                return ZV_INVALID_CONTACT_POINT;
            m_live.insert(m_nextId);
            // Ids are not recycled after a removal, so a stale id left in a manifold cannot be
            // mistaken for that of a later point.
            return m_nextId++;
        }
        void reserveContactPoints(zvResult& r, int) override
        {
            // Reservations change no ids; they are only counted and answered with success or
            // failure.
            ++m_reserves;
            r = m_refuseReserve ? ZV_FAILURE : ZV_SUCCESS;
        }
        void removeContactPoint(zvUint16 id, zvpConstraintOwner*) override
        {
            ++m_removes;
            // erase returns 1 only when the id was live, so this one check catches both a double
            // removal and an unknown id.
            EXPECT_EQ(1u, m_live.erase(id)) << "id " << id << " removed twice or never added";
        }
        int addToi(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&, zvpProcessCollisionOutput&,
                   zvReal, zvContactPoint&, const zvpGskCache&, zvReal&, zvpContactPointProperties&) override
        {
            ADD_FAILURE() << "the discrete step makes no time of impact";
            return 1;
        }
        void removeToi(zvpConstraintOwner*, zvpContactPointProperties&) override { ADD_FAILURE(); }
        // The three counters only grow, so an equal sum before and after a step proves that none
        // of these calls happened in between.
        int calls() const { return m_adds + m_removes + m_reserves; }

        // Ids handed out and not yet removed; the tests expect it to match manifoldIds when no
        // point is deferred.
        std::set<zvUint16> m_live;
        zvUint16 m_nextId = 0;
        int m_adds = 0, m_removes = 0, m_reserves = 0;
        bool m_refuse = false, m_refuseReserve = false;
    };

    // Points without a manager id, such as deferred ones, are left out. Being a set, the result
    // also merges an id held by two points, so such a manifold would compare unequal to one with
    // two live ids.
    std::set<zvUint16> manifoldIds(const zvpGskManifold& m)
    {
        std::set<zvUint16> s;
        for (int i = 0; i < m.m_numContactPoints; ++i)
            if (m.m_contactPoints[i].m_id != ZV_INVALID_CONTACT_POINT)
                s.insert(m.m_contactPoints[i].m_id);
        return s;
    }

    // Packs A's vertex ids first and B's directly behind them, with the two counts telling where
    // one ends. For example, cacheOf({3}, {5, 6}) stores 3, 5, 6 with m_dimA 1 and m_dimB 2. There
    // is no bounds check, so the two lists together must fit m_vertexIds.
    zvpGskCache cacheOf(std::initializer_list<int> a, std::initializer_list<int> b)
    {
        zvpGskCache c;
        std::memset(&c, 0, sizeof(c));
        int k = 0;
        for (int id : a)
            c.m_vertexIds[k++] = zvUint16(id);
        for (int id : b)
            c.m_vertexIds[k++] = zvUint16(id);
        c.m_dimA = zvUint8(a.size());
        c.m_dimB = zvUint8(b.size());
        c.m_maxDims = 0xFF;
        return c;
    }

    /// A triangle whose welding answer is scripted.
    class ScriptedTriangle : public zvpTriangleShape
    {
    public:
        ScriptedTriangle() : zvpTriangleShape(0.0f)
        {
            // The triangle lies in the plane z = 0, wound so that its normal points to +z, and is
            // wide enough that the unit box in the welding test rests wholly inside it.
            setVertex(0, zvVector4f(-5, -5, 0, 0));
            setVertex(1, zvVector4f(5, -5, 0, 0));
            setVertex(2, zvVector4f(0, 5, 0, 0));
        }
        // Ignores its arguments and changes none of them, so the returned code alone decides what
        // the step does with the point.
        int weldContactPoint(zvpVertexId*, zvUint8&, zvVector4f&, const zvTransformf*, const zvpConvexShape*,
                             const zvTransformf*, zvVector4f&) const override
        {
            ++m_calls;
            return m_answer;
        }
        // As the welding test shows, 1 keeps the point and sets the weld flag, 2 keeps it with the
        // flag cleared, and 0 drops it.
        int m_answer = 2;
        // Mutable because the counting happens inside a const override.
        mutable int m_calls = 0;
    };

    /// A pair A (shape over transformA) against B.
    struct Pair
    {
        // The bodies and m_input receive addresses of members of this object, so a Pair must not
        // be copied or moved: the copy would still refer to the original's transforms, quality
        // info and manager.
        Pair(const zvpConvexShape* a, const zvpConvexShape* b) : m_bodyA(a, &m_transformA), m_bodyB(b, &m_transformB)
        {
            m_transformA.setIdentity();
            m_transformB.setIdentity();
            std::memset(&m_quality, 0, sizeof(m_quality));
            m_quality.m_createDistance = 0.05f;
            m_quality.m_dubiousDistance = 0.05f;
            m_collisionInput.m_tolerance = 0.1f;
            m_collisionInput.m_collisionQualityInfo = &m_quality;
            m_input.m_bodyA = &m_bodyA;
            m_input.m_bodyB = &m_bodyB;
            m_input.m_input = &m_collisionInput;
            m_input.m_contactMgr = &m_mgr;
            m_manifold.init();
            m_normal.setZero();
            std::memset(&m_cache, 0, sizeof(m_cache));
        }
        void place(const zvTransformf& b)
        {
            m_transformB = b;
            // The relative transform is inverse(A) times B and must be refreshed with each move;
            // since A stays at identity it equals B's pose here.
            m_input.m_aTb.setMulInverseMul(m_transformA, m_transformB);
        }
        // Reads m_aTb, so place has to run first. It is called once per pair, because later steps
        // update the cache themselves.
        void initCache()
        {
            m_cache.init(static_cast<const zvpConvexShape*>(m_bodyA.getShape()),
                         static_cast<const zvpConvexShape*>(m_bodyB.getShape()), m_input.m_aTb);
        }
        /// One step into a fresh output; returns the number of points written.
        int step(void* agentEntry = ZV_NULL, int replace = 0)
        {
            // Rewinding the write pointer makes the step overwrite the previous points; otherwise
            // the returned count would include them and the array would fill up over the steps.
            m_output.m_firstFreeContactPoint = m_points;
            // Without m_potential the step sees a null pointer and has nowhere to record potential
            // contacts.
            m_output.m_potentialContacts = m_potential ? &m_potentialInfo : ZV_NULL;
            m_potentialInfo.m_firstFreePotentialContact = m_refs;
            m_potentialInfo.m_firstFreeRepresentativeContact = m_representatives;
            // The same cache is passed as the previous and as the new one, so each step starts
            // from the features the last one found.
            zvpGskAgentUtil::processCollision(m_input, agentEntry, &m_cache, m_cache, m_manifold, m_normal, replace,
                                              m_output);
            return int(m_output.m_firstFreeContactPoint - m_points);
        }

        zvTransformf m_transformA, m_transformB;
        zvpCdBody m_bodyA, m_bodyB;
        zvpCollisionQualityInfo m_quality;
        zvpProcessCollisionInput m_collisionInput;
        RecordingContactMgr m_mgr;
        zvpAgent3ProcessInput m_input;
        zvpGskCache m_cache;
        zvpGskManifold m_manifold;
        zvVector4f m_normal;
        zvpProcessCollisionOutput m_output;
        // Fixed start of the output array, used to count and index points while
        // m_firstFreeContactPoint advances. It must be declared after m_output, whose address it
        // takes.
        zvpProcessCdPoint* const m_points = m_output.m_contactPoints;
        bool m_potential = false;
        zvpProcessCollisionOutput::PotentialInfo m_potentialInfo;
        zvpProcessCollisionOutput::ContactRef m_refs[4];
        zvpProcessCdPoint* m_representatives[4];
    };

    zvTransformf pose(zvReal x, zvReal y, zvReal z, zvReal angle = 0.0f, zvVector4f axis = zvVector4f(0, 0, 1, 0))
    {
        zvQuaternionf q;
        q.setAxisAngle(axis, angle);
        zvTransformf t;
        t.set(q, zvVector4f(x, y, z, 0));
        return t;
    }

    // The normal is fixed to +z and the signed distance goes into its fourth component, so a
    // negative dist means penetration.
    zvpProcessCdPoint cdPoint(zvReal x, zvReal y, zvReal z, zvReal dist, zvUint16 id)
    {
        zvpProcessCdPoint p;
        p.m_contact.m_position = zvVector4f(x, y, z, 0);
        p.m_contact.m_separatingNormal = zvVector4f(0, 0, 1, dist);
        p.m_contactPointId = id;
        return p;
    }
} // namespace

// One manifold goes through add, find, refused add and remove in turn, so each block relies on the
// state the block before it left.
TEST(zvpGskManifold, EditsKeepIdsAndReferencesConsistent)
{
    zvpBoxShape box(zvVector4f(1, 1, 1, 0));
    zvTransformf identity;
    identity.setIdentity();
    zvpCdBody a(&box, &identity), b(&box, &identity);
    zvpProcessCollisionInput in;
    zvpProcessCollisionOutput out;
    zvpProcessCdPoint* points = out.m_contactPoints;
    RecordingContactMgr mgr;
    zvpGskManifold m;
    m.init();

    // A first point on an empty manifold: fresh ids.
    zvpProcessCdPoint p = cdPoint(0, 0, 0, 0, 0);
    const zvpGskCache c1 = cacheOf({3}, {5, 6});
    EXPECT_EQ(ZVP_GSK_MANIFOLD_POINT_ADDED, zvpGskManifoldUtil::addPoint(m, a, b, in, out, c1, &p, points, mgr, false));
    ASSERT_EQ(1, m.m_numContactPoints);
    EXPECT_EQ(1, m.m_numVertsA);
    EXPECT_EQ(2, m.m_numVertsB);
    EXPECT_EQ(0, p.m_contactPointId);
    // A vertex reference holds the slot number times 16. B's first id follows A's single id in
    // slot 1, hence 16.
    EXPECT_EQ(16, m.m_contactPoints[0].m_vert[1]);

    // A new A id pushes B's ids up one slot: the old point's B references follow.
    const zvpGskCache c2 = cacheOf({4}, {6});
    EXPECT_EQ(ZVP_GSK_MANIFOLD_POINT_ADDED, zvpGskManifoldUtil::addPoint(m, a, b, in, out, c2, &p, points, mgr, false));
    ASSERT_EQ(2, m.m_numContactPoints);
    EXPECT_EQ(2, m.m_numVertsA);
    EXPECT_EQ(2, m.m_numVertsB);
    const zvUint16* ids = m.getVertexIds();
    // New points go in at slot 0, so the first point has moved to index 1. This refers to a slot
    // and not to a point, so it must not be used for the first point once findPoint has reordered
    // them.
    const zvpGskManifold::ContactPoint& old = m.m_contactPoints[1];
    EXPECT_EQ(3, ids[old.m_vert[0] >> 4]);
    // With two A ids in front, B's block starts at slot 2, and 2 x 16 = 32; the reference was 16
    // before the second add.
    EXPECT_EQ(32, old.m_vert[1]);
    EXPECT_EQ(5, ids[old.m_vert[1] >> 4]);
    EXPECT_EQ(6, ids[old.m_vert[2] >> 4]);
    // The shared B id 6 is reused.
    EXPECT_EQ(old.m_vert[2], m.m_contactPoints[0].m_vert[1]);

    // findPoint moves the matching feature to slot 0.
    EXPECT_EQ(ZVP_GSK_MANIFOLD_POINT_IN_MANIFOLD, zvpGskManifoldUtil::findPoint(m, c1));
    // Only the first point was made from two B vertices, so a count of 2 here identifies it.
    EXPECT_EQ(2, m.m_contactPoints[0].m_dimB);

    // A refused point (not full): 5, manifold unchanged.
    mgr.m_refuse = true;
    zvpGskManifold before = m;
    EXPECT_EQ(ZVP_GSK_MANIFOLD_POINT_REJECTED,
              zvpGskManifoldUtil::addPoint(m, a, b, in, out, cacheOf({7}, {8}), &p, points, mgr, false));
    // The refused feature used the unseen ids 7 and 8, so this also shows that no vertex id is
    // left behind when the manager says no.
    EXPECT_EQ(0, std::memcmp(&before, &m, size_t(m.getTotalSizeInBytes())));
    mgr.m_refuse = false;

    // removePoint of every point leaves an empty id block.
    zvpGskManifoldUtil::removePoint(m, 1);
    EXPECT_EQ(1, m.m_numContactPoints);
    EXPECT_EQ(1, m.m_numVertsA);
    EXPECT_EQ(2, m.m_numVertsB);
    zvpGskManifoldUtil::removePoint(m, 0);
    EXPECT_EQ(0, m.m_numContactPoints);
    EXPECT_EQ(0, m.getNumVertices());
}

TEST(zvpGskManifold, UpdateDropsLostPoints)
{
    // World vertices: slot 0 = A's vertex, slots 1.. = B's.
    struct Case
    {
        const char* name;
        zvpGskCache feature;
        zvVector4f verts[3];
        // Expected return value of updateManifold. Losing a point does not by itself give true:
        // the pair that drifted 0.5 apart returns false, while the vertex that slid past the edge,
        // still only 0.01 away along the normal, returns true.
        bool replace;
        int kept;
    } cases[] = {
        {"vertex-vertex in range", cacheOf({0}, {0}), {zvVector4f(0, 0, 0.05f), zvVector4f(0, 0, 0)}, false, 1},
        {"vertex-vertex drifted apart", cacheOf({0}, {0}), {zvVector4f(0, 0, 0.5f), zvVector4f(0, 0, 0)}, false, 0},
        {"vertex over edge",
         cacheOf({0}, {0, 1}),
         {zvVector4f(0.5f, 0, 0.05f), zvVector4f(0, 0, 0), zvVector4f(1, 0, 0)},
         false,
         1},
        {"vertex slid past the edge",
         cacheOf({0}, {0, 1}),
         {zvVector4f(1.5f, 0, 0.01f), zvVector4f(0, 0, 0), zvVector4f(1, 0, 0)},
         true,
         0},
    };
    for (const Case& c : cases)
    {
        zvpBoxShape box(zvVector4f(1, 1, 1, 0));
        zvTransformf identity;
        identity.setIdentity();
        zvpCdBody a(&box, &identity), b(&box, &identity);
        zvpProcessCollisionInput in;
        zvpProcessCollisionOutput out;
        zvpProcessCdPoint* points = out.m_contactPoints;
        RecordingContactMgr mgr;
        zvpGskManifold m;
        m.init();
        zvpProcessCdPoint p = cdPoint(0, 0, 0, 0, 0);
        ASSERT_EQ(ZVP_GSK_MANIFOLD_POINT_ADDED,
                  zvpGskManifoldUtil::addPoint(m, a, b, in, out, c.feature, &p, points, mgr, false));

        zvpGskManifoldWork work;
        // The vertices must stand in the same order as the manifold's ids. With a single point on
        // an empty manifold that is simply the feature's order, A's first.
        for (int i = 0; i < c.feature.m_dimA + c.feature.m_dimB; ++i)
            work.m_vertices[i] = c.verts[i];
        // The normal points from B's vertices up towards A's, so a positive z of A's vertex is a
        // separation.
        work.m_normal = zvVector4f(0, 0, 1, 0);
        work.m_radiusA = work.m_radiusB = 0.0f;
        work.m_keepDistance = 0.1f;
        // Square of the 0.1 limit. The vertex pair at 0.05 has 0.0025 against 0.01 and is kept;
        // the one at 0.5 has 0.25 and is lost.
        work.m_radiusSumSqrd = 0.1f * 0.1f;
        EXPECT_EQ(c.replace, zvpGskManifoldUtil::updateManifold(m, work, 0, out, mgr)) << c.name;
        EXPECT_EQ(c.kept, m.m_numContactPoints) << c.name;
        EXPECT_EQ(c.kept, int(out.m_firstFreeContactPoint - points)) << c.name;
        // A dropped point must also be given back to the manager, not just disappear from the
        // manifold and the output.
        EXPECT_EQ(size_t(c.kept), mgr.m_live.size()) << c.name;
        if (c.kept)
        {
            EXPECT_EQ(0, points[0].m_contactPointId);
            // The point was added with distance 0, so 0.05 can only come from recomputing it out
            // of the current vertices.
            EXPECT_NEAR(c.verts[0].getComponent<2>(), points[0].m_contact.getDistance(), 1e-5f) << c.name;
        }
        else
            EXPECT_EQ(0, m.getNumVertices()) << c.name;
    }
}

// The result is an index into five points: 4 means the new point is the one to discard, while 0 to
// 3 name the old point it replaces.
TEST(zvpGskManifold, ChoosePointToDropThresholds)
{
    // Four old points on a unit square at depth 0.
    auto square = [](zvpProcessCdPoint* p)
    {
        p[0] = cdPoint(0, 0, 0, 0, 0);
        p[1] = cdPoint(1, 0, 0, 0, 1);
        p[2] = cdPoint(1, 1, 0, 0, 2);
        p[3] = cdPoint(0, 1, 0, 0, 3);
    };
    zvpProcessCdPoint p[5];
    square(p);

    // A new point well outside: it is kept and an old one goes.
    p[4] = cdPoint(3, 3, 0, 0, 9);
    EXPECT_LT(zvpGskManifoldUtil::choosePointToDrop(p), 4);

    // The second pick needs more than 1.05 x the new point's largest distance. With the new point
    // at the centre, no old point is that far from the farthest one: the pick falls back to 0.
    p[4] = cdPoint(0.5f, 0.5f, 0, 0, 9);
    EXPECT_EQ(4, zvpGskManifoldUtil::choosePointToDrop(p));

    // The second pick must lie more than 1.05 x D from the first: 15.25 / 14.5 = 1.052 qualifies,
    // 14.95 / 14.5 = 1.031 does not, and the picks then keep a different set.
    for (int qualifies = 0; qualifies < 2; ++qualifies)
    {
        p[0] = cdPoint(-1.0f, 1.5f, 0, 0, 0);
        p[1] = cdPoint(-1.5f, -1.5f, 0, 0, 1);
        // These distances are squared. The new point (0, 2) is farthest from point 1, with 1.5^2 +
        // 3.5^2 = 14.5, so the limit is 15.225. Point 2 lies 3^2 + 2.5^2 = 15.25 from point 1, or
        // 14.95 when moved to 1.45. Points 0 and 3 reach only 9.25 and 12.5, so point 2 alone
        // decides the outcome.
        p[2] = cdPoint(qualifies ? 1.5f : 1.45f, 1.0f, 0, 0, 2);
        p[3] = cdPoint(-2.0f, 2.0f, 0, 0, 3);
        p[4] = cdPoint(0.0f, 2.0f, 0, 0, 9);
        EXPECT_EQ(qualifies ? 0 : 4, zvpGskManifoldUtil::choosePointToDrop(p)) << qualifies;
    }

    // A new point 0.1 from old point 0: it replaces a point only when it is deeper than its
    // neighbour by more than sqrt(dm / 526) and some old point lies more than 10 degrees
    // (0.0304617 = its square in radians) above it.
    struct DepthCase
    {
        // depth is the new point's distance and w3 that of old point 3. In the first two rows the
        // depth condition is already met and the angle decides; in the last two the angle is met
        // and the depth decides.
        zvReal depth, w3;
        int expect;
    } cases[] = {
        {-0.0174f, 0.0f, 4}, // (0.0174^2) / 0.01 = 0.0303: below 0.0304617
        {-0.0175f, 0.0f, 0}, // 0.0306: point 0 replaced
        {-0.0043f, 0.5f, 4}, // 0.01 >= 526 x 0.0043^2: the new point goes
        {-0.0044f, 0.5f, 3}, // 0.01 < 526 x 0.0044^2: the steep point 3 is replaced
    };
    for (const DepthCase& c : cases)
    {
        // Restores the square first, because the previous row may have raised point 3.
        square(p);
        // Raised by 0.5, point 3 is about 1 away from the new point, giving roughly 0.5044^2 /
        // 1.01 = 0.25, far above 0.0304617.
        p[3].m_contact.m_separatingNormal = zvVector4f(0, 0, 1, c.w3);
        p[4] = cdPoint(0.1f, 0, 0, c.depth, 9);
        EXPECT_EQ(c.expect, zvpGskManifoldUtil::choosePointToDrop(p)) << c.depth;
    }
}

// Both passes fill the manifold with four corners and then offer a fifth point; in the second pass
// the manager refuses it.
TEST(zvpGskManifold, FullManifoldReplacesInPlaceOrRefuses)
{
    zvpBoxShape box(zvVector4f(1, 1, 1, 0));
    zvTransformf identity;
    identity.setIdentity();
    zvpCdBody a(&box, &identity), b(&box, &identity);
    zvpProcessCollisionInput in;
    for (int refuse = 0; refuse < 2; ++refuse)
    {
        RecordingContactMgr mgr;
        zvpGskManifold m;
        m.init();
        zvpProcessCollisionOutput out;
        zvpProcessCdPoint* points = out.m_contactPoints;
        const zvReal xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i)
        {
            zvpProcessCdPoint p = cdPoint(xy[i][0], xy[i][1], 0, 0, 0);
            ASSERT_EQ(ZVP_GSK_MANIFOLD_POINT_ADDED,
                      zvpGskManifoldUtil::addPoint(m, a, b, in, out, cacheOf({i}, {i}), &p, points, mgr, false));
        }
        // The output holds the old points in manifold order, then the new one.
        for (int i = 0; i < 4; ++i)
        {
            // Manifold order differs from creation order because new points go to the front. Each
            // pass has its own manager, so id i belongs to corner i and leads back to its
            // position.
            const int id = m.m_contactPoints[i].m_id;
            points[i] = cdPoint(xy[id][0], xy[id][1], 0, 0, zvUint16(id));
        }
        // Far outside the unit square, so the new point is worth keeping and an old one has to
        // make way.
        points[4] = cdPoint(5, 5, 0, 0, ZV_INVALID_CONTACT_POINT);
        // Refusal starts only after the four corners were accepted.
        mgr.m_refuse = refuse != 0;
        const int k = zvpGskManifoldUtil::addPoint(m, a, b, in, out, cacheOf({7}, {7}), &points[4], points, mgr, false);
        // One old id is given back in both passes. A refusal therefore does not restore the old
        // point, which is why three points remain below.
        EXPECT_EQ(1, mgr.m_removes);
        if (!refuse)
        {
            ASSERT_GE(k, 0);
            ASSERT_LT(k, 4);
            EXPECT_EQ(4, m.m_numContactPoints);
            // Ids 0 to 3 went to the corners, so 4 is the fresh one, and the new point now stands
            // in the output entry of the point it replaced.
            EXPECT_EQ(4, points[k].m_contactPointId);
            EXPECT_EQ(5.0f, points[k].m_contact.m_position.getComponent<0>());
        }
        else
        {
            EXPECT_EQ(ZVP_GSK_MANIFOLD_TWO_POINT2_REJECTED, k);
            EXPECT_EQ(3, m.m_numContactPoints);
        }
        EXPECT_EQ(mgr.m_live, manifoldIds(m));
        zvpGskManifoldUtil::checkConsistency(m);
    }
}

TEST(zvpGskAgentStep, RestingBoxMakesNoManagerCalls)
{
    zvpBoxShape a(zvVector4f(1, 1, 1, 0), 0.01f), b(zvVector4f(2, 2, 0.5f, 0), 0.01f);
    Pair pair(&a, &b);
    // 1 + 0.5 for the half heights plus twice 0.01 gives 1.52, so the boxes just touch; the
    // sideways shift keeps A's face inside B's.
    pair.place(pose(0.1f, 0.2f, -1.52f));
    pair.initCache();
    ASSERT_EQ(1, pair.step());
    EXPECT_EQ(1, pair.m_mgr.m_adds);
    // Baseline taken after the first step, which has to create the point; the later identical
    // steps must reuse it under id 0.
    const int calls = pair.m_mgr.calls();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(1, pair.step());
        EXPECT_EQ(0, pair.m_points[0].m_contactPointId);
    }
    EXPECT_EQ(calls, pair.m_mgr.calls());

    // Separation beyond the tolerance removes every point.
    pair.place(pose(0.1f, 0.2f, -2.0f));
    EXPECT_EQ(0, pair.step());
    EXPECT_TRUE(pair.m_mgr.m_live.empty());
    EXPECT_EQ(0, pair.m_manifold.m_numContactPoints);
    // The fourth component of the normal carries the distance and is still updated when no point
    // is left.
    EXPECT_GT(pair.m_normal.getComponent<3>(), 0.1f);
}

TEST(zvpGskAgentStep, DeferredPointBecomesAPotentialContact)
{
    zvpBoxShape a(zvVector4f(1, 1, 1, 0)), b(zvVector4f(2, 2, 0.5f, 0));
    // Only the address matters: the test checks that it comes back in the contact reference.
    int entry = 0;
    for (int refuse = 0; refuse < 2; ++refuse)
    {
        Pair pair(&a, &b);
        pair.m_collisionInput.m_deferContactCreation = 1;
        pair.m_potential = true;
        pair.m_mgr.m_refuseReserve = refuse != 0;
        pair.place(pose(0, 0, -1.52f));
        pair.initCache();
        const int n = pair.step(&entry);
        // Deferral replaces the add by a single reservation, whether or not that reservation
        // succeeds.
        EXPECT_EQ(0, pair.m_mgr.m_adds);
        EXPECT_EQ(1, pair.m_mgr.m_reserves);
        if (!refuse)
        {
            ASSERT_EQ(1, n);
            EXPECT_EQ(ZV_INVALID_CONTACT_POINT, pair.m_points[0].m_contactPointId);
            EXPECT_EQ(1, pair.m_manifold.m_numContactPoints);
            // The point is held in the manifold without a manager id, the case manifoldIds skips.
            EXPECT_EQ(ZV_INVALID_CONTACT_POINT, pair.m_manifold.m_contactPoints[0].m_id);
            // Asserted before m_refs[0] is read, since that entry is filled only if a potential
            // contact was recorded.
            ASSERT_EQ(pair.m_refs + 1, pair.m_potentialInfo.m_firstFreePotentialContact);
            EXPECT_EQ(&pair.m_points[0], pair.m_refs[0].m_contactPoint);
            EXPECT_EQ(static_cast<void*>(&entry), static_cast<void*>(pair.m_refs[0].m_agentEntry));
            EXPECT_EQ(&pair.m_points[0], pair.m_representatives[0]);
        }
        else
        {
            // A failed reservation leaves nothing behind: no output point, no manifold point and
            // no potential contact.
            EXPECT_EQ(0, n);
            EXPECT_EQ(0, pair.m_manifold.m_numContactPoints);
            EXPECT_EQ(pair.m_refs, pair.m_potentialInfo.m_firstFreePotentialContact);
        }
    }
}

TEST(zvpGskAgentStep, TriangleWelding)
{
    zvpBoxShape a(zvVector4f(0.5f, 0.5f, 0.5f, 0));
    ScriptedTriangle tri;
    Pair pair(&a, &tri);
    pair.place(pose(0, 0, -0.52f));
    // The triangle has its own initialiser in place of initCache, and it too needs the relative
    // transform set by place.
    pair.m_cache.initTriangle(&a, &tri, pair.m_input.m_aTb);
    tri.m_answer = 1;
    ASSERT_EQ(1, pair.step());
    EXPECT_EQ(1, tri.m_calls);
    // The mask isolates the weld flag from the others kept in the same field.
    EXPECT_EQ(zvpGskCache::GSK_FLAGS_WELD_MODIFIED, pair.m_cache.m_gskFlags & 0x10);

    tri.m_answer = 2;
    pair.step();
    // The flag survives in the cache between steps, so an answer of 2 has to clear what the step
    // before set.
    EXPECT_EQ(0, pair.m_cache.m_gskFlags & 0x10);

    tri.m_answer = 0;
    // Nothing has moved, so the point disappears only because of the welding answer, and its id
    // must be released as well.
    EXPECT_EQ(0, pair.step());
    EXPECT_EQ(0, pair.m_manifold.m_numContactPoints);
    EXPECT_TRUE(pair.m_mgr.m_live.empty());
}

TEST(zvpGskAgentStep, RandomWalksKeepManagerAndManifoldInStep)
{
    zvpBoxShape a(zvVector4f(1, 0.6f, 0.8f, 0), 0.02f), b(zvVector4f(1.5f, 1.5f, 0.4f, 0), 0.02f);
    // The fixed seed makes a failing walk repeatable.
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int maxPoints = 0;
    zvTest::MessageCapture cap;
    for (int walk = 0; walk < 20; ++walk)
    {
        Pair pair(&a, &b);
        pair.m_quality.m_createDistance = pair.m_quality.m_dubiousDistance = 0.1f;
        zvReal x = 0, y = 0, z = -1.25f, angle = 0.0f;
        zvVector4f axis(u(rng), u(rng), u(rng), 0);
        // Only the three spatial components are normalised, to give setAxisAngle a unit axis.
        axis.setNormalized<3, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>(axis);
        pair.place(pose(x, y, z, angle, axis));
        pair.initCache();
        for (int s = 0; s < 60; ++s)
        {
            x += 0.05f * u(rng);
            y += 0.05f * u(rng);
            // Unrotated, the boxes touch at 0.8 + 0.4 + 0.04 = 1.24. The clamp thus allows from
            // 0.19 of overlap to 0.16 of gap, beyond the tolerance of 0.1, so points are both
            // gained and lost along a walk.
            z = zvClamp(z + 0.03f * u(rng), -1.4f, -1.05f);
            angle += 0.05f * u(rng);
            pair.place(pose(x, y, z, angle, axis));
            const int n = pair.step();
            ASSERT_LE(n, 4);
            maxPoints = zvMax2(maxPoints, int(pair.m_manifold.m_numContactPoints));
            // Checked after each step, so the message names the first one where an id leaked or
            // was removed without leaving the manifold.
            ASSERT_EQ(pair.m_mgr.m_live, manifoldIds(pair.m_manifold)) << "walk " << walk << " step " << s;
            for (int i = 0; i < n; ++i)
                EXPECT_NE(ZV_INVALID_CONTACT_POINT, pair.m_points[i].m_contactPointId);
            zvpGskManifoldUtil::checkConsistency(pair.m_manifold);
        }
    }
    // Guards against walks that pass without testing much: at least one must have built a manifold
    // of three points.
    EXPECT_GE(maxPoints, 3);
    // front() is evaluated only when the expectation fails, so it is not called on an empty list.
    EXPECT_TRUE(cap.lines().empty()) << cap.lines().front();
}
