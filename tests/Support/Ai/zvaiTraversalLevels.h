#pragma once

// Hand-built traversal-analysis levels for the tests and benchmarks: nav-mesh
// faces given by their corners, collision geometry made of axis-aligned
// boxes (each walkable, cutting or both) and walkable quads, run through the
// analysis with the analyzers handed over; and lanes, rings of faces whose
// start and goal pads face each other across a traversal.

#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisInput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisOutput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <cmath>
#include <functional>
#include <vector>

namespace zvaiTraversalTest
{
    inline zvVector4f point(float x, float y, float z = 0.0f)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    /// An axis-aligned box {x0, y0, z0, x1, y1, z1} as twelve triangles; a box with z0 == z1 is a
    /// horizontal quad of two. Answers the number of triangles added.
    inline int addBox(zvGeometry& g, const std::vector<float>& b)
    {
        const int v0 = g.m_vertices.getSize();
        for (int i = 0; i < 8; ++i)
        {
            g.m_vertices.pushBack(point(b[(i & 1) ? 3 : 0], b[(i & 2) ? 4 : 1], b[(i & 4) ? 5 : 2]));
        }
        static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                        {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        const int numFaces = b[2] == b[5] ? 1 : 6;
        for (int f = 0; f < numFaces; ++f)
        {
            g.m_triangles.expandBy(1)->set(v0 + faces[f][0], v0 + faces[f][1], v0 + faces[f][2]);
            g.m_triangles.expandBy(1)->set(v0 + faces[f][0], v0 + faces[f][2], v0 + faces[f][3]);
        }
        return 2 * numFaces;
    }

    /// An axis-aligned rectangle face wound anticlockwise seen from above, at height z.
    inline std::vector<zvVector4f> rect(float x0, float y0, float x1, float y1, float z = 0.0f)
    {
        return {point(x0, y0, z), point(x1, y0, z), point(x1, y1, z), point(x0, y1, z)};
    }

    struct Box
    {
        std::vector<float> m_extent;
        bool m_walkable;
        bool m_cutting;
    };

    inline Box floorBox(const std::vector<float>& e)
    {
        return {e, true, false};
    }
    inline Box solidBox(const std::vector<float>& e)
    {
        return {e, true, true};
    }
    inline Box cuttingBox(const std::vector<float>& e)
    {
        return {e, false, true};
    }

    struct SectionSpec
    {
        std::vector<std::vector<zvVector4f>> m_faces;
        std::vector<Box> m_boxes;
        /// Further walkable quads (two triangles each), corners in order.
        std::vector<std::vector<zvVector4f>> m_walkableQuads;
        /// Pairs of (face, edge) linked as opposites within the section.
        std::vector<std::vector<int>> m_links;
        /// (face, edge, other section, its face, its edge): this side of a link across sections,
        /// sections named by their index (the runtime id they get when loaded in order).
        std::vector<std::vector<int>> m_externalLinks;
    };

    /// The sections' faces, geometry and bit fields as the analysis input, UIDs 1, 2, ...; the
    /// analysis holds the default settings.
    class Scene
    {
    public:
        explicit Scene(const std::vector<SectionSpec>& sections)
        {
            m_analysis->m_settings = new zvaiTraversalAnalysisSettings();
            m_analysis->m_input = new zvaiTraversalAnalysisInput();
            for (std::size_t i = 0; i < sections.size(); ++i)
            {
                zvaiNavMesh* mesh = new zvaiNavMesh();
                for (const std::vector<zvVector4f>& f : sections[i].m_faces)
                {
                    zvaiTest::addPolygon(*mesh, f);
                }
                for (const std::vector<int>& l : sections[i].m_links)
                {
                    link(*mesh, l[0], l[1], l[2], l[3]);
                }
                for (const std::vector<int>& l : sections[i].m_externalLinks)
                {
                    zvaiNavMesh::Edge& e = mesh->getEdge(mesh->getFace(l[0]).m_startEdgeIndex + l[1]);
                    e.m_flags = zvUint8(e.m_flags | zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE);
                    e.m_oppositeFace = zvaiGetPackedKey(l[2], l[3]);
                    e.m_oppositeEdge = zvaiGetPackedKey(l[2], l[4]);
                }
                zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
                instance->init(mesh, zvUint32(i + 1), false);
                zvGeometry* geometry = new zvGeometry();
                std::vector<int> walkable, cutting;
                for (const Box& b : sections[i].m_boxes)
                {
                    const int n = addBox(*geometry, b.m_extent);
                    walkable.insert(walkable.end(), std::size_t(n), b.m_walkable ? 1 : 0);
                    cutting.insert(cutting.end(), std::size_t(n), b.m_cutting ? 1 : 0);
                }
                for (const std::vector<zvVector4f>& q : sections[i].m_walkableQuads)
                {
                    const int v0 = geometry->m_vertices.getSize();
                    for (const zvVector4f& c : q)
                    {
                        geometry->m_vertices.pushBack(c);
                    }
                    geometry->m_triangles.expandBy(1)->set(v0, v0 + 1, v0 + 2);
                    geometry->m_triangles.expandBy(1)->set(v0, v0 + 2, v0 + 3);
                    walkable.insert(walkable.end(), 2, 1);
                    cutting.insert(cutting.end(), 2, 0);
                }
                zvaiTraversalAnalysisInput::Section& s = *m_analysis->m_input->m_sections.expandBy(1);
                ::new (static_cast<void*>(&s)) zvaiTraversalAnalysisInput::Section();
                s.set(instance, geometry);
                setBits(s.m_walkableBitfield, walkable);
                setBits(s.m_cuttingBitfield, cutting);
                instance->removeReference();
                geometry->removeReference();
                m_meshes.push_back(mesh);
                m_instances.push_back(instance);
            }
        }
        ~Scene()
        {
            m_analysis->removeReference();
            for (zvaiNavMesh* mesh : m_meshes)
            {
                mesh->removeReference();
            }
        }
        Scene(const Scene&) = delete;
        Scene& operator=(const Scene&) = delete;

        zvaiTraversalAnalysisSettings& settings() { return *m_analysis->m_settings; }

        /// Runs the analysis with the analyzer (the scene takes its reference).
        void run(zvaiTraversalAnalyzer* analyzer) { run(std::vector<zvaiTraversalAnalyzer*>{analyzer}); }
        void run(const std::vector<zvaiTraversalAnalyzer*>& analyzers)
        {
            for (zvaiTraversalAnalyzer* a : analyzers)
            {
                m_analysis->m_analyzers.pushBack(a);
            }
            m_analysis->run();
        }

        const zvaiTraversalAnnotationLibrary& library(int section = 0) const
        {
            return *m_analysis->m_output->m_sections[section].m_annotationLibrary;
        }
        int numAnnotations() const
        {
            int n = 0;
            for (const zvaiTraversalAnalysisOutput::Section& s : m_analysis->m_output->m_sections)
            {
                n += s.m_annotationLibrary->getNumAnnotations();
            }
            return n;
        }

        zvaiTraversalAnalysis* m_analysis = new zvaiTraversalAnalysis();
        std::vector<zvaiNavMesh*> m_meshes;
        /// Held by the input.
        std::vector<zvaiNavMeshInstance*> m_instances;

    private:
        static void setBits(zvBitField& bits, const std::vector<int>& values)
        {
            bits.setSizeAndFill(int(values.size()), 0);
            for (std::size_t t = 0; t < values.size(); ++t)
            {
                bits.assign(int(t), values[t]);
            }
        }
        static void link(zvaiNavMesh& mesh, int faceA, int edgeA, int faceB, int edgeB)
        {
            const int a = mesh.getFace(faceA).m_startEdgeIndex + edgeA;
            const int b = mesh.getFace(faceB).m_startEdgeIndex + edgeB;
            mesh.getEdge(a).m_oppositeEdge = zvUint32(b);
            mesh.getEdge(a).m_oppositeFace = zvUint32(faceB);
            mesh.getEdge(b).m_oppositeEdge = zvUint32(a);
            mesh.getEdge(b).m_oppositeFace = zvUint32(faceA);
        }
    };

    inline float lengthOf(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d;
        d.setSub(b, a);
        return std::sqrt(d.lengthSquared<3>().getReal());
    }

    /// Where a pad of a lane lies: its section and face.
    struct Pad
    {
        int section, face;
        zvVector4f centre;
    };

    /// A lane of 3 x 3 cells without the middle column's lower two: a start pad [x, x + 4] and a goal
    /// pad [x + 4 + gap, x + 8 + gap] over y in [y, y + 4], joined by strips up to a bar over
    /// y in [y + 12, y + 14]. Vertex heights come from z (column 0..3, row 0..3); cell sections
    /// from sectionOf (column). A tall wall stands in the gap between the strips.
    struct Lane
    {
        float x, y, gap;
        std::function<float(int, int)> z;
        std::function<int(int)> sectionOf;
        Pad start, goal;

        void build(std::vector<SectionSpec>& sections)
        {
            const float xs[4] = {x, x + 4, x + 4 + gap, x + 8 + gap};
            const float ys[4] = {y, y + 4, y + 12, y + 14};
            int faceOf[3][3];
            for (int r = 0; r < 3; ++r)
            {
                for (int c = 0; c < 3; ++c)
                {
                    faceOf[c][r] = -1;
                    if (c == 1 && r < 2)
                    {
                        continue;
                    }
                    SectionSpec& s = sections[std::size_t(sectionOf(c))];
                    const std::vector<zvVector4f> corners = {
                        point(xs[c], ys[r], z(c, r)), point(xs[c + 1], ys[r], z(c + 1, r)),
                        point(xs[c + 1], ys[r + 1], z(c + 1, r + 1)), point(xs[c], ys[r + 1], z(c, r + 1))};
                    faceOf[c][r] = int(s.m_faces.size());
                    s.m_faces.push_back(corners);
                    s.m_walkableQuads.push_back(corners);
                }
            }
            // Right side (1) of a cell meets the left side (3) of the next, its top (2) the bottom (0)
            // of the one above.
            auto join = [&](int c0, int r0, int side0, int c1, int r1, int side1)
            {
                const int sa = sectionOf(c0), sb = sectionOf(c1);
                if (sa == sb)
                {
                    sections[std::size_t(sa)].m_links.push_back({faceOf[c0][r0], side0, faceOf[c1][r1], side1});
                    return;
                }
                sections[std::size_t(sa)].m_externalLinks.push_back({faceOf[c0][r0], side0, sb, faceOf[c1][r1], side1});
                sections[std::size_t(sb)].m_externalLinks.push_back({faceOf[c1][r1], side1, sa, faceOf[c0][r0], side0});
            };
            join(0, 0, 2, 0, 1, 0);
            join(0, 1, 2, 0, 2, 0);
            join(2, 0, 2, 2, 1, 0);
            join(2, 1, 2, 2, 2, 0);
            join(0, 2, 1, 1, 2, 3);
            join(1, 2, 1, 2, 2, 3);
            sections[std::size_t(sectionOf(1))].m_boxes.push_back(
                solidBox({x + 4.1f, y + 4, 0, x + 3.9f + gap, y + 12, 3}));
            start = {sectionOf(0), faceOf[0][0], point(x + 2, y + 2, z(0, 0))};
            goal = {sectionOf(2), faceOf[2][0], point(x + 6 + gap, y + 2, z(3, 0))};
        }
    };

    inline float flat(int, int)
    {
        return 0.0f;
    }

    /// A path search from pad to pad, up along z; one reference for the caller.
    inline const zvaiPathfindingUtil::FindPathOutput* findPath(const zvaiStreamingCollection& collection,
                                                               const Pad& from, const Pad& to)
    {
        zvaiPathfindingUtil::FindPathInput* input = new zvaiPathfindingUtil::FindPathInput();
        input->m_searchParameters.m_up = point(0, 0, 1);
        input->m_startPoint = from.centre;
        input->m_startFaceKey = zvaiGetPackedKey(from.section, from.face);
        input->m_goalPoints.pushBack(to.centre);
        input->m_goalFaceKeys.pushBack(zvaiGetPackedKey(to.section, to.face));
        zvaiPathfindingUtil::FindPathOutput* output = new zvaiPathfindingUtil::FindPathOutput();
        zvaiPathfindingUtil::findPath(collection, *input, *output);
        input->removeReference();
        return output;
    }

    inline float lengthOf(const zvArray<zvaiPath::PathPoint>& points)
    {
        float length = 0.0f;
        for (int i = 1; i < points.getSize(); ++i)
        {
            length += lengthOf(points[i - 1].m_position, points[i].m_position);
        }
        return length;
    }

} // namespace zvaiTraversalTest
