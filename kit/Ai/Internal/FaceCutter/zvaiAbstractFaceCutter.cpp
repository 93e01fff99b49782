#include <Ai/Internal/FaceCutter/zvaiAbstractFaceCutter.h>

#include <Common/Base/Monitor/zvMonitorStream.h>

#include <new>

zvaiAbstractFaceCutter::zvaiAbstractFaceCutter(bool useNewCutter)
    : m_buffer(int(sizeof(zvaiNewFaceCutter))), m_isNewCutter(useNewCutter)
{
    m_buffer.setSize(int(sizeof(zvaiNewFaceCutter)));
    ZV_ASSERT(0x2C4E1601, (reinterpret_cast<zvUlong>(m_buffer.begin()) & 15) == 0, "pointer must be aligned for SIMD.");
    new (m_buffer.begin()) zvaiNewFaceCutter();
}

zvaiAbstractFaceCutter::~zvaiAbstractFaceCutter()
{
    getNewCutter().~zvaiNewFaceCutter();
}

void zvaiAbstractFaceCutter::setDomainQuantum(zvReal quantum)
{
    if (m_isNewCutter)
    {
        getNewCutter().setDomainQuantum(quantum);
    }
}

void zvaiAbstractFaceCutter::reset(zvUint32 faceKey)
{
    getNewCutter().reset(faceKey);
}

bool zvaiAbstractFaceCutter::addFaceLoop(const zvaiNavMeshInstance& instance, const zvVector4f& up, bool isClimbing,
                                         zvUint32 faceKey, const zvVector4f& margin,
                                         zvArray<zvVector4f>& faceVerticesOut, zvArray<zvInt32>& vertexRemapOut)
{
    ZV_TIMER_BEGIN("TtaddFaceLoop");
    const bool ok =
        getNewCutter().addFaceLoop(instance, up, isClimbing, faceKey, margin, faceVerticesOut, vertexRemapOut);
    ZV_TIMER_END();
    return ok;
}

bool zvaiAbstractFaceCutter::addSilLoop(const zvVector4f* vertices, int numVertices, zvInt32 material)
{
    ZV_TIMER_BEGIN("TtaddSilLoop");
    const bool ok = getNewCutter().addSilLoop(vertices, numVertices, material);
    ZV_TIMER_END();
    return ok;
}

bool zvaiAbstractFaceCutter::computeCxDecompOfCutFace(zvaiFaceCutResults& results,
                                                      const zvArray<zvVector4f>& faceVertices,
                                                      const zvArray<zvInt32>& vertexRemap)
{
    ZV_TIMER_BEGIN("TtcomputeCxDecompOfCutFace");
    const bool ok = getNewCutter().computeCxDecompOfCutFace(results, faceVertices, vertexRemap);
    ZV_TIMER_END();
    return ok;
}

const zvVector4f& zvaiAbstractFaceCutter::getUp() const
{
    return getNewCutter().getUp();
}

namespace
{
    zvaiFaceCutterInterface* createFaceCutter(bool useNewCutter)
    {
        return new zvaiAbstractFaceCutter(useNewCutter);
    }

    void destroyFaceCutter(zvaiFaceCutterInterface* cutter)
    {
        delete static_cast<zvaiAbstractFaceCutter*>(cutter);
    }
} // namespace

void zvaiAbstractFaceCutter::installHooks()
{
    zvaiFaceCutterHooks::s_create = &createFaceCutter;
    zvaiFaceCutterHooks::s_destroy = &destroyFaceCutter;
}
