#pragma once

// What the Navora scene tests read off a loaded scene: the statics' boxes as
// the generation sees them from above, the walkable area they make, and the
// visible faces of a nav-mesh section.

#include <Orvex/Engine/Orvex.h>
#include <Orvex/vZentov/vZentovAi.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace zvNavoraTest
{
    /// A static's box from above: x, y extents (engine units) and top height.
    struct Box
    {
        std::string key;
        float x0, x1, y0, y1, top;
        double topArea; ///< m^2, the top face's own area (sloped for a ramp)
    };

    /// Every static's box among the entities: the model's box times scaling, rotated.
    inline std::vector<Box> staticBoxes(const std::vector<OrvBaseEntity_cl*>& entities)
    {
        std::vector<Box> boxes;
        for (OrvBaseEntity_cl* e : entities)
        {
            const vZentovRigidBody* body = e->GetComponentOfType<vZentovRigidBody>();
            if (!e->GetMesh() || !body || body->Motion_Type != vZentovRigidBody::MOTION_FIXED)
            {
                continue;
            }
            const zvvVec3 h = body->GetResolvedHalfExtents();
            const zvvMat3 m = e->GetRotationMatrix();
            const zvvVec3 p = e->GetPosition();
            Box b = {e->GetEntityKey(), 1e30f, -1e30f, 1e30f, -1e30f, -1e30f, 4.0 * h.x * h.y * 1e-4};
            for (int corner = 0; corner < 8; ++corner)
            {
                const zvvVec3 local = {(corner & 1) ? h.x : -h.x, (corner & 2) ? h.y : -h.y, (corner & 4) ? h.z : -h.z};
                const zvvVec3 w = p + m * local;
                b.x0 = std::min(b.x0, w.x);
                b.x1 = std::max(b.x1, w.x);
                b.y0 = std::min(b.y0, w.y);
                b.y1 = std::max(b.y1, w.y);
                b.top = std::max(b.top, w.z);
            }
            boxes.push_back(b);
        }
        return boxes;
    }

    /// The walkable area the boxes make: every top, less the footprints of the boxes standing on the floor
    /// (the box whose key ends in "Floor").
    inline double expectedArea(const std::vector<Box>& boxes)
    {
        const auto isFloor = [](const Box& b)
        { return b.key.size() >= 5 && b.key.compare(b.key.size() - 5, 5, "Floor") == 0; };
        const auto floor = std::find_if(boxes.begin(), boxes.end(), isFloor);
        EXPECT_NE(floor, boxes.end()) << "no floor";
        double area = 0.0;
        for (const Box& b : boxes)
        {
            area += b.topArea;
            if (floor != boxes.end() && &b != &*floor && b.x0 >= floor->x0 && b.x1 <= floor->x1 && b.y0 >= floor->y0 &&
                b.y1 <= floor->y1)
            {
                area -= double(b.x1 - b.x0) * double(b.y1 - b.y0) * 1e-4;
            }
        }
        return area;
    }

    /// A mesh generated as the module generates it, but not eroded: its area, the length of its boundary
    /// (edges with nothing beyond) and of the part of it on the sides of the box, when one is given.
    struct Outline
    {
        double area = 0.0, boundary = 0.0, onBox = 0.0;
    };
    inline Outline uneroded(const std::vector<OrvBaseEntity_cl*>& entities, const zvAabb* box = nullptr)
    {
        Outline out;
        zvGeometry* geometry = new zvGeometry();
        zvaiNavMeshGenerationSettings settings;
        zvaiNavMesh* mesh = new zvaiNavMesh();
        EXPECT_TRUE(vZentovAiModule::CollectStatics(entities, *geometry, settings));
        settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
        settings.m_minCharacterWidth = 0.0f;
        if (box)
        {
            settings.m_boundsAabb = *box;
        }
        EXPECT_EQ(GENERATION_SUCCESS,
                  zvaiNavMeshGenerationUtils::generateNavMeshOnly(settings, *geometry, *mesh, ZV_NULL));
        const auto onSide = [box](const zvVector4f& a, const zvVector4f& b)
        {
            for (int axis = 0; axis < 2 && box; ++axis)
            {
                for (const float side : {box->m_min.getComponent(axis), box->m_max.getComponent(axis)})
                {
                    if (std::fabs(a.getComponent(axis) - side) < 0.01f &&
                        std::fabs(b.getComponent(axis) - side) < 0.01f)
                    {
                        return true;
                    }
                }
            }
            return false;
        };
        for (int f = 0; f < mesh->getNumFaces(); ++f)
        {
            zvVector4f normal;
            out.area += double(zvaiNavMeshUtils::calcFaceNormal(*mesh, f, normal).getReal());
            const zvaiNavMesh::Face& face = mesh->getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.m_startEdgeIndex + face.m_numEdges; ++e)
            {
                if (mesh->getEdge(e).hasOpposite())
                {
                    continue;
                }
                zvVector4f a, b;
                mesh->getEdgePoints(e, a, b);
                zvVector4f d;
                d.setSub(b, a);
                const double length = double(d.length<3>().getReal());
                out.boundary += length;
                out.onBox += onSide(a, b) ? length : 0.0;
            }
        }
        mesh->removeReference();
        geometry->removeReference();
        return out;
    }

    /// The walkers' radius, metres: the module erodes its meshes by it.
    constexpr double WALKER_RADIUS = 0.2;

    /// Every visible face as its sorted corner list (mm) with its edge count, sorted: what a walker can walk.
    inline std::vector<std::string> visibleFaces(const zvaiNavMeshInstance& instance)
    {
        std::vector<std::string> faces;
        for (int f = 0; f < instance.getNumFaces(); ++f)
        {
            if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
            {
                continue;
            }
            const zvaiNavMesh::Face& face = instance.getFace(f);
            std::vector<std::string> corners;
            for (int k = 0; k < face.m_numEdges; ++k)
            {
                zvVector4f a;
                instance.getVertexPositionWorld(instance.getEdge(face.m_startEdgeIndex + k).m_a, a);
                char text[64];
                std::snprintf(text, sizeof(text), "(%.0f,%.0f,%.0f)", double(a.getComponent<0>() * 1000.0f),
                              double(a.getComponent<1>() * 1000.0f), double(a.getComponent<2>() * 1000.0f));
                corners.push_back(text);
            }
            std::sort(corners.begin(), corners.end());
            std::string text = std::to_string(face.m_numEdges) + ":";
            for (const std::string& c : corners)
            {
                text += c;
            }
            faces.push_back(text);
        }
        std::sort(faces.begin(), faces.end());
        return faces;
    }
} // namespace zvNavoraTest
