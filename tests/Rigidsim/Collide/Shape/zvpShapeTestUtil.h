/*
 * Queries on OffsetSphere shift between shape space and the sphere's own frame by m_centre, the
 * only state it adds to the base class radius. Collection is walked from getFirstKey through
 * getNextKey until ZV_INVALID_SHAPE_KEY, and a key from that walk is what getChildShape turns back
 * into an index.
 */
#pragma once

// Test doubles of the shape tests: a sphere away from the origin and a
// collection over caller-owned children.

#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>

#include <vector>

namespace zvShapeTest
{
    /// A sphere of radius r around centre.
    class OffsetSphere : public zvpConvexShape
    {
    public:
        OffsetSphere(const zvVector4f& centre, zvReal r) : zvpConvexShape(zvcdShapeType::SPHERE, r), m_centre(centre) {}

        void getAabb(const zvTransformf& t, zvReal tolerance, zvAabb& out) const override
        {
            zvVector4f c;
            c.setTransformedPos(t, m_centre);
            // Rotation only moves the centre, so radius plus tolerance pads every axis alike:
            // centre x 5, radius 1 and tolerance 0.1 give 3.9 to 6.1.
            out.m_min.setSub(c, zvSimdReal(m_radius + tolerance));
            out.m_max.setAdd(c, zvSimdReal(m_radius + tolerance));
        }
        bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override
        {
            zvVector4f from, to, n;
            // Shifting both ends equally changes neither the fraction nor the normal, so both are
            // stored below without converting back. A miss leaves output untouched.
            from.setSub(input.m_from, m_centre);
            to.setSub(input.m_to, m_centre);
            zvSimdReal f(output.m_hitFraction);
            if (!zvpSphereShape::raySphere(from, to, zvSimdReal(m_radius), false, f, n))
                return false;
            output.m_hitFraction = f.getReal();
            output.m_normal = n;
            output.setKey(ZV_INVALID_SHAPE_KEY);
            return true;
        }
        void getSupportingVertex(const zvVector4f&, zvcdVertex& out) const override
        {
            // A single core point is the answer for every direction; the radius is not added here.
            out = m_centre;
            out.setInt24W(0);
        }
        void getFirstVertex(zvVector4f& v) const override { v = m_centre; }

        zvVector4f m_centre;
    };

    /// Children are stored; keys are 10 * index + 7 so that keys and indices differ.
    class Collection : public zvpShapeCollection
    {
    public:
        static zvpShapeKey keyOf(int i) { return zvpShapeKey(10 * i + 7); }

        explicit Collection(std::vector<const zvpShape*> children) : m_children(std::move(children)) {}

        zvpShapeKey getFirstKey() const override { return m_children.empty() ? ZV_INVALID_SHAPE_KEY : keyOf(0); }
        zvpShapeKey getNextKey(zvpShapeKey key) const override
        {
            // Undoes keyOf, then steps on: key 17 is index 1, so next is 2 and its key 27. The key
            // must come from keyOf.
            const size_t next = (key - 7) / 10 + 1;
            return next < m_children.size() ? keyOf(int(next)) : ZV_INVALID_SHAPE_KEY;
        }
        const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage&) const override
        {
            return m_children[(key - 7) / 10];
        }

        std::vector<const zvpShape*> m_children;
    };

    inline zvpShapeRayCastInput ray(const zvVector4f& from, const zvVector4f& to)
    {
        // Only the end points are set; other members stay as constructed.
        zvpShapeRayCastInput in;
        in.m_from = from;
        in.m_to = to;
        return in;
    }
} // namespace zvShapeTest
