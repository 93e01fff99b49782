#pragma once

// Computes member offsets and object sizes of class records for a set of
// layout rules (pointer size, byte order, tail-padding reuse, empty-base
// optimisation), in place, so that objects can be written and copied for
// platforms other than the host.

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Reflection/zvClassMember.h>

class zvClass;

class zvStructureLayout
{
public:
    struct LayoutRules
    {
        zvUint8 m_bytesInPointer;
        zvUint8 m_littleEndian;
        zvUint8 m_reusePaddingOptimization;
        zvUint8 m_emptyBaseClassOptimization;

        /// The host's rules: pointer size and byte order as compiled and tested.
        void setHost();
        void assign(const LayoutRules& other) { *this = other; }
        bool operator==(const LayoutRules& other) const = default;
    };

    /// The caller's set of classes already laid out (value 0).
    typedef zvPointerMap<const zvClass*, int> ClassesDone;

    static const LayoutRules HostLayoutRules;

    zvStructureLayout();
    explicit zvStructureLayout(const LayoutRules& rules);

    ZV_FORCE_INLINE const LayoutRules& getRules() const { return m_rules; }

    /// Lays the class out (and, with recurse, every class its members name
    /// first). The records are rewritten in place, a value only where it
    /// differs. Fails, reporting, and leaves the chain's records unchanged
    /// when a member would lie beyond the 16-bit offset range.
    zvResult computeLayout(zvClass& klass, ClassesDone& classesDone, bool recurse) const;
    /// computeLayout unless the class is in classesDone already.
    zvResult computeLayoutIfNew(zvClass& klass, ClassesDone& classesDone, bool recurse) const;

    static int getMemberSize(const zvClassMember& member, const LayoutRules& rules, zvClassMember::Type type);
    static int getMemberAlignment(const zvClassMember& member, zvClassMember::Type type, int bytesInPointer);

private:
    LayoutRules m_rules;
};

static_assert(sizeof(zvStructureLayout::LayoutRules) == 4, "layout rules are copied as one 32-bit unit");
