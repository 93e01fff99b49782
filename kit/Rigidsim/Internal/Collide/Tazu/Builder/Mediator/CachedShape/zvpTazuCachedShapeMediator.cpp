#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/CachedShape/zvpTazuCachedShapeMediator.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/Shape/zvpTazuShapeMediator.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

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
    if (m_numChildShapes < 1)
    {
        ZV_ASSERT(0xF0345FDE, false, "Your number of child shapes must be > 0");
        return;
    }
    const int numDirs = zvMin2(numDirections, 13);
    zvpShapeKey key = m_shapeCollection->getFirstKey();
    for (int c = 0; c < m_numChildShapes; ++c, key = m_shapeCollection->getNextKey(key))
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
            continue;
        }
        zvpConvexShapeData data;
        data.m_key = key;
        const int numSpheres = child->getNumCollisionSpheres();
        zvMemoryAllocator& temp = zvMemoryRouter::getInstance().temp();
        const int bytes = ((numSpheres * int(sizeof(zvSphere)) + 127) / 128) * 128;
        zvSphere* block = bytes ? static_cast<zvSphere*>(temp.allocateBlock(bytes)) : ZV_NULL;
        const zvSphere* spheres = numSpheres > 0 && block ? child->getCollisionSpheres(block) : ZV_NULL;
        for (int d = 0; d < 13; ++d)
        {
            zvReal lo = 0.0f, hi = 0.0f;
            if (spheres && d < numDirs)
            {
                const zvVector4f& dir = directions[d].m_direction;
                for (int s = 0; s < numSpheres; ++s)
                {
                    const zvVector4f& p = spheres[s].getPositionAndRadius();
                    const zvReal c = p.getComponent<0>() * dir.getComponent<0>() +
                                     p.getComponent<1>() * dir.getComponent<1>() +
                                     p.getComponent<2>() * dir.getComponent<2>();
                    const zvReal r = p.getComponent<3>();
                    lo = s ? zvMin2(lo, c - r) : c - r;
                    hi = s ? zvMax2(hi, c + r) : c + r;
                }
            }
            data.m_extents[d][0] = lo;
            data.m_extents[d][1] = hi;
        }
        if (block)
            temp.freeBlock(block, bytes);
        m_entryOfChild.pushBack(m_arrayConvexShapeData.getSize());
        m_arrayConvexShapeData.pushBack(data);
    }

    const int entries = m_arrayConvexShapeData.getSize();
    m_extentsByDirection.setSize(13 * 2 * entries);
    if (m_extentsByDirection.getSize() != 13 * 2 * entries)
    {
        // Out of memory: answer from the records.
        m_extentsByDirection.clearAndDeallocate();
        return;
    }
    for (int d = 0; d < 13; ++d)
        for (int e = 0; e < entries; ++e)
        {
            m_extentsByDirection[(d * entries + e) * 2] = m_arrayConvexShapeData[e].m_extents[d][0];
            m_extentsByDirection[(d * entries + e) * 2 + 1] = m_arrayConvexShapeData[e].m_extents[d][1];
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
        p.m_origPrimitiveId = key;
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

void zvpTazuCachedShapeMediator::projectAndStorePrimitives(const zvVector4f& direction, int directionIndex,
                                                           zvpTazuCompilerPrimitive* primitives, int numPrimitives,
                                                           zvReal& minOut, zvReal& maxOut)
{
    ZV_ASSERT(0xAF539457, numPrimitives > 0, "numPrimitives > 0");
    for (int i = 0; i < numPrimitives; ++i)
    {
        zvpTazuExtent& e = primitives[i].m_extent;
        if (const zvReal* c = cachedExtents(primitives[i].m_userData, directionIndex))
        {
            e.m_min = c[0];
            e.m_max = c[1];
        }
        else
            projectPrimitive(primitives[i], direction, directionIndex, e.m_min, e.m_max);
        minOut = i ? zvMin2(minOut, e.m_min) : e.m_min;
        maxOut = i ? zvMax2(maxOut, e.m_max) : e.m_max;
    }
}

void zvpTazuCachedShapeMediator::projectPrimitives(const zvVector4f& direction, int directionIndex,
                                                   const zvpTazuCompilerPrimitive* primitives, int numPrimitives,
                                                   zvReal& minOut, zvReal& maxOut)
{
    ZV_ASSERT(0xAF539456, numPrimitives > 0, "numPrimitives > 0");
    for (int i = 0; i < numPrimitives; ++i)
    {
        zvReal lo, hi;
        if (const zvReal* c = cachedExtents(primitives[i].m_userData, directionIndex))
        {
            lo = c[0];
            hi = c[1];
        }
        else
            projectPrimitive(primitives[i], direction, directionIndex, lo, hi);
        minOut = i ? zvMin2(minOut, lo) : lo;
        maxOut = i ? zvMax2(maxOut, hi) : hi;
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
