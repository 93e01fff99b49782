#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <Common/Base/Reflection/zvClass.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <vector>

namespace
{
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
        int end = 0;
        for (const zvClass* c = parent; c != ZV_NULL; c = c->getParent())
        {
            for (int i = 0; i < c->getNumDeclaredMembers(); ++i)
            {
                const zvClassMember& m = c->getDeclaredMember(i);
                end = zvMax2(end, m.getOffset() + m.getSizeInBytes());
            }
        }
        return end;
    }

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
        MessageCapture capture;

        EXPECT_GT(record.getObjectSize(), 0);
        EXPECT_EQ(record.getFlags(), 0u);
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
            if (m.getType() == zvClassMember::TYPE_ENUM && !listed(undescribedEnums, m.getName()))
            {
                EXPECT_NE(m.getEnumClass(), nullptr);
            }
            const int size = m.getSizeInBytes();
            ASSERT_GT(size, 0);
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
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }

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
        EXPECT_EQ(list[n], nullptr) << "records beyond the table";
    }

    void expectRecordRows(const RecordRow* rows, int numRows)
    {
        std::vector<const zvClass*> list;
        for (int i = 0; i < numRows; ++i)
            list.push_back(rows[i].m_record);
        list.push_back(ZV_NULL);
        expectRecordList(list.data(), rows, numRows);
        for (int i = 0; i < numRows; ++i)
            expectSoundClassRecord(*rows[i].m_record);
    }
} // namespace zvTest
