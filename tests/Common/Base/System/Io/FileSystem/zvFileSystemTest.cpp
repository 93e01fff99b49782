/*
 * Runs the file system against real files in a scratch folder: opening readers and writers, stat,
 * mkdir, remove, rename, folder iteration and name matching. The fixture base supplies the file
 * system through fs() and the folder through m_dir. Opened readers and writers are owned by the
 * test, which hands each back with removeReference(). Failures show up as null pointers or
 * RESULT_ERROR, while misuse of flags or patterns is checked through captured messages.
 */
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>

#include <Common/Base/System/Io/Reader/zvSeekableStreamReader.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>
#include <Support/zvTestSupport.h>
#include <Common/Base/System/Io/zvIoTestUtil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>

class zvFileSystemTest : public zvIoTest::FileSystemTest
{
};

TEST_F(zvFileSystemTest, WriterWithoutReplaceKeepsTheFileSize)
{
    m_dir.writeFile("hundred.bin", std::string(100, '.'));
    // Without OPEN_REPLACE_EXISTING the file is opened in place: 10 bytes overwrite the front and
    // the other 90 stay.
    zvStreamWriter* w = fs().openWriter(m_dir.file("hundred.bin").c_str(), zvFileSystem::OPEN_BUFFERED);
    ASSERT_NE(ZV_NULL, w);
    EXPECT_TRUE(w->isBuffered());
    EXPECT_EQ(10, w->write("0123456789", 10));
    // Buffered bytes are only sure to reach the file once the writer is released, so the file is
    // read back after this.
    w->removeReference();
    const std::string after = m_dir.readFile("hundred.bin");
    ASSERT_EQ(100u, after.size());
    EXPECT_EQ("0123456789" + std::string(90, '.'), after);

    // This flag empties the file first. The 100 old bytes give way to "new", and the write at
    // offset 0 turns that into "New".
    w = fs().openWriter(m_dir.file("hundred.bin").c_str(), zvFileSystem::OPEN_REPLACE_EXISTING);
    ASSERT_NE(ZV_NULL, w);
    EXPECT_FALSE(w->isBuffered());
    w->write("new", 3);
    EXPECT_EQ(3, w->tell());
    EXPECT_EQ(ZV_SUCCESS, w->seek(0, zvStreamWriter::STREAM_SET));
    w->write("N", 1);
    w->flush();
    w->removeReference();
    EXPECT_EQ("New", m_dir.readFile("hundred.bin"));
}

TEST_F(zvFileSystemTest, ReadersAndBadPaths)
{
    m_dir.writeFile("data.txt", "hello file");
    zvStreamReader* r = fs().openReader(m_dir.file("data.txt").c_str(), zvFileSystem::OPEN_BUFFERED);
    ASSERT_NE(ZV_NULL, r);
    // Zero-filled so that the ten bytes read below form a terminated string.
    char buf[32] = {};
    // Peeking does not move the position, so the following read still returns all ten bytes,
    // including these five.
    EXPECT_EQ(5, r->peek(buf, 5));
    EXPECT_EQ(10, r->read(buf, 32)); // a read past the end gets what there is
    EXPECT_STREQ("hello file", buf);
    EXPECT_EQ(0, r->read(buf, 1));
    EXPECT_FALSE(r->isOk());
    r->removeReference();

    zvStreamReader* plain = fs().openReader(m_dir.file("data.txt").c_str(), 0);
    ASSERT_NE(ZV_NULL, plain);
    ASSERT_NE(ZV_NULL, plain->getSeekableReader());
    // The offset counts from the end here: 10 - 4 puts the position at 6, where "file" starts.
    EXPECT_EQ(ZV_SUCCESS, plain->getSeekableReader()->seek(-4, 2));
    EXPECT_EQ(4, plain->read(buf, 4));
    EXPECT_EQ(0, std::string(buf, 4).compare("file"));
    plain->removeReference();

    // Backslashes are separators too.
    std::string backslashed = m_dir.file("data.txt");
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    r = fs().openReader(backslashed.c_str(), 0);
    EXPECT_NE(ZV_NULL, r);
    // EXPECT_NE does not stop the test, so the pointer may still be null here.
    if (r)
    {
        r->removeReference();
    }

    EXPECT_EQ(ZV_NULL, fs().openReader(m_dir.file("missing").c_str(), 0));
    // Opening a writer does not create missing parent folders.
    EXPECT_EQ(ZV_NULL, fs().openWriter(m_dir.file("no/such/folder/f").c_str(), 3));
    EXPECT_EQ(zvFileSystem::RESULT_ERROR, fs().remove(m_dir.file("missing").c_str()));

    zvTest::MessageCapture cap;
    // A reader accepts no flag but OPEN_BUFFERED. The test pins only the message, and releases a
    // reader if one comes back anyway.
    r = fs().openReader(m_dir.file("data.txt").c_str(), 2);
    EXPECT_TRUE(cap.contains("(flags & ~OPEN_BUFFERED) == 0"));
    if (r)
    {
        r->removeReference();
    }
}

TEST_F(zvFileSystemTest, StatMkdirAndRemove)
{
    EXPECT_EQ(zvFileSystem::RESULT_OK, fs().mkdir(m_dir.file("sub").c_str()));
    EXPECT_EQ(zvFileSystem::RESULT_ERROR, fs().mkdir(m_dir.file("sub").c_str()));
    m_dir.writeFile("sub/file.txt", "12345");

    zvFileSystem::PathInfo info;
    EXPECT_EQ(-1, info.m_size);
    // POSIX stat refuses a plain file with a trailing slash, so the file system has to deal with
    // the slash itself. The stored path still keeps it as the caller wrote it.
    const std::string trailing = m_dir.file("sub/file.txt/");
    ASSERT_EQ(zvFileSystem::RESULT_OK, fs().stat(trailing.c_str(), info));
    EXPECT_STREQ(trailing.c_str(), info.getFullPath());
    EXPECT_TRUE(info.isFile());
    EXPECT_EQ(5, info.m_size);
    // The time is in nanoseconds since 1970: 10^9 seconds times 10^9. The ull suffixes keep the
    // product in 64 bits.
    EXPECT_GT(info.m_mtime, 1000000000ull * 1000000000ull); // after 2001

    ASSERT_EQ(zvFileSystem::RESULT_OK, fs().stat(m_dir.file("sub").c_str(), info));
    EXPECT_TRUE(info.isFolder());
    EXPECT_EQ(zvFileSystem::RESULT_ERROR, fs().stat(m_dir.file("none").c_str(), info));

    EXPECT_EQ(zvFileSystem::RESULT_OK, fs().remove(m_dir.file("sub/file.txt").c_str()));
    EXPECT_EQ(zvFileSystem::RESULT_ERROR, fs().stat(m_dir.file("sub/file.txt").c_str(), info));

    zvFileSystem::PathInfo named;
    // The name is what follows the last separator, doubled or not. A path without a separator is
    // its own name.
    named.setAll(&fs(), "a/b//c", 1, 0, 0);
    EXPECT_STREQ("c", named.getName());
    named.setPath(&fs(), "abc");
    EXPECT_STREQ("abc", named.getName());
}

// A rename replaces a plain file in one step; a folder or a device in its place is refused and stays, as a
// plain file moved over a device would stand where the device was.
TEST_F(zvFileSystemTest, RenameReplacesOnlyAPlainFile)
{
    m_dir.writeFile("new.txt", "new");
    m_dir.writeFile("old.txt", "old");
    EXPECT_EQ(zvFileSystem::RESULT_OK, fs().rename(m_dir.file("new.txt").c_str(), m_dir.file("old.txt").c_str()));
    EXPECT_EQ("new", m_dir.readFile("old.txt"));
    zvFileSystem::PathInfo info;
    EXPECT_EQ(zvFileSystem::RESULT_ERROR, fs().stat(m_dir.file("new.txt").c_str(), info));
    ASSERT_EQ(zvFileSystem::RESULT_OK, fs().stat(m_dir.file("old.txt").c_str(), info));
    EXPECT_TRUE(info.isFile());
    EXPECT_FALSE(info.isSpecial());

    // A named pipe can be made without special rights, so it serves as the special file that
    // rename must refuse.
    ASSERT_EQ(0, ::mkfifo(m_dir.file("pipe").c_str(), 0600));
    ::mkdir(m_dir.file("folder").c_str(), 0777);
    for (const char* target : {"pipe", "folder"})
    {
        SCOPED_TRACE(target);
        EXPECT_EQ(zvFileSystem::RESULT_ERROR, fs().rename(m_dir.file("old.txt").c_str(), m_dir.file(target).c_str()));
        // A refused rename must leave the source where it was, which also lets the next round use
        // it again.
        EXPECT_EQ("new", m_dir.readFile("old.txt"));
    }
    ASSERT_EQ(zvFileSystem::RESULT_OK, fs().stat(m_dir.file("pipe").c_str(), info));
    // A pipe counts as a file and as special, so isFile() alone does not tell a plain file from a
    // device.
    EXPECT_TRUE(info.isFile());
    EXPECT_TRUE(info.isSpecial());
    ASSERT_EQ(zvFileSystem::RESULT_OK, fs().stat("/dev/null", info));
    EXPECT_TRUE(info.isSpecial());
    EXPECT_EQ(zvFileSystem::RESULT_ERROR, fs().rename(m_dir.file("missing").c_str(), m_dir.file("x").c_str()));
}

TEST_F(zvFileSystemTest, IterationFiltersByWildcardAndSkipsDots)
{
    m_dir.writeFile("a.txt", "a");
    m_dir.writeFile("b.txt", "bb");
    m_dir.writeFile("c.dat", "c");
    ::mkdir(m_dir.file("folder.txt").c_str(), 0777);
    m_dir.writeFile("folder.txt/inner.txt", "i");

    // Directory order is not fixed, so names are compared as a set.
    std::set<std::string> names;
    zvFileSystem::Iterator it(&fs(), m_dir.path().c_str(), "*.txt");
    while (it.next())
    {
        names.insert(it.current().getName());
        if (it.current().isFolder())
        {
            // Pushing the folder hands its contents to later next() calls, under the same pattern.
            // The folder is named folder.txt so that it passes the filter and can be pushed at
            // all.
            it.pushFolder(it.current().getFullPath());
        }
    }
    EXPECT_EQ((std::set<std::string>{"a.txt", "b.txt", "folder.txt", "inner.txt"}), names);

    zvFileSystem::FolderListing listing;
    EXPECT_EQ(ZV_SUCCESS, fs().listFolder(m_dir.path().c_str(), listing));
    EXPECT_EQ(&fs(), listing.m_fs);
    std::set<std::string> all;
    for (const zvFileSystem::PathInfo& e : listing.getEntries())
    {
        all.insert(e.getName());
        if (std::string(e.getName()) == "b.txt")
        {
            EXPECT_EQ(2, e.m_size);
        }
    }
    // A listing covers one level: inner.txt is absent.
    EXPECT_EQ((std::set<std::string>{"a.txt", "b.txt", "c.dat", "folder.txt"}), all);

    // A missing folder gives an empty iteration, so callers need no separate check before the
    // loop.
    zvFileSystem::Iterator none(&fs(), m_dir.file("missing").c_str());
    EXPECT_FALSE(none.next());
}

TEST(zvFileSystemNameTest, SimpleSuffixPatterns)
{
    // The two dot entries and the empty name are refused whatever the pattern, which keeps a
    // recursive walk from looping. A null pattern accepts other names.
    EXPECT_FALSE(zvFileSystem::matchName(".", ZV_NULL));
    EXPECT_FALSE(zvFileSystem::matchName("..", "*"));
    EXPECT_FALSE(zvFileSystem::matchName("", ZV_NULL));
    EXPECT_TRUE(zvFileSystem::matchName("x", ZV_NULL));
    EXPECT_TRUE(zvFileSystem::matchName("a.txt", "*.txt"));
    EXPECT_FALSE(zvFileSystem::matchName("a.txt.bak", "*.txt"));
    EXPECT_TRUE(zvFileSystem::matchName("anything", "*"));

    zvTest::MessageCapture cap;
    // Patterns are a star plus a literal suffix. A question mark or a second star is reported.
    zvFileSystem::matchName("a.txt", "?.txt");
    EXPECT_TRUE(cap.hasId(0x61CEE828));
    EXPECT_TRUE(cap.hasId(0x268FADA4));
    zvFileSystem::matchName("a.txt", "*.*");
    EXPECT_TRUE(cap.hasId(0x7F34A731));
}
