// Fifty boxes dropped onto two nav-mesh sections in a stepping physics
// world, the AI world's silhouette step after every physics step: once they
// rest, no walkable face keeps any area under a box, and bodies leaving the
// world take their cuts with them.

#include "../zvaiPhysicsBridgeTestScene.h"

#include <Ai/Internal/FaceCutter/zvaiPolygonReference.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
    using zvaiTest::Poly;

    const int NX = 20;
    const int NY = 20;
    const float GAP = 5.0f;

    double cross(const zvaiTest::P2& o, const zvaiTest::P2& a, const zvaiTest::P2& b)
    {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    }

    /// Counter-clockwise hull of the points.
    Poly hull(std::vector<zvaiTest::P2> p)
    {
        std::sort(p.begin(), p.end(), [](const zvaiTest::P2& a, const zvaiTest::P2& b)
                  { return a.x < b.x || (a.x == b.x && a.y < b.y); });
        Poly h(2 * p.size());
        size_t k = 0;
        for (size_t i = 0; i < p.size(); ++i)
        {
            while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
                --k;
            h[k++] = p[i];
        }
        for (size_t i = p.size() - 1, t = k + 1; i > 0; --i)
        {
            while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
                --k;
            h[k++] = p[i - 1];
        }
        h.resize(k - 1);
        return h;
    }

    /// The box's corners projected onto the floor.
    Poly footprint(const zvpRigidBody* body, const zvVector4f& half)
    {
        std::vector<zvaiTest::P2> points;
        for (int c = 0; c < 8; ++c)
        {
            const zvVector4f local(c & 1 ? half.getComponent(0) : -half.getComponent(0),
                                   c & 2 ? half.getComponent(1) : -half.getComponent(1),
                                   c & 4 ? half.getComponent(2) : -half.getComponent(2));
            zvVector4f p;
            p.setTransformedPos(body->getTransform(), local);
            points.push_back({p.getComponent(0), p.getComponent(1)});
        }
        return hull(points);
    }

    /// The walkable polygons of a section in world space: whole faces and the pieces of cut ones.
    std::vector<Poly> walkable(const zvaiTest::PhysicsBridgeScene& scene, int s)
    {
        const zvaiNavMeshInstance& instance = scene.instance(s);
        const zvVector4f& offset = instance.getTransform().getTranslation();
        const auto loop = [&](int f)
        {
            Poly p;
            const zvaiNavMesh::Face& face = instance.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const zvVector4f& v = instance.getVertexPositionLocal(instance.getEdge(e).m_a);
                p.push_back({v.getComponent(0) + offset.getComponent(0), v.getComponent(1) + offset.getComponent(1)});
            }
            return p;
        };
        std::vector<Poly> out;
        for (int f = 0; f < instance.getNumOriginalFaces(); ++f)
        {
            if (!scene.isHidden(s, f))
            {
                out.push_back(loop(f));
                continue;
            }
            zvArray<zvUint32> keys;
            if (scene.m_aiWorld->m_cutter->getCutFaceKeys(zvaiGetPackedKey(instance.getRuntimeId(), f), keys))
            {
                for (int k = 0; k < keys.getSize(); ++k)
                {
                    out.push_back(loop(int(zvaiGetIndexFromPacked(keys[k]))));
                }
            }
        }
        return out;
    }

    double overlap(const Poly& a, const Poly& b)
    {
        Poly ccw = a;
        if (zvaiTest::area(ccw) < 0.0)
            std::reverse(ccw.begin(), ccw.end());
        const Poly p = zvaiTest::intersect(ccw, b);
        return p.size() >= 3 ? std::fabs(zvaiTest::area(p)) : 0.0;
    }
} // namespace

TEST(zvaiPhysicsBridgeScene, RestingBoxesCutTheirFootprintsAndLeavingRestoresTheMesh)
{
    zvaiTest::PhysicsBridgeScene scene(NX, NY, 2, GAP);
    zvTest::MessageCapture capture;
    std::mt19937 rng(123);
    std::uniform_real_distribution<float> jitter(-0.6f, 0.6f);
    std::uniform_real_distribution<float> size(0.25f, 0.6f);
    std::uniform_real_distribution<float> angle(0.0f, 3.1f);
    std::vector<zvVector4f> halves;
    // Ten columns over the two sections and the gap, five rows: the boxes do not land on each other.
    for (int i = 0; i < 50; ++i)
    {
        const float x = 2.0f + 4.4f * float(i % 10) + jitter(rng);
        const float y = 2.0f + 4.0f * float(i / 10) + jitter(rng);
        // One draw per statement, so that every compiler drops the same boxes.
        const float hx = size(rng);
        const float hy = size(rng);
        const float hz = size(rng);
        const zvVector4f half(hx, hy, hz, 0.0f);
        zvpRigidBody* body = scene.makeBox(zvVector4f(x, y, 1.0f + half.getComponent(2)), half);
        zvQuaternionf q;
        q.setAxisAngle(zvVector4f(0, 0, 1, 0), angle(rng));
        body->setPositionAndRotation(body->getPosition(), q);
        scene.m_physicsWorld->addEntity(body);
        halves.push_back(half);
    }
    ASSERT_EQ(scene.m_aiWorld->m_silhouetteGenerators.getSize(), 50);

    for (int step = 0; step < 150; ++step)
    {
        scene.step();
    }
    int covering = 0;
    for (size_t i = 0; i < scene.m_bodies.size(); ++i)
    {
        const zvpRigidBody* body = scene.m_bodies[i];
        ASSERT_LT(body->getLinearVelocity().length<3>().getReal(), 0.05f) << "box " << i << " rests";
        const Poly box = footprint(body, halves[i]);
        for (int s = 0; s < 2; ++s)
        {
            for (const Poly& face : walkable(scene, s))
            {
                EXPECT_LE(overlap(face, box), 1e-4) << "box " << i << " section " << s;
            }
        }
        const float x = body->getPosition().getComponent(0);
        covering += (x > 1.0f && x < float(NX) - 1.0f) || (x > float(NX) + GAP + 1.0f) ? 1 : 0;
    }
    EXPECT_GE(covering, 40) << "most boxes rest on the sections";
    EXPECT_GT(scene.numHidden(0), 40);
    EXPECT_GT(scene.numHidden(1), 40);
    EXPECT_TRUE(scene.m_aiWorld->m_cutter->isValid());

    // Bodies leaving the world lose their generators through the listener; their faces come back.
    for (zvpRigidBody* body : scene.m_bodies)
    {
        scene.m_physicsWorld->removeEntity(body);
    }
    EXPECT_EQ(scene.m_aiWorld->m_silhouetteGenerators.getSize(), 0);
    EXPECT_EQ(scene.m_aiWorld->m_obstacleGenerators.getSize(), 0);
    scene.step();
    // Whole again, or (a neighbour relinked while it was cut) one piece with the face's own corners.
    for (int s = 0; s < 2; ++s)
    {
        const std::vector<Poly> faces = walkable(scene, s);
        EXPECT_EQ(int(faces.size()), NX * NY) << s;
        double total = 0.0;
        for (const Poly& face : faces)
        {
            total += std::fabs(zvaiTest::area(face));
        }
        EXPECT_NEAR(total, double(NX * NY), 1e-6) << s;
    }
    EXPECT_EQ(capture.text(), "");
}
