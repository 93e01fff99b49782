#pragma once

// The one face cutter the nav-mesh cutter and its cut-face task use, made
// with the choice of the sweep-line or the triangulating cutter. The chosen
// cutter lives in a block of the calling thread's stack allocator for the
// whole cutting job; every call is forwarded to it. Until the triangulating
// cutter exists, the sweep-line cutter serves both choices; only the
// sweep-line choice takes a forced domain quantum.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutter.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutterInterface.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

class zvaiAbstractFaceCutter : public zvaiFaceCutterInterface
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiAbstractFaceCutter)

    explicit zvaiAbstractFaceCutter(bool useNewCutter);
    ~zvaiAbstractFaceCutter() override;

    zvaiAbstractFaceCutter(const zvaiAbstractFaceCutter&) = delete;
    zvaiAbstractFaceCutter& operator=(const zvaiAbstractFaceCutter&) = delete;

    void setDomainQuantum(zvReal quantum) override;
    void reset(zvUint32 faceKey) override;
    bool addFaceLoop(const zvaiNavMeshInstance& instance, const zvVector4f& up, bool isClimbing, zvUint32 faceKey,
                     const zvVector4f& margin, zvArray<zvVector4f>& faceVerticesOut,
                     zvArray<zvInt32>& vertexRemapOut) override;
    bool addSilLoop(const zvVector4f* vertices, int numVertices, zvInt32 material) override;
    bool computeCxDecompOfCutFace(zvaiFaceCutResults& results, const zvArray<zvVector4f>& faceVertices,
                                  const zvArray<zvInt32>& vertexRemap) override;
    const zvVector4f& getUp() const override;

    /// Start-up: makes the nav-mesh cutter reach this cutter.
    static void installHooks();

    zvaiNewFaceCutter& getNewCutter() { return *reinterpret_cast<zvaiNewFaceCutter*>(m_buffer.begin()); }
    const zvaiNewFaceCutter& getNewCutter() const
    {
        return *reinterpret_cast<const zvaiNewFaceCutter*>(m_buffer.begin());
    }

    /// Holds the chosen cutter.
    zvLocalArray<zvUint8> m_buffer;
    bool m_isNewCutter;
};
