#include <Common/Base/Reflection/zvClassUpdate.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

typedef zvClassMember M;

namespace
{
    ZV_FORCE_INLINE bool takeStep(zvClassUpdate::DoneMap& done, const zvClass* k, int bit)
    {
        const int bits = done.getWithDefault(k, 0);
        if (bits & bit)
        {
            return false;
        }
        done.insert(k, bits | bit);
        return true;
    }

    ZV_FORCE_INLINE zvClassMember& mutableMember(const zvClass* k, int i)
    {
        return const_cast<zvClassMember&>(k->m_declaredMembers[i]);
    }

    /// The subtype byte is found through the reflected layout of zvClassMember.
    ZV_FORCE_INLINE zvUint8& subtypeByte(zvClassMember& m)
    {
        static const int offset = zvClassMember_staticClass()->getMember(4).getOffset();
        return reinterpret_cast<zvUint8*>(&m)[offset];
    }

    void fixCharPointer(zvClassMember& m)
    {
        if (m.m_type == M::TYPE_POINTER && subtypeByte(m) == M::TYPE_CHAR)
        {
            m.setType(M::TYPE_CSTRING);
            subtypeByte(m) = M::TYPE_VOID;
        }
    }

    void fixZeroAndEnum(zvClassMember& m)
    {
        if (m.m_type == M::TYPE_ZERO)
        {
            m.setType(M::Type(subtypeByte(m)));
            subtypeByte(m) = M::TYPE_VOID;
            m.orFlags(M::SERIALIZE_IGNORED);
        }
        if (m.m_type == M::TYPE_ENUM || m.m_type == M::TYPE_FLAGS)
        {
            const struct
            {
                int bit;
                M::Type type;
            } sizes[] = {{8, M::TYPE_UINT8}, {16, M::TYPE_UINT16}, {32, M::TYPE_UINT32}};
            for (const auto& s : sizes)
            {
                if (m.m_flags & s.bit)
                {
                    subtypeByte(m) = zvUint8(s.type);
                    m.andFlags(~s.bit);
                }
            }
        }
    }

    void memberStep(const zvClass* k, zvClassUpdate::DoneMap& done, int bit, void (*fix)(zvClassMember&))
    {
        for (; k != ZV_NULL && takeStep(done, k, bit); k = k->m_parent)
        {
            for (int i = 0; i < k->m_numDeclaredMembers; ++i)
            {
                zvClassMember& m = mutableMember(k, i);
                if (m.m_class != ZV_NULL)
                {
                    memberStep(m.m_class, done, bit, fix);
                }
                fix(m);
            }
        }
    }

    void vtableStep(const zvClass* k, zvClassUpdate::DoneMap& done)
    {
        static const zvClass* const v0 = zvClassVersion0_staticClass();
        static const int hasVtableOffset = v0->getMemberByName("hasVtable")->getOffset();
        static const int interfacesOffset = v0->getMemberByName("numImplementedInterfaces")->getOffset();
        for (; k != ZV_NULL && takeStep(done, k, zvClassUpdate::STEP_VTABLE_FLAG); k = k->m_parent)
        {
            // The whole chain, root included, ends with a cleared word; only the root's flag counts.
            for (const zvClass* c = k; c != ZV_NULL; c = c->m_parent)
            {
                char* bytes = reinterpret_cast<char*>(const_cast<zvClass*>(c));
                if (c->m_parent == ZV_NULL && bytes[hasVtableOffset] != 0)
                {
                    zvInt32 n;
                    std::memcpy(&n, bytes + interfacesOffset, 4);
                    ++n;
                    std::memcpy(bytes + interfacesOffset, &n, 4);
                }
                std::memset(bytes + hasVtableOffset, 0, sizeof(void*));
            }
            for (int i = 0; i < k->m_numDeclaredMembers; ++i)
            {
                if (k->m_declaredMembers[i].m_class != ZV_NULL)
                {
                    vtableStep(k->m_declaredMembers[i].m_class, done);
                }
            }
        }
    }

    void constraintStep(const zvClass* k, zvClassUpdate::DoneMap& done)
    {
        if (k->m_name == ZV_NULL || zvString::strCmp(k->m_name, "zvpConstraintInstance") != 0 ||
            !takeStep(done, k, zvClassUpdate::STEP_CONSTRAINT_ENTITIES) || k->m_numDeclaredMembers < 3)
        {
            return;
        }
        zvClassMember& mem = mutableMember(k, 2);
        ZV_ASSERT(0x448B0625, zvString::strCmp("entities", mem.getName()) == 0,
                  "zvString::strCmp(\"entities\", mem.getName()) == 0");
        subtypeByte(mem) = M::TYPE_STRUCT;
    }
} // namespace

void zvClassUpdate::updateDescription(zvClass* klass, DoneMap& done, int version)
{
    if (klass == ZV_NULL)
    {
        return;
    }
    if (version == 1)
    {
        vtableStep(klass, done);
        constraintStep(klass, done);
        memberStep(klass, done, STEP_CHAR_POINTERS, fixCharPointer);
    }
    else if (version < 4)
    {
        memberStep(klass, done, STEP_CHAR_POINTERS, fixCharPointer);
    }
    if (version < 5)
    {
        memberStep(klass, done, STEP_ZERO_AND_ENUMS, fixZeroAndEnum);
    }
}

void zvClassUpdate::updateClasses(zvClass* const* classes, int version)
{
    DoneMap done;
    for (; classes != ZV_NULL && *classes != ZV_NULL; ++classes)
    {
        updateDescription(*classes, done, version);
    }
    done.clearAndDeallocate();
}
