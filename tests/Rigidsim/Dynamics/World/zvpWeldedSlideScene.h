/*
 * Builds the grid in two forms, makes the chosen mesh and its tree, welds it if asked, and puts a
 * sliding box on it in a world of its own. The scene is also the world's contact listener: run()
 * steps the world and opens the recording, contactPointCallback() gathers the normals during those
 * steps, and run() then works out the mean and the distance. A scene is meant for one run, as the
 * totals are not reset between calls.
 */
#pragma once

// A 1 m box pushed at 3 m/s over a flat grid of 0.5 m triangles, on the
// landed extended mesh or a compressed mesh built from the same triangles,
// under a Tazu tree, welded or not. Records how far the contact normals turn
// away from up and how fast the box moves vertically: seams a box catches
// on show as both.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShapeBuilder.h>
#include <Rigidsim/Collide/Util/Welding/zvpMeshWeldingUtility.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactEvents.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

#include <cmath>
#include <vector>

namespace zvTest
{
    struct WeldedSlideResult
    {
        /// Contact normals' angles from up, degrees.
        float m_maxNormalError = 0.0f;
        // Filled in by run() after its last step; it stays 0 if no normal was recorded.
        float m_meanNormalError = 0.0f;
        int m_normalsAboveOneDegree = 0;
        int m_numNormals = 0;
        /// Largest vertical speed of the box once it slides.
        float m_maxVerticalSpeed = 0.0f;
        // Travel along x over the whole run, including the unrecorded settling steps.
        float m_distance = 0.0f;
    };

    // Holds a reference to each object it creates and gives them up in the destructor.
    class WeldedSlideScene : public zvpContactListener
    {
    public:
        enum MeshKind
        {
            EXTENDED_MESH,
            COMPRESSED_MESH
        };

        /// A grid of quadsX x quadsZ quads of 0.5 m at y = 0, from x = -2.
        WeldedSlideScene(MeshKind kind, bool weld, int quadsX = 80, int quadsZ = 8)
        {
            const float step = 0.5f;
            // The bounds are inclusive because a row of quads needs one more vertex than it has
            // quads: the default 80 x 8 grid has 81 x 9 = 729 vertices. Both forms are filled
            // whichever kind is asked for, so the two meshes get the same triangles.
            for (int z = 0; z <= quadsZ; ++z)
                for (int x = 0; x <= quadsX; ++x)
                {
                    m_vertexData.insert(m_vertexData.end(), {-2.0f + step * x, 0.0f, -2.0f + step * z});
                    m_geometry.m_vertices.pushBack(zvVector4f(-2.0f + step * x, 0.0f, -2.0f + step * z));
                }
            for (int z = 0; z < quadsZ; ++z)
                for (int x = 0; x < quadsX; ++x)
                {
                    // Corners a and b follow x, and c and d lie one row further in z. The first
                    // default quad has a = 0, b = 1, c = 81, d = 82, giving triangles 0, 81, 1 and
                    // 1, 81, 82, whose normals both point up. The winding must agree with the
                    // anticlockwise welding type used below.
                    const int a = z * (quadsX + 1) + x, b = a + 1, c = a + quadsX + 1, d = c + 1;
                    // Anticlockwise seen from above.
                    m_indices.insert(m_indices.end(), {a, c, b, b, c, d});
                    m_geometry.m_triangles.expandBy(1)->set(a, c, b, 0);
                    m_geometry.m_triangles.expandBy(1)->set(b, c, d, 0);
                }

            if (kind == EXTENDED_MESH)
            {
                zvpExtendedMeshShape* mesh = new zvpExtendedMeshShape(0.0f);
                zvpExtendedMeshShape::TrianglesSubpart part;
                part.m_numTriangleShapes = int(m_indices.size() / 3);
                // The subpart takes raw pointers into the vectors, so these must be full by now:
                // growing them later could move their storage. They are members so that they last
                // as long as the mesh.
                part.m_vertexBase = m_vertexData.data();
                part.m_numVertices = int(m_vertexData.size() / 3);
                // Strides are in bytes: three packed floats per vertex and, below, three 32-bit
                // indices per triangle.
                part.m_vertexStriding = 12;
                part.m_indexBase = m_indices.data();
                part.m_indexStriding = 12;
                part.m_stridingType = zvpExtendedMeshShape::INDICES_INT32;
                mesh->addTrianglesSubpart(part);
                m_collection = mesh;
            }
            else
                m_collection = zvpCompressedMeshShapeBuilder::createMeshFromGeometry(
                    m_geometry, 0.001f, zvpCompressedMeshShape::MATERIAL_NONE);

            zvpTazuCompilerInput input;
            m_code = zvpTazuUtility::buildTazuCode(m_collection->getContainer(), input);
            m_tree = new zvpTazuBvTreeShape(m_collection, m_code);
            // Welding needs the tree as well as the mesh, so it comes after both are built, and
            // before the ground body uses them.
            if (weld)
                zvpMeshWeldingUtility::computeWeldingInfo(m_collection, m_tree,
                                                          zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, false, false);

            zvModuleRegistration::registerModule();
            zvpWorldCinfo info;
            info.m_simulationType = zvpWorldCinfo::SIMULATION_TYPE_DISCRETE;
            m_world = new zvpWorld(info, zvpWorld::KIT_VERSION);
            zvpAgentRegisterUtil::registerAllAgents(m_world->m_collisionDispatcher);
            // The world stays marked for write outside the steps; run() lifts the mark just around
            // each step.
            m_world->markForWrite();

            zvpRigidBodyCinfo ground;
            ground.m_shape = m_tree;
            ground.m_motionType = zvpMotion::MOTION_FIXED;
            // With no friction on ground or box, a change in the box's speed comes from the
            // contacts themselves.
            ground.m_friction = 0.0f;
            m_ground = new zvpRigidBody(ground);
            m_world->addEntity(m_ground);

            m_boxShape = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.01f);
            zvpRigidBodyCinfo c;
            c.m_shape = m_boxShape;
            c.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
            c.m_friction = 0.0f;
            c.m_restitution = 0.0f;
            zvMassProperties mass;
            zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.5f, 0.5f, 0.5f), 1.0f, mass);
            c.setMassProperties(mass);
            // Half extent 0.5 plus radius 0.01 puts the underside of the box at y = 0, just
            // touching the grid, so it does not begin with a drop.
            c.m_position.set(0.0f, 0.51f, 0.0f);
            c.m_linearVelocity.set(3.0f, 0.0f, 0.0f);
            m_box = new zvpRigidBody(c);
            // A delay of zero has the contact points reported in each step instead of at
            // intervals, so normals turned at a seam are not passed over.
            m_box->m_contactPointCallbackDelay = 0;
            m_world->addEntity(m_box);
            m_world->addContactListener(this);
        }

        ~WeldedSlideScene() override
        {
            // The listener goes first, so the world cannot call back into a scene that is being
            // destroyed. Users are then released before what they use: world, bodies, box shape,
            // tree, and last the code and the mesh.
            m_world->removeContactListener(this);
            m_world->removeReference();
            m_box->markForWrite();
            m_box->removeReference();
            m_ground->markForWrite();
            m_ground->removeReference();
            m_boxShape->removeReference();
            m_tree->removeReference();
            m_code->removeReference();
            m_collection->removeReference();
        }

        void contactPointCallback(const zvpContactPointEvent& e) override
        {
            if (!m_recording || e.m_contactPoint == ZV_NULL)
                return;
            // The sign depends on the order of the two bodies, so straight up and straight down
            // both count as no error.
            const float up = std::fabs(e.m_contactPoint->getSeparatingNormal().getComponent<1>());
            // Rounding can push the component slightly above 1, where acos gives NaN, hence the
            // clamp. A component of 0.5 would give 60 degrees.
            const float deg = std::acos(std::fmin(up, 1.0f)) * 57.29578f;
            m_result.m_maxNormalError = std::fmax(m_result.m_maxNormalError, deg);
            m_sum += deg;
            m_result.m_normalsAboveOneDegree += deg > 1.0f ? 1 : 0;
            ++m_result.m_numNormals;
        }

        /// Steps the frictionless slide; the first 10 steps let the box settle unrecorded.
        const WeldedSlideResult& run(int steps = 600)
        {
            // With 600 steps at 1/60 s and 3 m/s an unhindered box travels 30 m, ending at x = 30
            // on a default grid that reaches x = 38.
            const float x0 = m_box->getPosition().getComponent<0>();
            for (int i = 0; i < steps; ++i)
            {
                // Set before the step because the callbacks arrive during it; steps 0 to 9 are
                // left out, so 600 steps give 590 recorded ones.
                m_recording = i >= 10;
                m_world->unmarkForWrite();
                m_world->stepDeltaTime(1.0f / 60.0f);
                m_world->markForWrite();
                if (m_recording)
                {
                    m_result.m_maxVerticalSpeed =
                        std::fmax(m_result.m_maxVerticalSpeed, std::fabs(m_box->getLinearVelocity().getComponent<1>()));
                }
            }
            // Avoids dividing by zero when no contact was recorded.
            m_result.m_meanNormalError = m_result.m_numNormals ? float(m_sum / m_result.m_numNormals) : 0.0f;
            m_result.m_distance = m_box->getPosition().getComponent<0>() - x0;

            // The reference points into the scene, so a caller that outlives the scene must copy
            // the result.
            return m_result;
        }

        std::vector<float> m_vertexData;
        std::vector<int> m_indices;
        zvGeometry m_geometry;
        zvpShapeCollection* m_collection;
        zvpTazuCode* m_code;
        zvpTazuBvTreeShape* m_tree;
        zvpBoxShape* m_boxShape;
        zvpWorld* m_world;
        zvpRigidBody* m_ground;
        zvpRigidBody* m_box;
        WeldedSlideResult m_result;
        // Sum of the angles in degrees, kept in double so that many small terms do not lose
        // precision.
        double m_sum = 0.0;
        bool m_recording = false;
    };
} // namespace zvTest
