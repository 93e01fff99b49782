/*
 * Checks the mapper that builds one powered chain for each pair of end bodies and passes changes
 * made to an original constraint on to every chain containing it. A link stands for an original
 * constraint, and its targets name the places in the chains where that constraint ended up. The
 * fixture's two chains both begin with the same constraint, so a single call on link 0 must reach
 * two places. The tests also follow motor reference counts, both when chains share motors and when
 * they own clones.
 */
#include <Rigidsim/Utilities/Constraint/Chain/zvpPoweredChainMapper.h>

#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Support/zvTestSupport.h>

#include "../zvpConstraintToolsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvpPoweredChainMapper Mapper;

    /// A motor without a force range, as an application might write one.
    class PlainMotor : public zvpConstraintMotor
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(PlainMotor)
        PlainMotor() { m_type = TYPE_CALLBACK; }
        zvpConstraintMotor* clone() const override { return new PlainMotor(*this); }
    };

    /// An application's own limited-force motor: it takes force limits whatever its type says.
    class CustomLimitedMotor : public zvpLimitedForceConstraintMotor
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(CustomLimitedMotor)
        CustomLimitedMotor() { m_type = TYPE_CALLBACK; }
        zvpConstraintMotor* clone() const override { return new CustomLimitedMotor(*this); }
    };

    /// Bodies 0 to 5: limited hinges k0 (0-1), k1 (1-2), k2 (1-3), k3 (3-4); body 5 is unconnected. The pairs
    /// (0, 2) and (0, 3) share k0, and k3 lies on neither path.
    struct Fork : zvTest::Bodies
    {
        Fork()
        {
            for (int i = 0; i < 6; ++i)
                body(zvVector4f(zvReal(i), 0, 0));
            // All four hinges are given this one motor. Without duplication the chains refer to it
            // directly, so its count and its force limits show what the mapper does.
            m_motor = new zvpPositionConstraintMotor();
            const int ends[4][2] = {{0, 1}, {1, 2}, {1, 3}, {3, 4}};
            for (const auto& e : ends)
            {
                zvpLimitedHingeConstraintData* data = new zvpLimitedHingeConstraintData();
                data->setInBodySpace(zvVector4f(0.5f, 0, 0), zvVector4f(-0.5f, 0, 0), zvVector4f(0, 0, 1),
                                     zvVector4f(0, 0, 1), zvVector4f(1, 0, 0), zvVector4f(1, 0, 0));
                data->setMotor(m_motor);
                m_list.pushBack(constraint(m_bodies[e[0]], m_bodies[e[1]], data));
            }
            // The order of the pairs fixes the chain indices: chain 0 runs from body 0 to 2, chain
            // 1 from body 0 to 3.
            addPair(0, 2);
            addPair(0, 3);
        }
        ~Fork() { m_motor->removeReference(); }

        void addPair(int start, int end) { m_pairs.pushBack({m_bodies[start], m_bodies[end]}); }
        Mapper* create(bool limits, bool duplicate, zvArray<zvpConstraintInstance*>* unlinked = ZV_NULL)
        {
            return Mapper::create({limits, duplicate}, m_list, m_pairs, unlinked);
        }

        zvpPositionConstraintMotor* m_motor;
        zvArray<zvpConstraintInstance*> m_list;
        zvArray<Mapper::ChainEndpoints> m_pairs;
    };

    // Follows a target to the link record it names inside its chain.
    const zvpPoweredChainData::ConstraintInfo& record(const Mapper::Target& t)
    {
        return t.m_chain->m_infos[t.m_infoIndex];
    }
    const zvpPoweredChainData* dataOf(const Mapper* mapper, int chain)
    {
        return static_cast<const zvpPoweredChainData*>(mapper->m_chains[chain]->getData());
    }
} // namespace

TEST(zvpPoweredChainMapper, SharedLinksHaveOneTargetPerChainInPairOrder)
{
    Fork s;
    zvArray<zvpConstraintInstance*> unlinked;
    Mapper* mapper = s.create(true, false, &unlinked);
    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ(mapper->getReferenceCount(), 1);
    ASSERT_EQ(mapper->m_chains.getSize(), 2);
    ASSERT_EQ(mapper->m_links.getSize(), 4);

    // {first target, count} per link, and the targets: k0 in both chains, then k1, then k2.
    const int expected[4][2] = {{0, 2}, {2, 1}, {3, 1}, {4, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(mapper->m_links[i].m_firstTargetIdx, expected[i][0]) << i;
        EXPECT_EQ(mapper->m_links[i].m_numTargets, expected[i][1]) << i;
    }
    ASSERT_EQ(mapper->m_targets.getSize(), 4);
    // k0 is at position 0 in both chains. k1 is at position 1 of chain 0, and k2 at position 1 of
    // chain 1.
    const Mapper::Target targets[4] = {{const_cast<zvpPoweredChainData*>(dataOf(mapper, 0)), 0},
                                       {const_cast<zvpPoweredChainData*>(dataOf(mapper, 1)), 0},
                                       {const_cast<zvpPoweredChainData*>(dataOf(mapper, 0)), 1},
                                       {const_cast<zvpPoweredChainData*>(dataOf(mapper, 1)), 1}};
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ(mapper->m_targets[t].m_chain, targets[t].m_chain) << t;
        EXPECT_EQ(mapper->m_targets[t].m_infoIndex, targets[t].m_infoIndex) << t;
    }
    ASSERT_EQ(unlinked.getSize(), 1);
    EXPECT_EQ(unlinked[0], s.m_list[3]);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(mapper->m_links[i].m_limitConstraint, nullptr) << i;
        EXPECT_EQ(mapper->m_links[i].m_limitConstraint->getData()->getType(),
                  zvpConstraintData::CONSTRAINT_TYPE_HINGE_LIMITS);
    }
    EXPECT_EQ(mapper->m_links[3].m_limitConstraint, nullptr) << "no chain passes through k3";

    // One call reaches both chains.
    zvpPositionConstraintMotor* other = new zvpPositionConstraintMotor();
    mapper->setMotor(0, 1, other);
    for (int t = 0; t < 2; ++t)
    {
        EXPECT_EQ(record(mapper->m_targets[t]).m_motors[1], other);
        // Only the slot that was named changes; the other motors of the same link stay.
        EXPECT_EQ(record(mapper->m_targets[t]).m_motors[0], s.m_motor);
    }
    EXPECT_EQ(record(mapper->m_targets[2]).m_motors[1], s.m_motor) << "other links keep theirs";
    zvQuaternionf q;
    q.setAxisAngle(zvVector4f(0, 1, 0), 0.7f);
    mapper->setTargetOrientation(0, q);
    for (int t = 0; t < 2; ++t)
    {
        zvQuaternionf expectedFrame;
        // The call takes the orientation between the bodies, while the chain stores m_aTc, which
        // also contains the link's own frame m_bTc. The expected value is therefore q times m_bTc.
        expectedFrame.setMul(q, record(mapper->m_targets[t]).m_bTc);
        EXPECT_NE(record(mapper->m_targets[t]).m_aTc.m_vec.allEqual<4>(expectedFrame.m_vec, zvSimdReal(1e-6f)), 0);
    }

    const int motorCount = s.m_motor->getReferenceCount();
    mapper->removeReference();
    // Both chains held this motor, so a count of 1 shows that releasing the mapper released the
    // chains and their motors too.
    EXPECT_EQ(other->getReferenceCount(), 1);
    EXPECT_LT(s.m_motor->getReferenceCount(), motorCount);
    other->removeReference();
}

TEST(zvpPoweredChainMapper, ForceLimitsAreSharedAmongLimitedForceMotors)
{
    Fork s;
    Mapper* mapper = s.create(false, true);
    ASSERT_NE(mapper, nullptr);
    zvArray<zvpConstraintMotor*> motors;
    mapper->getMotors(0, 2, motors);
    ASSERT_EQ(motors.getSize(), 2);
    EXPECT_NE(motors[0], motors[1]) << "each chain has its own clones";
    // Link 0 has two targets, so the limits are split between them: -10 and 10 become -5 and 5 per
    // motor, and together the chains still have the full force.
    mapper->setForceLimits(0, 2, -10.0f, 10.0f);
    for (zvpConstraintMotor* m : motors)
    {
        const zvpLimitedForceConstraintMotor* limited = static_cast<const zvpLimitedForceConstraintMotor*>(m);
        EXPECT_EQ(limited->m_minForce, -5.0f);
        EXPECT_EQ(limited->m_maxForce, 5.0f);
    }

    // A motor without the fields is reported and left alone; an application's limited-force motor qualifies.
    PlainMotor* plain = new PlainMotor();
    // Both motor classes here set the same type value, so the type alone cannot tell which of them
    // has force limits.
    CustomLimitedMotor* custom = new CustomLimitedMotor();
    // The slot holds a reference, so the motor is exchanged through replaceMotor and not by plain
    // assignment.
    zvpConstraintMotor::replaceMotor(
        const_cast<zvpPoweredChainData::ConstraintInfo&>(record(mapper->m_targets[0])).m_motors[0], plain);
    zvpConstraintMotor::replaceMotor(
        const_cast<zvpPoweredChainData::ConstraintInfo&>(record(mapper->m_targets[1])).m_motors[0], custom);
    {
        zvTest::MessageCapture capture;
        mapper->setForceLimits(0, 0, -4.0f, 8.0f);
        EXPECT_EQ(capture.countId(0xAD67D9A1), 1);
    }
    // The limits are still divided by the two targets although the plain motor takes no share: -4
    // and 8 become -2 and 4.
    EXPECT_EQ(custom->m_minForce, -2.0f);
    EXPECT_EQ(custom->m_maxForce, 4.0f);
    mapper->removeReference();
    plain->removeReference();
    custom->removeReference();
}

TEST(zvpPoweredChainMapper, ResettingAHeldMotorKeepsItAndNullEmptiesTheSlots)
{
    Fork s;
    Mapper* mapper = s.create(false, true);
    ASSERT_NE(mapper, nullptr);
    zvArray<zvpConstraintMotor*> motors;
    mapper->getMotors(1, 0, motors);
    ASSERT_EQ(motors.getSize(), 1);
    zvpConstraintMotor* held = motors[0];
    EXPECT_EQ(held->getReferenceCount(), 1) << "the chain holds the clone alone";
    // The slot holds the only reference to this motor. If the old motor were released before the
    // new one is referenced, the motor would be destroyed while being set again.
    mapper->setMotor(1, 0, held);
    EXPECT_EQ(held->getReferenceCount(), 1);
    EXPECT_EQ(record(mapper->m_targets[2]).m_motors[0], held);

    mapper->setMotor(0, 0, ZV_NULL);
    for (int t = 0; t < 2; ++t)
        EXPECT_EQ(record(mapper->m_targets[t]).m_motors[0], nullptr);
    // One capture serves both calls below; their different ids keep the counts apart.
    zvTest::MessageCapture capture;
    motors.clear();
    mapper->getMotors(0, 0, motors);
    EXPECT_TRUE(motors.isEmpty());
    EXPECT_EQ(capture.countId(0xAD67885D), 2) << "once per target";
    mapper->setForceLimits(0, 0, -1.0f, 1.0f);
    EXPECT_EQ(capture.countId(0xAD67D9A1), 0) << "nothing to limit";
    mapper->removeReference();
}

TEST(zvpPoweredChainMapper, OutOfRangeIndicesAreReportedAndIgnored)
{
    Fork s;
    Mapper* mapper = s.create(false, false);
    ASSERT_NE(mapper, nullptr);
    const int motorCount = s.m_motor->getReferenceCount();
    struct Case
    {
        int m_link, m_motor;
        zvUint32 m_id;
    } cases[] = {{-1, 0, 0x2C62B004}, {4, 0, 0x2C62B004}, {0, 3, 0x2C62B005}, {0, -1, 0x2C62B005}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_link << ", " << c.m_motor);
        zvTest::MessageCapture capture;
        mapper->setMotor(c.m_link, c.m_motor, ZV_NULL);
        zvArray<zvpConstraintMotor*> motors;
        mapper->getMotors(c.m_link, c.m_motor, motors);
        mapper->setForceLimits(c.m_link, c.m_motor, -1.0f, 1.0f);
        // One message from each of the three calls: set, get and limit.
        EXPECT_EQ(capture.countId(c.m_id), 3);
        EXPECT_TRUE(motors.isEmpty());
        EXPECT_EQ(s.m_motor->getReferenceCount(), motorCount);
        // The chains use the fixture's motor itself, so limits written despite the bad index would
        // change this value.
        EXPECT_EQ(s.m_motor->m_maxForce, 1000000.0f);
    }
    zvTest::MessageCapture capture;
    mapper->setTargetOrientation(4, zvQuaternionf::getIdentity());
    EXPECT_EQ(capture.countId(0x2C62B004), 1);
    mapper->removeReference();
}

TEST(zvpPoweredChainMapper, AnUnlinkedPairReleasesEverythingBuilt)
{
    Fork s;
    // Body 5 has no constraints, so this third pair cannot be linked, while the first two can. One
    // bad pair makes the whole creation fail.
    s.addPair(2, 5);
    std::vector<int> bodyCounts;
    for (zvpRigidBody* b : s.m_bodies)
        bodyCounts.push_back(b->getReferenceCount());
    const int motorCount = s.m_motor->getReferenceCount();
    zvArray<zvpConstraintInstance*> unlinked;
    zvTest::MessageCapture capture;
    EXPECT_EQ(s.create(true, false, &unlinked), nullptr);
    EXPECT_EQ(capture.countId(0xABBAAA88), 1);
    EXPECT_TRUE(capture.contains("Cannot find a chain of constraints linking one of the entity pairs."));
    // The list of unused constraints stays empty on failure, although no pair's path uses k3.
    EXPECT_TRUE(unlinked.isEmpty());
    // Chains and limit constraints already made for the good pairs must have given back their
    // references to bodies and motors.
    for (size_t i = 0; i < s.m_bodies.size(); ++i)
        EXPECT_EQ(s.m_bodies[i]->getReferenceCount(), bodyCounts[i]) << i;
    EXPECT_EQ(s.m_motor->getReferenceCount(), motorCount);
}
