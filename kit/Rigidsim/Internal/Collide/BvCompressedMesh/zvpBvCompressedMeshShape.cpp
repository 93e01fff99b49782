#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>

#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShapeGc.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape_Internals.h>

#include <cmath>
#include <new>

typedef zvpBvCompressedMeshShape_Internals Internals;

namespace
{
    /// Primitive::getType's tests where the compiler sees them: a child is made for every key a query finds.
    ZV_FORCE_INLINE zvcdStaticMeshTreeBase::Primitive::Type typeOf(const zvcdStaticMeshTreeBase::Primitive& p)
    {
        const zvUint8* i = p.m_indices;
        if (i[2] == i[3])
        {
            return i[1] == i[2] ? zvcdStaticMeshTreeBase::Primitive::CUSTOM : zvcdStaticMeshTreeBase::Primitive::TRIANGLE;
        }
        return i[0] == 0xDE && i[1] == 0xAD && i[2] == 0xDE && i[3] == 0xAD ? zvcdStaticMeshTreeBase::Primitive::INVALID
                                                                            : zvcdStaticMeshTreeBase::Primitive::QUAD;
    }

    /// The vertex slots of one section, as zvpBvCompressedMeshShapeBaseQuery::decodeVertex decodes them with
    /// that section selected; the shared vertices' parameters are made at the first shared slot.
    struct SlotDecoder
    {
        SlotDecoder(const zvpBvCompressedMeshShapeTree& tree, const zvcdStaticMeshTreeBase::Section& s)
            : m_tree(tree), m_section(s), m_numPacked(s.m_sharedVertices.getCount()), m_haveShared(false),
              m_packed(zvpBvCompressedMeshShapeTree::getPackedParameters(s)), m_page(ZV_NULL)
        {
            // Set before use (m_haveShared); zeroed so that no path reads an unset value.
            m_shared.m_offset.setZero();
            m_shared.m_scale.setZero();
        }

        ZV_FORCE_INLINE zvVector4f decode(int v)
        {
            if (v < m_numPacked)
            {
                return zvcdStaticMeshTreeCodec::decode(
                    zvcdStaticMeshTreeCodec::unpack32(
                        m_tree.m_packedVertices.begin()[m_section.m_firstPackedVertex + v]),
                    m_packed.m_offset, m_packed.m_scale);
            }
            if (!m_haveShared)
            {
                m_shared = m_tree.getSharedParameters();
                // A section without shared references may name a page past the array; nothing reads it then.
                const zvUint64 pageStart = zvUint64(m_section.m_page) * zvpBvCompressedMeshShapeTree::SHARED_PAGE_SIZE;
                m_page = m_tree.m_sharedVertices.begin() +
                         (pageStart <= zvUint64(m_tree.m_sharedVertices.getSize()) ? zvUlong(pageStart) : 0);
                m_haveShared = true;
            }
            const zvUint16 index =
                m_tree.m_sharedVerticesIndex.begin()[m_section.m_sharedVertices.getFirst() + v - m_numPacked];
            return zvcdStaticMeshTreeCodec::decode(zvcdStaticMeshTreeCodec::unpack64(m_page[index]), m_shared.m_offset,
                                                   m_shared.m_scale);
        }

        const zvpBvCompressedMeshShapeTree& m_tree;
        const zvcdStaticMeshTreeBase::Section& m_section;
        const int m_numPacked;
        bool m_haveShared;
        /// Taken once: a triangle's slots are mostly packed ones.
        const zvcdStaticMeshTreeBase::CodecParameters m_packed;
        zvcdStaticMeshTreeBase::CodecParameters m_shared;
        const zvUint64* m_page;
    };

    /// The run covering primitive p of section s, as the tree's findDataRun finds it. A section's runs are
    /// consecutive from its primitive 0 without overlap, and most sections hold one value (one run): a child is
    /// made for every key a query finds, so that run is tried here before the out-of-line search.
    ZV_FORCE_INLINE const zvpBvCompressedMeshShapeTreeDataRun* findRun(const zvpBvCompressedMeshShapeTree& tree,
                                                                      const zvcdStaticMeshTreeBase::Section& s, int p)
    {
        if (s.m_dataRuns.getCount() == 1)
        {
            const zvpBvCompressedMeshShapeTreeDataRun& run = tree.m_primitiveDataRuns[s.m_dataRuns.getFirst()];
            if (p >= run.getIndex() && p - run.getIndex() < run.getCount())
            {
                return &run;
            }
        }
        return tree.findDataRun(s, p);
    }

    /// A box the codecs can quantise in: finite corners no further apart than a float reaches, min <= max.
    bool isSoundBox(const zvAabb& b)
    {
        zvVector4f extent;
        extent.setSub(b.m_max, b.m_min);
        return b.m_min.isFinite<3>() && b.m_max.isFinite<3>() && extent.isFinite<3>() &&
               b.m_min.lessEqual(b.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    /// Packed words decode to offset + field * scale with fields of at most 11 bits: every such position
    /// must be finite, and a negative scale would turn the section's box inside out.
    bool isSoundPackedCodec(const zvReal* parms)
    {
        for (int k = 0; k < 3; ++k)
        {
            const zvReal offset = parms[k];
            const zvReal scale = parms[3 + k];
            if (!std::isfinite(offset) || !std::isfinite(scale) || !(scale >= 0.0f) ||
                !std::isfinite(offset + scale * 2047.0f))
            {
                return false;
            }
        }
        return true;
    }

    /// The first box or quantisation through which a decoder would make positions or boxes that are NaN or
    /// infinite (fault's section -1 for the tree's domain), or a fault without text.
    zvpBvCompressedMeshShapeTree::LoadFault findDomainFault(const zvpBvCompressedMeshShapeTree& tree)
    {
        // A tree without sections keeps the empty domain (max below min); it is still what getAabb answers.
        const zvAabb& domain = tree.m_domain;
        const bool domainSound = tree.m_sections.getSize() == 0
                                     ? domain.m_min.isFinite<3>() && domain.m_max.isFinite<3>()
                                     : isSoundBox(domain);
        if (!domainSound)
        {
            return {"domain not finite or inverted", -1};
        }
        for (int i = 0; i < tree.m_sections.getSize(); ++i)
        {
            const zvcdStaticMeshTreeBase::Section& s = tree.m_sections[i];
            if (!isSoundBox(s.m_domain))
            {
                return {"section domain not finite or inverted", i};
            }
            if (!isSoundPackedCodec(s.m_codecParms))
            {
                return {"packed vertex quantisation not finite or negative", i};
            }
        }
        return {ZV_NULL, -1};
    }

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
        fault = findDomainFault(m_tree);
    }
    if (fault.m_what == ZV_NULL)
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

bool zvpBvCompressedMeshShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    Internals::RayCastQuery query(this, input, ZV_NULL, ZV_NULL);
    const zvReal start = output.m_hitFraction;
    const zvReal fraction = Internals::castRay(m_tree, input.m_from, input.m_to, query, zvSimdReal(start)).getReal();
    if (!(fraction < start) || query.m_hitKey == ZV_INVALID_SHAPE_KEY)
    {
        return false;
    }
    zvVector4f normal = query.m_hitNormal;
    normal.normalize<3>();
    zvVector4f ray;
    ray.setSub(input.m_to, input.m_from);
    if (normal.dot<3>(ray).getReal() > 0.0f)
    {
        normal.setNeg<4>(normal);
    }
    output.m_normal = normal;
    output.m_hitFraction = fraction;
    // The level below is closed where there is room for it; a key past the deepest level is not written.
    const int depth = zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH;
    for (int delta = 0; delta < 2; ++delta)
    {
        const unsigned level = unsigned(output.m_shapeKeyIndex + delta);
        ZV_ASSERT(0x7EE30341, level < unsigned(depth), "unsigned(m_shapeKeyIndex+delta) < MAX_HIERARCHY_DEPTH");
        if (level < unsigned(depth))
        {
            output.m_shapeKeys[level] = delta == 0 ? query.m_hitKey : ZV_INVALID_SHAPE_KEY;
        }
    }
    return true;
}

void zvpBvCompressedMeshShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                                    zvpRayHitCollector& collector) const
{
    zvcdRay ray;
    ray.setEndPoints(input.m_from, input.m_to, zvSimdReal(collector.m_earlyOutHitFraction));
    Internals::RayCastQuery query(this, input, &cdBody, &collector);
    Internals::castRayPrepared(m_tree, ray, query);
}

int zvpBvCompressedMeshShape::calcSizeForSpu(const CalcSizeForSpuInput&, int) const
{
    return SIZE_FOR_SPU;
}

void zvpBvCompressedMeshShape::queryAabb(const zvAabb& aabb, zvArray<zvpShapeKey>& hits) const
{
    Internals::AabbOverlaps context(&m_tree, &hits);
    Internals::AabbOverlapWalkQuery query = {&context, aabb};
    Internals::Stack stack;
    Internals::queryAabbTopTree(m_tree, stack, query);
}

void zvpBvCompressedMeshShape::castAabb(const zvAabb& from, const zvVector4f& to, zvpAabbCastCollector& collector) const
{
    Internals::AabbCastQuery context(&m_tree, &collector);
    Internals::castAabb(m_tree, from, to, context, zvSimdReal_1);
}

zvUint32 zvpBvCompressedMeshShape::queryAabbImpl(const zvAabb& aabb, zvpShapeKey* hits, int maxNumKeys) const
{
    Internals::AabbOverlapsWithMaxHits context(&m_tree, hits, maxNumKeys);
    Internals::AabbOverlapWalkQuery query = {&context, aabb};
    Internals::Stack stack;
    Internals::queryAabbFixedTopTree(m_tree, stack, query);
    return zvUint32(context.m_numKeys);
}

int zvpBvCompressedMeshShape::getNumChildShapes() const
{
    return m_tree.m_numPrimitiveKeys;
}

zvpShapeKey zvpBvCompressedMeshShape::getFirstKey() const
{
    if (m_tree.m_sections.getSize() == 0)
    {
        return ZV_INVALID_SHAPE_KEY;
    }
    zvpShapeKey key = 0;
    while (key != ZV_INVALID_SHAPE_KEY && m_tree.getPrimitiveType(key) == zvcdStaticMeshTreeBase::Primitive::INVALID)
    {
        key = m_tree.nextRawKey(key);
    }
    return key;
}

zvpShapeKey zvpBvCompressedMeshShape::getNextKey(zvpShapeKey oldKey) const
{
    zvpShapeKey key = oldKey;
    do
    {
        key = m_tree.nextRawKey(key);
    } while (key != ZV_INVALID_SHAPE_KEY && m_tree.getPrimitiveType(key) == zvcdStaticMeshTreeBase::Primitive::INVALID);
    return key;
}

zvUint32 zvpBvCompressedMeshShape::getCollisionFilterInfo(zvpShapeKey key) const
{
    if (!m_hasPerPrimitiveCollisionFilterInfo)
    {
        return 0;
    }
    const zvUint32 index = m_tree.getPrimitiveDataValue(key) & 0xFF;
    return m_collisionFilterInfoPalette.isEmpty() ? index : m_collisionFilterInfoPalette[int(index)];
}

zvUint32 zvpBvCompressedMeshShape::getPrimitiveUserData(zvpShapeKey key) const
{
    if (!m_hasPerPrimitiveUserData)
    {
        return 0;
    }
    const zvUint32 index = (m_tree.getPrimitiveDataValue(key) >> 8) & 0xFF;
    return m_userDataPalette.isEmpty() ? index : m_userDataPalette[int(index)];
}

zvStringPtr zvpBvCompressedMeshShape::getPrimitiveUserString(zvpShapeKey key) const
{
    if (!m_hasPerPrimitiveUserData || m_userStringPalette.isEmpty())
    {
        return zvStringPtr();
    }
    const zvUint32 index = (m_tree.getPrimitiveDataValue(key) >> 8) & 0xFF;
    return zvStringPtr(m_userStringPalette[int(index)]);
}

const zvpShape* zvpBvCompressedMeshShape::getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const
{
    const int section = int(key >> 8);
    const int p = int((key >> 1) & 0x7F);
    if (section >= m_tree.m_sections.getSize())
    {
        ZV_ASSERT(0x27D161E5, false, "Section index out-of-range");
        return ZV_NULL;
    }
    const zvcdStaticMeshTreeBase::Section& s = m_tree.m_sections[section];
    if (p >= s.m_primitives.getCount())
    {
        return ZV_NULL;
    }
    const zvcdStaticMeshTreeBase::Primitive& primitive = m_tree.m_primitives[s.m_primitives.getFirst() + p];
    const zvpBvCompressedMeshShapeTreeDataRun* run = findRun(m_tree, s, p);
    const zvUint32 value = run ? run->m_value : 0;
    zvpShape* child = ZV_NULL;
    switch (typeOf(primitive))
    {
    case zvcdStaticMeshTreeBase::Primitive::INVALID:
        return ZV_NULL;
    case zvcdStaticMeshTreeBase::Primitive::CUSTOM:
    {
        Internals::BaseQuery query(&m_tree);
        query.selectSection(section);
        child = Internals::buildCustomChild(*this, query, p, buffer);
        break;
    }
    default:
    {
        // A child is made for every key a query finds, so only the triangle's three slots are decoded,
        // and the shared vertices' parameters only when one of them is shared. Placed by the plain placement
        // new: the class's own only checks that the size is the class's, as it is here, at a call per child.
        const int sub = int(key & 1);
        zvpTriangleShape* triangle = ::new (buffer.m_data)
            zvpTriangleShape(m_convexRadius, zvUint16(value >> 16), zvpWeldingUtility::WeldingType(m_weldingType));
        SlotDecoder slots(m_tree, s);
        triangle->setVertex(0, slots.decode(primitive.m_indices[0]));
        triangle->setVertex(1, slots.decode(primitive.m_indices[1 + sub]));
        triangle->setVertex(2, slots.decode(primitive.m_indices[2 + sub]));
        child = triangle;
        break;
    }
    }
    if (child != ZV_NULL && m_hasPerPrimitiveUserData)
    {
        const zvUint32 index = (value >> 8) & 0xFF;
        child->setUserData(m_userDataPalette.isEmpty() ? index : m_userDataPalette[int(index)]);
    }
    return child;
}

void zvpBvCompressedMeshShape::convertToGeometry(zvGeometry& geometryOut, const zvArray<zvUint32>* includeKeys,
                                                 const zvArray<zvUint32>* excludeKeys) const
{
    const zvpBvCompressedMeshShapeGc converter(includeKeys, excludeKeys);
    m_tree.getGeometry(geometryOut, converter, false, true,
                       zvpBvCompressedMeshShapeTree::TM_SET_FROM_TRIANGLE_DATA_TYPE);
}

zvpBvCompressedMeshShapeCinfo::zvpBvCompressedMeshShapeCinfo()
    : m_perPrimitiveCollisionFilterInfo(zvpBvCompressedMeshShape::PER_PRIMITIVE_DATA_NONE),
      m_perPrimitiveUserData(zvpBvCompressedMeshShape::PER_PRIMITIVE_DATA_NONE), m_convexRadius(0.0f),
      m_vertexWeldingTolerance(0.0f), m_maxConvexShapeCompressionError(3.40282e38f), m_maxCompressionError(3.40282e38f),
      m_weldingType(zvpWeldingUtility::WELDING_TYPE_NONE), m_windingConsistency(0), m_keepTriangleOrder(false),
      m_triangleIndexToShapeKeyMap(ZV_NULL), m_convexShapeIndexToShapeKeyMap(ZV_NULL)
{
}
