/*
 * Declares a mediator whose only state is a container pointer and a child count, so its
 * projections depend on no earlier setup call. The direction index in the interface goes unused
 * here, as the direction vector alone decides each result.
 */
#pragma once

// Mediator that asks the container's child shapes on every projection.

#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/zvpTazuMediator.h>

class zvpShapeContainer;

class zvpTazuShapeMediator : public zvpTazuMediator
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTazuShapeMediator)

    explicit zvpTazuShapeMediator(const zvpShapeContainer* shape);

    // Nothing is prepared from the directions, because each projection receives its own.
    void setSplittingPlaneDirections(const zvpTazuSplittingPlaneDirection*, int) override {}
    int getNumPrimitives() override { return m_numChildShapes; }
    void getPrimitives(zvpTazuCompilerPrimitive* primitivesOut) override;
    void projectAndStorePrimitives(const zvVector4f& direction, int directionIndex,
                                   zvpTazuCompilerPrimitive* primitives, int numPrimitives, zvReal& minOut,
                                   zvReal& maxOut) override;
    void projectPrimitives(const zvVector4f& direction, int directionIndex, const zvpTazuCompilerPrimitive* primitives,
                           int numPrimitives, zvReal& minOut, zvReal& maxOut) override;
    void splitPrimitive(const zvpTazuCompilerPrimitive& primitive, const zvVector4f& direction, zvReal position,
                        int depth, zvpTazuCompilerPrimitive& primitiveOut) override;
    int getPrimitiveProperties(const zvpTazuCompilerPrimitive& primitive, zvUint32* valuesOut) override;

    /// A missing child projects to the single value 0.
    static void projectChild(const zvpShapeContainer* shape, zvUint32 key, const zvVector4f& direction, zvReal& minOut,
                             zvReal& maxOut);
    // Reads only the record's key; the stored extent and user data play no part.
    void projectPrimitive(const zvpTazuCompilerPrimitive& primitive, const zvVector4f& direction, zvReal& minOut,
                          zvReal& maxOut) const;

    // A plain pointer on which the constructor takes no reference: the container must outlive the
    // mediator's use of it.
    const zvpShapeContainer* m_shape;
    // Counted once at construction, 0 for a null container. getPrimitives writes this many
    // records, so the caller's array needs that room.
    int m_numChildShapes;
};
