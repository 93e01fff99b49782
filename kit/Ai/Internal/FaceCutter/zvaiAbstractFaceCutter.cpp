/*
 * Routes each face through one of two cutters built in place in a single buffer. Adding the face
 * loop settles which cutter owns the face, and the silhouette, decomposition and up-vector calls
 * follow that choice through a shared flag, so the face loop has to come first. The flag lasts
 * until the next reset or face loop. Two hook functions at the end let the nav-mesh cutter create
 * and destroy this class through its interface.
 */
#include <Ai/Internal/FaceCutter/zvaiAbstractFaceCutter.h>

#include <Common/Base/Monitor/zvMonitorStream.h>

#include <new>

namespace
{
    int bufferSize(bool useNewCutter)
    {
        // The offset is the first cutter's size rounded up to 16, so the second is aligned as
        // well: a size of 100 would put it at 112.
        return useNewCutter ? int(sizeof(zvaiNewFaceCutter))
                            : zvaiAbstractFaceCutter::FACE_CUTTER_OFFSET + int(sizeof(zvaiFaceCutter));
    }
} // namespace

zvaiAbstractFaceCutter::zvaiAbstractFaceCutter(bool useNewCutter)
    : m_buffer(bufferSize(useNewCutter)), m_isNewCutter(useNewCutter), m_faceToSweepLine(false)
{
    m_buffer.setSize(bufferSize(useNewCutter));
    ZV_ASSERT(0x2C4E1601, (reinterpret_cast<zvUlong>(m_buffer.begin()) & 15) == 0, "pointer must be aligned for SIMD.");
    // Built for either choice, since the triangulating one may hand a face over to it later.
    new (m_buffer.begin()) zvaiNewFaceCutter();
    if (!m_isNewCutter)
    {
        new (m_buffer.begin() + FACE_CUTTER_OFFSET) zvaiFaceCutter();
    }
}

zvaiAbstractFaceCutter::~zvaiAbstractFaceCutter()
{
    // Reverse order: the triangulating cutter holds stack blocks taken after the sweep-line cutter.
    if (!m_isNewCutter)
    {
        getFaceCutter().~zvaiFaceCutter();
    }
    getNewCutter().~zvaiNewFaceCutter();
}

void zvaiAbstractFaceCutter::setDomainQuantum(zvReal quantum)
{
    // The stand-by gets no quantum from here, so a face handed over to it is cut without a forced
    // one.
    if (m_isNewCutter)
    {
        getNewCutter().setDomainQuantum(quantum);
    }
}

void zvaiAbstractFaceCutter::reset(zvUint32 faceKey)
{
    m_faceToSweepLine = false;
    if (m_isNewCutter)
    {
        getNewCutter().reset(faceKey);
    }
    else
    {
        getFaceCutter().reset(faceKey);
    }
}

bool zvaiAbstractFaceCutter::addFaceLoop(const zvaiNavMeshInstance& instance, const zvVector4f& up, bool isClimbing,
                                         zvUint32 faceKey, const zvVector4f& margin,
                                         zvArray<zvVector4f>& faceVerticesOut, zvArray<zvInt32>& vertexRemapOut)
{
    ZV_TIMER_BEGIN("TtaddFaceLoop");
    m_faceToSweepLine = false;
    bool ok;
    if (m_isNewCutter)
    {
        ok = getNewCutter().addFaceLoop(instance, up, isClimbing, faceKey, margin, faceVerticesOut, vertexRemapOut);
    }
    else
    {
        ok = getFaceCutter().addFaceLoop(instance, up, isClimbing, faceKey, margin, faceVerticesOut, vertexRemapOut);
        // Asked only after the loop was accepted; a loop the triangulating cutter rejects is
        // reported as failed, not handed over.
        if (ok && getFaceCutter().faceLoopCrossesItself())
        {
            // The triangulating cutter would leave the face uncut, letting characters walk through its obstacles.
            ZV_WARN(0x6A1D3E04, "Face loop crosses itself; the face is cut by the sweep-line cutter");
            m_faceToSweepLine = true;
            // Drops what the first attempt left in the outputs, so vertices and remap both come
            // from the cutter that will finish the face.
            faceVerticesOut.clear();
            vertexRemapOut.clear();
            ok = getNewCutter().addFaceLoop(instance, up, isClimbing, faceKey, margin, faceVerticesOut, vertexRemapOut);
        }
    }
    ZV_TIMER_END();
    return ok;
}

bool zvaiAbstractFaceCutter::addSilLoop(const zvVector4f* vertices, int numVertices, zvInt32 material)
{
    ZV_TIMER_BEGIN("TtaddSilLoop");
    // Silhouettes must reach the cutter that holds the face loop. The result is kept in a local so
    // the timer is closed before returning.
    const bool ok = usesSweepLine() ? getNewCutter().addSilLoop(vertices, numVertices, material)
                                    : getFaceCutter().addSilLoop(vertices, numVertices, material);
    ZV_TIMER_END();
    return ok;
}

bool zvaiAbstractFaceCutter::computeCxDecompOfCutFace(zvaiFaceCutResults& results,
                                                      const zvArray<zvVector4f>& faceVertices,
                                                      const zvArray<zvInt32>& vertexRemap)
{
    ZV_TIMER_BEGIN("TtcomputeCxDecompOfCutFace");
    const bool ok = usesSweepLine() ? getNewCutter().computeCxDecompOfCutFace(results, faceVertices, vertexRemap)
                                    : getFaceCutter().computeCxDecompOfCutFace(results, faceVertices, vertexRemap);
    ZV_TIMER_END();
    return ok;
}

const zvVector4f& zvaiAbstractFaceCutter::getUp() const
{
    return usesSweepLine() ? getNewCutter().getUp() : getFaceCutter().getUp();
}

namespace
{
    zvaiFaceCutterInterface* createFaceCutter(bool useNewCutter)
    {
        return new zvaiAbstractFaceCutter(useNewCutter);
    }

    void destroyFaceCutter(zvaiFaceCutterInterface* cutter)
    {
        // The cast is unchecked, so this accepts only cutters made by createFaceCutter.
        delete static_cast<zvaiAbstractFaceCutter*>(cutter);
    }
} // namespace

void zvaiAbstractFaceCutter::installHooks()
{
    // Set as a pair, because the destroy hook relies on the exact class the create hook allocates.
    zvaiFaceCutterHooks::s_create = &createFaceCutter;
    zvaiFaceCutterHooks::s_destroy = &destroyFaceCutter;
}
