/*
 * Checks reflection class records against their own layout rules, against tables of expected rows
 * and against the static and dynamic registries, reporting through gtest expectations. The table
 * check walks a null-terminated list in step with the rows, and the row check builds such a list
 * from the rows themselves before testing each record's soundness. The registry checks first
 * register the module, since they read the static lists that go with it. Fatal assertions leave
 * just the function they stand in, so a caller carries on after a helper has stopped early.
 */
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <vector>

namespace
{
    // Matches whole whitespace-separated words, so "type" is not found in "subtype flags". An
    // empty list matches nothing, but the list must not be null, as a string is built from it.
    bool listed(const char* list, const char* name)
    {
        std::istringstream words(list);
        std::string w;
        while (words >> w)
        {
            if (w == name)
            {
                return true;
            }
        }
        return false;
    }

    // End of the last data member the ancestors declare: a class's own members
    // start there at the earliest (they may reuse the parent's tail padding).
    int inheritedDataEnd(const zvClass* parent)
    {
        // Stays 0 without a parent or when no ancestor declares a member. A vtable pointer is not
        // a declared member, so it does not raise this bound.
        int end = 0;
        for (const zvClass* c = parent; c != ZV_NULL; c = c->getParent())
        {
            for (int i = 0; i < c->getNumDeclaredMembers(); ++i)
            {
                const zvClassMember& m = c->getDeclaredMember(i);
                // The maximum is taken over the whole chain, so the result does not depend on the
                // order of the members.
                end = zvMax2(end, m.getOffset() + m.getSizeInBytes());
            }
        }
        return end;
    }

    // Arrays and pointers need a class just when their element or target is a struct; an array of
    // plain numbers passes without one.
    bool needsClass(const zvClassMember& m)
    {
        const bool structSub = m.getSubType() == zvClassMember::TYPE_STRUCT;
        return m.getType() == zvClassMember::TYPE_STRUCT ||
               ((m.getType() == zvClassMember::TYPE_ARRAY || m.getType() == zvClassMember::TYPE_POINTER) && structSub);
    }
} // namespace

namespace zvTest
{
    void expectSoundClassRecord(const zvClass& record, const char* undescribedEnums)
    {
        const std::string name = record.getName() ? record.getName() : "(null)";
        SCOPED_TRACE(name);
        // Set up before the record is queried, so that messages raised by the checks below are
        // collected for the last expectation.
        MessageCapture capture;

        EXPECT_GT(record.getObjectSize(), 0);
        // Masks out the one permitted flag; any other bit left set fails.
        EXPECT_EQ(record.getFlags() & ~zvUint32(zvClass::FLAGS_NOT_SERIALIZABLE), 0u);
        const int dataStart = inheritedDataEnd(record.getParent());
        int previousEnd = dataStart;
        std::set<std::string> names;
        for (int i = 0; i < record.getNumDeclaredMembers(); ++i)
        {
            const zvClassMember& m = record.getDeclaredMember(i);
            SCOPED_TRACE(m.getName());
            EXPECT_TRUE(names.insert(m.getName()).second) << "member named twice";
            EXPECT_NE(std::strncmp(m.getName(), "m_", 2), 0) << "stored names drop the m_ prefix";
            if (needsClass(m))
            {
                EXPECT_NE(m.getClass(), nullptr);
            }
            // Enum members named in the caller's list may lack an enum class; the others must have
            // one.
            if (m.getType() == zvClassMember::TYPE_ENUM && !listed(undescribedEnums, m.getName()))
            {
                EXPECT_NE(m.getEnumClass(), nullptr);
            }
            const int size = m.getSizeInBytes();
            // Fatal, because the range checks below mean nothing without a positive size. It also
            // skips the remaining members and the enum checks.
            ASSERT_GT(size, 0);
            // Members must be declared in ascending offset order. After one at offset 16 of size 4
            // the next may start at 20 or later: 18 fails, while a gap up to 24 is accepted as
            // padding.
            EXPECT_GE(m.getOffset(), previousEnd) << "overlaps the member before or the parent's data";
            EXPECT_LE(m.getOffset() + size, record.getObjectSize()) << "reaches past the object";
            EXPECT_EQ(m.getOffset() % m.getAlignment(), 0) << "misaligned";
            previousEnd = m.getOffset() + size;
        }
        for (int e = 0; e < record.getNumDeclaredEnums(); ++e)
        {
            const zvClassEnum& en = record.getDeclaredEnum(e);
            SCOPED_TRACE(en.getName());
            EXPECT_GT(en.getNumItems(), 0);
            std::set<std::string> items;
            for (int k = 0; k < en.getNumItems(); ++k)
            {
                EXPECT_TRUE(items.insert(en.getItem(k).getName()).second) << "item named twice";
            }
        }
        (void)record.hasVtable();
        (void)record.getSignature();
        // The two calls above discard their results; they are made so that a message they raise is
        // caught here.
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }

    // Joins the record's own members with single spaces in declaration order, leaving out
    // inherited ones. A record without members gives an empty string, so a row's text must match
    // exactly, order included.
    std::string declaredMemberNames(const zvClass& record)
    {
        std::string out;
        for (int i = 0; i < record.getNumDeclaredMembers(); ++i)
        {
            out += (i ? " " : "");
            out += record.getDeclaredMember(i).getName();
        }
        return out;
    }

    void expectRecordList(const zvClass* const* list, const RecordRow* rows, int numRows)
    {
        int n = 0;
        for (; n < numRows; ++n)
        {
            const RecordRow& e = rows[n];
            SCOPED_TRACE(e.m_name);
            // Stops at a null entry before the index can run past the terminator of a list shorter
            // than the table.
            ASSERT_NE(list[n], nullptr) << "list ends early";
            EXPECT_EQ(list[n], e.m_record);
            EXPECT_STREQ(e.m_record->getName(), e.m_name);
            if (e.m_parent)
            {
                ASSERT_NE(e.m_record->getParent(), nullptr);
                EXPECT_STREQ(e.m_record->getParent()->getName(), e.m_parent);
            }
            else
            {
                EXPECT_EQ(e.m_record->getParent(), nullptr);
            }
            EXPECT_EQ(e.m_record->getDescribedVersion(), e.m_version);
            EXPECT_EQ(e.m_record->getObjectSize(), e.m_size);
            EXPECT_EQ(declaredMemberNames(*e.m_record), e.m_members);
        }
        // After a full pass n equals numRows, so this entry must be the terminator; a longer list
        // fails here.
        EXPECT_EQ(list[n], nullptr) << "records beyond the table";
    }

    void expectRecordRows(const RecordRow* rows, int numRows)
    {
        std::vector<const zvClass*> list;
        for (int i = 0; i < numRows; ++i)
            list.push_back(rows[i].m_record);
        // The list check reads one entry beyond the rows and expects null there.
        list.push_back(ZV_NULL);
        expectRecordList(list.data(), rows, numRows);
        for (int i = 0; i < numRows; ++i)
            expectSoundClassRecord(*rows[i].m_record);
    }

    const zvTypeInfo* const* moduleTypeInfos()
    {
        zvModuleRegistration::registerModule();
        return zvStaticRegistration::getStaticTypeInfoList();
    }

    void expectRegistriesFind(std::initializer_list<const char*> hooked, std::initializer_list<const char*> plain)
    {
        // Called for the registration alone; the returned list is not needed.
        moduleTypeInfos();
        const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
        ASSERT_NE(names, nullptr);
        zvVtableClassRegistry vtables;
        zvTypeInfoRegistry typeInfos;
        zvDynamicClassNameRegistry classNames("zv_2014.1.0-r1");
        zvStaticRegistration::fillRegistries(&classNames, &typeInfos, &vtables);
        // A hooked name must lead to one and the same class by three routes: the static names, the
        // dynamic names, and the vtable held by its type info. Plain names are looked up in the
        // static names alone.
        for (const char* name : hooked)
        {
            SCOPED_TRACE(name);
            const zvClass* k = names->getClassByName(name);
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(classNames.findClass(name), k);
            const zvTypeInfo* t = typeInfos.findTypeInfo(name);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->getSize(), k->getObjectSize());
            ASSERT_NE(t->getVtable(), nullptr);
            EXPECT_EQ(vtables.findClassOfVtable(t->getVtable()), k);
        }
        for (const char* name : plain)
            EXPECT_NE(names->getClassByName(name), nullptr) << name;
    }

    void expectRecordsInStaticLists(const RecordRow* rows, int numRows, const char* typeInfoNames)
    {
        const zvTypeInfo* const* infos = moduleTypeInfos();
        const zvStaticClassNameRegistry* names = zvStaticRegistration::getStaticClassNameRegistry();
        ASSERT_NE(names, nullptr);
        const zvClass* const* classes = zvStaticRegistration::getStaticClassList();
        int numInfos = 0;
        while (infos[numInfos] != ZV_NULL)
            ++numInfos;
        // The last position seen of the rows without a type info, with a constant one, and with a hooked one:
        // the lists hold the hooked type infos first, then the constant ones, then the classes without.
        int last[3] = {-1, -1, -1};
        for (int i = 0; i < numRows; ++i)
        {
            SCOPED_TRACE(rows[i].m_name);
            EXPECT_EQ(names->getClassByName(rows[i].m_name), rows[i].m_record);
            int at = 0;
            // A linear search by record address, ending on the null terminator when the record is
            // absent.
            while (classes[at] != ZV_NULL && classes[at] != rows[i].m_record)
                ++at;
            ASSERT_NE(classes[at], nullptr) << "not in the static class list";
            // The class and type info lists run in parallel, so a class has a type info when its
            // position lies below the type info count. With 5 type infos, position 2 has one and
            // position 7 has none.
            const bool hasInfo = at < numInfos;
            // Fails both ways: for a listed row without a type info and for an unlisted row that
            // has one.
            EXPECT_EQ(hasInfo, listed(typeInfoNames, rows[i].m_name));
            if (hasInfo)
            {
                EXPECT_STREQ(infos[at]->getTypeName(), rows[i].m_name);
            }
            const int group = !hasInfo ? 0 : infos[at]->getVtable() == ZV_NULL ? 1 : 2;
            // Order is compared within a group only. With 5 type infos, the first few hooked, rows
            // at 7, 2, 8, 3 pass, as 7 and 8 are in one group and 2 and 3 in another. Being
            // strict, it also rejects a repeated row.
            EXPECT_GT(at, last[group]) << "out of the rows' order";
            last[group] = at;
        }
    }
} // namespace zvTest
