#pragma once

// The convex list the convex-list agent tests collide with: two unit cubes
// side by side (centres at x = -0.6 and 0.6), the second's top at y = 0.5.
// With the first's top lower, that face of the second is a face of the hull;
// level, the hull's top face spans both. And a contact manager that notes
// the key of B of every point it is given.

#include <Rigidsim/Collide/Agent/zvpAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>

#include <vector>

namespace zvTest
{
    /// Records the shape key of B each point is added with.
    class KeyRecordingMgr : public RecordingContactMgr
    {
    public:
        zvUint16 addContactPoint(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
                                 zvpProcessCollisionOutput& output, const zvpGskCache* cache,
                                 zvContactPoint& point) override
        {
            m_keysB.push_back(b.getShapeKey());
            return RecordingContactMgr::addContactPoint(a, b, input, output, cache, point);
        }
        std::vector<zvpShapeKey> m_keysB;
    };

    /// The caller gives back the one reference.
    inline zvpConvexListShape* makeTwoCubeList(zvReal firstTop)
    {
        zvpBoxShape* cube = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
        const zvpConvexShape* children[2];
        for (int i = 0; i < 2; ++i)
        {
            zvTransformf t;
            t.setIdentity();
            t.setTranslation(i ? zvVector4f(0.6f, 0, 0) : zvVector4f(-0.6f, firstTop - 0.5f, 0));
            children[i] = new zvpConvexTransformShape(cube, t);
        }
        zvpConvexListShape* list = new zvpConvexListShape(children, 2);
        for (const zvpConvexShape* c : children)
            c->removeReference();
        cube->removeReference();
        return list;
    }
} // namespace zvTest
