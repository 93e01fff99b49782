// A triangle soup made of any bytes, up to 64 triangles over up to 32 vertices,
// handed to nav-mesh generation with a few settings from the same bytes:
// coordinates of any value (NaN, infinities, far points, raw bits), indices past the vertex
// array, zero areas and repeated triangles. The answer must be one of the
// driver's four, nothing may read outside an array, and a finished mesh must
// pass the mesh check with every vertex finite.

#include "../zvFuzzTarget.h"

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <cmath>
#include <limits>

namespace
{
    float coordinate(zvFuzz::Input& in, float previous)
    {
        const zvUint8 mode = in.u8();
        if (mode < 220)
            return float(zvInt16(in.u16())) / 2048.0f;
        switch (mode % 6)
        {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2:
            return -1e6f;
        case 3:
            return 1e6f;
        case 4:
            return previous;
        default:
            return in.f32();
        }
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings;
        const zvUint8 flags = in.u8();
        settings->m_enableSimplification = false;
        settings->m_weldInputVertices = (flags & 1) != 0;
        settings->m_quantizationGridSize = (flags & 2) != 0 ? 0.0f : 0.0078125f;
        settings->m_characterWidthUsage = zvUint8((flags >> 2) % 3);
        settings->m_minCharacterWidth = (flags & 16) != 0 ? 0.5f : 0.0f;
        settings->m_edgeConnectionIterations = int(in.u8() % 4) - 1;
        settings->m_characterHeight = 0.25f + float(in.u8() % 16) * 0.25f;
        if ((flags & 32) != 0)
        {
            settings->m_boundsAabb = zvAabb(zvVector4f(-4, -4, -4, 0), zvVector4f(4, 4, 4, 0));
        }

        zvGeometry* geometry = new zvGeometry;
        const int numVertices = 1 + in.below(32);
        float previous = 0.0f;
        for (int i = 0; i < numVertices; ++i)
        {
            zvVector4f p;
            for (int k = 0; k < 3; ++k)
            {
                previous = coordinate(in, previous);
                p.setComponent(k, previous);
            }
            p.setComponent(3, 0.0f);
            geometry->m_vertices.pushBack(p);
        }
        const int numTriangles = in.below(65);
        for (int t = 0; t < numTriangles && !in.empty(); ++t)
        {
            // Mostly valid indices, now and then one past the array or negative.
            auto index = [&]() { return in.u8() < 240 ? in.below(numVertices) : int(zvInt16(in.u16())); };
            zvGeometry::Triangle triangle;
            const int a = index(), b = index(), c = index();
            triangle.set(a, b, c, in.below(4));
            geometry->m_triangles.pushBack(triangle);
        }

        zvaiNavMesh* mesh = new zvaiNavMesh;
        const int result = zvaiNavMeshGenerationUtils::generateNavMeshOnly(*settings, *geometry, *mesh, ZV_NULL);
        zvFuzz::require(result == 0 || result == 1 || result == 2 || result == 5, "a generation result");
        if (result == GENERATION_SUCCESS)
        {
            zvFuzz::require(zvaiNavMeshUtils::validateMesh(*mesh, true), "a valid generated mesh");
            for (int v = 0; v < mesh->getNumVertices(); ++v)
            {
                const zvVector4f& p = mesh->getVertex(v);
                zvFuzz::require(std::isfinite(p.getComponent<0>()) && std::isfinite(p.getComponent<1>()) &&
                                    std::isfinite(p.getComponent<2>()),
                                "finite generated vertices");
            }
        }
        mesh->removeReference();
        geometry->removeReference();
        delete settings;
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        // A floor of two triangles with a box-like block over part of it.
        zvFuzz::Bytes one;
        one.push_back(1);
        one.push_back(1);
        one.push_back(7);
        one.push_back(8); // eight vertices
        one.push_back(0);
        const int corners[8][3] = {{-3, -3, 0}, {3, -3, 0}, {3, 3, 0}, {-3, 3, 0},
                                   {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
        for (const auto& c : corners)
            for (int k = 0; k < 3; ++k)
            {
                one.push_back(0);
                const zvUint16 value = zvUint16(zvInt16(c[k] * 2048));
                one.push_back(zvUint8(value & 0xFF));
                one.push_back(zvUint8(value >> 8));
            }
        one.push_back(4); // four triangles
        one.push_back(0);
        const int tris[4][3] = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}};
        for (const auto& t : tris)
        {
            for (int k = 0; k < 3; ++k)
            {
                one.push_back(0);
                one.push_back(zvUint8(t[k]));
                one.push_back(0);
            }
            one.push_back(0);
            one.push_back(0);
        }
        out.push_back(one);
        for (int s = 0; s < 32; ++s)
        {
            out.push_back(zvFuzz::pseudoRandomBytes(0x85EBCA6Bu * zvUint32(s + 1), 60 + (s % 16) * 40));
        }
    }
} // namespace

ZV_FUZZ_TARGET(navMeshGeneration, run, seeds);
