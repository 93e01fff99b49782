/*
 * Builds a hilly triangle grid, wraps it in one of two collision shapes, and drops seeded bodies
 * on it in a physics world whose state can be measured. The grid's vertex and index arrays feed
 * both shapes, and its surface lookup is the reference for the scene's height and below-surface
 * checks. A scene holds the terrain by reference and does not release the terrain shape it is
 * given, so both must outlive it. The order is terrain, shape, scene, then steps, with measures
 * taken between them.
 */
#include "TerrainDropScene.h"

#include <Support/BenchStateHash.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Util/Welding/zvpMeshWeldingUtility.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpDefaultBvCompressedMeshShapeCinfo.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zvTerrainDrop
{
    namespace
    {
        // LATTICE counts the bodies along each of three axes, 1000 in all. SPACING keeps
        // neighbours apart at the start: the tallest body, a capsule of radius 0.4 and half
        // segment 0.5, measures 1.8 m.
        constexpr int LATTICE = 10;
        constexpr float SPACING = 2.0f;
        constexpr float DROP = 8.0f;
        constexpr float STEP = 1.0f / 60.0f;

        /// The middle of the body's shape's box, x, height above the surface beneath it, z.
        zvVector4f shapeCentreAboveSurface(const Terrain& terrain, const zvpRigidBody& body)
        {
            // The box is taken from the shape under the body's transform, so for a hull its middle
            // can differ from the body's position.
            zvAabb box;
            body.getCollidable()->getShape()->getAabb(body.getTransform(), 0.0f, box);
            zvVector4f centre;
            centre.setAdd(box.m_min, box.m_max);
            centre.mul(zvSimdReal::fromFloat(0.5f));
            centre.setComponent<1>(centre.getComponent<1>() -
                                   terrain.surfaceAt(centre.getComponent<0>(), centre.getComponent<2>()));
            return centre;
        }

        double msSince(std::chrono::steady_clock::time_point start)
        {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    } // namespace

    // Side 708 puts m_origin at -354 and the last vertex at 354. m_highest starts at minus
    // infinity so the first vertex replaces it even where all heights are negative.
    Terrain::Terrain(int side) : m_origin(-0.5f * float(side)), m_side(side), m_highest(-HUGE_VALF)
    {
        // A row of side quads needs side + 1 vertices. Vertex (x, z) has index z * n + x, a layout
        // the triangles below and surfaceAt both rely on.
        const int n = side + 1;
        m_vertices.reserve(size_t(3 * n * n));
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                const float px = m_origin + float(x), pz = m_origin + float(z), h = heightAt(px, pz);
                m_vertices.insert(m_vertices.end(), {px, h, pz});
                m_highest = std::max(m_highest, h);
            }
        m_indices.reserve(size_t(6 * side * side));
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
            {
                // For side 20 (n = 21), the quad at x = 0, z = 1 has a = 21, b = 22, c = 42, d =
                // 43. The orders a, c, b and b, c, d make both normals point up. surfaceAt splits
                // the quad along the same diagonal, so change the two together.
                const int a = z * n + x, b = a + 1, c = a + n, d = c + 1;
                m_indices.insert(m_indices.end(), {a, c, b, b, c, d});
            }
    }

    float Terrain::heightAt(float x, float z)
    {
        return 4.0f * std::sin(0.031f * x) * std::cos(0.027f * z) + 0.3f * std::sin(0.7f * x + 0.4f * z);
    }

    // Interpolates in the triangle that holds the point instead of calling heightAt, because
    // bodies rest on flat triangles and not on the smooth curve. A point beyond the grid gets the
    // height at its nearest edge.
    float Terrain::surfaceAt(float x, float z) const
    {
        const float gx = std::clamp(x - m_origin, 0.0f, float(m_side)),
                    gz = std::clamp(z - m_origin, 0.0f, float(m_side));
        // A point on the far edge must stay in the last quad: with side 20 and x = 10, gx = 20, i
        // = 19 and u = 1. Without the min, the lookups would run past the row.
        const int i = std::min(int(gx), m_side - 1), j = std::min(int(gz), m_side - 1);
        const float u = gx - float(i), v = gz - float(j);
        const int n = m_side + 1, a = j * n + i;
        auto h = [&](int k) { return m_vertices[size_t(3 * k + 1)]; };
        const float ha = h(a), hb = h(a + 1), hc = h(a + n), hd = h(a + n + 1);
        // The quad's diagonal runs from b (x + 1, z) to c (x, z + 1).
        if (u + v <= 1.0f)
            return ha + u * (hb - ha) + v * (hc - ha);
        // The far triangle is measured back from d: u = 0.75 and v = 0.5 give hd + 0.25 * (hc -
        // hd) + 0.5 * (hb - hd). On the diagonal both formulas give u * hb + v * hc, so the
        // surface has no step there.
        return hd + (1.0f - u) * (hc - hd) + (1.0f - v) * (hb - hd);
    }

    CompressedTerrain::CompressedTerrain(const Terrain& terrain)
    {
        const auto start = std::chrono::steady_clock::now();
        zvGeometry geometry;
        geometry.m_vertices.reserve(terrain.numVertices());
        for (int v = 0; v < terrain.numVertices(); ++v)
            geometry.m_vertices.pushBack(zvVector4f(terrain.m_vertices[size_t(3 * v)],
                                                    terrain.m_vertices[size_t(3 * v + 1)],
                                                    terrain.m_vertices[size_t(3 * v + 2)], 0.0f));
        geometry.m_triangles.reserve(terrain.numTriangles());
        for (int t = 0; t < terrain.numTriangles(); ++t)
            geometry.m_triangles.expandBy(1)->set(terrain.m_indices[size_t(3 * t)],
                                                  terrain.m_indices[size_t(3 * t + 1)],
                                                  terrain.m_indices[size_t(3 * t + 2)], 0);
        zvpDefaultBvCompressedMeshShapeCinfo cinfo(&geometry);
        cinfo.m_convexRadius = 0.0f;
        cinfo.m_weldingType = zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE;
        m_shape = new zvpBvCompressedMeshShape(cinfo);
        m_buildMs = msSince(start);
    }

    CompressedTerrain::~CompressedTerrain()
    {
        m_shape->removeReference();
    }

    double CompressedTerrain::bytes() const
    {
        zvpBvCompressedMeshShapeTree::MemoryStatistics stats;
        m_shape->m_tree.getMemoryStatistics(stats);
        return double(stats.m_total);
    }

    const zvpShape* CompressedTerrain::shape() const
    {
        return m_shape;
    }

    TazuTerrain::TazuTerrain(const Terrain& terrain) : m_terrain(terrain)
    {
        const auto start = std::chrono::steady_clock::now();
        m_mesh = new zvpExtendedMeshShape(0.0f);
        zvpExtendedMeshShape::TrianglesSubpart part;
        part.m_numTriangleShapes = terrain.numTriangles();
        // The subpart gets raw pointers into the terrain's own vectors, so these must not be
        // resized while the mesh uses them. Strides are in bytes, three floats or three ints from
        // one entry to the next.
        part.m_vertexBase = terrain.m_vertices.data();
        part.m_numVertices = terrain.numVertices();
        part.m_vertexStriding = zvUint16(3 * sizeof(float));
        part.m_indexBase = terrain.m_indices.data();
        part.m_indexStriding = zvUint16(3 * sizeof(int));
        part.m_stridingType = zvpExtendedMeshShape::INDICES_INT32;
        m_mesh->addTrianglesSubpart(part);
        zvpTazuCompilerInput cin;
        // Each step needs the one before: the code comes from the mesh's container, the tree from
        // mesh and code, and welding runs through the finished tree. The timer stops after
        // welding, so m_buildMs includes it.
        m_code = zvpTazuUtility::buildTazuCode(m_mesh->getContainer(), cin);
        m_shape = new zvpTazuBvTreeShape(m_mesh, m_code);
        zvpMeshWeldingUtility::computeWeldingInfo(m_mesh, m_shape, zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, false,
                                                  false);
        m_buildMs = msSince(start);
    }

    TazuTerrain::~TazuTerrain()
    {
        m_shape->removeReference();
        m_code->removeReference();
        m_mesh->removeReference();
    }

    double TazuTerrain::bytes() const
    {
        return double(m_terrain.m_vertices.size() * sizeof(float) + m_terrain.m_indices.size() * sizeof(int)) +
               double(m_code->m_data.getSize());
    }

    const zvpShape* TazuTerrain::shape() const
    {
        return m_shape;
    }

    // One generator serves the bodies in index order, so a seed repeats the same sizes and points.
    // Adding, dropping or reordering a draw changes the bodies after it.
    std::vector<BodySpec> makeLattice(const Terrain& terrain, std::uint32_t seed)
    {
        zvPseudoRandomGenerator random(seed);
        // Nine gaps of 2 m put the corner at -9 and the opposite side at 9, which centres the
        // lattice on the origin.
        const float lowest = terrain.m_highest + DROP, corner = -0.5f * SPACING * float(LATTICE - 1);
        std::vector<BodySpec> specs(LATTICE * LATTICE * LATTICE);
        for (int i = 0; i < int(specs.size()); ++i)
        {
            BodySpec& spec = specs[size_t(i)];
            // x runs fastest, then z, then the layer y. Body 137 gets x = 7, z = 3, y = 1 and kind
            // 1, a sphere, and stands at (5, lowest + 2, -3).
            const int x = i % LATTICE, z = (i / LATTICE) % LATTICE, y = i / (LATTICE * LATTICE);
            spec.m_kind = BodySpec::Kind(i % 4);
            switch (spec.m_kind)
            {
            case BodySpec::BOX:
                for (float& h : spec.m_size)
                    h = 0.5f * random.getRandRange(0.4f, 1.0f);
                break;
            case BodySpec::SPHERE:
                spec.m_size[0] = random.getRandRange(0.3f, 0.6f);
                spec.m_size[1] = spec.m_size[2] = 0.0f;
                break;
            case BodySpec::CAPSULE:
                spec.m_size[0] = random.getRandRange(0.2f, 0.4f);
                spec.m_size[1] = random.getRandRange(0.2f, 0.5f);
                spec.m_size[2] = 0.0f;
                break;
            case BodySpec::HULL:
                for (float& h : spec.m_size)
                    h = random.getRandRange(0.25f, 0.5f);
                for (int p = 0; p < 16; ++p)
                    for (int k = 0; k < 3; ++k)
                        spec.m_points.push_back(random.nextReal11() * spec.m_size[k]);
                break;
            }
            spec.m_position[0] = corner + SPACING * float(x);
            spec.m_position[1] = lowest + SPACING * float(y);
            spec.m_position[2] = corner + SPACING * float(z);
        }
        return specs;
    }

    Scene::Scene(const Terrain& terrain, const zvpShape* terrainShape, std::uint32_t seed, int qualityType)
        : m_terrain(terrain)
    {
        zvpWorldCinfo info;
        m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
        zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
        m_world->markForWrite();

        zvpRigidBodyCinfo ground;
        ground.m_shape = terrainShape;
        ground.m_motionType = zvpMotion::MOTION_FIXED;
        zvpRigidBody* groundBody = new zvpRigidBody(ground);
        m_world->addEntity(groundBody);
        // The scene keeps no pointer to the ground, so it gives up its reference and leaves the
        // body to the world. The bodies below keep theirs, because the measuring methods go on
        // using m_bodies.
        groundBody->removeReference();

        for (const BodySpec& spec : makeLattice(terrain, seed))
        {
            zvpRigidBodyCinfo body;
            zvMassProperties mass;
            const zvVector4f size(spec.m_size[0], spec.m_size[1], spec.m_size[2]);
            switch (spec.m_kind)
            {
            case BodySpec::BOX:
                body.m_shape = new zvpBoxShape(size, 0.01f);
                zvInertiaTensorComputer::computeBoxVolumeMassProperties(size, 1.0f, mass);
                break;
            case BodySpec::SPHERE:
                body.m_shape = new zvpSphereShape(spec.m_size[0]);
                zvInertiaTensorComputer::computeSphereVolumeMassProperties(spec.m_size[0], 1.0f, mass);
                break;
            case BodySpec::CAPSULE:
            {
                const zvVector4f a(0.0f, -spec.m_size[1], 0.0f), b(0.0f, spec.m_size[1], 0.0f);
                body.m_shape = new zvpCapsuleShape(a, b, spec.m_size[0]);
                zvInertiaTensorComputer::computeCapsuleVolumeMassProperties(a, b, spec.m_size[0], 1.0f, mass);
                break;
            }
            case BodySpec::HULL:
            {
                zvStridedVertices sv(spec.m_points.data(), int(spec.m_points.size() / 3), int(3 * sizeof(float)));
                zvArray<zvVector4f> noPlanes;
                body.m_shape = new zvpConvexVerticesShape(sv, noPlanes, 0.01f);
                // Takes the inertia of the solid box the points were drawn in, so it does not
                // depend on where the 16 points fell.
                zvInertiaTensorComputer::computeBoxVolumeMassProperties(size, 1.0f, mass);
                break;
            }
            }
            m_shapes.push_back(const_cast<zvpShape*>(body.m_shape));
            body.m_motionType = zvpMotion::MOTION_DYNAMIC;
            body.m_qualityType = zvInt8(qualityType);
            body.setMassProperties(mass);
            body.m_position.set(spec.m_position[0], spec.m_position[1], spec.m_position[2]);
            m_bodies.push_back(new zvpRigidBody(body));
        }
        for (zvpRigidBody* body : m_bodies)
            body->markForWrite();
        // The cast reads an array of body pointers as entity pointers, which holds only while the
        // zvpEntity part sits at the very start of zvpRigidBody. Each body is marked for write
        // before the batch and unmarked after it.
        m_world->addEntityBatch(reinterpret_cast<zvpEntity* const*>(m_bodies.data()), int(m_bodies.size()));
        for (zvpRigidBody* body : m_bodies)
            body->m_multiThreadCheck.unmarkForWrite();
        m_world->unmarkForWrite();
    }

    Scene::~Scene()
    {
        // The world is released first, then the scene's own references to the bodies, then the
        // shapes they were made with. The world is not used after its release, so no unmark
        // follows.
        m_world->markForWrite();
        m_world->removeReference();
        for (zvpRigidBody* body : m_bodies)
        {
            body->markForWrite();
            body->removeReference();
        }
        for (zvpShape* shape : m_shapes)
            shape->removeReference();
    }

    void Scene::step()
    {
        m_world->stepDeltaTime(STEP);
    }

    float Scene::meanSpeed() const
    {
        double sum = 0.0;
        for (const zvpRigidBody* body : m_bodies)
            sum += double(std::sqrt(body->getLinearVelocity().lengthSquared<3>().getReal()));
        return float(sum / double(m_bodies.size()));
    }

    int Scene::numActive() const
    {
        int n = 0;
        for (const zvpRigidBody* body : m_bodies)
            n += body->isActive() ? 1 : 0;
        return n;
    }

    bool Scene::isBelowSurface(const zvpRigidBody& body) const
    {
        return shapeCentreAboveSurface(m_terrain, body).getComponent<1>() < 0.0f;
    }

    bool Scene::isOutside(const zvpRigidBody& body) const
    {
        const zvVector4f* world = m_world->m_broadPhaseExtents;
        const float edge = -m_terrain.m_origin;
        const zvVector4f& p = body.getPosition();
        // A body whose box left the broadphase is made fixed by the border, its centre still inside.
        bool out = body.getMotionType() == zvpMotion::MOTION_FIXED || std::fabs(p.getComponent<0>()) > edge ||
                   std::fabs(p.getComponent<2>()) > edge;
        // Written as a negated inside test so that a coordinate that is not a number counts as
        // outside; the fabs comparisons above would let it pass.
        for (int k = 0; k < 3; ++k)
            out = out ||
                  !(p.getComponent(k) >= world[0].getComponent(k) && p.getComponent(k) <= world[1].getComponent(k));
        return out;
    }

    int Scene::numBelowSurface() const
    {
        int n = 0;
        for (const zvpRigidBody* body : m_bodies)
            n += isBelowSurface(*body) ? 1 : 0;
        return n;
    }

    int Scene::numOutside() const
    {
        int n = 0;
        for (const zvpRigidBody* body : m_bodies)
            n += isOutside(*body) ? 1 : 0;
        return n;
    }

    float Scene::meanHeightAboveSurface() const
    {
        // Bodies below the surface are counted apart; one that fell out would swamp the mean.
        double sum = 0.0;
        int n = 0;
        for (const zvpRigidBody* body : m_bodies)
        {
            const float height = shapeCentreAboveSurface(m_terrain, *body).getComponent<1>();
            if (height >= 0.0f)
                sum += double(height), ++n;
        }
        // Heights 0.5, 0.7 and -30 give 1.2 / 2 = 0.6. With no body at or above the surface the
        // result is 0.
        return n ? float(sum / double(n)) : 0.0f;
    }

    std::uint32_t Scene::transformHash() const
    {
        // m_bodies is in lattice order, so scenes built with one seed list their bodies alike and
        // their hashes can be compared.
        return zvBench::stateHash(m_bodies);
    }
} // namespace zvTerrainDrop
