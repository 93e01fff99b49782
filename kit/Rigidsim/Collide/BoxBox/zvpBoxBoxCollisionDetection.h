#pragma once

// Separating-axis test of two oriented boxes and the feature pair (face-vertex or edge-edge) that
// realises the axis of least penetration. All geometry is in box A's frame; R (the rotation of
// m_aTb) holds B's axes as columns. Built on the caller's stack for each call.

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Rigidsim/Collide/BoxBox/zvpBoxBoxManifold.h>

class zvpCdBody;
class zvpContactMgr;
struct zvpProcessCollisionInput;
struct zvpProcessCollisionOutput;

/// One candidate contact of the box pair.
struct zvpBoxBoxFeaturePointPair
{
    zvVector4f m_pointOnA;    ///< in A's frame
    zvVector4f m_pointOnB;    ///< face pairs: in B's frame
    zvVector4f m_normal;      ///< edge pairs: from B towards A, in A's frame
    zvVector4f m_flipMask;    ///< all lanes set when the reference face is the negative one
    zvVector4f m_distance;    ///< all lanes; negative: penetration
    zvUint32 m_featureIndexA; ///< 0-2 face of A, 4-6 face of B, 0x80 and above edge of A
    zvUint32 m_featureIndexB; ///< vertex or edge byte
};

class zvpBoxBoxCollisionDetection
{
public:
    enum FindResult
    {
        NOT_FOUND = 0,
        ALREADY_IN_MANIFOLD = 1,
        NEW_POINT = 2
    };

    /// Stored for an edge axis too short to normalise: never the best axis.
    static constexpr zvReal PARALLEL_EDGE_SEPARATION = -1e17f;

    /// m_translationA and m_translationB from m_aTb.
    void calcRelativeTranslations();

    /// ZV_FAILURE when an axis separates by more than the tolerance (whose w must be zvSimdReal_Max);
    /// groups are stored up to the first failing one.
    zvResult checkIntersection(const zvVector4f& tolerance);

    /// Needs a successful checkIntersection; reads the manifold only.
    FindResult findFeaturePointPair(const zvpBoxBoxManifold& manifold, zvpFeatureContactPoint& fcpOut,
                                    zvpBoxBoxFeaturePointPair& fppOut);

    /// Completes an edge pair from its feature bytes; false when it is no contact.
    bool isValidEdgeEdge(zvpBoxBoxFeaturePointPair& fpp) const;

    /// The persistent update: refreshes the remembered pairs, writes every valid point to m_result,
    /// searches for the deepest new pair and completes touching faces. Returns the points written.
    int calcManifold(zvpBoxBoxManifold& manifold);

    /// World position on B's surface and world normal (B to A) with the distance in w.
    void calcClosestPoint(int& foundOut, zvContactPoint& pointOut);

    // Small operations of the manifold update.
    void setVertexB(zvUint32 vertexByte, zvpBoxBoxFeaturePointPair& fpp) const;
    void setVertexA(zvUint32 vertexByte, zvpBoxBoxFeaturePointPair& fpp) const;
    static zvVector4f flipMaskOf(zvUint32 vertexByte);
    bool isInsideA(const zvVector4f& pointOnA) const;
    bool isInsideB(const zvVector4f& pointOnB) const;
    /// Distance of a face pair along its reference face (first byte 0-2 of A, 4-6 of B).
    zvSimdReal faceDistance(const zvpBoxBoxFeaturePointPair& fpp) const;

private:
    /// A remembered pair rebuilt from its bytes; false when it no longer touches.
    bool refreshPair(zvUint32 byteA, zvUint32 byteB, zvpBoxBoxFeaturePointPair& fpp) const;
    void writeContact(const zvpBoxBoxFeaturePointPair& fpp, zvContactPoint& out) const;
    void removePointWithContact(zvpBoxBoxManifold& manifold, int i);
    /// false: the update ends (a completion candidate only skips).
    bool addNewPair(zvpBoxBoxManifold& manifold, const zvpFeatureContactPoint& fcp,
                    const zvpBoxBoxFeaturePointPair& fpp);
    void completeFaces(zvpBoxBoxManifold& manifold, int axisA, int axisB, bool flipA, bool flipB, const zvVector4f& nA,
                       const zvVector4f& nB);
    void updateCompleteness(zvpBoxBoxManifold& manifold, int axisA, int axisB) const;

public:
    const zvpCdBody* m_bodyA = nullptr;
    const zvpCdBody* m_bodyB = nullptr;
    const zvpProcessCollisionInput* m_env = nullptr;
    zvpContactMgr* m_contactMgr = nullptr;
    zvpProcessCollisionOutput* m_result = nullptr;
    const zvTransformf* m_transformA = nullptr;
    const zvTransformf* m_transformB = nullptr;
    zvTransformf m_aTb;
    zvVector4f m_halfExtentsA;
    zvVector4f m_halfExtentsB;
    zvVector4f m_tolerance4;
    zvVector4f m_boundaryA;
    zvVector4f m_boundaryB;
    zvVector4f m_minEdgeNormalLength;
    zvVector4f m_translationA;
    zvVector4f m_translationB;
    /// Face axes of A, of B, then e_x x c_j, e_y x c_j, e_z x c_j (lane j: B's axis j).
    zvVector4f m_separations[5];
    /// B's travel relative to A over the last step (world, x, y, z) and how far the two turns move any point
    /// (w). Left zero, the manifold takes only corners within the tolerance.
    zvVector4f m_motion = zvVector4f(0.0f, 0.0f, 0.0f, 0.0f);
};
