#pragma once

// Hand-written Tazu codes for the machine tests. With the default scale of
// 65536 integer units per world unit and offset 0, a world coordinate p is
// the frame-0 coordinate floor(p): the 8-bit operands read as world units.

#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Common/Base/Math/Aabb/zvAabb.h>

#include <initializer_list>
#include <vector>

namespace zvTazuTest
{
    class Code
    {
    public:
        /// bytes followed by CD CD CD unless pad is false; data allocated to its exact size.
        explicit Code(const std::vector<zvUint8>& bytes, zvReal scale = 65536.0f, bool pad = true)
        {
            m_code = new zvpTazuCode();
            std::vector<zvUint8> all = bytes;
            if (pad)
            {
                all.insert(all.end(), {0xCD, 0xCD, 0xCD});
            }
            if (!all.empty())
            {
                m_code->m_data.reserveExactly(int(all.size()));
                m_code->m_data.setSize(int(all.size()));
                for (size_t i = 0; i < all.size(); ++i)
                {
                    m_code->m_data[int(i)] = all[i];
                }
            }
            m_code->m_info.m_offset.set(0.0f, 0.0f, 0.0f, scale);
            m_code->m_buildType = zvpTazuCode::BUILT_WITHOUT_CHUNK_SUBDIVISION;
        }
        Code(std::initializer_list<int> bytes, zvReal scale = 65536.0f) : Code(toBytes(bytes), scale) {}
        ~Code() { m_code->removeReference(); }
        Code(const Code&) = delete;
        Code& operator=(const Code&) = delete;

        const zvpTazuCode* get() const { return m_code; }
        zvpTazuCode* get() { return m_code; }
        operator const zvpTazuCode*() const { return m_code; }

        static std::vector<zvUint8> toBytes(std::initializer_list<int> bytes)
        {
            std::vector<zvUint8> v;
            for (int b : bytes)
            {
                v.push_back(zvUint8(b));
            }
            return v;
        }

    private:
        zvpTazuCode* m_code;
    };

    inline zvAabb box(zvReal x0, zvReal y0, zvReal z0, zvReal x1, zvReal y1, zvReal z1)
    {
        return zvAabb(zvVector4f(x0, y0, z0), zvVector4f(x1, y1, z1));
    }

    /// The whole frame-0 domain of the default scale.
    inline zvAabb everything() { return box(0.0f, 0.0f, 0.0f, 255.99f, 255.99f, 255.99f); }

    template <typename A> std::vector<zvUint32> keys(const A& a)
    {
        return std::vector<zvUint32>(a.begin(), a.end());
    }

    /// bytes padded with `fill` up to size (for chunk layouts).
    inline void padTo(std::vector<zvUint8>& v, size_t size, zvUint8 fill = 0xCD)
    {
        while (v.size() < size)
        {
            v.push_back(fill);
        }
    }
    inline void append(std::vector<zvUint8>& v, std::initializer_list<int> bytes)
    {
        for (int b : bytes)
        {
            v.push_back(zvUint8(b));
        }
    }
}
