#pragma once

// The one face cutter the nav-mesh cutter and its cut-face task use, made
// with the choice of the sweep-line or the triangulating cutter. Both
// choices are served by one polygon cutter for now: the face, projected
// across up, is divided by every cutting loop into convex pieces outside
// the loops (in double precision), the pieces are split again by the
// painters, shared corners are welded and every piece edge that runs along
// a neighbour's corners is split there, so pieces meet edge to edge.
// The sweep-line choice keeps a forced domain quantum; the other ignores it.

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutterInterface.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

class zvaiAbstractFaceCutter : public zvaiFaceCutterInterface
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiAbstractFaceCutter)

    /// A point of the face's plane in the cutting frame.
    struct Point2
    {
        double m_x;
        double m_y;
    };

    struct Loop
    {
        zvArray<Point2> m_points;
        zvInt32 m_material;
    };

    /// A convex counter-clockwise piece and its face data (-1, or the painter's material).
    struct Piece
    {
        zvArray<Point2> m_points;
        zvInt32 m_material;
    };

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
    const zvVector4f& getUp() const override { return m_up; }

    /// Start-up: makes the nav-mesh cutter reach this cutter.
    static void installHooks();

    bool m_isNewCutter;
    zvReal m_domainQuantum;
    zvUint32 m_faceKey;
    /// False after reset: the next decomposition reports no cuts.
    bool m_hasFace;
    zvVector4f m_up;

private:
    Point2 project(const zvVector4f& p) const;
    /// The point of the face at (x, y): on a face edge between its corners, else on the face plane.
    zvVector4f lift(const Point2& p) const;
    void decompose(zvArray<Piece>& piecesOut, bool& changedOut) const;

    zvVector4f m_axisU;
    zvVector4f m_axisV;
    /// The face's corners as stored, and in the frame.
    zvArray<zvVector4f> m_corners;
    zvArray<Point2> m_faceLoop;
    zvVector4f m_planeNormal;
    zvReal m_planeOffset;
    double m_tolerance;
    zvArray<Loop> m_loops;
};
