#pragma once

// Copies the contents of one data world, and every object they reach, into
// another, empty, world of any kind, with the classes those objects need.
// Each object is copied once, so shared objects stay shared and cycles end.

#include <Common/Serialize/Data/Util/zvDataHandleMap.h>
#include <Common/Serialize/Data/zvDataWorld.h>

class zvDataWorldCloner
{
public:
    /// The destination must have no contents: its first new object becomes them.
    zvDataWorldCloner(zvDataWorld& dstWorld, const zvDataWorld& srcWorld);
    zvDataWorldCloner(const zvDataWorldCloner&) = delete;
    zvDataWorldCloner& operator=(const zvDataWorldCloner&) = delete;

    /// ZV_FAILURE when some member could not be copied (it keeps its default).
    zvResult clone();
    /// The copy of an object, made on first request; null for a null source.
    zvDataObject copyObject(const zvDataObject& src);
    /// The destination class of the name, copied with its ancestors and the
    /// classes its members refer to when missing; null when the source lacks it.
    zvDataClass copyClass(const char* className);

private:
    void copyObjectMembers(zvDataObject& dst, const zvDataObject& src);
    void getMemberInfos(const zvDataClass& dstClass, const zvDataClass& srcClass,
                        zvArray<zvDataClass::MemberInfo>& infosOut);
    void copyMember(zvDataObject& dst, const zvDataObject& src, const zvDataClass::MemberInfo& info);
    void copyValue(const zvDataObject::Value& dst, const zvDataObject::Value& src);
    void copyArrayContents(const zvDataArray& dst, const zvDataArray& src, int n);
    void copyArrayElement(const zvDataArray& dst, int i, const zvDataArray& src);
    /// The element copied; the clone fails when the destination was refused the room for it.
    void copyInt(const zvDataArray& dst, int i, const zvDataArray& src);
    void copyString(const zvDataArray& dst, int i, const zvDataArray& src);
    /// The array sized to n, or false with the clone failed when its room was refused.
    template <typename A> bool sized(A& a, int n)
    {
        a.setSize(n);
        if (a.getSize() != n)
        {
            m_failed = 1;
            return false;
        }
        return true;
    }
    /// A type the copy has no rule for: reported, and the clone fails.
    void reportUncopiable(const zvTypeManager::Type* type);
    /// copyClass of the class a member type ends in, if any.
    void copyClassOfType(const zvTypeManager::Type* type);

    zvDataWorld* m_dstWorld;
    const zvDataWorld* m_srcWorld;
    zvDataHandleMap<zvDataObject::Handle> m_copied;
    zvInt32 m_failed;
};
