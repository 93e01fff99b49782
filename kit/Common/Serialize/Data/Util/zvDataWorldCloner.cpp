#include <Common/Serialize/Data/Util/zvDataWorldCloner.h>

#include <Common/Base/System/Error/zvError.h>

typedef zvTypeManager::Type Type;

namespace
{
    ZV_FORCE_INLINE bool isRealTuple(const Type* t)
    {
        return t->isTuple() && t->getParent()->isReal();
    }
} // namespace

zvDataWorldCloner::zvDataWorldCloner(zvDataWorld& dstWorld, const zvDataWorld& srcWorld)
    : m_dstWorld(&dstWorld), m_srcWorld(&srcWorld), m_failed(0)
{
    ZV_ASSERT(0x48E8992D, m_dstWorld->getContents().isNull(), "m_dstWorld.getContents().isNull()");
}

zvResult zvDataWorldCloner::clone()
{
    m_failed = 0;
    copyObject(m_srcWorld->getContents());
    return m_failed ? ZV_FAILURE : ZV_SUCCESS;
}

void zvDataWorldCloner::reportUncopiable(const Type* type)
{
    if (type->isTuple())
    {
        ZV_ASSERT(0x0213ABBC, false, "!\"Can't copy other tuple types\"");
    }
    else
    {
        ZV_ASSERT(0x51A991BD, false, "0");
    }
    m_failed = 1;
}

zvDataObject zvDataWorldCloner::copyObject(const zvDataObject& src)
{
    if (src.isNull())
    {
        return zvDataObject();
    }
    if (const zvDataObject::Handle* copied = m_copied.find(src.getHandle()))
    {
        return m_dstWorld->findObject(*copied);
    }
    const zvDataClass dstClass = copyClass(src.getClass().getName());
    ZV_ASSERT(0x2518E100, !dstClass.isNull(), "dstClass.isNull() == zvFalse32");
    if (dstClass.isNull())
    {
        m_failed = 1;
        return zvDataObject();
    }
    zvDataObject dst(m_dstWorld->newObject(dstClass, false));
    // Recorded before the members, so that a cycle back to this object ends here.
    if (dst.isNull() || !m_copied.insert(src.getHandle(), dst.getHandle()))
    {
        m_failed = 1;
        return zvDataObject();
    }
    copyObjectMembers(dst, src);
    return dst;
}

void zvDataWorldCloner::copyClassOfType(const Type* type)
{
    const Type* terminal = type ? type->findTerminal() : ZV_NULL;
    if (terminal && terminal->isClass())
    {
        copyClass(terminal->getTypeName());
    }
}

zvDataClass zvDataWorldCloner::copyClass(const char* className)
{
    if (zvDataClassImpl* present = m_dstWorld->findClass(className))
    {
        return zvDataClass(present);
    }
    // The missing part of the chain, most derived first.
    zvArray<const zvDataClassImpl*, zvContainerTempAllocator> chain;
    chain.reserve(10);
    for (const char* name = className; name && !m_dstWorld->findClass(name);)
    {
        const zvDataClassImpl* srcClass = m_srcWorld->findClass(name);
        if (!srcClass)
        {
            break;
        }
        chain.pushBack(srcClass);
        if (chain.isEmpty() || chain.back() != srcClass)
        {
            // Refused the room: the chain would be copied without this class.
            m_failed = 1;
            return zvDataClass();
        }
        const zvDataClassImpl* parent = srcClass->getParent();
        name = parent ? parent->getName() : ZV_NULL;
    }
    zvTypeManager& types = m_dstWorld->getTypeManager();
    for (int i = chain.getSize() - 1; i >= 0; i--)
    {
        zvDataClass::Cinfo cinfo;
        if (zvDataClass(const_cast<zvDataClassImpl*>(chain[i])).getCinfo(cinfo) != ZV_SUCCESS)
        {
            m_failed = 1;
            return zvDataClass();
        }
        for (zvDataClass::Cinfo::Member& m : cinfo.members)
        {
            m.type = types.copyType(m.type);
            if (!m.type)
            {
                m_failed = 1;
                return zvDataClass();
            }
        }
        if (!m_dstWorld->newClass(cinfo))
        {
            m_failed = 1;
            return zvDataClass();
        }
    }
    if (const zvDataClassImpl* srcClass = m_srcWorld->findClass(className))
    {
        for (int i = 0; i < srcClass->getNumMembers(); i++)
        {
            zvDataClass::MemberInfo info;
            srcClass->getMemberInfo(i, info);
            copyClassOfType(info.m_type);
        }
    }
    return zvDataClass(m_dstWorld->findClass(className));
}

void zvDataWorldCloner::getMemberInfos(const zvDataClass& dstClass, const zvDataClass& srcClass,
                                       zvArray<zvDataClass::MemberInfo>& infosOut)
{
    ZV_ASSERT(0x7D8B0FE4, srcClass.getNumMembers() == dstClass.getNumMembers(),
              "srcClass.getNumMembers() == dstClass.getNumMembers()");
    if (srcClass.getNumMembers() != dstClass.getNumMembers())
    {
        m_failed = 1;
    }
    if (!sized(infosOut, dstClass.getNumMembers()))
    {
        return;
    }
    dstClass.getAllMemberInfo(infosOut);
    for (int i = 0; i < srcClass.getNumMembers(); i++)
    {
        zvDataClass::MemberInfo info;
        srcClass.getMemberInfo(i, info);
        copyClassOfType(info.m_type);
    }
}

void zvDataWorldCloner::copyObjectMembers(zvDataObject& dst, const zvDataObject& src)
{
    zvArray<zvDataClass::MemberInfo> infos;
    getMemberInfos(dst.getClass(), src.getClass(), infos);
    for (const zvDataClass::MemberInfo& info : infos)
    {
        copyMember(dst, src, info);
    }
}

void zvDataWorldCloner::copyMember(zvDataObject& dst, const zvDataObject& src, const zvDataClass::MemberInfo& info)
{
    const zvDataObject::Value d = dst[info.m_name];
    const zvDataObject::Value s = src[info.m_name];
    if (s.m_impl == ZV_NULL || d.m_impl == ZV_NULL)
    {
        m_failed = 1;
        return;
    }
    const Type* t = info.m_type;
    if (t->isTuple() && !t->getParent()->isReal())
    {
        const zvDataArray da = d.asArray();
        const zvDataArray sa = s.asArray();
        if (da.isNull() || sa.isNull())
        {
            m_failed = 1;
            return;
        }
        if (sized(da, t->getTupleSize()))
        {
            copyArrayContents(da, sa, t->getTupleSize());
        }
    }
    else if (t->isArray())
    {
        const zvDataArray sa = s.asArray();
        if (sa.isNull())
        {
            return;
        }
        const zvDataArray da = d.asArray();
        if (da.isNull())
        {
            m_failed = 1;
            return;
        }
        if (sized(da, sa.getSize()))
        {
            copyArrayContents(da, sa, sa.getSize());
        }
    }
    else
    {
        copyValue(d, s);
        // A member the destination was refused the room or the text of stays unset.
        if (!t->isVoid() && s.isSet() && !d.isSet())
        {
            m_failed = 1;
        }
    }
}

void zvDataWorldCloner::copyValue(const zvDataObject::Value& dst, const zvDataObject::Value& src)
{
    const Type* t = src.getType();
    if (t->isVoid())
    {
        return;
    }
    if (t->isByte() || t->isInt())
    {
        // All 64 bits: the 32-bit write would drop the high half.
        dst.setInt64(src.asInt());
    }
    else if (t->isReal())
    {
        dst.setReal(src.asReal());
    }
    else if (t->isCstring())
    {
        const char* text = src.asString();
        dst.setString(text);
        if (text && !dst.asString())
        {
            m_failed = 1;
        }
    }
    else if (t->isClass() || t->isPointer())
    {
        dst.setObject(copyObject(src.asObject()));
    }
    else if (isRealTuple(t))
    {
        dst.setVec(src.asVec(t->getTupleSize()), t->getTupleSize());
    }
    else
    {
        reportUncopiable(t);
    }
}

void zvDataWorldCloner::copyArrayContents(const zvDataArray& dst, const zvDataArray& src, int n)
{
    const Type* t = dst.getType();
    if (t->isVoid())
    {
        return;
    }
    if (t->isByte() || t->isInt())
    {
        for (int i = 0; i < n; i++)
        {
            copyInt(dst, i, src);
        }
    }
    else if (t->isReal())
    {
        for (int i = 0; i < n; i++)
        {
            dst[i].setReal(src[i].asReal());
        }
    }
    else if (t->isCstring())
    {
        for (int i = 0; i < n; i++)
        {
            copyString(dst, i, src);
        }
    }
    else if (t->isClass())
    {
        if (!sized(dst, n))
        {
            return;
        }
        const zvDataClass srcClass = src.getClass();
        if (srcClass.isNull())
        {
            m_failed = 1;
            return;
        }
        zvArray<zvDataClass::MemberInfo> infos;
        if (!sized(infos, srcClass.getNumMembers()))
        {
            return;
        }
        srcClass.getAllMemberInfo(infos);
        for (const zvDataClass::MemberInfo& info : infos)
        {
            const Type* mt = info.m_type;
            if (mt->isVoid())
            {
                continue;
            }
            const zvDataArray dc = dst.getMemberColumn(info.m_name);
            const zvDataArray sc = src.getMemberColumn(info.m_name);
            if (dc.isNull() || sc.isNull())
            {
                m_failed = 1;
                continue;
            }
            if (mt->isArray() || (mt->isTuple() && !mt->getParent()->isReal()))
            {
                if (sized(dc, sc.getSize()))
                {
                    copyArrayContents(dc, sc, sc.getSize());
                }
            }
            else
            {
                for (int i = 0; i < n; i++)
                {
                    copyArrayElement(dc, i, sc);
                }
            }
        }
    }
    else if (t->isPointer())
    {
        if (!sized(dst, n))
        {
            return;
        }
        for (int i = 0; i < n; i++)
        {
            dst[i].setObject(copyObject(src[i].asObject()));
        }
    }
    else if (t->isArray())
    {
        if (!sized(dst, n))
        {
            return;
        }
        for (int i = 0; i < n; i++)
        {
            const zvDataArray de = dst[i].asArray();
            const zvDataArray se = src[i].asArray();
            if (de.isNull() || se.isNull())
            {
                m_failed = 1;
                continue;
            }
            if (sized(de, se.getSize()))
            {
                copyArrayContents(de, se, se.getSize());
            }
        }
    }
    else if (isRealTuple(t))
    {
        for (int i = 0; i < n; i++)
        {
            dst[i].setVec(src[i].asVec());
        }
    }
    else if (t->isTuple())
    {
        const int size = t->getTupleSize();
        if (!sized(dst, n))
        {
            return;
        }
        ZV_ASSERT(0x243242A3, src.getSize() == n, "src.getSize() == arraySize");
        if (src.getSize() != n)
        {
            m_failed = 1;
            return;
        }
        for (int i = 0; i < n; i++)
        {
            const zvDataArray de = dst[i].asArray();
            const zvDataArray se = src[i].asArray();
            ZV_ASSERT(0x02432423, !se.isNull() && se.getSize() == size, "srcChild.getSize() == size");
            if (de.isNull() || se.isNull() || se.getSize() != size)
            {
                m_failed = 1;
                continue;
            }
            if (sized(de, size))
            {
                copyArrayContents(de, se, size);
            }
        }
    }
    else
    {
        reportUncopiable(t);
    }
}

void zvDataWorldCloner::copyArrayElement(const zvDataArray& dst, int i, const zvDataArray& src)
{
    const Type* t = src.getType();
    if (t->isVoid())
    {
        return;
    }
    if (t->isByte() || t->isInt())
    {
        copyInt(dst, i, src);
    }
    else if (t->isReal())
    {
        dst[i].setReal(src[i].asReal());
    }
    else if (t->isCstring())
    {
        copyString(dst, i, src);
    }
    else if (t->isClass() || t->isPointer())
    {
        dst[i].setObject(copyObject(src[i].asObject()));
    }
    else if (isRealTuple(t))
    {
        dst[i].setVec(src[i].asVec());
    }
    else
    {
        reportUncopiable(t);
    }
}

void zvDataWorldCloner::copyInt(const zvDataArray& dst, int i, const zvDataArray& src)
{
    const zvInt64 v = src[i].asInt64();
    dst[i].setInt64(v);
    // A 64-bit value the array was refused the room to widen for is dropped.
    if (dst[i].asInt64() != v)
    {
        m_failed = 1;
    }
}

void zvDataWorldCloner::copyString(const zvDataArray& dst, int i, const zvDataArray& src)
{
    const char* text = src[i].asString();
    dst[i].setString(text);
    if (text && !dst[i].asString())
    {
        m_failed = 1;
    }
}
