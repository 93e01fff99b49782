#pragma once

// A face of its own mesh cut by loops through either face cutter, and the
// checks and area sums the whole-face tests share.

#include "zvaiFaceCutRecord.h"
#include "zvaiPolygonReference.h"

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace zvaiTest
{
    struct Loop
    {
        Poly m_points;
        int m_material;
    };

    /// A whole-face case: the loops over the face and the pieces and areas they must leave.
    struct WholeFaceRow
    {
        const char* m_name;
        Poly m_face;
        std::vector<Loop> m_loops;
        int m_pieces; // -1: any
        double m_walkable;
        std::map<int, double> m_byMaterial;
    };
    const Poly SQUARE = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Poly SQUARE_INNER = {{3, 3}, {6, 3}, {6, 6}, {3, 6}};
    const Poly SQUARE_COVER = {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}};
    const Poly SQUARE_LEFT_HALF = {{-1, -1}, {5, -1}, {5, 11}, {-1, 11}};

    /// One face of its own mesh, on the plane z = a x + b y + c unless heights are given.
    struct Face
    {
        explicit Face(const Poly& corners, double a = 0, double b = 0, double c = 0,
                      const std::vector<double>& heights = {})
            : m_corners(corners)
        {
            std::vector<zvVector4f> v;
            for (size_t i = 0; i < corners.size(); ++i)
            {
                const P2& p = corners[i];
                const double z = heights.empty() ? a * p.x + b * p.y + c : heights[i];
                v.push_back(zvVector4f(float(p.x), float(p.y), float(z), 0.0f));
            }
            addPolygon(*m_mesh, v);
            m_instance->tempInit(m_mesh);
        }
        ~Face()
        {
            m_results.releaseData();
            m_instance->removeReference();
            m_mesh->removeReference();
        }

        /// Cuts with the sweep-line cutter or the tests' reference, which take the same calls.
        template <typename CUTTER> bool cut(CUTTER& cutter, const std::vector<Loop>& loops, float quantum = 0.0f)
        {
            m_results.releaseData();
            m_results = zvaiFaceCutResults();
            zvArray<zvVector4f> faceLoop;
            zvArray<zvInt32> remap;
            faceLoop.reserve(int(m_corners.size()) + 1);
            // The triangulating cutter has no quantum.
            if constexpr (requires { cutter.setDomainQuantum(quantum); })
                cutter.setDomainQuantum(quantum);
            const zvVector4f up(0.0f, 0.0f, 1.0f, 0.0f);
            EXPECT_TRUE(cutter.addFaceLoop(*m_instance, up, false, 0, zvVector4f(1, 1, 1, 1), faceLoop, remap));
            for (const Loop& l : loops)
            {
                std::vector<zvVector4f> v;
                for (const P2& p : l.m_points)
                    v.push_back(zvVector4f(float(p.x), float(p.y), 5.0f, 0.0f));
                EXPECT_TRUE(cutter.addSilLoop(v.data(), int(v.size()), l.m_material));
            }
            const bool ok = cutter.computeCxDecompOfCutFace(m_results, faceLoop, remap);
            faceLoop.clearAndDeallocate();
            remap.clearAndDeallocate();
            return ok;
        }

        Poly m_corners;
        zvaiNavMesh* m_mesh = new zvaiNavMesh();
        zvaiNavMeshInstance* m_instance = new zvaiNavMeshInstance();
        zvaiFaceCutResults m_results;
    };

    /// A crossing rounded onto the grid moves a segment's start off its line by up to a cell, and
    /// later crossings on the moved segment add their own rounding.
    constexpr double EDGE_TOLERANCE_CELLS = 6.0;

    struct Summary
    {
        double m_total = 0.0;
        std::map<int, double> m_byMaterial;
        int m_pieces = 0;
    };

    /// The pieces' total and per-material areas, of a record whose vertex indices are in range; a face
    /// left uncut is walkable whole.
    inline Summary areasOf(const zvaiFaceCutResults& r, const Poly& face)
    {
        Summary s;
        if (r.m_resultBits & zvaiFaceCutResults::NO_CUTS)
        {
            s.m_total = s.m_byMaterial[-1] = area(face);
            return s;
        }
        const std::vector<Piece> pieces = readPieces(r);
        const zvVector4f* vertices = r.getVertices();
        s.m_pieces = int(pieces.size());
        for (const Piece& p : pieces)
        {
            Poly poly;
            for (int v : p.m_vertices)
                poly.push_back(P2{vertices[v].getComponent(0), vertices[v].getComponent(1)});
            s.m_total += area(poly);
            s.m_byMaterial[p.m_faceData] += area(poly);
        }
        return s;
    }

    /// Pieces convex and counter-clockwise, INTERNAL twins paired, ORIGINAL edges on their face edge.
    /// everyEdgeNew: the sweep-line cutter marks every edge's start as not an original corner.
    inline Summary checkPieces(const Face& face, double cell, bool everyEdgeNew = true)
    {
        const zvaiFaceCutResults& r = face.m_results;
        const std::vector<Piece> pieces = readPieces(r);
        const zvVector4f* vertices = r.getVertices();
        auto xy = [&](int v) { return P2{vertices[v].getComponent(0), vertices[v].getComponent(1)}; };
        for (const Piece& p : pieces)
        {
            Poly poly;
            for (int v : p.m_vertices)
            {
                EXPECT_GE(v, 0);
                EXPECT_LT(v, r.m_numVertices);
                if (v < 0 || v >= r.m_numVertices)
                    return Summary();
                poly.push_back(xy(v));
            }
            // Counter-clockwise and convex within the grid's rounding, measured as the cutter's own check
            // does: a turn's height over the longest side of its triangle. Rounded crossings can leave a
            // sliver a cell wide turned over.
            double perimeter = 0.0;
            for (size_t k = 0; k < poly.size(); ++k)
                perimeter +=
                    std::hypot(poly[(k + 1) % poly.size()].x - poly[k].x, poly[(k + 1) % poly.size()].y - poly[k].y);
            const double a = area(poly);
            EXPECT_GT(a, -cell * perimeter) << "counter-clockwise";
            const size_t n = poly.size();
            for (size_t k = 0; k < n; ++k)
            {
                const P2 &u = poly[k], &v = poly[(k + 1) % n], &w = poly[(k + 2) % n];
                const double turn = (v.x - u.x) * (w.y - u.y) - (v.y - u.y) * (w.x - u.x);
                const double len = std::max({std::hypot(w.x - u.x, w.y - u.y), std::hypot(v.x - u.x, v.y - u.y),
                                             std::hypot(w.x - v.x, w.y - v.y)});
                EXPECT_GE(turn / std::max(len, 1e-30), -3.5 * cell) << "convex within the rounding";
                if (everyEdgeNew)
                {
                    EXPECT_NE(p.m_bytes[k] & 4, 0) << "bit 2 on every edge";
                }
                const int type = p.m_bytes[k] & 3;
                if (type == zvaiFaceCutResults::INTERNAL)
                {
                    expectTwinPaired(pieces, p, k);
                }
                else if (type == zvaiFaceCutResults::ORIGINAL)
                {
                    const int e = p.m_connections[k];
                    EXPECT_GE(e, 0);
                    EXPECT_LT(e, int(face.m_corners.size()));
                    if (e < 0 || e >= int(face.m_corners.size()))
                        continue;
                    const P2 ca = face.m_corners[size_t(e)];
                    const P2 cb = face.m_corners[(size_t(e) + 1) % face.m_corners.size()];
                    const double len = std::hypot(cb.x - ca.x, cb.y - ca.y);
                    for (const P2& q : {poly[k], poly[(k + 1) % n]})
                    {
                        const double d = ((cb.x - ca.x) * (q.y - ca.y) - (cb.y - ca.y) * (q.x - ca.x)) / len;
                        EXPECT_NEAR(d, 0.0, EDGE_TOLERANCE_CELLS * cell) << "on face edge " << e;
                    }
                }
            }
        }
        return areasOf(r, face.m_corners);
    }

    inline double cellOf(const Poly& face)
    {
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (const P2& p : face)
        {
            lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
            lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
        }
        return std::max(hi[0] - lo[0], hi[1] - lo[1]) / 16383.0;
    }

} // namespace zvaiTest
