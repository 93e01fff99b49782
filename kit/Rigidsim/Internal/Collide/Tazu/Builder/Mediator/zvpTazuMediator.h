#pragma once

// What the Tazu builder knows of its primitives: a mediator lists them,
// projects them onto split directions and reports their properties.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/zvpTazuCompilerPrimitive.h>

class zvpTazuMediator : public zvReferencedObject
{
public:
    /// Called once per build before anything else.
    virtual void setSplittingPlaneDirections(const zvpTazuSplittingPlaneDirection* directions, int numDirections) = 0;
    virtual int getNumPrimitives() = 0;
    /// One record per child, in the container's key order.
    virtual void getPrimitives(zvpTazuCompilerPrimitive* primitivesOut) = 0;
    /// Writes each record's extent on direction and returns the overall range.
    virtual void projectAndStorePrimitives(const zvVector4f& direction, int directionIndex,
                                           zvpTazuCompilerPrimitive* primitives, int numPrimitives, zvReal& minOut,
                                           zvReal& maxOut) = 0;
    virtual void projectPrimitives(const zvVector4f& direction, int directionIndex,
                                   const zvpTazuCompilerPrimitive* primitives, int numPrimitives, zvReal& minOut,
                                   zvReal& maxOut) = 0;
    /// projectPrimitives of the one primitive on each of axes[0] to axes[2],
    /// whose direction indices are 0, 1 and 2. One call for every terminal.
    virtual void projectPrimitiveOnAxes(const zvpTazuCompilerPrimitive& primitive,
                                        const zvpTazuSplittingPlaneDirection* axes, zvReal (&extentsOut)[3][2])
    {
        for (int a = 0; a < 3; ++a)
            projectPrimitives(axes[a].m_direction, a, &primitive, 1, extentsOut[a][0], extentsOut[a][1]);
    }
    /// The part of primitive on the positive side of {x : direction . x = position}.
    virtual void splitPrimitive(const zvpTazuCompilerPrimitive& primitive, const zvVector4f& direction, zvReal position,
                                int depth, zvpTazuCompilerPrimitive& primitiveOut) = 0;
    /// Writes the property values and returns their count.
    virtual int getPrimitiveProperties(const zvpTazuCompilerPrimitive& primitive, zvUint32* valuesOut) = 0;
    /// The largest property count among primitives; minOut and maxOut take
    /// in the first value of each primitive that has one. One call per
    /// node instead of one per record.
    virtual int getPropertyRange(const zvpTazuCompilerPrimitive* primitives, int numPrimitives, zvUint32& minOut,
                                 zvUint32& maxOut)
    {
        int count = 0;
        for (int i = 0; i < numPrimitives; ++i)
        {
            zvUint32 values[4] = {0, 0, 0, 0};
            const int c = getPrimitiveProperties(primitives[i], values);
            count = zvMax2(count, c);
            if (c > 0)
            {
                minOut = zvMin2(minOut, values[0]);
                maxOut = zvMax2(maxOut, values[0]);
            }
        }
        return count;
    }
};
