#pragma once

// The triangulating face cutter: the face's boundary and every silhouette,
// projected across up into the 15-bit domain of a constrained Delaunay
// triangulation, become constrained edges carrying the kind of loop they came
// from; the loops' sets are flooded into the triangles, and the walkable
// triangles are grouped into convex pieces. A face seen edge-on goes to the
// degenerate-face cutter.

#include <Ai/Internal/Triangulation/zvaiDegenerateFaceCutter.h>
#include <Ai/Internal/Triangulation/zvaiTriangulationCommon.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

class zvaiNavMeshInstance;
struct zvaiFaceCutResults;

class alignas(16) zvaiFaceCutter
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiFaceCutter)

    typedef zvaiRuntimeTriangulator Triangulator;

    enum LoopType
    {
        LOOP_FACE = 0,
        LOOP_PAINTER = 1,
        LOOP_CUT = 2
    };
    struct MaterialLimits
    {
        static constexpr int MAX_MATERIALS = 14;
    };

    zvaiFaceCutter();
    ~zvaiFaceCutter();
    zvaiFaceCutter(const zvaiFaceCutter&) = delete;
    zvaiFaceCutter& operator=(const zvaiFaceCutter&) = delete;

    void reset(zvUint32 faceKey);
    /// False, reading nothing, for a key that names no original face of the instance.
    bool addFaceLoop(const zvaiNavMeshInstance& instance, const zvVector4f& up, bool isWallClimbing, zvUint32 faceKey,
                     const zvVector4f& margin, zvArray<zvVector4f>& faceVerticesOut, zvArray<zvInt32>& vertexRemapOut);
    /// material -1 cuts; the first 14 distinct other materials paint, later ones cut.
    bool addSilLoop(const zvVector4f* vertices, int numVertices, zvInt32 material);
    /// Inserts one closed loop; false only when the triangulator ran out of memory.
    bool addLoop(const zvVector4f* vertices, int numVertices, LoopType loopType, int materialIndex,
                 zvArray<zvInt32>* vertexRemap);
    /// False when memory ran out or the face is too big for the record's 16-bit counts.
    bool computeCxDecompOfCutFace(zvaiFaceCutResults& results, const zvArray<zvVector4f>& faceVertices,
                                  const zvArray<zvInt32>& vertexRemap);
    bool decomposeCutFace(const zvArray<zvVector4f>& faceVertices, const zvArray<zvInt32>& vertexRemap,
                          zvaiFaceCutResults& results);
    /// The face edge the piece edge lies on (0 or more), -1 on a silhouette, -2 between pieces.
    zvInt32 getEdgeConnectivity(const Triangulator::Edge& edge) const;

    const zvVector4f& getUp() const { return m_up; }
    int getNumFaceLoopVertices() const { return m_lastFaceVertex - m_firstFaceVertex + 1; }
    bool isDegenerate() const { return getNumFaceLoopVertices() <= 2; }
    /// Set when the face's own boundary crossed itself: this cutter then leaves the face uncut.
    bool faceLoopCrossesItself() const { return m_faceLoopCrossesItself && !m_faceUncut; }
    const zvArrayBase<zvInt32>& getMaterialsUsed() const { return m_materialsUsed; }

    Triangulator m_triangulator;
    zvaiDegenerateFaceCutter m_degenerateFaceCutter;
    zvUint32 m_faceKey;
    zvInt32 m_lastFaceVertex;
    zvInt32 m_firstFaceVertex;
    zvInt32 m_firstNewFaceEdge;
    zvInt32 m_firstExistingFaceEdge;
    zvInt32 m_numSilLoops;
    zvVector4f m_up;
    bool m_faceLoopCrossesItself;
    /// Set by a face with a non-finite vertex: no silhouette is taken and the face stays whole.
    bool m_faceUncut;
    zvInplaceArray<zvInt32, MaterialLimits::MAX_MATERIALS> m_materialsUsed;

private:
    zvVector4f reconstructVertex(const Triangulator::Vertex* v, int originalEdge,
                                 const zvArray<zvVector4f>& faceVertices, const zvArray<zvInt32>& vertexRemap,
                                 const zvVector4f& facePlane) const;
};
