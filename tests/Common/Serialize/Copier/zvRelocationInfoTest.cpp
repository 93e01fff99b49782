#include <Common/Serialize/Copier/zvRelocationInfo.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(zvRelocationInfo, importsShareOnePooledStringPerIdentifier)
{
    zvRelocationInfo reloc;
    EXPECT_EQ(reloc.m_pool, nullptr);
    std::string id = "shared";
    reloc.recordImport(0, id.c_str());
    id = "shared"; // a transient text: the pool keeps its own copy
    reloc.recordImport(8, id.c_str());
    reloc.recordImport(16, "other");
    ASSERT_EQ(reloc.m_imports.getSize(), 3);
    ASSERT_NE(reloc.m_pool, nullptr);
    EXPECT_EQ(reloc.m_pool->getSize(), 2);
    EXPECT_EQ(reloc.m_imports[0].m_identifier, reloc.m_imports[1].m_identifier);
    EXPECT_NE(reloc.m_imports[0].m_identifier, id.c_str());
    EXPECT_STREQ(reloc.m_imports[2].m_identifier, "other");
    EXPECT_EQ(reloc.m_imports[1].m_sourceOffset, 8);
    // The checking memory system reports a double free or a leak at teardown.
}

TEST(zvRelocationInfo, recordWithoutImportsHasNoPool)
{
    zvRelocationInfo reloc;
    reloc.recordLocal(0, 16);
    reloc.recordGlobal(8, &reloc, ZV_NULL, 0);
    reloc.recordFinish(0, "zvSomething");
    EXPECT_EQ(reloc.m_pool, nullptr);
    EXPECT_EQ(reloc.m_local.getSize(), 1);
    EXPECT_EQ(reloc.m_global.getSize(), 1);
    EXPECT_EQ(reloc.m_finish.getSize(), 1);
    EXPECT_STREQ(reloc.m_finish[0].m_className, "zvSomething");
}

TEST(zvRelocationInfo, resolveWritesBufferPlusTargetAndGlobalAddresses)
{
    // An object {int* data; int size; void* other} followed by its array data.
    alignas(16) unsigned char buffer[48] = {};
    int external = 7;
    zvRelocationInfo reloc;
    reloc.recordLocal(0, 32);
    reloc.recordGlobal(16, &external, ZV_NULL, 0);
    reloc.resolve(buffer);
    void* p;
    std::memcpy(&p, buffer, sizeof(p));
    EXPECT_EQ(p, buffer + 32);
    std::memcpy(&p, buffer + 16, sizeof(p));
    EXPECT_EQ(p, &external);
}
