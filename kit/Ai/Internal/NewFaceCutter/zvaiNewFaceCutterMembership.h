#pragma once

// Which loops cover an area of the sweep: bit 0 the face loop and bits 1-47
// painters (parities), bits 48-63 the signed winding count of all cutters
// together, so overlapping cutters stay cut whatever their direction.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>
#include <Common/Base/Container/Array/zvFixedInplaceArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/zvBaseTypes.h>

namespace zvaiNewFaceCutterUtil
{
    constexpr int PAINTER_INDEX_MAX = 46;
    constexpr int MAX_NUM_PAINTERS = PAINTER_INDEX_MAX + 1;
    /// The painter index of an area no painter covers.
    constexpr zvUint8 NO_PAINTER = 255;

    struct Membership
    {
        zvUint32 m_low;
        zvUint32 m_high;

        static constexpr Membership empty() { return {0, 0}; }
        static constexpr Membership face() { return {1, 0}; }
        static constexpr Membership cutter() { return {0, 0x00010000u}; }
        static Membership painter(int i)
        {
            if (i < 0 || i > PAINTER_INDEX_MAX)
            {
                ZV_ASSERT(0x2C4E0D01, false, "i >= 0 && i <= PAINTER_INDEX_MAX");
                return cutter();
            }
            const zvUint64 bits = zvUint64(1) << (i + 1);
            return {zvUint32(bits), zvUint32(bits >> 32)};
        }

        bool operator==(const Membership& o) const { return m_low == o.m_low && m_high == o.m_high; }
        bool operator!=(const Membership& o) const { return !(*this == o); }
    };

    inline Membership combine(Membership a, Membership b)
    {
        return {a.m_low ^ b.m_low,
                (a.m_high & 0xFFFF0000u) + (b.m_high & 0xFFFF0000u) + ((a.m_high ^ b.m_high) & 0xFFFFu)};
    }
    inline void combineInPlace(Membership& a, Membership b)
    {
        a = combine(a, b);
    }

    /// The cutter count negated; the parities stay.
    inline Membership reversed(Membership m)
    {
        return {m.m_low, (zvUint32(0) - (m.m_high & 0xFFFF0000u)) | (m.m_high & 0xFFFFu)};
    }

    /// Inside the face and outside every cutter.
    inline bool isOutputMembership(Membership m)
    {
        return (m.m_low & 1) != 0 && m.m_high < 0x10000u;
    }

    /// The lowest painter covering the area wins; NO_PAINTER without one.
    inline zvUint8 getPainterIndex(Membership m)
    {
        const zvUint64 word = (zvUint64(m.m_high) << 32) | m.m_low;
        const zvUint64 p = (word >> 1) & ((zvUint64(1) << MAX_NUM_PAINTERS) - 1);
        if (p == 0)
            return NO_PAINTER;
        int i = 0;
        while (((p >> i) & 1) == 0)
            ++i;
        return zvUint8(i);
    }

    /// The values of the painter loops of one face, by painter index.
    struct PainterTable
    {
        zvFixedInplaceArray<zvInt32, MAX_NUM_PAINTERS> m_values;

        PainterTable() { m_values.clear(); }

        /// The membership of a new loop: a painter while the table has room, else a cutter.
        Membership addLoop(zvInt32 material)
        {
            if (material == zvaiSilhouetteGenerator::CUTTING_MATERIAL)
                return Membership::cutter();
            if (m_values.isFull())
            {
                ZV_ASSERT(0x2C4E0D02, false, "Couldn't add painter. Forcing as cutter instead.");
                return Membership::cutter();
            }
            m_values.pushBack(material);
            return Membership::painter(m_values.getSize() - 1);
        }

        zvInt32 getValue(zvUint8 painterIndex, zvInt32 unpaintedMaterial) const
        {
            if (painterIndex == NO_PAINTER)
                return unpaintedMaterial;
            if (int(painterIndex) >= m_values.getSize())
            {
                ZV_ASSERT(0x2C4E0D03, false, "Index out of range");
                return unpaintedMaterial;
            }
            return m_values[painterIndex];
        }
    };
} // namespace zvaiNewFaceCutterUtil
