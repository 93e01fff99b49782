#include "CrowdScene.h"

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>
#include <Ai/Pathfinding/Character/Behavior/zvaiBehavior.h>
#include <Ai/Pathfinding/Character/Utilities/zvaiCharacterUtil.h>
#include <Ai/Pathfinding/Character/Utilities/zvaiEdgePathFollowUtil.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiHierarchyUtils.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Support/Ai/zvaiTestMeshes.h>

#include <chrono>
#include <cmath>

namespace zvCrowd
{
    namespace
    {
        const zvVector4f s_up(0, 0, 1, 0);

        /// Doorway cells in the walls (two per doorway): x or y of the wall is ROOM_SIZE.
        bool isDoorway(int x, int y)
        {
            const auto inDoor = [](int v) { return v == 7 || v == 8 || v == 24 || v == 25; };
            return (x == ROOM_SIZE && y != ROOM_SIZE && inDoor(y)) || (y == ROOM_SIZE && x != ROOM_SIZE && inDoor(x));
        }

        /// The rooms are walked round one way, 0, 1, 3, 2, so that the streams through a doorway
        /// mostly run one way (a first leg's search may still take the other side): two streams
        /// meeting head on in a 2 m doorway jam it. Answers the point
        /// 1.5 m inside room's doorway from the room before it on the round.
        zvVector4f roundEntry(int room)
        {
            const zvReal wall = zvReal(ROOM_SIZE) + 0.5f, near = 8.0f, far = zvReal(ROOM_SIZE + 1) + 8.0f, in = 2.0f;
            switch (room)
            {
            case 0:
                return zvVector4f(near, wall - in, 0);
            case 1:
                return zvVector4f(wall + in, near, 0);
            case 3:
                return zvVector4f(far, wall + in, 0);
            default:
                return zvVector4f(wall - in, far, 0);
            }
        }
    } // namespace

    /// One character's path and where it is along it.
    struct Follower : public zvaiPathRequestInfoOwner
    {
        bool prepareNavMeshPathRequest(zvaiNavMeshPathRequestInfo&) override { return true; }
        void prepareVolumePathRequest(zvaiNavVolumePathRequestInfo&) override {}

        zvaiCharacter* m_character = ZV_NULL;
        zvVector4f m_goal;
        /// Just inside the goal room's doorway on the one-way round; the first leg's goal.
        zvVector4f m_waypoint;
        int m_goalRoom = 0;
        /// 0 while walking to the waypoint, 1 once in the goal room.
        int m_leg = 0;
        /// Leg of the request that is out.
        int m_requestLeg = 0;
        zvaiEdgePath* m_path = ZV_NULL;
        zvaiEdgePath* m_firstPath = ZV_NULL;
        zvaiEdgePath::TraversalState m_state;
        bool m_arrived = false;
        /// Set by the behaviour when the path ran out short of the goal or the character left its
        /// corridor; asked again after the step.
        bool m_wantsPath = true;
        /// A request is queued and its callback has not come yet.
        bool m_pending = false;
        /// Step of the last request, to space out the requests of a character pushed about by others.
        int m_requestStep = -1000;
    };

    /// Drives every character along its edge path: the local goal from the steering utility, the
    /// speed lowered near the goal to what can still be shed before it.
    class Behavior : public zvaiBehavior, public zvaiWorld::Listener
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(Behavior)

        Behavior(zvaiWorld* world, const Settings& settings) : zvaiBehavior(world), m_settings(settings) {}
        ~Behavior() override
        {
            for (Follower& f : m_followers)
            {
                if (f.m_path)
                    f.m_path->removeReference();
                if (f.m_firstPath)
                    f.m_firstPath->removeReference();
                f.m_character->removeReference();
            }
        }

        void add(zvaiCharacter* character, const zvVector4f& goal, const zvVector4f& waypoint, int goalRoom)
        {
            character->addReference();
            m_followers.emplace_back();
            m_followers.back().m_character = character;
            m_followers.back().m_goal = goal;
            m_followers.back().m_waypoint = waypoint;
            m_followers.back().m_goalRoom = goalRoom;
            m_followers.back().m_leg = m_settings.m_roundRoute ? 0 : 1;
        }

        /// On the stepping thread, outside the steps: requests for the followers that need a path.
        void requestPaths()
        {
            ++m_step;
            for (Follower& f : m_followers)
            {
                if (f.m_leg == 0 && Scene::roomOf(f.m_character->getPosition()) == f.m_goalRoom)
                {
                    // Through the last doorway: on to the goal at once.
                    f.m_leg = 1;
                    f.m_wantsPath = true;
                    f.m_requestStep = -1000;
                }
                if (!f.m_wantsPath || f.m_arrived || f.m_pending ||
                    (f.m_path && m_step - f.m_requestStep < REPLAN_INTERVAL))
                    continue;
                zvaiPathfindingUtil::FindPathInput* input = zvaiEdgePathFollowUtil::createRequestInput(
                    *m_world, *f.m_character, f.m_leg == 0 ? f.m_waypoint : f.m_goal);
                if (input == ZV_NULL)
                {
                    // The heap refused the request (already said): the follower keeps what it has and asks on
                    // the next step.
                    continue;
                }
                // Refused its place in the queue (said by the world), the follower asks on the next step.
                if (m_world->requestPath(&f, input, 0) == ZV_SUCCESS)
                {
                    f.m_wantsPath = false;
                    f.m_pending = true;
                    f.m_requestStep = m_step;
                    f.m_requestLeg = f.m_leg;
                }
                input->removeReference();
            }
        }

        void navMeshPathRequestProcessedCallback(zvaiNavMeshPathRequestInfo& request) override
        {
            Follower* f = static_cast<Follower*>(request.m_owner);
            f->m_pending = false;
            if (f->m_requestLeg != f->m_leg)
            {
                // A path to the waypoint the character has already passed.
                f->m_wantsPath = true;
                return;
            }
            zvaiEdgePath* path =
                zvaiEdgePathFollowUtil::createEdgePath(*m_world, request, m_settings.m_radius,
                                                       m_settings.m_leftTurnRadius, m_settings.m_rightTurnRadius, s_up);
            if (!path)
            {
                f->m_wantsPath = true;
                return;
            }
            // A request made while this one was out is answered by this path; the next replan
            // asks again only if the character leaves this corridor.
            f->m_wantsPath = false;
            if (f->m_path)
                f->m_path->removeReference();
            f->m_path = path;
            f->m_state = path->initTraversalState();
            if (f->m_firstPath == ZV_NULL)
            {
                path->addReference();
                f->m_firstPath = path;
            }
        }

        int calcVelocities(zvReal, zvaiLocalSteeringInput* outputs, int outputsBufferSize) override
        {
            const int n = zvMin2(int(m_followers.size()), outputsBufferSize);
            for (int i = 0; i < n; ++i)
            {
                Follower& f = m_followers[size_t(i)];
                const zvaiCharacter& c = *f.m_character;
                zvaiLocalSteeringInput& input = outputs[i];
                zvaiEdgePathFollowUtil::initSteeringInput(c, input);

                zvVector4f toGoal;
                toGoal.setSub(f.m_goal, c.getPosition());
                toGoal.setComponent<2>(0.0f);
                const zvReal goalDistance = toGoal.length<3>().getReal();
                if (goalDistance < m_settings.m_arrivalDistance)
                    f.m_arrived = true;
                if (f.m_arrived || f.m_path == ZV_NULL)
                    continue;
                if (zvaiEdgePathFollowUtil::steer(*m_world, *f.m_path, f.m_state, c, goalDistance,
                                                  m_settings.m_desiredSpeed, m_settings.m_goalDeceleration, input))
                    f.m_wantsPath = true;
            }
            return n;
        }
        void update(zvReal) override {}
        int getNumCharacters() const override { return int(m_followers.size()); }
        zvaiCharacter* getCharacter(int index) const override { return m_followers[size_t(index)].m_character; }
        void getCharacters(zvArray<zvaiCharacter*>& charactersOut) const override
        {
            for (const Follower& f : m_followers)
                charactersOut.pushBack(f.m_character);
        }

        /// Fewest steps between two requests of one character.
        static constexpr int REPLAN_INTERVAL = 15;
        Settings m_settings;
        std::vector<Follower> m_followers;
        int m_step = 0;
    };

    bool Scene::isWalkable(int x, int y)
    {
        if (x < 0 || y < 0 || x >= GRID_SIZE || y >= GRID_SIZE)
            return false;
        return (x != ROOM_SIZE && y != ROOM_SIZE) || isDoorway(x, y);
    }

    Scene::Scene(const Settings& settings) : m_settings(settings)
    {
        m_mesh = new zvaiNavMesh();
        zvaiTest::GridOptions options;
        options.m_nx = GRID_SIZE;
        options.m_ny = GRID_SIZE;
        options.m_faceDataStriding = 0;
        options.m_edgeDataStriding = 0;
        for (int y = 0; y < GRID_SIZE; ++y)
            for (int x = 0; x < GRID_SIZE; ++x)
                if (!isWalkable(x, y))
                    options.m_holes.push_back(y * GRID_SIZE + x);
        zvaiTest::buildGrid(*m_mesh, options);
        m_clusters = new zvaiDirectedGraphExplicitCost();
        zvaiHierarchyUtils::clusterNavMesh(*m_mesh, *m_clusters);

        zvaiWorld::Cinfo info;
        info.m_up = s_up;
        m_world = new zvaiWorld(info);
        zvaiStaticTreeNavMeshQueryMediator* mediator = zvaiNavMeshUtils::setupQueryMediator(*m_mesh);
        m_world->loadNavMesh(m_mesh, mediator, m_clusters, true);
        mediator->removeReference();

        m_queue = new zvTaskQueue();
        zvCpuThreadPoolCinfo poolInfo;
        poolInfo.m_numThreads = zvMax2(settings.m_threads, 1);
        m_pool = new zvCpuThreadPool(poolInfo);

        m_properties = new zvaiAvoidanceProperties();
        m_properties->m_movementProperties.m_maxVelocity = settings.m_maxVelocity;
        m_properties->m_localSensorAabb = zvAabb(zvVector4f(-3, -3, -1), zvVector4f(3, 3, 1));
        m_properties->m_sidednessChangingPenalty = settings.m_sidednessPenalty;
        m_behavior = new Behavior(m_world, settings);
        m_world->addListener(m_behavior);

        // Each room's characters on a 10 x 5 grid about its middle; the same slot of the
        // diagonally opposite room is the goal.
        const int perRoom = settings.m_charactersPerRoom;
        const int columns = 10;
        for (int room = 0; room < 4; ++room)
        {
            const int rx = room % 2, ry = room / 2;
            for (int k = 0; k < perRoom; ++k)
            {
                const zvReal ox = zvReal(k % columns) - 4.5f, oy = zvReal(k / columns) - 2.0f;
                const auto at = [&](int x, int y)
                {
                    return zvVector4f(zvReal(x * (ROOM_SIZE + 1)) + 8.0f + ox * settings.m_spacing,
                                      zvReal(y * (ROOM_SIZE + 1)) + 8.0f + oy * settings.m_spacing, 0);
                };
                const zvVector4f start = at(rx, ry), goal = at(1 - rx, 1 - ry);
                zvaiCharacter::Cinfo cinfo;
                cinfo.m_initialPosition = start;
                cinfo.m_up = s_up;
                cinfo.m_radius = settings.m_radius;
                cinfo.m_desiredSpeed = settings.m_desiredSpeed;
                cinfo.m_avoidanceProperties = m_properties;
                zvaiCharacter* c = new zvaiCharacter(cinfo);
                m_world->updateCharacterFace(*c);
                m_behavior->add(c, goal, roundEntry(3 - room), 3 - room);
                m_characters.push_back(c);
                m_starts.push_back(start);
                m_goals.push_back(goal);
                m_rooms.push_back(room);
            }
        }
    }

    Scene::~Scene()
    {
        m_world->removeListener(m_behavior);
        m_behavior->removeReference();
        for (zvaiCharacter* c : m_characters)
            c->removeReference();
        m_properties->removeReference();
        m_pool->removeReference();
        m_queue->removeReference();
        m_world->removeReference();
        m_clusters->removeReference();
        m_mesh->removeReference();
    }

    double Scene::step()
    {
        const auto begin = std::chrono::steady_clock::now();
        m_behavior->requestPaths();
        m_world->stepPathSearchesMT(m_queue, m_pool);
        zvArray<zvaiCharacter*> characters;
        for (zvaiCharacter* c : m_characters)
            characters.pushBack(c);
        zvArray<zvaiBehavior*> behaviors;
        behaviors.pushBack(m_behavior);
        m_world->stepCharacters(m_settings.m_timestep, characters, behaviors, m_queue, m_pool);
        zvaiCharacterUtil::integrateMotionAndProjectToMesh(zvSimdReal(m_settings.m_timestep), *m_world,
                                                           characters.begin(), characters.getSize());
        for (zvaiCharacter* c : m_characters)
            m_world->updateCharacterFace(*c);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }

    int Scene::roomOf(const zvVector4f& p)
    {
        const auto side = [](zvReal v) { return v < zvReal(ROOM_SIZE) ? 0 : v > zvReal(ROOM_SIZE + 1) ? 1 : -1; };
        const int x = side(p.getComponent<0>()), y = side(p.getComponent<1>());
        return x < 0 || y < 0 ? -1 : x + 2 * y;
    }

    zvVector4f Scene::getWaypoint(int i) const
    {
        return m_behavior->m_followers[size_t(i)].m_waypoint;
    }

    int Scene::getNumArrived() const
    {
        int n = 0;
        for (const Follower& f : m_behavior->m_followers)
            n += f.m_arrived ? 1 : 0;
        return n;
    }

    const zvaiEdgePath* Scene::getFirstPath(int i) const
    {
        return m_behavior->m_followers[size_t(i)].m_firstPath;
    }

    zvReal Scene::getMinSeparation(int* first, int* second) const
    {
        zvReal best = 1e30f;
        for (size_t i = 0; i < m_characters.size(); ++i)
            for (size_t j = i + 1; j < m_characters.size(); ++j)
            {
                const zvReal d = m_characters[i]->getPosition().distanceTo(m_characters[j]->getPosition()).getReal() -
                                 m_characters[i]->getRadius() - m_characters[j]->getRadius();
                if (d < best)
                {
                    best = d;
                    if (first && second)
                    {
                        *first = int(i);
                        *second = int(j);
                    }
                }
            }
        return best;
    }
} // namespace zvCrowd
