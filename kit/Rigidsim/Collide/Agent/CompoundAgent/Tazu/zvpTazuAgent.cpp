/*
 * Picks which of two Tazu trees is queried, and sweeps a box through a Tazu code for the agentless
 * linear cast. The sweep runs wholly in the tree's space: body A's box and the path are brought
 * there first, then the virtual machine walks the code and feeds the collectors.
 */
#include <Rigidsim/Collide/Agent/CompoundAgent/Tazu/zvpTazuAgent.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/zvpCompoundAgentUtil.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuAabbCastVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

namespace
{
    // The cast is unchecked, so the body must carry a Tazu tree; the result may be null.
    const zvpTazuCode* codeOf(const zvpCdBody& body)
    {
        return static_cast<const zvTazuBvTreeShapeBase*>(body.getShape())->getCode();
    }

    int codeLengthOf(const zvpCdBody& body)
    {
        const zvpTazuCode* code = codeOf(body);
        ZV_ASSERT(0xEC6C2E4D, code != ZV_NULL, "No TAZU Code in a TazuBvTreeShape.");
        return code ? code->m_data.getSize() : 0;
    }
} // namespace

zvpCollisionAgent* zvpTazuAgent::createForTwoTrees(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                   const zvpCollisionInput&, zvpContactMgr* mgr)
{
    const int lengthA = codeLengthOf(bodyA);
    const int lengthB = codeLengthOf(bodyB);
    // Unflipped queries B, flipped queries A. Lengths 300 and 500 query B; 500 and 500 query A.
    return lengthA < lengthB ? createAgent<zvpTazuAgent>(mgr) : createAgentFlipped<zvpTazuAgent>(mgr);
}

void zvpTazuAgent::queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                   const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                   zvpCdPointCollector* startCollector)
{
    ZV_TIMER_BEGIN("TtTazu");
    zvTransformf bTa;
    bTa.setMulInverseMul(bodyB.getTransform(), bodyA.getTransform());
    zvAabb box;
    bodyA.getShape()->getAabb(bTa, input.m_tolerance, box);
    zvpTazuAabbCastVirtualMachine::zvpAabbCastInput query;
    box.getHalfExtents(query.m_halfExtents);
    // The centre must be taken before the tolerance widens the half extents. A box from 1 to 3 has
    // half extent 1 and centre 2; with 0.1 added first, the start would land at 2.1.
    query.m_start.setAdd(box.m_min, query.m_halfExtents);
    zvVector4f path;
    // The path is a direction, so only B's rotation is undone, not its translation.
    path.setRotatedInverseDir(bodyB.getTransform().getRotation(), input.m_path);
    query.m_end.setAdd(query.m_start, path);
    const zvVector4f tolerance(input.m_tolerance, input.m_tolerance, input.m_tolerance, 0.0f);
    query.m_halfExtents.add(tolerance);
    query.m_collisionInput = &input;
    query.m_castBody = &bodyA;
    query.m_tazuBody = &bodyB;
    query.m_code = codeOf(bodyB);
    query.m_container = bodyB.getShape()->getContainer();
    // A tree without code reports no hits, and control still reaches the timer's end below.
    if (query.m_code)
    {
        zvpTazuAabbCastVirtualMachine machine;
        machine.aabbCast(query, castCollector, startCollector);
    }
    ZV_TIMER_END();
}

void zvpTazuAgent::queryLinearCastFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                          zvpCdPointCollector* startCollector)
{
    zvpFlippedLinearCast<queryLinearCast>(bodyA, bodyB, input, castCollector, startCollector);
}

void zvpTazuAgent::registerAgent(zvpCollisionDispatcher* dispatcher)
{
    // Only the pair of two trees needs the length comparison, hence its own create function.
    registerTreeVariant(dispatcher, zvcdShapeType::TAZU, zvpBvTreeAgent::createFlipped, zvpBvTreeAgent::create,
                        createForTwoTrees, queryLinearCast, queryLinearCastFlipped, false);
}
