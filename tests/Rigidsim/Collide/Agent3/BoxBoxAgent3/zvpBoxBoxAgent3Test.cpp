/*
 * Takes one resting box pair through the box-box agent's whole life: create, process, removal and
 * commit of contact ids, a second process and cleanup. The manifold lies in the agent's own data
 * bytes, so the test edits and reads it in place. After the steps it is checked against the
 * entry's contact count and the ids live in the recording manager.
 */
#include <Rigidsim/Collide/Agent3/BoxBoxAgent3/zvpBoxBoxAgent3.h>

#include <Rigidsim/Collide/Agent3/zvpAgent3TestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>

#include <gtest/gtest.h>

namespace
{
    // A base listed ahead of Agent3Pair, so that m_box is built before the pair's constructor
    // takes its address.
    struct Boxes
    {
        zvpBoxShape m_box{zvVector4f(0.5f, 0.5f, 0.5f), 0.0f};
    };
    /// Two unit boxes, B resting 0.01 deep on A.
    struct BoxOnBox : Boxes, zvTest::Agent3Pair
    {
        // The half extents add up to 1.0 and the centres lie 0.99 apart, hence the distance of
        // -0.01.
        BoxOnBox() : Agent3Pair(&m_box, &m_box, zvVector4f(0, 0.99f, 0), false) {}
        zvpBoxBoxManifold& manifold() { return *reinterpret_cast<zvpBoxBoxManifold*>(data()); }
    };
} // namespace

TEST(zvpBoxBoxAgent3, ManifoldInTheEntryAndItsIdOperations)
{
    BoxOnBox p;
    EXPECT_EQ(64, p.create());
    EXPECT_EQ(0, p.entry()->m_numContactPoints);
    EXPECT_EQ(64, p.process());
    ASSERT_EQ(4, p.numPoints());
    EXPECT_EQ(4, p.entry()->m_numContactPoints);
    EXPECT_NEAR(-0.01f, p.minDistance(), 1e-5f);
    zvpBoxBoxManifold& m = p.manifold();
    ASSERT_EQ(4, m.m_numPoints);

    const zvUint16 gone = m.m_contactPoints[1].m_contactPointId;
    zvpBoxBoxAgent3_removePoint(p.entry(), p.data(), 999); // unknown: nothing
    EXPECT_EQ(4, p.entry()->m_numContactPoints);
    zvpBoxBoxAgent3_removePoint(p.entry(), p.data(), gone);
    EXPECT_EQ(3, m.m_numPoints);
    EXPECT_EQ(3, p.entry()->m_numContactPoints);
    EXPECT_FALSE(m.isComplete());
    p.m_mgr.m_live.erase(gone); // the caller removed it from the manager

    const zvUint16 held = m.m_contactPoints[0].m_contactPointId;
    // A slot with the invalid id counts as waiting, which is what commitPotential looks for.
    m.m_contactPoints[0].m_contactPointId = ZV_INVALID_CONTACT_POINT;
    zvpBoxBoxAgent3_commitPotential(p.entry(), p.data(), held);
    EXPECT_EQ(held, m.m_contactPoints[0].m_contactPointId);
    const zvpBoxBoxManifold before = m;
    zvpBoxBoxAgent3_commitPotential(p.entry(), p.data(), 77); // none waits
    EXPECT_EQ(0, std::memcmp(&before, &m, sizeof(m)));

    // The next step outputs what the manifold holds, every point with a live id.
    p.process();
    EXPECT_EQ(p.numPoints(), p.entry()->m_numContactPoints);
    EXPECT_EQ(size_t(p.numPoints()), p.m_mgr.m_live.size());
    p.cleanup();
    EXPECT_TRUE(p.m_mgr.m_live.empty());
    EXPECT_EQ(0, m.m_numPoints);
    EXPECT_EQ(0, p.entry()->m_numContactPoints);
}
