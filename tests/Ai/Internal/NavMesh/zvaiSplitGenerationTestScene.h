/*
 * Builds a floor with three boxes and compares or measures the navmeshes and cluster graphs that
 * come out of it. The comparisons rest on sameArray, which checks sizes and then raw bytes, so a
 * mesh or graph matches only when its arrays hold the same elements in the same order. The area
 * and component helpers read a finished mesh through its faces' edge ranges and change nothing.
 */
#pragma once

// The split-generation tests' scene (a floor with boxes on and beside the
// borders of a 2 x 2 split) and their bit-for-bit comparisons.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>

#include "zvaiNavMeshGenerationScenes.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace zvaiSplitTest
{
    // With the floor halved at 20 in x and y, the box from x = 18 to 23 stands across one border
    // and the box from y = 12 to 22 across the other, while the box at 5 to 9 stays inside one
    // quarter.
    inline void addFloorWithBoxes(zvGeometry& g)
    {
        using namespace zvaiGenerationScenes;
        addFloor(g, 0, 0, 40, 40, 0);
        addBox(g, 5, 5, 0, 9, 9, 2.0f);
        addBox(g, 18, 25, 0, 23, 29, 2.0f);
        addBox(g, 28, 12, 0, 32, 22, 2.0f);
    }

    // Compares representation, not value: 0.0f and -0.0f differ here, and padding bytes inside T
    // count too. The size test comes first so that memcmp never reads past the shorter array.
    template <typename T> bool sameArray(const zvArray<T>& a, const zvArray<T>& b)
    {
        return a.getSize() == b.getSize() && std::memcmp(a.begin(), b.begin(), sizeof(T) * size_t(a.getSize())) == 0;
    }

    /// Faces, edges, vertices, face and edge data.
    inline bool sameMesh(const zvaiNavMesh& a, const zvaiNavMesh& b)
    {
        return sameArray(a.m_faces, b.m_faces) && sameArray(a.m_edges, b.m_edges) &&
               sameArray(a.m_vertices, b.m_vertices) && sameArray(a.m_edgeData, b.m_edgeData) &&
               sameArray(a.m_faceData, b.m_faceData);
    }

    inline bool sameGraph(const zvaiDirectedGraphExplicitCost& a, const zvaiDirectedGraphExplicitCost& b)
    {
        return sameArray(a.m_positions, b.m_positions) && sameArray(a.m_nodes, b.m_nodes) &&
               sameArray(a.m_edges, b.m_edges);
    }
    // Fans the face from its first vertex and sums the cross products as vectors before taking the
    // length, so the result doesn't depend on the face's tilt. A flat 4 x 3 rectangle gives two
    // products of 12, and half of 24 is 12. The face needs at least one edge, since the fan's
    // origin is read before the loop.
    inline double faceArea(const zvaiNavMesh& mesh, int f)
    {
        const zvaiNavMesh::Face& face = mesh.m_faces[f];
        const zvVector4f& o = mesh.m_vertices[mesh.m_edges[face.m_startEdgeIndex].m_a];
        double x = 0, y = 0, z = 0;
        for (int k = 1; k + 1 < face.m_numEdges; ++k)
        {
            zvVector4f a, b;
            a.setSub(mesh.m_vertices[mesh.m_edges[face.m_startEdgeIndex + k].m_a], o);
            b.setSub(mesh.m_vertices[mesh.m_edges[face.m_startEdgeIndex + k + 1].m_a], o);
            x += double(a.getComponent<1>()) * b.getComponent<2>() - double(a.getComponent<2>()) * b.getComponent<1>();
            y += double(a.getComponent<2>()) * b.getComponent<0>() - double(a.getComponent<0>()) * b.getComponent<2>();
            z += double(a.getComponent<0>()) * b.getComponent<1>() - double(a.getComponent<1>()) * b.getComponent<0>();
        }
        return 0.5 * std::sqrt(x * x + y * y + z * z);
    }

    /// The area of every face, sloped ones included.
    inline double meshArea(const zvaiNavMesh& mesh)
    {
        double area = 0.0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
            area += faceArea(mesh, f);
        return area;
    }

    /// Groups of faces joined by traversable links.
    inline int countComponents(const zvaiNavMesh& mesh)
    {
        // -1 marks a face not reached yet; other values are group numbers.
        std::vector<int> group(size_t(mesh.getNumFaces()), -1);
        int groups = 0;
        for (int seed = 0; seed < mesh.getNumFaces(); ++seed)
        {
            if (group[size_t(seed)] >= 0)
                continue;
            std::vector<int> stack = {seed};
            group[size_t(seed)] = groups;
            while (!stack.empty())
            {
                const zvaiNavMesh::Face& face = mesh.m_faces[stack.back()];
                stack.pop_back();
                for (int e = face.m_startEdgeIndex; e < face.m_startEdgeIndex + face.m_numEdges; ++e)
                {
                    const zvaiNavMesh::Edge& edge = mesh.m_edges[e];
                    // Only the current face's side of the link is looked at, so the count relies
                    // on both sides agreeing.
                    if (!edge.hasOpposite() || edge.isBlocked())
                        continue;
                    const int next = int(zvaiGetIndexFromPacked(edge.m_oppositeFace));
                    if (group[size_t(next)] < 0)
                    {
                        // Marked when pushed rather than when popped, so a face enters the stack
                        // once even if several neighbours reach it.
                        group[size_t(next)] = groups;
                        stack.push_back(next);
                    }
                }
            }
            ++groups;
        }
        return groups;
    }

} // namespace zvaiSplitTest
