#pragma once

// Behaviours for the character-step tests and benchmarks (the kit ships
// none): one that heads every character straight for its own goal, and one
// that follows the path of a processed request of the AI world. Both hold a
// reference on each character they drive.

#include <Ai/Pathfinding/Character/Behavior/zvaiBehavior.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/Utilities/zvaiCharacterUtil.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>

#include <vector>

namespace zvaiTest
{
    /// An AI world with one mesh loaded at section 0 with its own query mediator; takes the mesh's
    /// reference.
    struct MeshWorld
    {
        explicit MeshWorld(zvaiNavMesh* mesh, const zvaiWorld::Cinfo& info = zvaiWorld::Cinfo())
            : m_mesh(mesh), m_mediator(zvaiNavMeshUtils::setupQueryMediator(*mesh)), m_world(new zvaiWorld(info))
        {
            m_world->loadNavMesh(m_mesh, m_mediator, ZV_NULL, true);
        }
        ~MeshWorld()
        {
            m_world->m_listeners.clear();
            m_world->removeReference();
            m_mediator->removeReference();
            m_mesh->removeReference();
        }
        MeshWorld(const MeshWorld&) = delete;
        MeshWorld& operator=(const MeshWorld&) = delete;

        zvaiNavMesh* m_mesh;
        zvaiStaticTreeNavMeshQueryMediator* m_mediator;
        zvaiWorld* m_world;
    };

    /// A character standing at position, up +z, facing +x when it turns.
    inline zvaiCharacter* makeCharacter(const zvVector4f& position, zvaiAvoidanceProperties* properties,
                                        zvReal radius = 0.5f, zvReal speed = 2.0f)
    {
        zvaiCharacter::Cinfo cinfo;
        cinfo.m_initialPosition = position;
        // Only characters that turn have a forward of their own.
        if (properties != ZV_NULL && properties->m_movementProperties.m_kinematicConstraintType ==
                                         zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR)
            cinfo.m_initialForward = zvVector4f(1, 0, 0);
        cinfo.m_up = zvVector4f(0, 0, 1);
        cinfo.m_radius = radius;
        cinfo.m_desiredSpeed = speed;
        cinfo.m_avoidanceProperties = properties;
        return new zvaiCharacter(cinfo);
    }

    /// The input of a character at rest on its own state, steering switches as given.
    inline void fillInput(const zvaiCharacter& character, zvaiLocalSteeringInput& input)
    {
        input = zvaiLocalSteeringInput(&character);
        input.m_currentPosition = character.getPosition();
        input.m_currentVelocity = character.getLinearVelocity();
        input.m_currentUp = character.getUp();
        const zvaiAvoidanceProperties* properties = character.getAvoidanceProperties();
        if (properties != ZV_NULL && properties->m_movementProperties.m_kinematicConstraintType ==
                                         zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR)
        {
            input.m_currentForward = character.getForward();
        }
        else
        {
            input.m_currentForward = character.m_forward;
        }
        input.m_applyKinematicConstraints = true;
        input.m_applyAvoidanceSteering = true;
        input.m_enableLocalSteering = true;
    }

    /// The velocity towards the goal at the character's desired speed, slowing so as not to overshoot
    /// in one step; zero once within 1e-4.
    inline zvVector4f velocityTowards(const zvaiCharacter& character, const zvVector4f& goal, zvReal timestep,
                                      zvReal& distanceOut)
    {
        zvVector4f toGoal;
        toGoal.setSub(goal, character.getPosition());
        toGoal.subMul(character.getUp(), toGoal.dot<3>(character.getUp()));
        distanceOut = toGoal.length<3, ZV_ACCURACY_FULL>().getReal();
        zvVector4f velocity;
        velocity.setZero();
        if (distanceOut > 1e-4f)
        {
            const zvReal speed = zvMin2(character.m_desiredSpeed, distanceOut / timestep);
            velocity.setMul(toGoal, zvSimdReal(speed / distanceOut));
        }
        return velocity;
    }

    /// Drives each of its characters straight for that character's goal.
    class StraightToGoalBehavior : public zvaiBehavior
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(StraightToGoalBehavior)

        explicit StraightToGoalBehavior(zvaiWorld* world) : zvaiBehavior(world) {}
        ~StraightToGoalBehavior() override
        {
            for (zvaiCharacter* c : m_characters)
                c->removeReference();
        }

        void add(zvaiCharacter* character, const zvVector4f& goal)
        {
            character->addReference();
            m_characters.push_back(character);
            m_goals.push_back(goal);
        }

        int calcVelocities(zvReal timestep, zvaiLocalSteeringInput* outputs, int outputsBufferSize) override
        {
            m_rooms.push_back(outputsBufferSize);
            const int n = m_numWritten >= 0 ? m_numWritten : int(m_characters.size());
            for (int i = 0; i < n && i < outputsBufferSize; ++i)
            {
                const zvaiCharacter& c = *m_characters[size_t(i) % m_characters.size()];
                zvaiLocalSteeringInput& input = outputs[i];
                fillInput(c, input);
                zvReal distance;
                input.m_desiredVelocity = velocityTowards(c, m_goals[size_t(i) % m_goals.size()], timestep, distance);
                input.m_distToLocalGoal = distance;
                input.m_applyAvoidanceSteering = m_avoid;
                input.m_enableLocalSteering = m_enableLocalSteering;
                input.m_referenceFrame = m_referenceFrame;
            }
            return n + m_overrun;
        }
        void update(zvReal) override { ++m_updates; }
        int getNumCharacters() const override { return int(m_characters.size()); }
        zvaiCharacter* getCharacter(int index) const override { return m_characters[size_t(index)]; }
        void getCharacters(zvArray<zvaiCharacter*>& charactersOut) const override
        {
            for (zvaiCharacter* c : m_characters)
                charactersOut.pushBack(c);
        }

        /// The character's entry of m_paths when it has one, else its position and goal.
        void getCurrentPathPoints(int index, zvArray<zvVector4f>& pointsOut) const override
        {
            if (size_t(index) < m_paths.size())
            {
                for (const zvVector4f& p : m_paths[size_t(index)])
                    pointsOut.pushBack(p);
                return;
            }
            pointsOut.pushBack(m_characters[size_t(index)]->getPosition());
            pointsOut.pushBack(m_goals[size_t(index)]);
        }

        /// Whether the characters are within distance of their goals.
        bool arrived(zvReal distance) const
        {
            for (size_t i = 0; i < m_characters.size(); ++i)
            {
                zvVector4f d;
                d.setSub(m_goals[i], m_characters[i]->getPosition());
                d.zeroComponent3();
                if (d.length<3, ZV_ACCURACY_FULL>().getReal() > distance)
                    return false;
            }
            return true;
        }

        std::vector<zvaiCharacter*> m_characters;
        std::vector<zvVector4f> m_goals;
        /// The paths shown for the first characters.
        std::vector<std::vector<zvVector4f>> m_paths;
        bool m_avoid = true;
        bool m_enableLocalSteering = true;
        const zvaiReferenceFrame* m_referenceFrame = ZV_NULL;
        /// Faults on purpose: how many inputs to write (-1: one per character), and how many more to claim.
        int m_numWritten = -1;
        int m_overrun = 0;
        int m_updates = 0;
        /// The room each call was given.
        std::vector<int> m_rooms;
    };

    /// Drives one character along the path of its own request: asks the world for a path to the
    /// goal, turns the processed request into a zvaiPath and heads for each point in turn.
    class PathFollowingBehavior : public zvaiBehavior, public zvaiPathRequestInfoOwner
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(PathFollowingBehavior)

        PathFollowingBehavior(zvaiWorld* world, zvaiCharacter* character, const zvVector4f& goal)
            : zvaiBehavior(world), m_character(character), m_goal(goal)
        {
            m_character->addReference();
        }
        ~PathFollowingBehavior() override
        {
            if (m_path != ZV_NULL)
                m_path->removeReference();
            m_character->removeReference();
        }

        /// Queues the request; the path arrives once the world's path step has answered it. ZV_FAILURE, said,
        /// when no request could be made or queued.
        zvResult requestPath()
        {
            zvaiPathfindingUtil::FindPathInput* input =
                zvaiCharacterUtil::createPathfindingInputSingleGoal(*m_world, *m_character, m_goal);
            if (input == ZV_NULL)
                return ZV_FAILURE;
            zvResult queued =
                zvaiCharacterUtil::setupPathRequestInput(*m_world, *m_character, *input, zvVector4f(2, 2, 2, 2), 1.0f);
            if (queued.isSuccess())
                queued = m_world->requestPath(this, input, 0);
            input->removeReference();
            return queued;
        }

        int calcVelocities(zvReal timestep, zvaiLocalSteeringInput* outputs, int outputsBufferSize) override
        {
            if (outputsBufferSize < 1)
                return 0;
            if (m_path == ZV_NULL)
            {
                const zvaiNavMeshPathRequestInfo* request = m_world->findPathRequest(this);
                if (request != ZV_NULL && request->isProcessed())
                {
                    const zvaiCharacterUtil::ProcessedPath processed =
                        zvaiCharacterUtil::processPathOutputForCharacter(*request, ZV_NULL, *m_character, 0.1f);
                    m_status = processed.m_status;
                    m_path = processed.m_path;
                    m_next = 0;
                }
            }
            zvaiLocalSteeringInput& input = outputs[0];
            fillInput(*m_character, input);
            input.m_desiredVelocity.setZero();
            input.m_distToLocalGoal = 0.0f;
            if (m_path != ZV_NULL)
            {
                // Points reached (or passed) give way to the next; the last one is the goal.
                const int last = m_path->m_points.getSize() - 1;
                zvReal distance = 0.0f;
                while (m_next <= last)
                {
                    input.m_desiredVelocity =
                        velocityTowards(*m_character, m_path->m_points[m_next].m_position, timestep, distance);
                    if (distance > m_reachDistance || m_next == last)
                        break;
                    ++m_next;
                }
                input.m_distToLocalGoal = distance;
            }
            return 1;
        }
        void update(zvReal) override {}
        /// The points of the path once the request was answered.
        void getCurrentPathPoints(int, zvArray<zvVector4f>& pointsOut) const override
        {
            for (int i = 0; m_path != ZV_NULL && i < m_path->m_points.getSize(); ++i)
                pointsOut.pushBack(m_path->m_points[i].m_position);
        }
        int getNumCharacters() const override { return 1; }
        zvaiCharacter* getCharacter(int) const override { return m_character; }
        void getCharacters(zvArray<zvaiCharacter*>& charactersOut) const override
        {
            charactersOut.pushBack(m_character);
        }

        zvaiCharacter* m_character;
        zvVector4f m_goal;
        zvaiPath* m_path = ZV_NULL;
        int m_status = -1;
        int m_next = 0;
        zvReal m_reachDistance = 0.3f;
    };
} // namespace zvaiTest
