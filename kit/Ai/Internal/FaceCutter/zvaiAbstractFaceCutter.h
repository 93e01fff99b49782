#pragma once

// The one face cutter the nav-mesh cutter and its cut-face task use, made
// with the choice of the sweep-line or the triangulating cutter. The chosen
// cutter lives in a block of the calling thread's stack allocator for the
// whole cutting job; every call is forwarded to it. Only the sweep-line
// choice takes a forced domain quantum. The triangulating choice keeps a
// sweep-line cutter beside it for faces whose own boundary crosses itself,
// which only the sweep-line cutter's input repair can cut.

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutter.h>
#include <Ai/Internal/Triangulation/zvaiFaceCutter.h>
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

    /// The sweep-line cutter: the choice itself, or the triangulating choice's stand-by.
    zvaiNewFaceCutter& getNewCutter() { return *reinterpret_cast<zvaiNewFaceCutter*>(m_buffer.begin()); }
    const zvaiNewFaceCutter& getNewCutter() const
    {
        return *reinterpret_cast<const zvaiNewFaceCutter*>(m_buffer.begin());
    }
    /// The triangulating cutter; only when the sweep-line cutter was not chosen.
    zvaiFaceCutter& getFaceCutter()
    {
        return *reinterpret_cast<zvaiFaceCutter*>(m_buffer.begin() + FACE_CUTTER_OFFSET);
    }
    const zvaiFaceCutter& getFaceCutter() const
    {
        return *reinterpret_cast<const zvaiFaceCutter*>(m_buffer.begin() + FACE_CUTTER_OFFSET);
    }
    /// Whether the current face goes to the sweep-line cutter.
    bool usesSweepLine() const { return m_isNewCutter || m_faceToSweepLine; }

    static constexpr int FACE_CUTTER_OFFSET = int((sizeof(zvaiNewFaceCutter) + 15) & ~size_t(15));

    /// Holds the chosen cutter.
    zvLocalArray<zvUint8> m_buffer;
    bool m_isNewCutter;
    /// The triangulating choice's current face crossed itself.
    bool m_faceToSweepLine;
};
