/*
 * Builds the vertex arrays and transforms the GSK tests feed to the code under test. Hull numbers
 * its vertices as they are added, and pad has to follow the last add.
 */
#pragma once

// Vertex-array helpers shared by the GSK tests.

#include <Geometry/Internal/Algorithms/Gsk/zvcdGsk.h>

#include <vector>

namespace zvcdGskTest
{
    // The id is stored as raw bits in w, so vertices should be compared by their first three
    // components.
    inline zvcdVertex vertex(float x, float y, float z, int id)
    {
        zvcdVertex v(zvVector4f(x, y, z, 0.0f));
        v.setWBits(id);
        return v;
    }

    /// Vertex array padded to a multiple of four (at least four) by repeating the last vertex.
    struct Hull
    {
        std::vector<zvcdVertex> m_storage;
        // Number of real vertices, without padding. Five points padded to eight keep m_num = 5,
        // and the three copies carry id 4.
        int m_num = 0;

        void add(float x, float y, float z) { m_storage.push_back(vertex(x, y, z, m_num++)); }
        void pad()
        {
            // Copied by value since push_back may reallocate; at least one vertex must have been
            // added.
            const zvcdVertex last = m_storage.back();
            while (m_storage.size() < 4 || (m_storage.size() & 3) != 0)
                m_storage.push_back(last);
        }
        const zvcdVertex* data() const { return m_storage.data(); }
    };

    inline Hull box(float cx, float cy, float cz, float hx, float hy, float hz)
    {
        // Bits 0, 1 and 2 of the index choose the sign of x, y and z, so id 5 is the corner (+hx,
        // -hy, +hz).
        Hull h;
        for (int i = 0; i < 8; ++i)
            h.add(cx + ((i & 1) ? hx : -hx), cy + ((i & 2) ? hy : -hy), cz + ((i & 4) ? hz : -hz));
        h.pad();
        return h;
    }

    inline zvcdGsk::GetClosestPointInput inputWithOffset(float x, float y, float z)
    {
        zvcdGsk::GetClosestPointInput in;
        in.m_aTb.setIdentity();
        in.m_aTb.setTranslation(zvVector4f(x, y, z, 0.0f));
        return in;
    }

    inline float x(const zvVector4f& v) { return v.getComponent<0>(); }
    inline float y(const zvVector4f& v) { return v.getComponent<1>(); }
    inline float z(const zvVector4f& v) { return v.getComponent<2>(); }
}
