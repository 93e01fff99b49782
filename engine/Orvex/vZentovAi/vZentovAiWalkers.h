#pragma once

// The walkers of the AI module: each vZentovAiCharacter in the scene gets a
// character on the mesh that follows an edge path to the module's goal,
// asking again when the goal moves or the mesh is cut or restored.

#include <Ai/Pathfinding/Character/Behavior/zvaiBehavior.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>

#include <string>
#include <unordered_map>
#include <vector>

class vZentovAiCharacter;
class zvTaskQueue;
class zvCpuThreadPool;
class zvaiAvoidanceProperties;
struct vZentovAiFollower;

/// What a path search and its corridor must keep clear for a character of the radius (metres) on the face:
/// the radius less the erosion its mesh already took off.
zvReal vZentovAiClearance(const zvaiWorld& world, zvaiPackedKey face, zvReal radius);

class vZentovAiWalkers : public zvaiBehavior, public zvaiWorld::Listener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(vZentovAiWalkers)

    explicit vZentovAiWalkers(zvaiWorld* world);
    ~vZentovAiWalkers() override;

    /// Where every walker goes (metres); a new goal sends them on again.
    void setGoal(const zvVector4f& goal);
    /// Characters for new walkers, path requests, the character step and the move onto the mesh; the
    /// owners take their characters' place and heading.
    void step(float dt, zvTaskQueue* queue, zvCpuThreadPool* pool);
    /// Goals every walker arrived at (each goal once), counted at the end of step.
    int getGoalsReached() const { return m_goalsReached; }
    /// Nav-mesh queries the searches for free places beside arrived walkers made so far.
    long getPlaceMeshQueries() const { return m_places.m_meshQueries; }
    /// "x,y,z,state;..." in engine units, in the walkers' order; empty without walkers.
    std::string describe() const;
    /// The component goes (or changes owner): its character leaves the walkers.
    static void Forget(vZentovAiCharacter* component);

    int calcVelocities(zvReal timestep, zvaiLocalSteeringInput* outputs, int outputsBufferSize) override;
    void update(zvReal) override {}
    int getNumCharacters() const override;
    zvaiCharacter* getCharacter(int index) const override;
    void getCharacters(zvArray<zvaiCharacter*>& charactersOut) const override;

    void navMeshPathRequestProcessedCallback(zvaiNavMeshPathRequestInfo& request) override;
    void dynamicNavMeshModifiedCallback(zvaiWorld::NavMeshModifiedCallbackContext& context) override;
    /// Every walker asks again; those off the mesh look for their face at the next step.
    void navMeshInstanceLoadedCallback(zvaiWorld* world, const zvaiNavMeshInstance* instance,
                                       const zvaiNavMeshQueryMediator* mediator,
                                       const zvaiDirectedGraphInstance* graph) override;
    /// Paths and requests may cross the leaving section: they go, and every walker asks again; a walker
    /// on its faces is off the mesh until it returns.
    void navMeshInstanceUnloadedCallback(zvaiWorld* world, const zvaiNavMeshInstance* instance,
                                         const zvaiDirectedGraphInstance* graph) override;

    /// Within this distance (metres) of the goal a walker has arrived.
    static constexpr float ARRIVAL_DISTANCE = 0.6f;

private:
    void adopt(vZentovAiCharacter* component);
    void drop(vZentovAiCharacter* component);
    void requestPaths();
    zvReal clearance(const zvaiCharacter& character) const;
    /// Whether walkers that arrived stand on the goal, too near it for this walker's disc, and a free place on
    /// the mesh beside them was found: then the one nearest the goal (metres).
    bool freePlace(int index, zvVector4f& place) const;
    /// Whether an arrived walker other than this one stands too near the goal for this one's disc.
    bool goalCovered(int index) const;
    /// Whether the walker stands near enough a candidate place to have reached it; false without a mesh.
    bool mayStandAtPlace(int index) const;
    /// The step's candidate places for walkers of this one's radius and query.
    void buildPlaces(const zvaiCharacter& c) const;
    /// The point on the mesh for (x, y) at the goal's height, asked of the mesh once a step.
    bool project(const zvaiCharacter& c, zvReal x, zvReal y, zvVector4f& onMesh) const;
    /// The walker asks again at its next step unless it arrived.
    void replan(vZentovAiFollower& f) const;

    /// Marks the candidate touching an arrived walker that stands on the goal itself.
    static constexpr int ON_GOAL = -2;
    /// What one step's searches for free places share; rebuilt when a walker arrives.
    struct PlaceSearch
    {
        struct Key
        {
            zvUint32 m_x, m_y, m_filterInfo, m_layer;
            zvUlong m_userData;
            const void* m_hitFilter;
            bool operator==(const Key& o) const
            {
                return m_x == o.m_x && m_y == o.m_y && m_filterInfo == o.m_filterInfo && m_layer == o.m_layer &&
                       m_userData == o.m_userData && m_hitFilter == o.m_hitFilter;
            }
        };
        struct KeyHash
        {
            size_t operator()(const Key& k) const;
        };
        struct Projection
        {
            zvVector4f m_point;
            bool m_onMesh;
        };
        /// A place on the mesh touching arrived walker m_a (m_b -1), or the pocket of m_a and m_b.
        struct Candidate
        {
            zvVector4f m_place;
            int m_a, m_b;
            /// Arrived walkers a walker of the step's radius overlaps there (counted up to two), and one of them.
            int m_blockers, m_blocker;
        };
        /// Indices of the arrived walkers, ascending.
        std::vector<int> m_arrived;
        std::unordered_map<Key, Projection, KeyHash> m_onMesh;
        std::vector<Candidate> m_candidates;
        bool m_built = false;
        bool m_anyOnGoal = false;
        zvReal m_radius = 0.0f;
        zvUint32 m_filterInfo = 0, m_layer = 0;
        zvUlong m_userData = 0;
        const void* m_hitFilter = nullptr;
        /// Bounds of the candidates' places.
        zvVector4f m_min, m_max;
        /// Mesh queries so far.
        long m_meshQueries = 0;
    };
    mutable PlaceSearch m_places;

    std::vector<vZentovAiFollower*> m_followers;
    zvaiAvoidanceProperties* m_properties;
    zvVector4f m_goal;
    bool m_hasGoal = false;
    bool m_goalCounted = false;
    int m_goalsReached = 0;
};
