/*
 * Walks two object graphs side by side, starting at the contents of each world, and stops at the
 * first mismatch. compareDataWorlds makes a comparer and compareObjects starts the recursion:
 * compareObject checks the classes and then hands member by member to compareValue, which goes
 * back into compareObject for objects and into compareArray for arrays. Three members carry the
 * state through the recursion: the path of the place being compared, the text of the first
 * difference, and the pairs of objects already met, which keep shared or cyclic graphs from being
 * walked again.
 */
#pragma once

// Compares the object graphs of two data worlds of any kind: classes by name,
// version and members, values by their bits, pointers by the shape they make
// (shared objects must stay shared, a cycle must stay a cycle). The answer
// names the first difference, so a failing test says where the worlds part.
// Header-only: the support library does not link the serialisation library.

#include <Common/Serialize/Data/zvDataWorld.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace zvTest
{
    // The pairs and the difference text are not cleared between runs, so one comparer serves one
    // comparison; compareDataWorlds makes a fresh one per call.
    class DataWorldComparer
    {
    public:
        /// Empty when equal, else the path of the first difference and what differs.
        std::string compareObjects(const zvDataObject& a, const zvDataObject& b)
        {
            m_path = "contents";
            compareObject(a, b);
            return m_difference;
        }

    private:
        typedef std::pair<void*, void*> Key;

        // Two zvDataObject values with the same pair of handle pointers count as the same object.
        static Key keyOf(const zvDataObject& o)
        {
            const zvDataObject::Handle h = o.getHandle();
            return Key(h.p0, h.p1);
        }
        static bool isObject(const zvDataObject& o)
        {
            if (o.isNull())
            {
                return false;
            }
            // An object whose handle holds two null pointers counts as null too, even though
            // isNull did not say so.
            const zvDataObject::Handle h = o.getHandle();
            return h.p0 != nullptr || h.p1 != nullptr;
        }

        // Keeps only the first message, with the path as it stands at that moment. The result is
        // false in either case, so callers can write a test as "equal || differ(...)" and pass the
        // answer straight up.
        bool differ(const std::string& what)
        {
            if (m_difference.empty())
            {
                m_difference = m_path + ": " + what;
            }
            return false;
        }

        bool compareClasses(const zvDataClass& a, const zvDataClass& b)
        {
            if (a.isNull() || b.isNull())
            {
                return a.isNull() == b.isNull() || differ("one class is missing");
            }
            if (std::strcmp(a.getName(), b.getName()) != 0)
            {
                return differ(std::string("class ") + a.getName() + " against " + b.getName());
            }
            if (a.getVersion() != b.getVersion())
            {
                return differ(std::string("version of ") + a.getName());
            }
            if (a.getNumMembers() != b.getNumMembers())
            {
                return differ(std::string("member count of ") + a.getName());
            }
            zvArray<zvDataClass::MemberInfo> ia, ib;
            ia.setSize(a.getNumMembers());
            ib.setSize(b.getNumMembers());
            a.getAllMemberInfo(ia);
            b.getAllMemberInfo(ib);
            for (int k = 0; k < ia.getSize(); k++)
            {
                // Members must match in order as well as in name and type: x, y against y, x
                // already differs at k = 0.
                if (std::strcmp(ia[k].m_name, ib[k].m_name) != 0 || !ia[k].m_type->isEqual(ib[k].m_type))
                {
                    return differ(std::string("member ") + ia[k].m_name + " of " + a.getName());
                }
            }
            return true;
        }

        /// Objects held by value are not identities: rows of struct arrays
        /// may be views made per access, whose addresses come back.
        bool compareObject(const zvDataObject& a, const zvDataObject& b, bool byValue = false)
        {
            if (!isObject(a) || !isObject(b))
            {
                return isObject(a) == isObject(b) || differ("one object is null");
            }
            if (!byValue)
            {
                // When an object of a comes up again, its partner in b must be the one it was
                // first paired with. If both elements of an array in a point to X while b has Y
                // and then Z there, X was paired with Y, and meeting Z is reported. A match ends
                // the descent, since the pair is compared already or is being compared further up.
                const auto seen = m_pairs.find(keyOf(a));
                if (seen != m_pairs.end())
                {
                    return seen->second == keyOf(b) || differ("a shared object is not shared alike");
                }
                // Entered before the members are compared, so that a cycle leading back to this
                // object finds the pair and ends; entered afterwards it would recurse without end.
                m_pairs[keyOf(a)] = keyOf(b);
            }
            const zvDataClass cls = a.getClass();
            if (!compareClasses(cls, b.getClass()))
            {
                return false;
            }
            zvArray<zvDataClass::MemberInfo> infos;
            infos.setSize(cls.getNumMembers());
            cls.getAllMemberInfo(infos);
            const std::string path = m_path;
            for (const zvDataClass::MemberInfo& mi : infos)
            {
                m_path = path + "." + mi.m_name;
                if (!compareValue(a[mi.m_name], b[mi.m_name]))
                {
                    return false;
                }
            }
            // Restored only on success. After a mismatch the path may stay at the failing member,
            // since the message has been built already.
            m_path = path;
            return true;
        }

        // Comparing bits makes 0.0 and -0.0 differ and lets a NaN equal a NaN with the same bits,
        // both unlike ==.
        static bool sameBits(zvReal x, zvReal y) { return std::memcmp(&x, &y, sizeof(zvReal)) == 0; }
        static bool sameText(const char* x, const char* y)
        {
            return (x == nullptr && y == nullptr) || (x && y && std::strcmp(x, y) == 0);
        }

        bool compareValue(const zvDataObject::Value& a, const zvDataObject::Value& b)
        {
            // The kind is read from a alone; b's member has the same type because compareClasses
            // checked it.
            const zvTypeManager::Type* t = a.getType();
            if (t->isVec())
            {
                const zvReal* va = a.asVec(t->getTupleSize());
                const zvReal* vb = b.asVec(t->getTupleSize());
                for (int i = 0; i < t->getTupleSize(); i++)
                {
                    if (!va || !vb || !sameBits(va[i], vb[i]))
                    {
                        return differ("vector component " + std::to_string(i));
                    }
                }
                return true;
            }
            switch (t->getSubType())
            {
            case zvTypeManager::SUB_TYPE_BYTE:
            case zvTypeManager::SUB_TYPE_INT:
                return a.asInt() == b.asInt() ||
                       differ(std::to_string(a.asInt()) + " against " + std::to_string(b.asInt()));
            case zvTypeManager::SUB_TYPE_REAL:
                return sameBits(a.asReal(), b.asReal()) || differ("real bits");
            case zvTypeManager::SUB_TYPE_CSTRING:
                return sameText(a.asString(), b.asString()) || differ("text");
            case zvTypeManager::SUB_TYPE_CLASS:
                // A struct held by value is compared without entering the pair map, a pointer
                // target with it.
                return compareObject(a.asObject(), b.asObject(), true);
            case zvTypeManager::SUB_TYPE_POINTER:
                return compareObject(a.asObject(), b.asObject());
            case zvTypeManager::SUB_TYPE_ARRAY:
            case zvTypeManager::SUB_TYPE_TUPLE:
                return compareArray(a.asArray(), b.asArray());
            default:
                return true;
            }
        }

        bool compareArray(const zvDataArray& a, const zvDataArray& b)
        {
            // A null array and an empty one are equal: both give size 0.
            const int na = a.isNull() ? 0 : a.getSize();
            const int nb = b.isNull() ? 0 : b.getSize();
            if (na != nb)
            {
                return differ("size " + std::to_string(na) + " against " + std::to_string(nb));
            }
            // Also keeps getType from being asked of a null a.
            if (na == 0)
            {
                return true;
            }
            const zvTypeManager::Type* t = a.getType();
            const std::string path = m_path;
            for (int i = 0; i < na; i++)
            {
                // The element path is built from the saved array path, giving for example
                // contents.m_items[2]; appending to m_path itself would pile up indices.
                m_path = path + "[" + std::to_string(i) + "]";
                bool same = true;
                if (t->isVec())
                {
                    const zvReal* va = a[i].asVec();
                    const zvReal* vb = b[i].asVec();
                    for (int c = 0; c < t->getTupleSize() && same; c++)
                    {
                        same = va && vb && sameBits(va[c], vb[c]);
                    }
                    same = same || differ("vector element");
                }
                else
                {
                    switch (t->getSubType())
                    {
                    case zvTypeManager::SUB_TYPE_BYTE:
                    case zvTypeManager::SUB_TYPE_INT:
                        same = a[i].asInt64() == b[i].asInt64() || differ("integer element");
                        break;
                    case zvTypeManager::SUB_TYPE_REAL:
                        same = sameBits(a[i].asReal(), b[i].asReal()) || differ("real element");
                        break;
                    case zvTypeManager::SUB_TYPE_CSTRING:
                        same = sameText(a[i].asString(), b[i].asString()) || differ("text element");
                        break;
                    case zvTypeManager::SUB_TYPE_CLASS:
                        same = compareObject(a[i].asObject(), b[i].asObject(), true);
                        break;
                    case zvTypeManager::SUB_TYPE_POINTER:
                        same = compareObject(a[i].asObject(), b[i].asObject());
                        break;
                    case zvTypeManager::SUB_TYPE_ARRAY:
                    case zvTypeManager::SUB_TYPE_TUPLE:
                        same = compareArray(a[i].asArray(), b[i].asArray());
                        break;
                    default:
                        break;
                    }
                }
                if (!same)
                {
                    return false;
                }
            }
            m_path = path;
            return true;
        }

        // From an object of a to the object of b it was first met with.
        std::map<Key, Key> m_pairs;
        std::string m_path;
        std::string m_difference;
    };

    /// Empty when the contents of both worlds are equal graphs.
    inline std::string compareDataWorlds(const zvDataWorld& a, const zvDataWorld& b)
    {
        DataWorldComparer c;
        return c.compareObjects(a.getContents(), b.getContents());
    }
} // namespace zvTest
