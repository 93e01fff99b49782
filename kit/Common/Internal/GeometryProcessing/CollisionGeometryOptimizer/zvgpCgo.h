#pragma once

// Settings and observer types of the collision-geometry optimiser: an edge-collapse
// simplifier whose moved vertices stay on or in front of the planes around them, so
// the coarse surface never cuts into the input.

#include <Common/Base/Math/Vector/zvVector4f.h>

#include <cstddef>

class zvGeometry;
class zvgpCgoInternal;

class zvgpCgo
{
public:
    /// Told of every change the optimiser makes; all calls come from the driving thread.
    class Tracker
    {
    public:
        virtual ~Tracker() = default;
        virtual void flipped(int startVertex, int endVertex) = 0;
        virtual void collapsed(int removedVertex, int keptVertex, const zvVector4f& position, float cost) = 0;
        /// The source triangles now merged into one cluster, and that cluster's id.
        virtual void clusterChanged(const int* triangleIds, int count, int clusterId) = 0;
    };

    /// One group of pending collapse costs.
    struct ClusterData
    {
        float m_minCost;
        float m_maxCost;
        zvInt32 m_count;
    };

    struct Config
    {
        // 32-bit underlying types: a caller's record may hold any value, and an unknown one is
        // handled, not undefined.
        /// How the per-vertex value (the w lane of each vertex) enters a cost.
        enum VertexSemantic : zvInt32
        {
            VS_NONE = 0,
            /// The limit is interpolated between m_planeTolerance and m_maxError.
            VS_DISTANCE = 1,
            /// The limit equals the value.
            VS_LIMIT = 2,
            VS_MULTIPLY = 3,
            VS_ADD = 4
        };
        /// How the two endpoint values of an edge combine.
        enum VertexCombinator : zvInt32
        {
            VC_MIN = 0,
            VC_MAX = 1,
            VC_MEAN = 2
        };
        /// Iterations of the position solver and samples of the edge search.
        enum SolverAccuracy : zvInt32
        {
            SA_FASTEST = 1,
            SA_FAST = 4,
            SA_NORMAL = 8,
            SA_ACCURATE = 16,
            SA_ACCURATEST = 64
        };

        VertexSemantic m_vertexSemantic = VS_NONE;
        VertexCombinator m_vertexCombinator = VC_MIN;
        /// The error limit, in length units: collapsing stops when the cheapest cost is not below it.
        float m_maxError = 3.40282e38f;
        /// How far an accepted position is pulled toward the collapsed edge, 0 (none) to 1 (onto it).
        float m_edgeAttraction = 0.0f;
        /// Radians; a concave edge whose normals differ by more locks its vertices. Tested only at or below pi.
        float m_featureAngle = 3.40282e38f;
        /// Smallest accepted shortest / longest edge ratio of a changed triangle; 0 tests nothing.
        float m_minTriangleQuality = 0.0f;
        /// Radians; largest accepted rotation of a changed triangle's normal.
        float m_maxNormalAngle = 3.1415927f;
        /// Input vertices closer than this are welded first; negative welds nothing.
        float m_weldTolerance = 0.0f;
        /// Driver only: a round ends when the cheapest cost rises by more than this (0: never).
        float m_maxErrorIncrement = 0.0f;
        /// Tolerance of the degenerate-triangle test.
        float m_degenerateTolerance = 1e-7f;
        /// Driver only: collapsing stops at this many vertices or fewer.
        zvInt32 m_minVertices = 0;
        /// Swaps the front and back of every triangle.
        bool m_inverseOrientation = false;
        /// Applies m_edgeAttraction after acceptance, scaled by cost / limit.
        bool m_scaleAttractionByError = false;
        /// Driver only: the whole run repeats while it removes triangles.
        bool m_multiPass = false;
        /// Read by nothing.
        bool m_reserved = true;
        /// Vertices on open edges never move.
        bool m_lockBorderVertices = false;
        /// Vertices shared by triangles of different materials never move.
        bool m_lockMaterialBoundaries = false;
        /// An edge's cost is capped by half the bounding-box diagonal of its connected part.
        bool m_limitCostBySetSize = false;
        /// A caller's value carried along; the optimiser never reads it.
        zvInt32 m_userData = 0;
        SolverAccuracy m_solverAccuracy = SA_NORMAL;
        /// A position is in front of a plane while its signed distance is at least this.
        float m_planeTolerance = -1e-4f;
        /// Smallest cost improvement for which the edge sampling keeps refining.
        float m_sampleTolerance = 1e-5f;
        /// Candidate positions must lie in front of every plane around the edge.
        bool m_checkPlanes = true;
        /// Keeps the clusters of merged triangles and reports them to the tracker.
        bool m_trackClusters = true;
        /// Adds the endpoints' accumulated error to a candidate's cost.
        bool m_accumulateErrors = false;
        /// Searches along the edge by sampling instead of the projection solver.
        bool m_sampleEdges = false;
    };

    /// Asked before every collapse; false ends the current round of collapses.
    class IProgress
    {
    public:
        virtual ~IProgress() = default;
        virtual bool step(const zvgpCgoInternal& optimiser, float cost, int numVertices, int numTriangles) = 0;
    };

    /// Simplifies the geometry in place, cheapest collapse first, until the next collapse costs
    /// m_maxError or more or m_minVertices remain. progress and tracker may be null.
    static void optimize(const Config& config, zvGeometry& geometry, IProgress* progress, Tracker* tracker);
};

// Stored settings records keep this layout.
static_assert(sizeof(zvgpCgo::Config) == 72, "zvgpCgo::Config layout");
static_assert(offsetof(zvgpCgo::Config, m_maxError) == 8 && offsetof(zvgpCgo::Config, m_edgeAttraction) == 12 &&
                  offsetof(zvgpCgo::Config, m_maxErrorIncrement) == 32 &&
                  offsetof(zvgpCgo::Config, m_degenerateTolerance) == 36 &&
                  offsetof(zvgpCgo::Config, m_minVertices) == 40 && offsetof(zvgpCgo::Config, m_multiPass) == 46 &&
                  offsetof(zvgpCgo::Config, m_reserved) == 47 &&
                  offsetof(zvgpCgo::Config, m_limitCostBySetSize) == 50 &&
                  offsetof(zvgpCgo::Config, m_userData) == 52 && offsetof(zvgpCgo::Config, m_solverAccuracy) == 56 &&
                  offsetof(zvgpCgo::Config, m_planeTolerance) == 60 && offsetof(zvgpCgo::Config, m_checkPlanes) == 68 &&
                  offsetof(zvgpCgo::Config, m_sampleEdges) == 71,
              "zvgpCgo::Config field order");
