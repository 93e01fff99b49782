#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/CachedShape/zvpTazuCachedShapeMediator.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/Shape/zvpTazuShapeMediator.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

#include <bit>
#include <climits>
#include <cstring>
#include <xmmintrin.h>

zvpTazuCachedShapeMediator::zvpTazuCachedShapeMediator(const zvpShapeContainer* shapeCollection)
    : m_shapeCollection(shapeCollection), m_numChildShapes(shapeCollection ? shapeCollection->getNumChildShapes() : 0)
{
}

void zvpTazuCachedShapeMediator::setSplittingPlaneDirections(const zvpTazuSplittingPlaneDirection* directions,
                                                             int numDirections)
{
    m_arrayConvexShapeData.clear();
    m_entryOfChild.clear();
    m_extentsByDirection.clear();
    m_extentsByEntry.clear();
    m_allCached = false;
    if (m_numChildShapes < 1)
    {
        ZV_ASSERT(0xF0345FDE, false, "Your number of child shapes must be > 0");
        return;
    }
    const int numDirs = zvMin2(numDirections, 13);
    const int N = m_numChildShapes;
    // Refused the room of the entries, the mediator keeps none and projects every child live: a refused push
    // would leave the later children's entries one place short.
    if (m_arrayConvexShapeData.reserve(N).isFailure() || m_entryOfChild.reserve(N).isFailure())
    {
        m_arrayConvexShapeData.clearAndDeallocate();
        m_entryOfChild.clearAndDeallocate();
        m_extentsByDirection.clearAndDeallocate();
        m_extentsByEntry.clearAndDeallocate();
        m_filledDirections = ALL_DIRECTIONS;
        return;
    }
    // Out of memory leaves the table empty: lookups answer from the extents
    // by entry, whose room is taken first so that they still fit then.
    if (N <= INT_MAX / 26)
    {
        m_extentsByEntry.reserve(26 * N);
        m_extentsByDirection.setSize(26 * N);
    }
    if (m_extentsByDirection.getSize() != 26 * N)
        m_extentsByDirection.clearAndDeallocate();
    else
        m_extentsByEntry.clearAndDeallocate();
    zvReal* table = m_extentsByDirection.isEmpty() ? ZV_NULL : m_extentsByDirection.begin();

    // The directions by components, four per group; the last row of each
    // group masks the directions beyond the table to extents of 0.
    for (int g = 0; g < NUM_GROUPS; ++g)
        for (int l = 0; l < 4; ++l)
        {
            const int d = 4 * g + l;
            const bool used = d < numDirs;
            for (int a = 0; a < 3; ++a)
                m_groupComponents[g][a][l] = used ? directions[d].m_direction.getComponent(a) : 0.0f;
            const zvUint32 mask = used ? 0xFFFFFFFFu : 0u;
            std::memcpy(&m_groupComponents[g][3][l], &mask, sizeof(mask));
        }
    const zvUint32 eager = (1u << EAGER_DIRECTIONS) - 1;
    m_filledDirections = table ? eager : ALL_DIRECTIONS;

    bool allCached = true;
    zvpShapeKey key = m_shapeCollection->getFirstKey();
    for (int c = 0; c < N; ++c, key = m_shapeCollection->getNextKey(key))
    {
        zvpShapeBufferStorage buffer;
        const zvpShape* child = m_shapeCollection->getChildShape(key, buffer);
        if (!child || !child->isConvex())
        {
            if (child)
                ZV_ASSERT(0xAF2132EF, false,
                          "This function requires a shape collection made of only convex objects. As a workaround "
                          "you can disable zvpTazuCompilerInput::m_cachePrimitiveExtents");
            m_entryOfChild.pushBack(-1);
            allCached = false;
            continue;
        }
        // The table's places of this child, or its 26 extents by entry.
        zvReal* out = table ? table : m_extentsByEntry.expandBy(26);
        if (!out)
        {
            // No room for them either: the child is projected live.
            m_entryOfChild.pushBack(-1);
            allCached = false;
            continue;
        }
        const int numSpheres = child->getNumCollisionSpheres();
        // A child of more than 8 spheres needs a temporary block, which a
        // later pass might not get: it fills all its groups now.
        const zvUint32 directions = table && numSpheres <= LOCAL_SPHERES ? eager : ALL_DIRECTIONS;
        if (table)
            projectChild(child, numSpheres, directions, [=](int d) { return table + tableIndex(d, c, N); });
        else
            projectChild(child, numSpheres, directions, [=](int d) { return out + 2 * d; });
        zvpConvexShapeData data;
        data.m_key = key;
        m_entryOfChild.pushBack(m_arrayConvexShapeData.getSize());
        m_arrayConvexShapeData.pushBack(data);
    }
    m_allCached = allCached && table && m_entryOfChild.getSize() == N;
}

template <typename Place>
void zvpTazuCachedShapeMediator::projectChild(const zvpShape* child, int numSpheres, zvUint32 directions,
                                              Place place) const
{
    zvSphere local[LOCAL_SPHERES];
    zvMemoryAllocator& temp = zvMemoryRouter::getInstance().temp();
    const int bytes = numSpheres > LOCAL_SPHERES ? ((numSpheres * int(sizeof(zvSphere)) + 127) / 128) * 128 : 0;
    zvSphere* block = bytes ? static_cast<zvSphere*>(temp.allocateBlock(bytes)) : local;
    const zvSphere* spheres = numSpheres > 0 && block ? child->getCollisionSpheres(block) : ZV_NULL;
    // Four directions per lane group, each lane the scalar steps: the
    // dot product summed x, y, z; min and max keep their first operand
    // only when it is smaller (larger), as zvMin2 and zvMax2 do.
    directions &= ALL_DIRECTIONS;
    const int endGroup = (int(std::bit_width(directions)) + 3) / 4;
    for (int g = 0; g < endGroup; ++g)
    {
        const zvUint32 lanes = directions >> (4 * g) & 0xFu;
        if (!lanes)
            continue;
        __m128 dirs[4];
        for (int a = 0; a < 4; ++a)
            dirs[a] = _mm_loadu_ps(m_groupComponents[g][a]);
        __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
        for (int s = 0; s < (spheres ? numSpheres : 0); ++s)
        {
            const __m128 p = spheres[s].getPositionAndRadius().m_quad;
            const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(p, p, 0x00), dirs[0]),
                                                     _mm_mul_ps(_mm_shuffle_ps(p, p, 0x55), dirs[1])),
                                          _mm_mul_ps(_mm_shuffle_ps(p, p, 0xAA), dirs[2]));
            const __m128 r = _mm_shuffle_ps(p, p, 0xFF);
            lo = s ? _mm_min_ps(_mm_sub_ps(dot, r), lo) : _mm_sub_ps(dot, r);
            hi = s ? _mm_max_ps(_mm_add_ps(dot, r), hi) : _mm_add_ps(dot, r);
        }
        lo = _mm_and_ps(lo, dirs[3]);
        hi = _mm_and_ps(hi, dirs[3]);
        // Directions 4g to 4g + 3 each take a (minimum, maximum) pair;
        // the last group has one direction only, which the mask keeps.
        const __m128 first = _mm_unpacklo_ps(lo, hi), second = _mm_unpackhi_ps(lo, hi);
        if (lanes & 1u)
            _mm_storel_pi(reinterpret_cast<__m64*>(place(4 * g)), first);
        if (lanes & 2u)
            _mm_storeh_pi(reinterpret_cast<__m64*>(place(4 * g + 1)), first);
        if (lanes & 4u)
            _mm_storel_pi(reinterpret_cast<__m64*>(place(4 * g + 2)), second);
        if (lanes & 8u)
            _mm_storeh_pi(reinterpret_cast<__m64*>(place(4 * g + 3)), second);
    }
    if (bytes && block)
        temp.freeBlock(block, bytes);
}

void zvpTazuCachedShapeMediator::fillGroup(int g) const
{
    const zvUint32 directions = (0xFu << (4 * g)) & ALL_DIRECTIONS & ~m_filledDirections;
    m_filledDirections |= directions;
    zvReal* table = m_extentsByDirection.begin();
    const int N = m_numChildShapes;
    for (int c = 0; c < m_entryOfChild.getSize(); ++c)
    {
        const int entry = m_entryOfChild[c];
        if (entry < 0)
            continue;
        zvpShapeBufferStorage buffer;
        const zvpShape* child = m_shapeCollection->getChildShape(m_arrayConvexShapeData[entry].m_key, buffer);
        const int numSpheres = child ? child->getNumCollisionSpheres() : 0;
        // The first pass filled every group of the larger children.
        if (child && numSpheres <= LOCAL_SPHERES)
            projectChild(child, numSpheres, directions, [=](int d) { return table + tableIndex(d, c, N); });
    }
}

void zvpTazuCachedShapeMediator::getPrimitives(zvpTazuCompilerPrimitive* primitivesOut)
{
    zvpShapeKey key = m_shapeCollection->getFirstKey();
    for (int i = 0; i < m_numChildShapes; ++i)
    {
        zvpTazuCompilerPrimitive& p = primitivesOut[i];
        p.m_primitiveId = key;
        p.m_userData = zvUint32(i);
        p.m_extent.m_min = p.m_extent.m_max = 0.0f;
        key = m_shapeCollection->getNextKey(key);
    }
}

void zvpTazuCachedShapeMediator::projectPrimitive(const zvpTazuCompilerPrimitive& primitive,
                                                  const zvVector4f& direction, int directionIndex, zvReal& minOut,
                                                  zvReal& maxOut) const
{
    const zvReal* e = cachedExtents(primitive.m_userData, directionIndex);
    if (!e)
    {
        // No cache entry (a non-convex child): ask the child itself.
        zvpTazuShapeMediator::projectChild(m_shapeCollection, primitive.m_primitiveId, direction, minOut, maxOut);
        return;
    }
    minOut = e[0];
    maxOut = e[1];
}

zvpTazuExtent zvpTazuCachedShapeMediator::projectedExtent(const zvpTazuCompilerPrimitive& primitive,
                                                           const zvVector4f& direction, int directionIndex) const
{
    zvpTazuExtent e;
    projectPrimitive(primitive, direction, directionIndex, e.m_min, e.m_max);
    return e;
}

namespace
{
    constexpr int EXTENT_PREFETCH_DISTANCE = 16;
} // namespace

template <typename Visit>
void zvpTazuCachedShapeMediator::forEachExtent(const zvVector4f& direction, int directionIndex,
                                               const zvpTazuCompilerPrimitive* primitives, int numPrimitives,
                                               zvReal& minOut, zvReal& maxOut, Visit visit) const
{
    if (numPrimitives <= 0)
        return;
    fillGroupOf(directionIndex);
    // With every child cached, the row of this direction answers directly;
    // a lookup outside it goes the long way.
    const zvReal* row = m_allCached && zvUint32(directionIndex) < 13u
                            ? m_extentsByDirection.begin() + tableIndex(directionIndex, 0, m_numChildShapes)
                            : ZV_NULL;
    const zvUint32 children = row ? zvUint32(m_entryOfChild.getSize()) : 0u;
    // By value, so that neither the range nor the extents have their address
    // taken: the long way alone fills a temporary.
    auto extentOf = [&](int i) -> zvpTazuExtent
    {
        const zvUint32 child = primitives[i].m_userData;
        // Indexed in 64 bits, where child * 2 cannot wrap, so the index goes into the address as it is.
        if (child < children)
            return {row[size_t(child) * 2], row[size_t(child) * 2 + 1]};
        return projectedExtent(primitives[i], direction, directionIndex);
    };
    // The range gathers in locals, its first element peeled: stores through
    // the outputs would chain every step through memory.
    const zvpTazuExtent first = extentOf(0);
    visit(0, first.m_min, first.m_max);
    zvReal lo = first.m_min, hi = first.m_max;
    for (int i = 1; i < numPrimitives; ++i)
    {
        // The records come sorted along another direction, so their extents are scattered over the row: asked
        // for some records ahead, the misses overlap instead of stalling one after the other.
        if (i + EXTENT_PREFETCH_DISTANCE < numPrimitives)
        {
            const zvUint32 ahead = primitives[i + EXTENT_PREFETCH_DISTANCE].m_userData;
            if (ahead < children)
                _mm_prefetch(reinterpret_cast<const char*>(row + size_t(ahead) * 2), _MM_HINT_T0);
        }
        const zvpTazuExtent e = extentOf(i);
        visit(i, e.m_min, e.m_max);
        lo = zvMin2(lo, e.m_min);
        hi = zvMax2(hi, e.m_max);
    }
    minOut = lo;
    maxOut = hi;
}

void zvpTazuCachedShapeMediator::projectAndStorePrimitives(const zvVector4f& direction, int directionIndex,
                                                           zvpTazuCompilerPrimitive* primitives, int numPrimitives,
                                                           zvReal& minOut, zvReal& maxOut)
{
    ZV_ASSERT(0xAF539457, numPrimitives > 0, "numPrimitives > 0");
    forEachExtent(direction, directionIndex, primitives, numPrimitives, minOut, maxOut,
                  [primitives](int i, zvReal l, zvReal h)
                  {
                      primitives[i].m_extent.m_min = l;
                      primitives[i].m_extent.m_max = h;
                  });
}

void zvpTazuCachedShapeMediator::projectPrimitives(const zvVector4f& direction, int directionIndex,
                                                   const zvpTazuCompilerPrimitive* primitives, int numPrimitives,
                                                   zvReal& minOut, zvReal& maxOut)
{
    ZV_ASSERT(0xAF539456, numPrimitives > 0, "numPrimitives > 0");
    forEachExtent(direction, directionIndex, primitives, numPrimitives, minOut, maxOut, [](int, zvReal, zvReal) {});
}

void zvpTazuCachedShapeMediator::projectPrimitiveOnAxes(const zvpTazuCompilerPrimitive& primitive,
                                                        const zvpTazuSplittingPlaneDirection* axes,
                                                        zvReal (&extentsOut)[3][2])
{
    // The axes' group is filled with the table.
    if (!m_allCached || primitive.m_userData >= zvUint32(m_entryOfChild.getSize()))
    {
        zvpTazuMediator::projectPrimitiveOnAxes(primitive, axes, extentsOut);
        return;
    }
    for (int a = 0; a < 3; ++a)
    {
        const zvReal* e = m_extentsByDirection.begin() + tableIndex(a, int(primitive.m_userData), m_numChildShapes);
        extentsOut[a][0] = e[0];
        extentsOut[a][1] = e[1];
    }
}

void zvpTazuCachedShapeMediator::splitPrimitive(const zvpTazuCompilerPrimitive& primitive, const zvVector4f&, zvReal,
                                                int, zvpTazuCompilerPrimitive& primitiveOut)
{
    primitiveOut = primitive;
}

int zvpTazuCachedShapeMediator::getPrimitiveProperties(const zvpTazuCompilerPrimitive&, zvUint32* valuesOut)
{
    valuesOut[0] = 0;
    return 1;
}

int zvpTazuCachedShapeMediator::getPropertyRange(const zvpTazuCompilerPrimitive*, int numPrimitives, zvUint32& minOut,
                                                 zvUint32&)
{
    if (numPrimitives <= 0)
        return 0;
    // Taking in 0: the maximum, being unsigned, stays.
    minOut = 0;
    return 1;
}
