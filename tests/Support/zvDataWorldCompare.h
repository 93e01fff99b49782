#pragma once

// Compares what two data worlds hold, object by object through the data world
// interface only, so a dictionary world can be checked against a native view
// of objects built from it. Pointers must pair up one to one: a shared target
// on one side must be a shared target on the other.

#include <Common/Serialize/Data/zvDataWorld.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace zvTest
{
    class DataWorldCompare
    {
    public:
        /// Empty when equal, else where the first difference lies.
        std::string compareObjects(const zvDataObject& a, const zvDataObject& b, const std::string& path = "top")
        {
            if (a.isNull() || b.isNull())
            {
                return a.isNull() == b.isNull() ? std::string() : path + ": one side is null";
            }
            const std::pair<void*, void*> ka(a.getHandle().p0, a.getHandle().p1);
            const std::pair<void*, void*> kb(b.getHandle().p0, b.getHandle().p1);
            auto seenA = m_pairs.find(ka);
            if (seenA != m_pairs.end())
            {
                return seenA->second == kb ? std::string() : path + ": shared target paired differently";
            }
            if (m_reverse.count(kb))
            {
                return path + ": two objects meet one object";
            }
            m_pairs[ka] = kb;
            m_reverse[kb] = ka;
            return compareMembers(a, b, path);
        }

        /// As compareObjects for objects held by value: no identity pairing.
        std::string compareMembers(const zvDataObject& a, const zvDataObject& b, const std::string& path)
        {
            const zvDataClass ca = a.getClass();
            if (std::string(ca.getName()) != b.getClass().getName())
            {
                return path + ": class " + ca.getName() + " against " + b.getClass().getName();
            }
            zvArray<zvDataClass::MemberInfo> infos;
            infos.setSize(ca.getNumMembers());
            ca.getAllMemberInfo(infos);
            for (const zvDataClass::MemberInfo& info : infos)
            {
                if (info.m_type->isVoid())
                {
                    continue;
                }
                const zvDataObject::Value vb = b[info.m_name];
                if (vb.m_impl == ZV_NULL)
                {
                    return path + "." + info.m_name + ": missing";
                }
                const std::string d = compareValues(a[info.m_name], vb, info.m_type, path + "." + info.m_name);
                if (!d.empty())
                {
                    return d;
                }
            }
            return std::string();
        }

    private:
        std::string compareValues(const zvDataObject::Value& a, const zvDataObject::Value& b,
                                  const zvTypeManager::Type* t, const std::string& path)
        {
            std::ostringstream os;
            if (t->isByte() || t->isInt())
            {
                if (a.asInt() != b.asInt())
                {
                    os << path << ": " << a.asInt() << " against " << b.asInt();
                }
            }
            else if (t->isReal())
            {
                if (a.asReal() != b.asReal())
                {
                    os << path << ": " << a.asReal() << " against " << b.asReal();
                }
            }
            else if (t->isCstring())
            {
                const char* sa = a.asString();
                const char* sb = b.asString();
                if ((sa == ZV_NULL) != (sb == ZV_NULL) || (sa && std::string(sa) != sb))
                {
                    os << path << ": '" << (sa ? sa : "(null)") << "' against '" << (sb ? sb : "(null)") << "'";
                }
            }
            else if (t->isClass())
            {
                return compareMembers(a.asObject(), b.asObject(), path);
            }
            else if (t->isPointer())
            {
                return compareObjects(a.asObject(), b.asObject(), path);
            }
            else if (t->isArray() || t->isTuple())
            {
                return compareArrays(a.asArray(), b.asArray(), t->getParent(), path);
            }
            return os.str();
        }

        std::string compareArrays(const zvDataArray& a, const zvDataArray& b, const zvTypeManager::Type* element,
                                  const std::string& path)
        {
            const int na = a.isNull() ? 0 : a.getSize();
            const int nb = b.isNull() ? 0 : b.getSize();
            if (na != nb)
            {
                return path + ": size " + std::to_string(na) + " against " + std::to_string(nb);
            }
            for (int i = 0; i < na; i++)
            {
                const std::string at = path + "[" + std::to_string(i) + "]";
                std::string d;
                if (element->isByte() || element->isInt())
                {
                    d = a[i].asInt64() == b[i].asInt64() ? "" : at + ": integers differ";
                }
                else if (element->isReal())
                {
                    d = a[i].asReal() == b[i].asReal() ? "" : at + ": reals differ";
                }
                else if (element->isCstring())
                {
                    const char* sa = a[i].asString();
                    const char* sb = b[i].asString();
                    d = ((sa == ZV_NULL) == (sb == ZV_NULL) && (!sa || std::string(sa) == sb)) ? "" : at + ": strings";
                }
                else if (element->isClass())
                {
                    d = compareMembers(a[i].asObject(), b[i].asObject(), at);
                }
                else if (element->isPointer())
                {
                    d = compareObjects(a[i].asObject(), b[i].asObject(), at);
                }
                else if (element->isArray() || element->isTuple())
                {
                    d = compareArrays(a[i].asArray(), b[i].asArray(), element->getParent(), at);
                }
                if (!d.empty())
                {
                    return d;
                }
            }
            return std::string();
        }

        std::map<std::pair<void*, void*>, std::pair<void*, void*>> m_pairs;
        std::map<std::pair<void*, void*>, std::pair<void*, void*>> m_reverse;
    };
} // namespace zvTest
