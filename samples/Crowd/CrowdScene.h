#pragma once

// The crowd scene: four 16 m rooms in a 2 x 2 block of unit squares, joined
// by four 2 m doorways, clustered and loaded into an AI world. Each room's
// characters walk to distinct goals in the diagonally opposite room, each
// following an edge path built from its own path request. Shared by the
// Crowd program and its test.

#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Character/zvaiEdgePath.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>

#include <memory>
#include <vector>

class zvTaskQueue;
class zvCpuThreadPool;
class zvaiNavMesh;
class zvaiDirectedGraphExplicitCost;
class zvaiAvoidanceProperties;

namespace zvCrowd
{
    constexpr int ROOM_SIZE = 16;
    /// Cells along each side: two rooms and the wall between them.
    constexpr int GRID_SIZE = 2 * ROOM_SIZE + 1;

    struct Settings
    {
        int m_charactersPerRoom = 50;
        zvReal m_radius = 0.35f;
        /// Corner radii of the edge paths. Wider on the right, so that walkers keep to the left of
        /// a doorway, the side on which avoidance passes characters that meet head on, and the two
        /// directions through it pass side by side instead of meeting at the same jamb.
        zvReal m_leftTurnRadius = 0.35f;
        zvReal m_rightTurnRadius = 0.8f;
        /// Weight of keeping the side on which a character passes another. Twice the kit's 1.0:
        /// in two opposing streams a character that swaps sides steps into the other lane.
        zvReal m_sidednessPenalty = 2.0f;
        zvReal m_desiredSpeed = 1.5f;
        zvReal m_maxVelocity = 2.0f;
        zvReal m_spacing = 1.2f;
        zvReal m_timestep = 1.0f / 30.0f;
        zvReal m_arrivalDistance = 0.5f;
        /// Speed shed per second on the way into the goal. Gentle, so that a character comes to
        /// its goal beside those already standing there instead of pushing into them.
        zvReal m_goalDeceleration = 1.5f;
        int m_threads = 4;
        /// Walk round the rooms one way (0, 1, 3, 2) through a waypoint inside each goal room's
        /// doorway, instead of taking the shortest path, on which two streams meet in each doorway.
        bool m_roundRoute = false;
    };

    class Behavior;

    class Scene
    {
    public:
        explicit Scene(const Settings& settings);
        ~Scene();
        Scene(const Scene&) = delete;
        Scene& operator=(const Scene&) = delete;

        /// One step: path searches, characters, integration onto the mesh; answers the AI step's seconds.
        double step();

        int getNumCharacters() const { return int(m_characters.size()); }
        int getNumArrived() const;
        const zvaiCharacter& getCharacter(int i) const { return *m_characters[size_t(i)]; }
        const zvVector4f& getStart(int i) const { return m_starts[size_t(i)]; }
        const zvVector4f& getGoal(int i) const { return m_goals[size_t(i)]; }
        /// Room (0..3) a character started in.
        int getRoom(int i) const { return m_rooms[size_t(i)]; }
        /// Where a character walks before its goal: just inside the goal room's doorway on the
        /// one-way round of the rooms.
        zvVector4f getWaypoint(int i) const;
        /// Room (0..3, x + 2 y) a point lies in, -1 in a doorway.
        static int roomOf(const zvVector4f& p);
        /// The first edge path the character was given, null before its first path.
        const zvaiEdgePath* getFirstPath(int i) const;
        /// Smallest centre distance minus the radius sum over all pairs, now; the pair's
        /// characters (the first pair of the smallest) go to first and second when given.
        zvReal getMinSeparation(int* first = nullptr, int* second = nullptr) const;
        const zvaiNavMesh& getMesh() const { return *m_mesh; }
        /// Cell (x, y) is walkable.
        static bool isWalkable(int x, int y);

    private:
        Settings m_settings;
        zvaiNavMesh* m_mesh;
        zvaiDirectedGraphExplicitCost* m_clusters;
        zvaiWorld* m_world;
        zvaiAvoidanceProperties* m_properties;
        zvTaskQueue* m_queue;
        zvCpuThreadPool* m_pool;
        Behavior* m_behavior;
        std::vector<zvaiCharacter*> m_characters;
        std::vector<zvVector4f> m_starts;
        std::vector<zvVector4f> m_goals;
        std::vector<int> m_rooms;
    };
} // namespace zvCrowd
