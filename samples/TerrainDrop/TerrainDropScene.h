#pragma once

// The terrain scene shared by the TerrainDrop program and the terrain world
// benchmark: side x side quads of 1 m centred on the origin with heights
// h(x, z) = 4 sin(0.031x) cos(0.027z) + 0.3 sin(0.7x + 0.4z), as a compressed
// mesh or as an extended mesh under a Tazu tree, on a fixed body of a world
// of default construction info; over it a 10 x 10 x 10 lattice of seeded
// boxes, spheres, capsules and 16-point hulls at 2 m spacing, the lowest 8 m
// above the highest terrain point.

#include <cstdint>
#include <vector>

class zvpBvCompressedMeshShape;
class zvpExtendedMeshShape;
class zvpRigidBody;
class zvpShape;
class zvpTazuBvTreeShape;
class zvpTazuCode;
class zvpWorld;

namespace zvTerrainDrop
{
    /// The default side: 708 x 708 quads, 1,002,528 triangles.
    constexpr int DEFAULT_SIDE = 708;

    /// The collidable quality type of moving bodies: their impacts with fixed bodies are found in time, so a
    /// body that falls further in a step than its own thickness still lands.
    constexpr int MOVING_QUALITY = 4;

    /// The height grid and its triangles (two per quad, anticlockwise seen from above).
    struct Terrain
    {
        explicit Terrain(int side = DEFAULT_SIDE);
        static float heightAt(float x, float z);
        /// The height of the triangulated surface beneath (x, z).
        float surfaceAt(float x, float z) const;
        int numTriangles() const { return int(m_indices.size() / 3); }
        int numVertices() const { return int(m_vertices.size() / 3); }
        /// x and z of vertex (0, 0); the grid runs to -m_origin.
        float m_origin;
        int m_side;
        float m_highest;
        std::vector<float> m_vertices;
        std::vector<int> m_indices;
    };

    /// The terrain as a compressed mesh: convex radius 0, anticlockwise welding.
    struct CompressedTerrain
    {
        explicit CompressedTerrain(const Terrain& terrain);
        ~CompressedTerrain();
        CompressedTerrain(const CompressedTerrain&) = delete;
        CompressedTerrain& operator=(const CompressedTerrain&) = delete;
        /// The shape's memory-statistics total.
        double bytes() const;
        const zvpShape* shape() const;
        zvpBvCompressedMeshShape* m_shape;
        double m_buildMs;
    };

    /// The terrain as an extended mesh under a Tazu tree, welded anticlockwise through the tree.
    struct TazuTerrain
    {
        explicit TazuTerrain(const Terrain& terrain);
        ~TazuTerrain();
        TazuTerrain(const TazuTerrain&) = delete;
        TazuTerrain& operator=(const TazuTerrain&) = delete;
        /// Vertex and index arrays plus the code.
        double bytes() const;
        const zvpShape* shape() const;
        const Terrain& m_terrain;
        zvpExtendedMeshShape* m_mesh;
        zvpTazuCode* m_code;
        zvpTazuBvTreeShape* m_shape;
        double m_buildMs;
    };

    /// One body of the lattice, mass 1.
    struct BodySpec
    {
        enum Kind
        {
            BOX,
            SPHERE,
            CAPSULE,
            HULL
        };
        Kind m_kind;
        /// Box: half extents; sphere: radius in x; capsule: radius in x, half the segment in y; hull: the
        /// half extents its points were drawn in.
        float m_size[3];
        /// The hull's 16 points.
        std::vector<float> m_points;
        float m_position[3];
    };

    /// The seeded lattice over the terrain: kinds in turn, 250 of each, layer by layer from the bottom.
    std::vector<BodySpec> makeLattice(const Terrain& terrain, std::uint32_t seed = 133);

    /// A world with the terrain shape on a fixed body and the lattice of bodies.
    class Scene
    {
    public:
        /// qualityType is every body's collidable quality type (-1: the kit's default for a dynamic body).
        Scene(const Terrain& terrain, const zvpShape* terrainShape, std::uint32_t seed = 133, int qualityType = -1);
        ~Scene();
        Scene(const Scene&) = delete;
        Scene& operator=(const Scene&) = delete;

        /// One fixed step of 1/60 s.
        void step();
        float meanSpeed() const;
        int numActive() const;
        /// Whether the body's shape's centre (the middle of its box) is below the surface beneath it. A hull's
        /// mass centre is the middle of the box its points were drawn in and may lie outside the hull or on its
        /// skin, so it can rest below the surface on a hull that lies on it.
        bool isBelowSurface(const zvpRigidBody& body) const;
        /// Whether the body is outside the broadphase's box or beyond the terrain's edge, or was made fixed by
        /// the broadphase border when its box left it.
        bool isOutside(const zvpRigidBody& body) const;
        int numBelowSurface() const;
        int numOutside() const;
        /// Mean height above the surface beneath them of the shapes' centres not below it.
        float meanHeightAboveSurface() const;
        /// FNV-1a over every body's position, rotation and velocity bits.
        std::uint32_t transformHash() const;

        const Terrain& m_terrain;
        zvpWorld* m_world;
        std::vector<zvpRigidBody*> m_bodies;

    private:
        std::vector<zvpShape*> m_shapes;
    };
} // namespace zvTerrainDrop
