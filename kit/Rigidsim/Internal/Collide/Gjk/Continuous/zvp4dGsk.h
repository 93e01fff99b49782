#pragma once

// Vertex search against a moving plane: each vertex of A is tracked against
// the separating plane carried by B, its approach bounded by its own normal
// velocity plus a quadratic term for the change of that velocity.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Rigidsim/Internal/Collide/Gjk/Continuous/zvp4dGskTolerances.h>

class zvMotionState;
class zvSphere;

struct zvp4dGskVertexCollidePointsInput
{
    const zvMotionState* m_motionA;
    const zvMotionState* m_motionB;
    /// A's collision spheres (LIFO block owned by the caller); the search drops vertices from it.
    zvVector4f* m_verticesA;
    int m_numVerticesAllocated;
    int m_numVertices;
    zvReal m_radiusSum;
    /// wA^2 rA + wB^2 rB and its inverse.
    zvReal m_rotationWeight;
    zvReal m_invRotationWeight;
    /// Normal, then a point on the plane, in B's space.
    const zvVector4f* m_planeB;
    zvStepInfo m_stepInfo;
    /// Bound of any point's approach over the whole step, in world distance per unit of normalised time.
    zvReal m_maxApproachSpeed;
    zvVector4f m_linearTravel;
    zvVector4f m_angularTravelA;
    zvVector4f m_angularTravelB;
    zvReal m_startTime;
};

struct zvp4dGskVertexCollidePointsOutput
{
    /// Normalised time, 1 when no vertex reaches the plane in the step.
    zvReal m_time;
    zvVector4f m_vertex;
};

namespace zvp4dGsk
{
    struct State
    {
        zvVector4f m_normal; ///< A's space, minus the radius sum in w
        zvVector4f m_point;  ///< A's space
        zvVector4f m_linearTravel;
        zvVector4f m_angularTravelA;
        zvVector4f m_angularTravelB;
        zvVector4f m_centreA;
        zvVector4f m_centreB;
    };

    /// Bytes of the vertex block for a shape of n collision spheres.
    inline int vertexBufferSize(int n) { return (n * 16 + 127) & ~127; }
    void calcStateAtTime(const zvp4dGskVertexCollidePointsInput& input, State& state, zvReal t);
    /// Signed distance of vertex v (A's space) to the state's plane, radii subtracted.
    zvReal vertexDistance(const State& state, const zvVector4f& v);
    /// Rate of change of that distance per unit of normalised time.
    zvReal vertexSeparatingVelocity(const State& state, const zvVector4f& v);
    void vertexCollidePoints(zvp4dGskVertexCollidePointsInput& input, const zvp4dGskTolerances& tol,
                             zvp4dGskVertexCollidePointsOutput& out);
    void refineVertexTime(const zvp4dGskVertexCollidePointsInput& input, const zvp4dGskTolerances& tol, zvReal t0, zvReal d0,
                          zvReal t1, zvReal d1, const zvVector4f& vertex, zvp4dGskVertexCollidePointsOutput& out, zvReal& bestTime);
}
