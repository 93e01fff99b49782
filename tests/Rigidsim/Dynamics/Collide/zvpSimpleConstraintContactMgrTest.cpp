/*
 * Checks how contact managers store points: the size and layout of the atom, the ids that stay
 * valid while records move, and the constraint that enters the island with the first point and
 * leaves with the last. Several tests refuse one heap request after another and require that a
 * failed step leaves manager, atom and constraint consistent. Others cover materials, shape keys,
 * callbacks and their delays, time-of-impact points, and constraints added through a job's
 * deferred owner. Points are told apart by their x coordinate, and the island's totals serve as an
 * independent count of what the constraint takes up.
 */
#include "zvpContactTestSupport.h"

#include <Rigidsim/Dynamics/Collide/zvpReportContactMgr.h>
#include <Rigidsim/Dynamics/World/CommandQueue/zvpPhysicsCommandQueue.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpDeferredConstraintOwner.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpToiEvent.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace zvTest;

namespace
{
    typedef zvpSimpleContactConstraintAtomUtil AtomUtil;

    // The schema, result and temp sizes for n points computed from scratch, as a reference for the
    // totals that the island keeps step by step.
    zvpConstraintInfo infoFor(int n, bool rolling = false)
    {
        zvpConstraintInfo info;
        zvpSimpleContactConstraintData::getConstraintInfoForNumPoints(n, rolling, info);
        return info;
    }

    // Room for points in the current block, as opposed to countOf, which gives the points in use.
    // Both read the atom afresh because it may be replaced when points come and go.
    int capacityOf(zvpSimpleConstraintContactMgr* m)
    {
        return m->m_contactConstraintData.m_atom->m_numReservedContactPoints;
    }
    int countOf(zvpSimpleConstraintContactMgr* m)
    {
        return m->m_contactConstraintData.m_atom->m_numContactPoints;
    }
} // namespace

TEST(zvpSimpleContactConstraintAtom, SizesStridingAndBuckets)
{
    ContactScene scene;
    zvpSimpleConstraintContactMgr* plain = scene.mgr(scene.body(1), scene.body(2));
    const zvpSimpleContactConstraintAtom* atom = plain->m_contactConstraintData.m_atom;
    // 20 bytes is a property record without shape keys. One key per body adds 4 bytes each, giving
    // the 28 checked below, and the larger record lowers the cap from 256 to 221 points.
    EXPECT_EQ(20, atom->m_contactPointPropertiesStriding);
    EXPECT_EQ(256, atom->m_maxNumContactPoints);
    EXPECT_EQ(1, atom->m_numReservedContactPoints);
    EXPECT_EQ(112, atom->m_sizeOfAllAtoms);
    // The atom uses 112 bytes but its block has 128; the difference is slack that belongs to the
    // block and not to the atom.
    EXPECT_EQ(128, AtomUtil::roundUpAllocationSize(atom->m_sizeOfAllAtoms));
    EXPECT_EQ(3, atom->m_info.m_biNormalAxis);

    zvpSimpleConstraintContactMgr* keyed =
        scene.mgr(scene.body(3, zvpMotion::MOTION_BOX_INERTIA, 1), scene.body(4, zvpMotion::MOTION_BOX_INERTIA, 1));
    EXPECT_EQ(28, keyed->m_contactConstraintData.m_atom->m_contactPointPropertiesStriding);
    EXPECT_EQ(221, keyed->m_contactConstraintData.m_atom->m_maxNumContactPoints);

    // Shows that the buckets are not just powers of two, since 161 goes to 192 and not to 256. An
    // exact bucket size stays as it is, and above 8192 the size is returned unrounded.
    const int buckets[][2] = {{1, 16}, {17, 32}, {100, 128}, {161, 192}, {4097, 8192}, {8192, 8192}, {8193, 8193}};
    for (const auto& b : buckets)
        EXPECT_EQ(b[1], AtomUtil::roundUpAllocationSize(b[0])) << b[0];
}

TEST(zvpSimpleContactConstraintAtom, PropertiesOutsideTheAtomAreReported)
{
    ContactScene scene;
    zvpSimpleConstraintContactMgr* m = scene.mgr(scene.body(1), scene.body(2));
    zvpSimpleContactConstraintAtom* atom = m->m_contactConstraintData.m_atom;
    char* base = reinterpret_cast<char*>(atom);
    zvpContactPointProperties outside = {};
    zvpContactPointProperties marked = {};
    // The marker lets a record that lies outside on purpose, such as one for a time-of-impact
    // point, fail the check without a message.
    marked.m_solverDistance = zvpContactPointProperties::OUTSIDE_ATOM_MARKER;
    struct Case
    {
        const char* what;
        const zvpContactPointProperties* p;
        bool inside, reported;
    };
    // The second and third rows sit on either side of the boundary: a record that ends exactly
    // with the atom is inside, while one that starts 4 bytes before the end reaches past it and is
    // reported.
    const Case cases[] = {
        {"first record", atom->getContactPointProperties(0), true, false},
        {"last bytes of the atom",
         reinterpret_cast<const zvpContactPointProperties*>(base + atom->m_sizeOfAllAtoms -
                                                            sizeof(zvpContactPointProperties)),
         true, false},
        {"straddling the end", reinterpret_cast<const zvpContactPointProperties*>(base + atom->m_sizeOfAllAtoms - 4),
         false, true},
        {"another record", &outside, false, true},
        {"marked as outside", &marked, false, false},
    };
    for (const Case& k : cases)
    {
        // A new capture for each row, so the count covers that row alone.
        MessageCapture capture;
        EXPECT_EQ(k.inside, AtomUtil::checkPropertiesInAtom(atom, k.p)) << k.what;
        EXPECT_EQ(k.reported ? 1 : 0, capture.countId(0xAD765512)) << k.what;
    }
}

TEST(zvpSimpleContactConstraintAtom, TooManyShapeKeysAreClampedToTheStriding)
{
    ContactScene scene;
    MessageCapture capture;
    zvpSimpleConstraintContactMgr* m =
        scene.mgr(scene.body(1, zvpMotion::MOTION_BOX_INERTIA, 40), scene.body(2, zvpMotion::MOTION_BOX_INERTIA, 40));
    const zvpSimpleContactConstraintAtom* atom = m->m_contactConstraintData.m_atom;
    EXPECT_EQ(1, capture.countId(0x5C1D7A3E));
    EXPECT_EQ(40, atom->m_numUserDatasForBodyA);
    // A keeps its 40 keys and B gets 18: 20 + 58 * 4 = 252. All 80 keys would need 340 bytes, and
    // a 59th key would already make 256.
    EXPECT_EQ(18, atom->m_numUserDatasForBodyB) << "B's keys are trimmed first";
    EXPECT_EQ(252, atom->m_contactPointPropertiesStriding);
}

TEST(zvpSimpleContactConstraintData, ConstraintInfoByPointCount)
{
    // What the builder writes on 64 bits: a 32-byte header, 48/112-byte single/pair points, a 112-byte 2d
    // friction, or a 160-byte 3d friction from two points on; rolling friction adds 80.
    const int schemas[] = {144, 192, 304, 352};
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_EQ(schemas[n], infoFor(n).m_sizeOfSchemas) << n;
        EXPECT_EQ(schemas[n] + 80, infoFor(n, true).m_sizeOfSchemas) << n;
    }
}

TEST(zvpSimpleContactConstraintData, GrowsShrinksAndRelinksTheAtom)
{
    ContactScene scene;
    zvpSimpleConstraintContactMgr* m = scene.mgr(scene.body(1), scene.body(2));
    std::vector<zvUint16> ids;
    // The capacity doubles when it is full, going 1, 2, 4, 8 for five points.
    for (int i = 0; i < 5; ++i)
        ids.push_back(scene.add(m, zvReal(i)));
    EXPECT_EQ(8, capacityOf(m));
    // The block is halved once fewer than half of its places are used. 4 of 8 is still half, so 8
    // stays; 3 of 8 gives 4; 2 of 4 stays; 1 of 4 gives 2. The slack avoids a reallocation when
    // points come and go around a boundary.
    const int expected[] = {8, 4, 4, 2}; // after removals leaving 4, 3, 2, 1 points
    for (int i = 0; i < 4; ++i)
    {
        m->removeContactPoint(ids[i], &scene.m_island);
        EXPECT_EQ(expected[i], capacityOf(m)) << "points left " << 4 - i;
    }
    scene.add(m);
    EXPECT_EQ(2, capacityOf(m));
    // Kept only to compare addresses. Once the atom has grown the old block is given up, so before
    // must not be read through.
    zvpSimpleContactConstraintAtom* before = m->m_contactConstraintData.m_atom;
    scene.add(m);
    zvpSimpleContactConstraintAtom* after = m->m_contactConstraintData.m_atom;
    EXPECT_EQ(4, capacityOf(m));
    EXPECT_NE(before, after);
    ASSERT_NE(ZV_NULL, m->m_constraint.m_internal);
    // The world's internal record keeps its own pointer to the atoms. If growth did not update it,
    // the solver would read the old block.
    EXPECT_EQ(static_cast<zvpConstraintAtom*>(after), m->m_constraint.m_internal->m_atoms) << "relinked";
    EXPECT_EQ(after->m_sizeOfAllAtoms, m->m_contactConstraintData.m_atomSize);
}

TEST(zvpSimpleContactConstraintData, FreeingAnIdRemapsTheOthers)
{
    ContactScene scene;
    zvpSimpleConstraintContactMgr* m = scene.mgr(scene.body(1), scene.body(2));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i, scene.add(m, zvReal(i)));
    // Removing the first record moves the later ones down, so ids 1 and 2 now map to records 0 and
    // 1. The ids themselves stay, because agents hold on to them; the positions below show that
    // each still finds its own point.
    m->removeContactPoint(0, &scene.m_island);
    const zvpDynamicsCpIdMgr& ids = m->m_contactConstraintData.m_idMgrA;
    EXPECT_EQ(zvpDynamicsCpIdMgr::FREE_VALUE, ids.getValueAt(0));
    EXPECT_EQ(0, ids.getValueAt(1));
    EXPECT_EQ(1, ids.getValueAt(2));
    EXPECT_FLOAT_EQ(1.0f, m->getContactPoint(1)->getPosition().getComponent<0>());
    EXPECT_FLOAT_EQ(2.0f, m->getContactPoint(2)->getPosition().getComponent<0>());
    EXPECT_EQ(ZV_NULL, m->getContactPointProperties(0));
    MessageCapture capture;
    // Looking up a point by a free id is an error and is reported, in contrast to a full table:
    // the id is simply available for the next point.
    EXPECT_EQ(ZV_NULL, m->getContactPoint(0)) << "a free id has no point";
    EXPECT_EQ(1, capture.countId(0x456E434E));
    EXPECT_EQ(0, scene.add(m)) << "the free id is taken again";
    zvArray<zvUint16> all;
    // The reused id 0 comes first although its point is the newest: the list follows the ids, not
    // the age of the points.
    m->getAllContactPointIds(all);
    ASSERT_EQ(3, all.getSize());
    EXPECT_EQ(0, all[0]);
    EXPECT_EQ(2, all[2]);
}

TEST(zvpSimpleContactConstraintData, SeededAddRemoveKeepsIdsCapacityAndTotals)
{
    // The standard fixes the output of mt19937, so a seed and step named in a failure reproduce
    // the same sequence elsewhere.
    for (unsigned seed = 1; seed <= 4; ++seed)
    {
        ContactScene scene;
        zvpSimpleConstraintContactMgr* m = scene.mgr(scene.body(1), scene.body(2));
        std::mt19937 rng(seed);
        std::map<int, zvReal> live; // id -> x of its point
        for (int step = 0; step < 400; ++step)
        {
            // Adds a little more often than it removes, so the count climbs through several
            // capacities; the limit of 40 then forces removals and exercises shrinking too.
            const bool add = live.empty() || (live.size() < 40 && (rng() % 100) < 55);
            if (add)
            {
                // The step number is unique within a run, so two points that swapped places could
                // not pass the position check.
                const zvReal x = zvReal(step);
                const int id = scene.add(m, x);
                ASSERT_NE(ZV_INVALID_CONTACT_POINT, id);
                // A new id must not belong to a point that is still live.
                ASSERT_EQ(0u, live.count(id));
                live[id] = x;
            }
            else
            {
                auto it = live.begin();
                std::advance(it, rng() % live.size());
                m->removeContactPoint(zvUint16(it->first), &scene.m_island);
                live.erase(it);
            }
            const int n = countOf(m);
            ASSERT_EQ(int(live.size()), n);
            const int cap = capacityOf(m);
            ASSERT_GE(cap, n);
            if (!add)
            {
                // A removal may leave the block at most one halving larger than needed: with 3
                // points left the capacity has to be below 16.
                ASSERT_LT(cap, 2 * (n + 1) * 2) << "at most one halving behind";
            }
            for (const auto& [id, x] : live)
                ASSERT_FLOAT_EQ(x, m->getContactPoint(zvUint16(id))->getPosition().getComponent<0>());
            // The totals follow the number of points, not the capacity, and go back to zero with
            // the last point, when the constraint leaves the island.
            const zvpConstraintInfo expected = n > 0 ? infoFor(n) : zvpConstraintInfo{0, 0, 0, 0};
            const zvpConstraintInfo& totals = scene.m_island.m_constraintInfo;
            ASSERT_EQ(expected.m_sizeOfSchemas, totals.m_sizeOfSchemas) << "seed " << seed << " step " << step;
            ASSERT_EQ(expected.m_numSolverResults, totals.m_numSolverResults);
            ASSERT_EQ(expected.m_numSolverElemTemps, totals.m_numSolverElemTemps);
            ASSERT_EQ(n > 0, m->m_constraint.m_owner != ZV_NULL);
        }
    }
}

TEST(zvpSimpleConstraintContactMgr, ConstraintComesWithTheFirstPointAndGoesWithTheLast)
{
    ContactScene scene;
    zvpSimpleConstraintContactMgr* m = scene.mgr(scene.body(1), scene.body(2));
    // Without points the constraint is outside the world and carries an unset uid, so an empty
    // pair costs the solver nothing.
    EXPECT_EQ(ZV_NULL, m->m_constraint.m_owner);
    EXPECT_EQ(0xFFFFFFFFu, m->m_constraint.m_uid);
    EXPECT_EQ(0, m->m_constraint.getMemorySizeAndFlags()) << "embedded: never freed by references";
    const zvUint16 a = scene.add(m);
    EXPECT_EQ(&scene.m_island, m->m_constraint.m_owner);
    const zvUint16 b = scene.add(m);
    // The constraint stays as long as one point is left, and only the second removal takes it out.
    m->removeContactPoint(a, &scene.m_island);
    EXPECT_EQ(&scene.m_island, m->m_constraint.m_owner);
    m->removeContactPoint(b, &scene.m_island);
    EXPECT_EQ(ZV_NULL, m->m_constraint.m_owner);
}

// A manager whose clean-up only frees may be freed later on another thread: not while a point holds its
// constraint in the island, nor while a listener of the constraint would hear of the deletion.
TEST(zvpSimpleConstraintContactMgr, CleansUpOnAnyThreadOnlyWithoutPointsOrListeners)
{
    ContactScene scene;
    zvpSimpleConstraintContactMgr* m = scene.mgr(scene.body(1), scene.body(2));
    EXPECT_TRUE(m->cleansUpOnAnyThread());
    const zvUint16 id = scene.add(m);
    EXPECT_FALSE(m->cleansUpOnAnyThread());
    m->removeContactPoint(id, &scene.m_island);
    EXPECT_TRUE(m->cleansUpOnAnyThread());
    // The pair has no points here, so the listener alone is the reason for the refusal. Removing
    // it has to make the answer true again.
    zvpConstraintListener listener;
    m->m_constraint.addConstraintListener(&listener);
    EXPECT_FALSE(m->cleansUpOnAnyThread());
    m->m_constraint.removeConstraintListener(&listener);
    EXPECT_TRUE(m->cleansUpOnAnyThread());
}

TEST(zvpSimpleConstraintContactMgr, CapacityAndReservations)
{
    ContactScene scene;
    zvpSimpleConstraintContactMgr* m = scene.mgr(scene.body(1), scene.body(2));
    // Two short of the limit of 255, so that 3 more cannot be reserved but 1 can.
    for (int i = 0; i < 253; ++i)
        scene.add(m);
    zvResult r = ZV_SUCCESS;
    {
        MessageCapture capture;
        m->reserveContactPoints(r, 3);
        EXPECT_EQ(ZV_FAILURE, r);
        m->reserveContactPoints(r, 3);
        // This message is given once per process, so the second failing call adds nothing, and the
        // test has to be the first in the process to cause it.
        EXPECT_EQ(1, capture.countId(0xF0E31234)) << "once per process";
    }
    m->reserveContactPoints(r, 1);
    EXPECT_EQ(ZV_SUCCESS, r);
    // Exactly 1: the two failed reservations left nothing behind.
    EXPECT_EQ(1, m->m_reservedContactPoints);
    // The first point uses up the reservation and the second fills the last place, 253 + 2 = 255.
    // The two after that are refused with a single message, and the count stays.
    scene.add(m);
    EXPECT_EQ(0, m->m_reservedContactPoints) << "a point added while reserved uses the reservation";
    scene.add(m);
    EXPECT_EQ(255, countOf(m));
    MessageCapture capture;
    EXPECT_EQ(ZV_INVALID_CONTACT_POINT, scene.add(m));
    EXPECT_EQ(ZV_INVALID_CONTACT_POINT, scene.add(m));
    EXPECT_EQ(1, capture.countId(0x11FCE585));
    EXPECT_EQ(255, countOf(m));
}

// A manager made, and points added and removed, with each heap request refused in turn: a manager refused
// its atom is not made, a point whose atom (or, past eight points, whose id table) could not grow is not
// added, an atom that could not shrink keeps its points, and the constraint always reads the atom the
// manager holds.
TEST(zvpSimpleConstraintContactMgr, RefusedAtomBlocksLeaveTheAtomAsItWas)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    // Five points make the atom grow up to 8 places; twelve go past eight points and bring in the
    // id table as well.
    for (const int numPoints : {5, 12})
        for (int refuse = 0; refuse < 64; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << numPoints << " points, request " << refuse << " refused");
            // The scene and its bodies are built before the failing heap is installed, so the
            // refusals hit only the manager and its points. The scope also ends before the scene
            // does, so tearing the scene down uses the normal heap.
            ContactScene scene;
            zvpRigidBody* a = scene.body(1);
            zvpRigidBody* b = scene.body(2);
            zvpSimpleConstraintContactMgr::Factory factory(scene.world());
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            zvpContactMgr* made = factory.createContactMgr(*a->getCollidable(), *b->getCollidable(), scene.m_input);
            // The factory answers null when the atom was refused. Nothing was made, so there is
            // nothing to check and the next request is tried.
            if (made == ZV_NULL)
                continue;
            zvpSimpleConstraintContactMgr* m = static_cast<zvpSimpleConstraintContactMgr*>(made);
            // From here on the scene deletes the manager, even if an assertion leaves the test
            // early.
            scene.m_mgrs.push_back(m);
            ASSERT_NE(m->m_contactConstraintData.m_atom, nullptr);
            std::vector<zvUint16> ids;
            for (int i = 0; i < numPoints; ++i)
            {
                const int before = countOf(m);
                const zvUint16 id = scene.add(m, zvReal(i));
                // The count and the returned id must agree: a refused point leaves no half-added
                // record.
                EXPECT_EQ(countOf(m), before + (id != ZV_INVALID_CONTACT_POINT ? 1 : 0));
                if (id != ZV_INVALID_CONTACT_POINT)
                {
                    // Each answered id names its own point.
                    for (const zvUint16 other : ids)
                        EXPECT_NE(other, id);
                    ids.push_back(id);
                }
            }
            // One request is refused in each round, so at least one of the points must have got
            // in.
            ASSERT_FALSE(ids.empty());
            // Removes all but the last point. A shrink that is refused keeps the larger block,
            // which is why the capacity below is only bounded from below.
            for (size_t i = 0; i + 1 < ids.size(); ++i)
                m->removeContactPoint(ids[i], &scene.m_island);
            EXPECT_EQ(countOf(m), 1);
            EXPECT_GE(capacityOf(m), 1);
            EXPECT_NE(m->getContactPoint(ids.back()), nullptr);
            // (The constraint itself may have been refused its room in the world.)
            if (m->m_constraint.m_internal != ZV_NULL)
            {
                EXPECT_EQ(static_cast<zvpConstraintAtom*>(m->m_contactConstraintData.m_atom),
                          m->m_constraint.m_internal->m_atoms);
            }
            // The stored size has to describe the block held now; a failed growth must not leave
            // the size it was aiming for.
            EXPECT_EQ(m->m_contactConstraintData.m_atom->m_sizeOfAllAtoms, m->m_contactConstraintData.m_atomSize);
            // When fewer requests were made than the index of the one to refuse, nothing was
            // refused and all of them have had their turn. A failure stops the loop too, so it is
            // not repeated for later requests.
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
}

// The first point of a pair puts the contact constraint into its island, with each heap request refused in
// turn: a point is only added to an atom whose constraint the island took, and a later point, unrefused,
// brings the constraint in.
TEST(zvpSimpleConstraintContactMgr, APointIsOnlyAddedWithItsConstraintInTheIsland)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    // No upper bound here: the loop ends in the round in which the refused index is no longer
    // reached, or at the first failure.
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse << " refused");
        ContactScene scene;
        zvpSimpleConstraintContactMgr* m = scene.mgr(scene.body(1), scene.body(2));
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvUint16 id;
        {
            // The inner scope restores the normal heap before the checks, so the second point
            // below is added without refusals.
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            id = scene.add(m);
        }
        const bool inIsland = m->m_constraint.m_owner == &scene.m_island;
        // The two must go together. A point without its constraint would be stored but not solved,
        // and a constraint without a point would stay in the island with nothing to remove it.
        EXPECT_EQ(inIsland, id != ZV_INVALID_CONTACT_POINT);
        EXPECT_EQ(inIsland ? 1 : 0, countOf(m));
        const zvUint16 next = scene.add(m, 1.0f);
        EXPECT_NE(ZV_INVALID_CONTACT_POINT, next);
        EXPECT_EQ(&scene.m_island, m->m_constraint.m_owner);
        EXPECT_EQ(inIsland ? 2 : 1, countOf(m));
        m->removeContactPoint(next, &scene.m_island);
        // The first point exists only if its constraint got in; its id is invalid otherwise and
        // must not be removed.
        if (inIsland)
            m->removeContactPoint(id, &scene.m_island);
        EXPECT_EQ(ZV_NULL, m->m_constraint.m_owner);
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

TEST(zvpSimpleConstraintContactMgr, MaterialOfAPoint)
{
    ContactScene scene;
    zvpRigidBody* a = scene.body(1);
    zvpRigidBody* b = scene.body(2);
    a->getMaterial().m_friction = 0.25f;
    b->getMaterial().m_friction = 1.0f;
    a->getMaterial().m_restitution = 0.4f;
    b->getMaterial().m_restitution = 0.9f;
    zvpSimpleConstraintContactMgr* m = scene.mgr(a, b);
    const zvUint16 id = scene.add(m);
    const zvpContactPointProperties* p = m->getContactPointProperties(id);
    // Friction is the geometric mean: sqrt(0.25 * 1.0) = 0.5, where the average would be 0.625.
    // Both sides are encoded, as the stored 8-bit value is coarser than a float.
    EXPECT_EQ(zvUFloat8::encode(0.5f).m_value, p->m_friction.m_value);
    // The same mean gives sqrt(0.4 * 0.9) = 0.6, and 0.6 * 128 = 76.8 is cut down to 76.
    EXPECT_EQ(76, p->m_restitution);
    EXPECT_EQ(0, p->m_maxImpulse.m_value);

    // The new material affects the point added next; a combined restitution of 1.99 is high enough
    // to be reported.
    a->getMaterial().m_restitution = 1.99f;
    b->getMaterial().m_restitution = 1.99f;
    MessageCapture capture;
    scene.add(m);
    EXPECT_EQ(1, capture.countId(0xF0160256));
}

TEST(zvpSimpleConstraintContactMgr, ShapeKeysComeFromTheChainAboveAnInvalidKey)
{
    ContactScene scene;
    // Body A asks for two shape keys per point and B for none, so both extended values below come
    // from A's chain.
    zvpRigidBody* a = scene.body(1, zvpMotion::MOTION_BOX_INERTIA, 2);
    zvpRigidBody* b = scene.body(2);
    zvpSimpleConstraintContactMgr* m = scene.mgr(a, b);
    const zvpCdBody& root = *a->getCollidable();
    // Builds the chain child, parent, grandparent, root. The child's key is invalid and is
    // skipped; the keys above it are stored from the inside out, 7 first and then 3.
    zvpCdBody grandparent(&root);
    grandparent.setShape(scene.m_shape, 3);
    zvpCdBody parent(&grandparent);
    parent.setShape(scene.m_shape, 7);
    zvpCdBody child(&parent);
    child.setShape(scene.m_shape, ZV_INVALID_SHAPE_KEY);
    zvpToiContactPointProperties p = {};
    // Given in the other order, the bodies are put back in the constraint's order.
    EXPECT_EQ(b, m->initContactPointProperties(b->getCollidable(), &child, 10000, p));
    EXPECT_EQ(7u, p.m_extendedUserDatas[0]);
    EXPECT_EQ(3u, p.m_extendedUserDatas[1]);
}

TEST(zvpSimpleConstraintContactMgr, RejectedPointIsRemovedAtOnce)
{
    ContactScene scene;
    zvpRigidBody* a = scene.body(1);
    zvpSimpleConstraintContactMgr* m = scene.mgr(a, scene.body(2));
    RecordingListener listener;
    listener.m_reject = true;
    scene.world()->addContactListener(&listener);
    EXPECT_EQ(ZV_INVALID_CONTACT_POINT, scene.add(m));
    // The point had already been given id 0 when the listener refused it, so its removal is
    // announced as well. Being the only point, it also takes the constraint out of the island.
    ASSERT_EQ(1u, listener.m_removedIds.size());
    EXPECT_EQ(0, listener.m_removedIds[0]);
    EXPECT_EQ(0, countOf(m));
    EXPECT_EQ(ZV_NULL, m->m_constraint.m_owner);
    scene.world()->removeContactListener(&listener);
}

TEST(zvpSimpleConstraintContactMgr, FastPathStoresTheEstimateAndRequestsNothing)
{
    ContactScene scene;
    zvpRigidBody* a = scene.body(1);
    zvpRigidBody* b = scene.body(2);
    // A zero on one body makes the combined restitution zero whatever the other has. Together with
    // the input's permission to skip callbacks and the absence of listeners, this opens the fast
    // path.
    a->getMaterial().m_restitution = 0.0f;
    a->getMotion()->m_linearVelocity.set(0, -3, 0);
    zvpSimpleConstraintContactMgr* m = scene.mgr(a, b);
    scene.m_input.m_allowToSkipConfirmedCallbacks = 1;
    const zvUint16 id = scene.add(m);
    EXPECT_EQ(0, scene.m_island.m_requests);
    const zvReal invMasses = a->getMotion()->getMassInv().getReal() + b->getMotion()->getMassInv().getReal();
    // The estimate is made while adding: 0.2 * 3 / (0.5 + 0.5) = 0.6. It is the formula of the
    // manifold event with a restitution of 0, so skipping the event loses nothing.
    EXPECT_FLOAT_EQ(-0.2f * -3.0f / (invMasses + 1e-10f), m->getContactPointProperties(id)->m_impulseApplied);

    // With some restitution the point might have to bounce, which the fast path does not handle,
    // so the event is requested again.
    a->getMaterial().m_restitution = 0.5f;
    scene.add(m);
    EXPECT_EQ(zvpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT, scene.m_island.m_requests);
}

TEST(zvpSimpleConstraintContactMgr, ProcessContactCallbacksAndChecks)
{
    ContactScene scene;
    zvpRigidBody* a = scene.body(1);
    zvpRigidBody* b = scene.body(2);
    // Set before the manager is made, since it takes its countdown from the bodies.
    a->m_contactPointCallbackDelay = 0;
    b->m_contactPointCallbackDelay = 0;
    zvpSimpleConstraintContactMgr* m = scene.mgr(a, b);
    RecordingListener listener;
    scene.world()->addContactListener(&listener);
    const zvUint16 id0 = scene.add(m, 1.0f);
    const zvUint16 id1 = scene.add(m, 2.0f);
    zvpProcessCollisionOutput& data = *scene.m_output;
    // Fills an output slot as an agent would. The slot number shows in x, so slot 1 gives 6, and a
    // position in the manager can be traced to its slot.
    const auto point = [&](int slot, zvUint16 id, const zvVector4f& normal)
    {
        data.m_contactPoints[slot].m_contact = zvContactPoint(zvVector4f(5.0f + slot, 0, 0), normal);
        data.m_contactPoints[slot].m_contactPointId = id;
    };
    point(0, id0, zvVector4f(0, 1, 0));
    point(1, id1, zvVector4f(0, 1, 0));
    // Marks the end of the filled slots: processContact reads those before it.
    data.m_firstFreeContactPoint = data.m_contactPoints + 2;
    // Adding the points made requests of its own; clearing them leaves those of processContact.
    scene.m_island.m_requests = 0;
    for (int call = 0; call < 3; ++call)
        m->processContact(*a->getCollidable(), *b->getCollidable(), scene.m_input, data);
    EXPECT_EQ(3, listener.m_processed) << "delays 0 fire every call";
    EXPECT_EQ(zvpConstraintAtom::CALLBACK_REQUEST_CONTACT_POINT_CALLBACK, scene.m_island.m_requests);
    // The position went from 2 to 6, so processing copies the new contact into the manager's
    // record.
    EXPECT_FLOAT_EQ(6.0f, m->getContactPoint(id1)->getPosition().getComponent<0>());

    MessageCapture capture;
    // Prepares a bad output on purpose: slot 1 names an id that was just freed and has a normal of
    // length 2, and slot 2 names id0 a second time, so three slots stand against one point. Each
    // message is expected once, and the manager must keep its one point.
    m->removeContactPoint(id1, &scene.m_island);
    point(1, id1, zvVector4f(0, 2, 0));
    point(2, id0, zvVector4f(0, 1, 0));
    data.m_firstFreeContactPoint = data.m_contactPoints + 3;
    m->processContact(*a->getCollidable(), *b->getCollidable(), scene.m_input, data);
    EXPECT_EQ(1, capture.countId(0x456E434E)) << "a free id is skipped";
    EXPECT_EQ(1, capture.countId(0xF0F3EAAD));
    EXPECT_EQ(1, capture.countId(0x31AC481B));
    EXPECT_EQ(1, countOf(m));
    scene.world()->removeContactListener(&listener);
}

TEST(zvpReportContactMgr, PointsToiAndProcessDelays)
{
    ContactScene scene;
    zvpRigidBody* a = scene.body(1);
    zvpRigidBody* b = scene.body(2);
    a->m_contactPointCallbackDelay = 3;
    b->m_contactPointCallbackDelay = 5;
    zvpReportContactMgr* m = new zvpReportContactMgr(scene.world(), a, b);
    // The shorter of the two delays counts, here 3 and not 5.
    EXPECT_EQ(3, m->m_processCallbackCountdown);
    RecordingListener listener;
    scene.world()->addContactListener(&listener);

    zvContactPoint cp(zvVector4f(0, 0, 0), zvVector4f(0, 1, 0));
    // Both points get id 0, because this manager passes points on to listeners and does not store
    // them.
    EXPECT_EQ(
        0, m->addContactPoint(*a->getCollidable(), *b->getCollidable(), scene.m_input, *scene.m_output, ZV_NULL, cp));
    EXPECT_EQ(
        0, m->addContactPoint(*a->getCollidable(), *b->getCollidable(), scene.m_input, *scene.m_output, ZV_NULL, cp));
    // Sets a known start, so the calls below can be counted. Calls 1 to 3 take the countdown from
    // 3 to 0, call 4 fires and reloads it, so the callback comes every fourth call.
    m->m_processCallbackCountdown = 3;
    std::vector<int> fired;
    for (int call = 1; call <= 12; ++call)
    {
        const int before = listener.m_processed;
        m->processContact(*a->getCollidable(), *b->getCollidable(), scene.m_input, *scene.m_output);
        if (listener.m_processed != before)
            fired.push_back(call);
    }
    EXPECT_EQ((std::vector<int>{4, 8, 12}), fired);

    zvpToiContactPointProperties p = {};
    // Non-zero values on purpose: the manager must overwrite friction and restitution and not keep
    // what the caller left there.
    p.m_friction = zvUFloat8::encode(1.0f);
    p.m_restitution = 9;
    zvReal projected = -2.0f;
    // The projected velocity is passed in and out, so the listener's 42 has to come back to the
    // caller.
    listener.m_setProjectedVelocity = true;
    EXPECT_EQ(0, m->addToi(*a->getCollidable(), *b->getCollidable(), scene.m_input, *scene.m_output, 0.5f, cp,
                           zvpGskCache(), projected, p));
    EXPECT_EQ(0, p.m_friction.m_value);
    EXPECT_EQ(0, p.m_restitution);
    EXPECT_EQ(zvpContactPointProperties::CONTACT_IS_NEW, p.m_flags);
    EXPECT_FLOAT_EQ(42.0f, projected);
    listener.m_reject = true;
    projected = -2.0f;
    // A result of 1 means rejected. The listener still writes 42 into the event here, but that
    // value must stay in the event.
    EXPECT_EQ(1, m->addToi(*a->getCollidable(), *b->getCollidable(), scene.m_input, *scene.m_output, 0.5f, cp,
                           zvpGskCache(), projected, p));
    EXPECT_FLOAT_EQ(-2.0f, projected) << "a rejected point leaves the caller's value";
    EXPECT_EQ(ZV_INVALID_CONTACT_POINT, m->addContactPoint(*a->getCollidable(), *b->getCollidable(), scene.m_input,
                                                           *scene.m_output, ZV_NULL, cp));
    // As with the other manager, a rejected point is announced as removed, under the id 0 that all
    // points have here.
    EXPECT_EQ(0, listener.m_removedIds.back());
    scene.world()->removeContactListener(&listener);
    // This manager was not made by the scene, so the test has to let it go itself, after the
    // listener is gone.
    m->cleanup();
}

TEST(zvpSimpleConstraintContactMgr, EarliestToiIsOfferedByItsSourcesAndAcceptedUnlessDisabled)
{
    ContactScene scene;
    zvpRigidBody* a = scene.body(1);
    zvpRigidBody* b = scene.body(2);
    zvpSimpleConstraintContactMgr* m = scene.mgr(a, b);
    RecordingListener listener;
    scene.world()->addContactListener(&listener);
    a->addContactListener(&listener);
    // The braces zero the flags, so the first call meets an enabled point.
    zvpToiEvent event{};
    event.m_entities[0] = a;
    event.m_entities[1] = b;
    event.m_contactMgr = m;
    zvReal rotateNormal = 0.0f;
    EXPECT_TRUE(m->fireCallbacksForEarliestToi(event, rotateNormal));
    // The listener is registered twice and hears the event twice, first for the world and then for
    // body A. B has no listener and adds no entry.
    EXPECT_EQ(listener.m_sources, (std::vector<int>{zvpCollisionEvent::SOURCE_WORLD, zvpCollisionEvent::SOURCE_A}));
    // Listeners get the event's own point and not a copy.
    EXPECT_EQ(listener.m_points.back(), &event.m_contactPoint);
    // Disabling the point turns the answer to false, which tells the caller not to go through with
    // this impact.
    event.m_contactPointProperties.m_flags = zvpContactPointProperties::CONTACT_IS_DISABLED;
    EXPECT_FALSE(m->fireCallbacksForEarliestToi(event, rotateNormal));
    a->removeContactListener(&listener);
    scene.world()->removeContactListener(&listener);
}

// A pair's first points added through a job's deferred owner, whose add command then runs under each heap
// request refused in turn: refused, the pair's next point puts the constraint in again, whether it comes
// through the body's island or through the next job's owner (the pair kept its points outside the island
// for good before).
TEST(zvpSimpleConstraintContactMgr, ARefusedDeferredAddIsMadeAgainByTheNextPoint)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    const auto run = [](ContactScene& scene, zvpDeferredConstraintOwner& deferred)
    {
        const zvpPhysicsCommandQueue& q = deferred.getCommands();
        // The commands are played back with the world's critical operations locked; the count goes
        // back to its old value afterwards.
        scene.world()->m_criticalOperationsLockCount++;
        zvpPhysicsCommandMachine::processCommands(scene.world(), q.begin(), q.m_size);
        scene.world()->m_criticalOperationsLockCount--;
    };
    for (const bool nextInAJob : {false, true})
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << (nextInAJob ? "job" : "island") << ", request " << refuse
                                            << " refused");
            ContactScene scene;
            zvpSimpleConstraintContactMgr* m = scene.mgr(scene.body(1), scene.body(2));
            zvpDeferredConstraintOwner first;
            // Points added from now on leave their constraint with this owner, which queues the
            // add instead of carrying it out. The points are stored at once, but m_owner stays
            // null until the queue runs.
            scene.m_output->m_constraintOwner = &first;
            // Two points of one entry make one add.
            ASSERT_NE(ZV_INVALID_CONTACT_POINT, scene.add(m));
            ASSERT_NE(ZV_INVALID_CONTACT_POINT, scene.add(m, 0.5f));
            first.finishEntry();
            // Exactly one command for two points. The second point must notice that the add is
            // already waiting, although the constraint does not have an owner yet.
            ASSERT_EQ(first.getCommands().m_size, int(sizeof(zvpPhysicsCommand)));
            ASSERT_EQ(ZV_NULL, m->m_constraint.m_owner);
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            {
                zvTest::MessageCapture capture;
                zvTest::ScopedHeap scope(refusing);
                run(scene, first);
            }
            // The refused request kept the constraint out while its two points stay in the
            // manager. This is the state in which the next point has to try again even though it
            // is not the first one.
            if (m->m_constraint.m_owner == ZV_NULL)
            {
                zvpDeferredConstraintOwner next;
                scene.m_output->m_constraintOwner = nextInAJob ? static_cast<zvpConstraintOwner*>(&next)
                                                               : static_cast<zvpConstraintOwner*>(&scene.m_island);
                EXPECT_NE(ZV_INVALID_CONTACT_POINT, scene.add(m, 1.0f));
                // When the island is the owner, next stays empty and running it does nothing, so
                // both variants can share these lines.
                next.finishEntry();
                run(scene, next);
                // next is about to go out of scope, so the output must not keep pointing to it.
                scene.m_output->m_constraintOwner = &scene.m_island;
            }
            EXPECT_EQ(&scene.m_island, m->m_constraint.m_owner) << "the pair's points stay outside the island";
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
}
