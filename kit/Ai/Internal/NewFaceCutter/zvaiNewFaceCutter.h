#pragma once

// The sweep-line face cutter: cuts one nav-mesh face at a time by silhouette
// loops on an exact 16384 x 16384 grid fitted to the face and returns the
// walkable rest as convex pieces (cutters remove area, painters keep it and
// give it their material).

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterState.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

class zvaiNavMeshInstance;
struct zvaiFaceCutResults;

class zvaiNewFaceCutter
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiNewFaceCutter)

    zvaiNewFaceCutter();
    ~zvaiNewFaceCutter();

    zvaiNewFaceCutter(const zvaiNewFaceCutter&) = delete;
    zvaiNewFaceCutter& operator=(const zvaiNewFaceCutter&) = delete;

    /// The cell size of every later face's domain; 0 or less fits the domain to the face.
    void setDomainQuantum(zvReal quantum) { m_domainQuantum = quantum; }
    void reset(zvUint32 faceKey);
    /// False, reading nothing, for a key that names no original face of the instance.
    bool addFaceLoop(const zvaiNavMeshInstance& instance, const zvVector4f& up, bool isWallClimbing, zvUint32 faceKey,
                     const zvVector4f& margin, zvArray<zvVector4f>& faceVertices, zvArray<zvInt32>& vertexRemap);
    /// material -1 cuts; any other value paints while the painter table has room.
    bool addSilLoop(const zvVector4f* points, int numPoints, zvInt32 material);
    /// False when the face was refused (too big for the record's 16-bit counts, or no block).
    bool computeCxDecompOfCutFace(zvaiFaceCutResults& results, const zvArray<zvVector4f>& faceVertices,
                                  const zvArray<zvInt32>& vertexRemap);
    const zvVector4f& getUp() const { return m_state.m_up; }

    zvaiNewFaceCutterUtil::State m_state;
    zvUint32 m_faceKey;
    bool m_hasSilhouettes;
    zvReal m_domainQuantum;
    /// Cleared by a face loop that could not be read; the cut is then refused.
    bool m_faceValid;
    /// Set by a face with a non-finite vertex: it is left uncut.
    bool m_faceUncut;
};
