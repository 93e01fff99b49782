#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>

#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>

namespace
{
    /// The first palette index past its palette among the runs' words, or null.
    const char* findPaletteFault(const zvpBvCompressedMeshShape& shape)
    {
        const int numFilterInfos = shape.m_collisionFilterInfoPalette.getSize();
        const int numUserData = shape.m_userDataPalette.getSize();
        const int numStrings = shape.m_userStringPalette.getSize();
        for (const zvpBvCompressedMeshShapeTreeDataRun& run : shape.m_tree.m_primitiveDataRuns)
        {
            const int filterInfo = int(run.m_value & 0xFF);
            const int userData = int((run.m_value >> 8) & 0xFF);
            if (shape.m_hasPerPrimitiveCollisionFilterInfo && numFilterInfos > 0 && filterInfo >= numFilterInfos)
            {
                return "filter info index past its palette";
            }
            if (shape.m_hasPerPrimitiveUserData && numUserData > 0 && userData >= numUserData)
            {
                return "user data index past its palette";
            }
            if (shape.m_hasPerPrimitiveUserData && numStrings > 0 && userData >= numStrings)
            {
                return "user string index past its palette";
            }
        }
        return ZV_NULL;
    }
} // namespace

zvpBvCompressedMeshShape::zvpBvCompressedMeshShape(zvFinishFlag f) : zvpBvTreeShape(f) {}

zvpBvCompressedMeshShape::~zvpBvCompressedMeshShape() = default;

bool zvpBvCompressedMeshShape::finishLoadedShape()
{
    zvpBvCompressedMeshShapeTree::LoadFault fault = {ZV_NULL, -1};
    if (m_tree.checkLoadedTree(fault))
    {
        fault.m_what = findPaletteFault(*this);
        fault.m_section = -1;
    }
    m_built = fault.m_what == ZV_NULL;
    if (m_built)
    {
        return true;
    }
    if (fault.m_section >= 0)
    {
        ZV_WARN(ID_DAMAGED_LOADED_SHAPE,
                "Loaded zvpBvCompressedMeshShape is damaged: " << fault.m_what << " in section " << fault.m_section
                                                               << ". It is left without sections.");
    }
    else
    {
        ZV_WARN(ID_DAMAGED_LOADED_SHAPE,
                "Loaded zvpBvCompressedMeshShape is damaged: " << fault.m_what << ". It is left without sections.");
    }
    // The arrays are the file's: clearing only empties them.
    m_tree.clear();
    return false;
}

void zvpBvCompressedMeshShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    if (!m_tree.m_domain.isValid())
    {
        out = m_tree.m_domain;
        return;
    }
    zvVector4f extra;
    extra.setAll(tolerance);
    zvAabbUtil::transformAabbExpanded(localToWorld, m_tree.m_domain, extra, out);
}

bool zvpBvCompressedMeshShape::castRay(const zvpShapeRayCastInput&, zvpShapeRayCastOutput&) const
{
    return false;
}

void zvpBvCompressedMeshShape::castRayWithCollector(const zvpShapeRayCastInput&, const zvpCdBody&,
                                                    zvpRayHitCollector&) const
{
}

int zvpBvCompressedMeshShape::calcSizeForSpu(const CalcSizeForSpuInput&, int) const
{
    return SIZE_FOR_SPU;
}

void zvpBvCompressedMeshShape::queryAabb(const zvAabb&, zvArray<zvpShapeKey>&) const {}

zvUint32 zvpBvCompressedMeshShape::queryAabbImpl(const zvAabb&, zvpShapeKey*, int) const
{
    return 0;
}

int zvpBvCompressedMeshShape::getNumChildShapes() const
{
    return m_tree.m_numPrimitiveKeys;
}

zvpShapeKey zvpBvCompressedMeshShape::getFirstKey() const
{
    return ZV_INVALID_SHAPE_KEY;
}

zvpShapeKey zvpBvCompressedMeshShape::getNextKey(zvpShapeKey) const
{
    return ZV_INVALID_SHAPE_KEY;
}

const zvpShape* zvpBvCompressedMeshShape::getChildShape(zvpShapeKey, zvpShapeBufferStorage&) const
{
    return ZV_NULL;
}

zvpBvCompressedMeshShapeCinfo::zvpBvCompressedMeshShapeCinfo()
    : m_perPrimitiveCollisionFilterInfo(zvpBvCompressedMeshShape::PER_PRIMITIVE_DATA_NONE),
      m_perPrimitiveUserData(zvpBvCompressedMeshShape::PER_PRIMITIVE_DATA_NONE), m_convexRadius(0.0f),
      m_vertexWeldingTolerance(0.0f), m_maxConvexShapeCompressionError(3.40282e38f), m_maxCompressionError(3.40282e38f),
      m_weldingType(zvpWeldingUtility::WELDING_TYPE_NONE), m_windingConsistency(0), m_keepTriangleOrder(false),
      m_triangleIndexToShapeKeyMap(ZV_NULL), m_convexShapeIndexToShapeKeyMap(ZV_NULL)
{
}
