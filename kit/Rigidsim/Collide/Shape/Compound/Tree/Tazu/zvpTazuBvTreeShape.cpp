/*
 * Puts a compiled code in front of a shape collection: the code finds candidate children and the
 * collection supplies the shapes. Ray casts pass the child's container to a machine that walks
 * m_code, while box queries first clip to the domain and only gather keys. A null or empty code
 * makes casts miss and queries find nothing. The box and the container come straight from the
 * child, so they work without a code.
 */
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>

#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuIntAabbVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuLongRayVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuRayBundleVirtualMachine.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

zvpTazuBvTreeShape::zvpTazuBvTreeShape(const zvpShapeCollection* child, const zvpTazuCode* code)
    : zvTazuBvTreeShapeBase(zvcdShapeType::TAZU, code), m_child(child), m_childSize(0)
{
}

zvpTazuBvTreeShape::~zvpTazuBvTreeShape() {}

const zvpShapeContainer* zvpTazuBvTreeShape::getChildContainer() const
{
    const zvpShape* child = m_child.getChild();
    return child ? child->getContainer() : ZV_NULL;
}

void zvpTazuBvTreeShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    if (const zvpShape* child = m_child.getChild())
        child->getAabb(localToWorld, tolerance, out);
    else
        out.setEmpty();
}

const zvpShapeContainer* zvpTazuBvTreeShape::getContainer() const
{
    return getChildContainer();
}

// The walks run on m_code itself: the copies describe the same data, and the
// code cannot go away while this shape holds its reference.

bool zvpTazuBvTreeShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    // A miss without a walk; output is left as the caller passed it.
    if (!hasCode())
        return false;
    ZV_TIMER_BEGIN("TtrcTazu");
    zvpTazuRayVirtualMachine machine;
    const bool hit = machine.castRay(getChildContainer(), m_code, input, output);
    ZV_TIMER_END();
    return hit;
}

void zvpTazuBvTreeShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                              zvpRayHitCollector& collector) const
{
    if (!hasCode())
        return;
    ZV_TIMER_BEGIN("TtrcTazu");
    zvpTazuRayVirtualMachine machine;
    machine.castRayWithCollector(getChildContainer(), m_code, input, cdBody, collector);
    ZV_TIMER_END();
}

zvVector4fComparison zvpTazuBvTreeShape::castRayBundle(const zvpShapeRayBundleCastInput& input,
                                                       zvpShapeRayBundleCastOutput& output,
                                                       zvVector4fComparison mask) const
{
    if (!hasCode())
    {
        // No lane set means that no ray of the bundle hit.
        zvVector4fComparison none;
        none.set<zvVector4ComparisonMask::MASK_NONE>();
        return none;
    }
    ZV_TIMER_BEGIN("TtrcBundleTazu");
    zvpTazuRayBundleVirtualMachine machine;
    const zvVector4fComparison hits = machine.castRayBundle(getChildContainer(), m_code, input, &output, mask);
    ZV_TIMER_END();
    return hits;
}

void zvpTazuBvTreeShape::queryAabb(const zvAabb& aabb, zvArray<zvpShapeKey>& hits) const
{
    ZV_ASSERT(0xcf45fede, m_code != ZV_NULL, "You can not supply a null TazuCode. Was the TAZU setup correctly?.");
    zvAabb clipped;
    // A box outside the domain, or one with NaN in x, y or z, ends here and leaves hits unchanged.
    // The machine therefore gets only boxes within the code's domain.
    if (!hasCode() || !clipToDomain(aabb, clipped))
        return;
    zvpTazuIntAabbVirtualMachine_queryAabb(m_code, clipped, hits);
}

zvUint32 zvpTazuBvTreeShape::queryAabbImpl(const zvAabb& aabb, zvpShapeKey* hits, int maxNumKeys) const
{
    zvAabb clipped;
    if (!hasCode() || !clipToDomain(aabb, clipped))
        return 0;
    // A null buffer or a negative maxNumKeys counts as no room at all, so the call only counts
    // keys.
    const int capacity = hits ? zvMax2(maxNumKeys, 0) : 0;
    // Starts over the caller's buffer; once it is full the array moves to
    // storage of its own, which leaves the first keys where the caller wants them.
    zvArray<zvpShapeKey> keys(hits, 0, capacity);
    zvpTazuIntAabbVirtualMachine_queryAabb(m_code, clipped, keys);
    // Includes the keys that did not fit. With room for 4 and 10 found, hits holds the first 4 and
    // the answer is 10, so the caller must compare the answer with maxNumKeys before reading. A
    // count-only call that finds keys raises the warning as well.
    const zvUint32 numKeys = zvUint32(keys.getSize());
    if (numKeys > zvUint32(capacity))
        ZV_WARN(0x67756543, "Hit array is too small and some zvpShapeKeys have been ignored.");
    return numKeys;
}

void zvpTazuBvTreeShape::queryObb(const zvTransformf& transform, const zvVector4f& halfExtents, zvReal tolerance,
                                  zvArray<zvpShapeKey>& hits) const
{
    ZV_ASSERT(0xcf45fedd, m_code != ZV_NULL, "You can not supply a null TazuCode. Was the TAZU setup correctly?.");
    if (!hasCode())
        return;
    // The oriented box goes to the machine as it is, without the clipping done for aligned boxes.
    zvpTazuObbVirtualMachine_queryObb(m_code, transform, halfExtents, tolerance, hits);
}

int zvpTazuBvTreeShape::calcSizeForSpu(const CalcSizeForSpuInput& input, int) const
{
    // A null code is treated like one whose build type was never set, and ends at the last
    // warning. Each refusal answers -1.
    const int buildType = m_code ? int(m_code->m_buildType) : int(zvpTazuCode::BUILD_NOT_SET);
    if (buildType == zvpTazuCode::BUILT_WITH_CHUNK_SUBDIVISION)
    {
        const zvpShape* child = m_child.getChild();
        // A missing child is refused like one that cannot be processed. The child may take up to
        // 256 bytes: 256 passes, 257 does not.
        const int childSize = child ? child->calcSizeForSpu(input, 256) : -1;
        if (childSize < 0)
        {
            ZV_WARN(0xdbc05911, "zvpTazuBvTreeShape child cannot be processed on SPU.");
            return -1;
        }
        if (childSize > 256)
        {
            ZV_WARN(0xdbc05912, "zvpTazuBvTreeShape child will not fit on SPU.");
            return -1;
        }
        // Written from a const method, so concurrent calls on one shape write the same field. A
        // refused call leaves the earlier value in place.
        m_childSize = childSize;
        // Counts this shape alone, 112 bytes; the child's size is only kept in m_childSize.
        return int(sizeof(zvpTazuBvTreeShape));
    }
    if (buildType == zvpTazuCode::BUILT_WITHOUT_CHUNK_SUBDIVISION)
    {
        ZV_WARN(0xdafe5c0d, "Can't put this shape onto the SPU. You should build the TAZU with "
                            "zvpTazuCompilerInput::m_enableChunkSubdivision = true.");
        return -1;
    }
    // Reached when the type is neither of the two that buildTazuCode records.
    ZV_WARN(0x54e4345d, "TAZU code build type not correctly. Forcing this shape onto PPU");
    return -1;
}
