#pragma once

// Hand-built sections for the traversal analyzers' tests: nav-mesh faces
// given by their corners and collision geometry made of axis-aligned boxes,
// each walkable, cutting or both, run through the analysis with the
// analyzers a test hands over.

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisInput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisOutput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

    /// Edge A of an annotation's user-edge pair: its two points.
    inline void edgeA(const zvaiTraversalAnnotationLibrary& library, int i, zvVector4f& a0, zvVector4f& a1)
    {
        library.getUserEdgePair(i).getPoint(0, a0);
        library.getUserEdgePair(i).getPoint(1, a1);
    }

    inline float lengthOf(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d;
        d.setSub(b, a);
        return std::sqrt(d.lengthSquared<3>().getReal());
    }
    /// A new library holding one annotation of the type along x in [0, 1], up along z.
    inline zvaiTraversalAnnotationLibrary* libraryWithOne(zvaiTraversalType type)
    {
        zvaiTraversalAnnotationLibrary* library = new zvaiTraversalAnnotationLibrary();
        library->m_up = point(0, 0, 1);
        zvaiUserEdgeUtils::UserEdgePair pair;
        pair.setPoint(0, point(0, 0));
        pair.setPoint(1, point(1, 0));
        library->addAnnotation(pair, type, 0);
        return library;
    }

    /// Edge A's extent along y, and its x, of every annotation whose edge A lies near x = startX.
    struct Stretch
    {
        float y0, y1, x, endX, endZ;
    };

    inline std::vector<Stretch> stretchesFrom(const zvaiTraversalAnnotationLibrary& library, float startX)
    {
        std::vector<Stretch> out;
        for (int i = 0; i < library.getNumAnnotations(); ++i)
        {
            zvVector4f a0, a1, b0, b1;
            edgeA(library, i, a0, a1);
            library.getUserEdgePair(i).getPoint(2, b0);
            library.getUserEdgePair(i).getPoint(3, b1);
            if (std::fabs(a0.getComponent(0) - startX) < 0.1f)
            {
                out.push_back({std::min(a0.getComponent(1), a1.getComponent(1)),
                               std::max(a0.getComponent(1), a1.getComponent(1)), a0.getComponent(0), b0.getComponent(0),
                               b0.getComponent(2)});
            }
        }
        std::sort(out.begin(), out.end(), [](const Stretch& a, const Stretch& b) { return a.y0 < b.y0; });
        return out;
    }

    /// The stretches from startX match the expected y ranges, each landing at endX; answers them.
    inline std::vector<Stretch> expectStretches(const zvaiTraversalAnnotationLibrary& library, float startX,
                                                const std::vector<std::vector<float>>& expected, float endX)
    {
        const std::vector<Stretch> got = stretchesFrom(library, startX);
        EXPECT_EQ(expected.size(), got.size());
        for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i)
        {
            EXPECT_NEAR(expected[i][0], got[i].y0, 0.05f) << i;
            EXPECT_NEAR(expected[i][1], got[i].y1, 0.05f) << i;
            EXPECT_NEAR(endX, got[i].endX, 0.02f) << i;
        }
        return got;
    }

    /// What every annotation carries: a one-way pair at the base cost, edge B the matching stretch (B0
    /// across from A1), at least the shortest edge length long, and its type's partitions and vectors.
    inline void expectOneWayPairs(const zvaiTraversalAnnotationLibrary& library, zvaiTraversalType type, float cost,
                                  int numPartitions, int numVectors)
    {
        zvHalf half;
        half.setRealRounded(cost);
        for (int i = 0; i < library.getNumAnnotations(); ++i)
        {
            const zvaiUserEdgeUtils::UserEdgePair& pair = library.getUserEdgePair(i);
            EXPECT_EQ(type, library.getTraversalType(i));
            EXPECT_EQ(zvaiUserEdgeUtils::USER_EDGE_A_TO_B, pair.m_direction);
            EXPECT_EQ(half.getBits(), pair.m_costAtoB.getBits());
            EXPECT_EQ(0.0f, pair.m_costBtoA.getReal());
            EXPECT_EQ(numPartitions, library.getNumPartitions(i));
            EXPECT_EQ(numVectors, library.getNumVectors(i));
            zvVector4f a0, a1, b0, b1;
            edgeA(library, i, a0, a1);
            pair.getPoint(2, b0);
            pair.getPoint(3, b1);
            EXPECT_NEAR(a1.getComponent(1), b0.getComponent(1), 0.05f);
            EXPECT_NEAR(a0.getComponent(1), b1.getComponent(1), 0.05f);
            EXPECT_GE(lengthOf(a0, a1), 0.1f - 1e-5f);
        }
    }

} // namespace zvaiTraversalTest
