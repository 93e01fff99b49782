/*
 * Works out where the members of a reflected class lie and how large the class is for a given
 * pointer size and set of padding rules, and writes the results back into the class records. The
 * size and alignment functions answer for one member, and computeLayout adds their answers up from
 * the root ancestor down to the class itself. A struct held by value takes its size from its own
 * class record, so that class has to be laid out first, which the recurse option does. The
 * caller's map of finished classes is shared across calls and ends the recursion at classes
 * already entered.
 */
#include <Common/Serialize/Util/zvStructureLayout.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    typedef zvClassMember M;

    zvStructureLayout::LayoutRules hostRules()
    {
        zvStructureLayout::LayoutRules r;
        r.setHost();
        return r;
    }

    // The align need not be a power of two: 13 with align 8 gives 20 / 8 * 8 = 16, and 16 stays
    // 16. An align of 0 or 1 returns the value as it is, which also keeps the division away from
    // zero.
    int roundUp(int value, int align)
    {
        return align > 1 ? (value + align - 1) / align * align : value;
    }

    int countOf(const zvClassMember& member)
    {
        // A stored array size of 0 marks a plain member, which counts as one element.
        return member.getCstyleArraySize() != 0 ? member.getCstyleArraySize() : 1;
    }

    // The scalars, vectors and matrices: the same on every target.
    bool isTargetIndependent(int type)
    {
        // Relies on the enumerators from TYPE_BOOL to TYPE_TRANSFORM staying together. A
        // pointer-dependent type placed between them would be given the host's size on every
        // target.
        return (type >= M::TYPE_BOOL && type <= M::TYPE_TRANSFORM) || type == M::TYPE_HALF;
    }

    // Sizes of the target-independent types are the host table's.
    int fixedSize(int type)
    {
        return M::getTypeProperties(type).m_size;
    }

    // Takes the largest alignment among the members through getMemberAlignment, which calls back
    // here for structs held by value. A pointer member is settled by the pointer size without
    // entering its class, so classes that point at each other do not loop. A class with no members
    // and no interfaces gives 1.
    int structAlignment(const zvClass& klass, int bytesInPointer)
    {
        int align = 1;
        // A record with a virtual table starts with its table pointer.
        if (klass.getNumInterfaces() > 0)
        {
            align = bytesInPointer;
        }
        for (int i = 0; i < klass.getNumMembers(); i++)
        {
            const zvClassMember& m = klass.getMember(i);
            align = zvMax2(align, zvStructureLayout::getMemberAlignment(m, m.getType(), bytesInPointer));
        }
        return align;
    }
} // namespace

const zvStructureLayout::LayoutRules zvStructureLayout::HostLayoutRules = hostRules();

void zvStructureLayout::LayoutRules::setHost()
{
    const zvUint32 one = 1;
    m_bytesInPointer = zvUint8(sizeof(void*));
    // The byte at the lowest address of the integer 1 is 1 only when the low byte comes first.
    m_littleEndian = *reinterpret_cast<const zvUint8*>(&one) == 1 ? 1 : 0;
    // g++ places a derived class's members in the tail padding of non-POD
    // bases (every reflected base with a virtual table: the reference word
    // leaves four bytes after it), and not in that of POD bases; no reflected
    // class derives from a POD base with tail padding, so the host reuses it.
    m_reusePaddingOptimization = 1;
    m_emptyBaseClassOptimization = 1;
}

zvStructureLayout::zvStructureLayout()
{
    m_rules.setHost();
}

zvStructureLayout::zvStructureLayout(const LayoutRules& rules)
{
    m_rules.assign(rules);
}

int zvStructureLayout::getMemberSize(const zvClassMember& member, const LayoutRules& rules, zvClassMember::Type type)
{
    const int p = rules.m_bytesInPointer;
    const int count = countOf(member);
    switch (type)
    {
    case M::TYPE_ENUM:
    case M::TYPE_FLAGS:
        // Enums and flags are stored as their subtype, so the subtype decides the width.
        return fixedSize(member.getSubType()) * count;
    case M::TYPE_POINTER:
    case M::TYPE_FUNCTIONPOINTER:
    case M::TYPE_CSTRING:
    case M::TYPE_ULONG:
    case M::TYPE_STRINGPTR:
        return p * count;
    case M::TYPE_STRUCT:
        ZV_ASSERT(0x2A66FB73, member.hasClass(), "member.hasClass()");
        // Reads the size kept in the member's class record, whatever rules that record was last
        // laid out for. This is why computeLayout goes through the member classes before it
        // measures the class itself.
        return member.hasClass() ? member.getClass()->getObjectSize() * count : 0;
    case M::TYPE_ARRAY:
        // A pointer and eight more bytes: 12 with 4-byte pointers, 16 with 8-byte ones.
        return p + 8;
    case M::TYPE_SIMPLEARRAY:
        // The pointer-sized alignment of the header rounds its size up.
        return roundUp(p + 4, p);
    case M::TYPE_HOMOGENEOUSARRAY:
        // With 8-byte pointers 20 rounds up to 24; with 4-byte pointers 12 needs no padding.
        return roundUp(2 * p + 4, p);
    case M::TYPE_VARIANT:
        return 2 * p;
    case M::TYPE_RELARRAY:
        return 4;
    case M::TYPE_ZERO:
        // Measured as the subtype, whose own case applies the element count.
        return getMemberSize(member, rules, member.getSubType());
    case M::TYPE_INPLACEARRAY:
        ZV_ASSERT(0x50A18B57, false, "Inplace Array not currently handled in structure layout computations.");
        return 0;
    default:
        if (isTargetIndependent(type))
        {
            return fixedSize(type) * count;
        }
        ZV_ERROR(0x50A18B58, "Unknown class member type in structureLayout::getMemberSize().");
        return 0;
    }
}

int zvStructureLayout::getMemberAlignment(const zvClassMember& member, zvClassMember::Type type, int bytesInPointer)
{
    int align = -1;
    switch (type)
    {
    case M::TYPE_ENUM:
    case M::TYPE_FLAGS:
        align = M::getTypeProperties(member.getSubType()).m_align;
        break;
    case M::TYPE_POINTER:
    case M::TYPE_FUNCTIONPOINTER:
    case M::TYPE_CSTRING:
    case M::TYPE_ULONG:
    case M::TYPE_STRINGPTR:
    case M::TYPE_ARRAY:
    case M::TYPE_SIMPLEARRAY:
    case M::TYPE_HOMOGENEOUSARRAY:
    case M::TYPE_VARIANT:
        align = bytesInPointer;
        break;
    case M::TYPE_STRUCT:
        ZV_ASSERT(0x2A66FB73, member.hasClass(), "member.hasClass()");
        align = member.hasClass() ? structAlignment(*member.getClass(), bytesInPointer) : 1;
        break;
    case M::TYPE_RELARRAY:
        align = 2;
        break;
    case M::TYPE_ZERO:
        align = getMemberAlignment(member, member.getSubType(), bytesInPointer);
        break;
    default:
        if (isTargetIndependent(type))
        {
            align = M::getTypeProperties(type).m_align;
        }
        else
        {
            ZV_ASSERT(0x4A8DD63D, false, "0");
        }
        break;
    }
    ZV_ASSERT(0x6B0BA3D6, align != -1, "align != -1");
    if (align == -1)
    {
        // Keeps the walk going for a type that cannot be laid out.
        align = 1;
    }
    // A flag can raise the natural alignment but not lower it: a 4-aligned type with ALIGN_16 gets
    // 16, while a 16-aligned type with ALIGN_8 keeps 16.
    const int alignBits = member.getFlags() & (M::ALIGN_8 | M::ALIGN_16 | M::ALIGN_32);
    if (alignBits != 0)
    {
        const int forced = alignBits == M::ALIGN_32 ? 32 : alignBits == M::ALIGN_16 ? 16 : 8;
        align = zvMax2(align, forced);
    }
    return align;
}

zvResult zvStructureLayout::computeLayoutIfNew(zvClass& klass, ClassesDone& classesDone, bool recurse) const
{
    if (classesDone.hasKey(&klass))
    {
        return ZV_SUCCESS;
    }
    return computeLayout(klass, classesDone, recurse);
}

zvResult zvStructureLayout::computeLayout(zvClass& topLevelClass, ClassesDone& classesDone, bool recurse) const
{
    ZV_ASSERT(0x8301838B, classesDone.hasKey(&topLevelClass) == false, "classesDone.hasKey( &topLevelClass ) == false");
    // Entered before recursing, so self- and mutually-referring classes end.
    classesDone.insert(&topLevelClass, 0);

    zvResult result = ZV_SUCCESS;
    if (recurse)
    {
        for (int i = 0; i < topLevelClass.getNumMembers(); i++)
        {
            const zvClass* memberClass = topLevelClass.getMember(i).getClass();
            if (memberClass != ZV_NULL && !classesDone.hasKey(memberClass))
            {
                // The records a caller lays out are writable copies, and so
                // are the records their members name.
                if (computeLayout(const_cast<zvClass&>(*memberClass), classesDone, recurse).isFailure())
                {
                    // Kept for the return value; the remaining member classes and this class are
                    // still laid out.
                    result = ZV_FAILURE;
                }
            }
        }
    }

    // Filled from the class up to its root and read backwards below, because a derived class
    // continues where its parent ends. The parents' records are stored again as well, but their
    // values do not depend on the classes under them.
    zvArray<zvClass*, zvContainerTempAllocator> chain;
    for (zvClass* c = &topLevelClass; c != ZV_NULL; c = const_cast<zvClass*>(c->getParent()))
    {
        chain.pushBack(c);
    }
    const zvClass* root = chain.back();
    ZV_ASSERT(0x45797D50, (root->getNumDeclaredInterfaces() != 0) == (topLevelClass.getNumInterfaces() != 0),
              "Virtual class inheriting from nonvirtual class not supported");

    // Every offset and size of the chain is computed before any is stored, so
    // a layout that does not fit leaves the records as they were.
    const int p = m_rules.m_bytesInPointer;
    // Both lists run root first: offsets holds one entry per member across the whole chain, sizes
    // one per class. The storing loop walks in the same order, so next and k pick the matching
    // entries.
    zvArray<int, zvContainerTempAllocator> offsets;
    zvArray<int, zvContainerTempAllocator> sizes;
    int offset = 0;
    int maxAlign = 1;
    bool fits = true;
    for (int ci = chain.getSize() - 1; ci >= 0; ci--)
    {
        const zvClass& c = *chain[ci];
        const bool isRoot = ci == chain.getSize() - 1;
        for (int i = 0; i < c.getNumDeclaredInterfaces(); i++)
        {
            // Each declared interface takes one pointer-sized slot ahead of the class's own
            // members.
            offset = roundUp(offset, p) + p;
            maxAlign = zvMax2(maxAlign, p);
        }
        for (int i = 0; i < c.getNumDeclaredMembers(); i++)
        {
            const zvClassMember& m = c.getDeclaredMember(i);
            if (offset == 0 && !isRoot && m_rules.m_emptyBaseClassOptimization == 0)
            {
                // Without the empty-base rule an empty base still occupies a byte, so a 4-aligned
                // first member of the derived class lands at 4 rather than 0.
                offset = 1;
            }
            const int align = getMemberAlignment(m, m.getType(), p);
            maxAlign = zvMax2(maxAlign, align);
            offset = roundUp(offset, align);
            fits = fits && offset <= 0xFFFF;
            offsets.pushBack(offset);
            offset += getMemberSize(m, m_rules, m.getType());
        }
        // maxAlign carries over from the parents, so a derived class is at least as aligned as its
        // base. An empty class is recorded with size 1, while offset stays 0 for the class below
        // it.
        const int size = roundUp(offset, maxAlign);
        sizes.pushBack(size != 0 ? size : 1);
        // Decides where the next class down starts. Take a base with an 8-byte table pointer and a
        // 4-byte member: offset is 12 and size 16. A derived 4-byte member goes to 12 when padding
        // is reused, and to 16 when it is not.
        if (m_rules.m_reusePaddingOptimization == 0)
        {
            offset = size;
        }
    }
    if (!fits)
    {
        ZV_ERROR(0x50A18B59, "Class " << topLevelClass.getName()
                                      << " has a member beyond the 16-bit offset range under these layout rules.");
        return ZV_FAILURE;
    }

    int next = 0;
    for (int ci = chain.getSize() - 1, k = 0; ci >= 0; ci--, k++)
    {
        zvClass& c = *chain[ci];
        zvClassMember* members = const_cast<zvClassMember*>(c.m_declaredMembers);
        for (int i = 0; i < c.getNumDeclaredMembers(); i++, next++)
        {
            if (members[i].m_offset != offsets[next])
            {
                members[i].m_offset = zvUint16(offsets[next]);
            }
        }
        if (c.getObjectSize() != sizes[k])
        {
            c.setObjectSize(sizes[k]);
        }
    }
    return result;
}
