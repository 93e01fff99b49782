/*
 * Takes one face through a cut. addFaceLoop clears the shared m_state, fits the grid to the face
 * and adds its outline; addSilLoop then adds silhouettes on that same grid, so it has to come
 * after. computeCxDecompOfCutFace orders the events, steps the sweep until it ends and has
 * writeResults fill the record. Two flags steer the later calls: m_faceValid false makes the cut
 * fail, while m_faceUncut makes it succeed with NO_CUTS.
 */
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutter.h>

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterInput.h>
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterOutput.h>
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterSweep.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <cmath>

using namespace zvaiNewFaceCutterUtil;

zvaiNewFaceCutter::zvaiNewFaceCutter()
    : m_faceKey(0xFFFFFFFFu), m_hasSilhouettes(false), m_domainQuantum(0.0f), m_faceValid(true), m_faceUncut(false)
{
    m_state.clear();
}

zvaiNewFaceCutter::~zvaiNewFaceCutter() {}

// m_domainQuantum is left alone, so a cell size set once outlives the change of face.
void zvaiNewFaceCutter::reset(zvUint32 faceKey)
{
    m_state.clear();
    m_faceKey = faceKey;
    m_hasSilhouettes = false;
    m_faceValid = true;
    m_faceUncut = false;
}

bool zvaiNewFaceCutter::addFaceLoop(const zvaiNavMeshInstance& instance, const zvVector4f& up, bool isWallClimbing,
                                    zvUint32 faceKey, const zvVector4f& margin, zvArray<zvVector4f>& faceVertices,
                                    zvArray<zvInt32>& vertexRemap)
{
    (void)margin;
    (void)vertexRemap;
    // Runs before the key is checked, so that a rejected key can't leave segments of the previous
    // face behind.
    reset(faceKey);
    m_state.m_up = up;
    // The mask keeps the low bits of the key as the face index, which relies on ZVAI_MAX_NUM_FACES
    // being a power of two.
    const int fIdx = int(faceKey & (ZVAI_MAX_NUM_FACES - 1));
    if (faceKey == ZVAI_INVALID_PACKED_KEY || fIdx >= instance.getNumOriginalFaces())
    {
        ZV_ASSERT(0x2C4E1501, faceKey != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
        ZV_ASSERT(0x2C4E1502, fIdx < instance.getNumOriginalFaces(), "fIdx < m_numOriginalFaces");
        m_faceValid = false;
        faceVertices.clear();
        return false;
    }
    m_state.m_unpaintedMaterial = -1;
    const zvaiNavMesh::Face& face = instance.getOriginalFace(fIdx);
    const int n = face.m_numEdges;
    if (n <= 0)
    {
        m_faceUncut = true;
        faceVertices.clear();
        return true;
    }
    // One slot more than the face has edges is held while the vertices and the normal are worked
    // out; popBack below drops it, so the caller gets n vertices.
    faceVertices.setSize(n + 1);
    if (faceVertices.getSize() != n + 1)
    {
        // The loop could not be had: the cut is refused rather than read from an empty array.
        m_faceValid = false;
        return false;
    }
    zvaiNavMeshUtils::getFaceVerticesInstance(instance, face, faceVertices);
    // Beyond 1e12 the plane fitting's products of coordinates would pass the float range.
    bool finite = true;
    for (int i = 0; i < n && finite; ++i)
    {
        // A NaN fails this comparison too, so it needs no test of its own.
        for (int c = 0; c < 3; ++c)
            finite = finite && std::fabs(faceVertices[i].getComponent(c)) <= 1e12f;
    }
    // A wall face is cut in its own plane: its normal replaces the caller's up before setupDomain
    // derives the axes from it.
    if (isWallClimbing && finite)
    {
        zvVector4f plane;
        zvaiNavMeshUtils::calcPolygonNormal(faceVertices, plane);
        const float lenSq = plane.getComponent(0) * plane.getComponent(0) +
                            plane.getComponent(1) * plane.getComponent(1) +
                            plane.getComponent(2) * plane.getComponent(2);
        // A degenerate polygon with a zero or NaN normal keeps the up passed in.
        if (lenSq > 0.0f)
            m_state.m_up.set(plane.getComponent(0), plane.getComponent(1), plane.getComponent(2), 0.0f);
    }
    faceVertices.popBack();
    if (!finite)
    {
        ZV_WARN(0x2C4E1503, "Face with a non-finite or far-off vertex left uncut");
        m_faceUncut = true;
        return true;
    }
    setupDomain(m_state, faceVertices.begin(), n, m_domainQuantum);
    addFaceLoopToState(m_state, faceVertices.begin(), n);
    return true;
}

bool zvaiNewFaceCutter::addSilLoop(const zvVector4f* points, int numPoints, zvInt32 material)
{
    // Set ahead of the checks, so even an ignored loop sends a valid face through the sweep
    // instead of the NO_CUTS shortcut.
    m_hasSilhouettes = true;
    if (numPoints < 0)
    {
        ZV_ASSERT(0x2C4E1504, false, "Array size and capacity must be non-negative.");
        return true;
    }
    if (!m_faceValid || m_faceUncut || points == ZV_NULL)
        return true;
    const Membership m = m_state.m_painters.addLoop(material);
    addSilhouetteLoopToState(m_state, points, numPoints, m);
    return true;
}

bool zvaiNewFaceCutter::computeCxDecompOfCutFace(zvaiFaceCutResults& results, const zvArray<zvVector4f>& faceVertices,
                                                 const zvArray<zvInt32>& vertexRemap)
{
    (void)vertexRemap;
    results.m_faceKey = m_faceKey;
    if (!m_faceValid)
        return false;
    if (!m_hasSilhouettes || m_faceUncut)
    {
        results.m_resultBits |= zvaiFaceCutResults::NO_CUTS;
        return true;
    }
    if (m_state.m_refused)
        return false;
    // Callers may hand in a record that still says no cuts from an earlier face.
    results.m_resultBits &= zvUint8(~zvaiFaceCutResults::NO_CUTS);
    // The loops appended their start events in input order; the heap must be built before the
    // first step takes one.
    m_state.m_eventQueue.buildHeap();
    const int numSegments = m_state.m_segments.getSize();
    m_state.m_incomingSegments.reserve(numSegments);
    m_state.m_outgoingSegments.reserve(numSegments);
    while (step(m_state))
    {
    }
    if (m_state.m_refused)
        return false;
    return writeResults(m_state, results, faceVertices.begin(), faceVertices.getSize());
}
