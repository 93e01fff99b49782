/*
 * Turns a container's children into builder records and measures them along split directions
 * without keeping extents of its own between calls. getPrimitives puts each child's key into its
 * record, and every later projection fetches the child again by that key. Both range methods fold
 * the results of projectPrimitive, which goes through projectChild; the cached mediator calls that
 * static method too, for children it has no stored extents for.
 */
#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/Shape/zvpTazuShapeMediator.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

zvpTazuShapeMediator::zvpTazuShapeMediator(const zvpShapeContainer* shape)
    : m_shape(shape), m_numChildShapes(shape ? shape->getNumChildShapes() : 0)
{
}

void zvpTazuShapeMediator::getPrimitives(zvpTazuCompilerPrimitive* primitivesOut)
{
    zvpShapeKey key = m_shape->getFirstKey();
    for (int i = 0; i < m_numChildShapes; ++i)
    {
        zvpTazuCompilerPrimitive& p = primitivesOut[i];
        p.m_primitiveId = key;
        // getPrimitiveProperties hands this value back, so a record left as listed here has the
        // single property value 0. The cached mediator stores the child's index here instead.
        p.m_userData = 0;
        p.m_extent.m_min = p.m_extent.m_max = 0.0f;
        key = m_shape->getNextKey(key);
    }
}

void zvpTazuShapeMediator::projectChild(const zvpShapeContainer* shape, zvUint32 key, const zvVector4f& direction,
                                        zvReal& minOut, zvReal& maxOut)
{
    // Has to stay in scope as long as child is used, since the container may place the child in
    // it.
    zvpShapeBufferStorage buffer;
    const zvpShape* child = shape->getChildShape(key, buffer);
    if (!child)
    {
        minOut = maxOut = 0.0f;
        return;
    }
    zvVector4f neg;
    neg.setNeg<4>(direction);
    maxOut = child->getMaximumProjection(direction);
    // The lowest point along direction is the highest along its opposite, with the sign turned
    // back. A child reaching from 2 to 5 gives 5 for direction and -2 for neg, so the extent is
    // (2, 5).
    minOut = -child->getMaximumProjection(neg);
}

void zvpTazuShapeMediator::projectPrimitive(const zvpTazuCompilerPrimitive& primitive, const zvVector4f& direction,
                                            zvReal& minOut, zvReal& maxOut) const
{
    projectChild(m_shape, primitive.m_primitiveId, direction, minOut, maxOut);
}

void zvpTazuShapeMediator::projectAndStorePrimitives(const zvVector4f& direction, int,
                                                     zvpTazuCompilerPrimitive* primitives, int numPrimitives,
                                                     zvReal& minOut, zvReal& maxOut)
{
    ZV_ASSERT(0xAF539457, numPrimitives > 0, "numPrimitives > 0");
    for (int i = 0; i < numPrimitives; ++i)
    {
        projectPrimitive(primitives[i], direction, primitives[i].m_extent.m_min, primitives[i].m_extent.m_max);
        // The first record seeds the range, so the caller need not initialise the outputs; with no
        // records they are not written. Extents (2, 5) and (-1, 3) give the range (-1, 5).
        if (i == 0)
        {
            minOut = primitives[0].m_extent.m_min;
            maxOut = primitives[0].m_extent.m_max;
        }
        else
        {
            minOut = zvMin2(minOut, primitives[i].m_extent.m_min);
            maxOut = zvMax2(maxOut, primitives[i].m_extent.m_max);
        }
    }
}

void zvpTazuShapeMediator::projectPrimitives(const zvVector4f& direction, int,
                                             const zvpTazuCompilerPrimitive* primitives, int numPrimitives,
                                             zvReal& minOut, zvReal& maxOut)
{
    ZV_ASSERT(0xAF539457, numPrimitives > 0, "numPrimitives > 0");
    for (int i = 0; i < numPrimitives; ++i)
    {
        // Locals keep the records as they are: extents stored earlier for another direction
        // survive this query.
        zvReal lo, hi;
        projectPrimitive(primitives[i], direction, lo, hi);
        minOut = i ? zvMin2(minOut, lo) : lo;
        maxOut = i ? zvMax2(maxOut, hi) : hi;
    }
}

void zvpTazuShapeMediator::splitPrimitive(const zvpTazuCompilerPrimitive& primitive, const zvVector4f&, zvReal, int,
                                          zvpTazuCompilerPrimitive& primitiveOut)
{
    // Nothing is clipped: the copy keeps the whole child's key and extent, so it may reach past
    // the plane on both sides.
    primitiveOut = primitive;
}

int zvpTazuShapeMediator::getPrimitiveProperties(const zvpTazuCompilerPrimitive& primitive, zvUint32* valuesOut)
{
    valuesOut[0] = primitive.m_userData;
    return 1;
}
