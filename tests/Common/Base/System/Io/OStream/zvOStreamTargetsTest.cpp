/*
 * Checks how math types and strings are printed, and that a stream can write to an array, a memory
 * track, a file or nothing. The format helper gives each lambda a stream over a fresh array and
 * returns the text. Vectors print in a short form, while scalars, quaternions and matrices use six
 * decimals. Streams that share a target with the test are closed before the result is read.
 */
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Math/Matrix/zvMatrix3d.h>
#include <Common/Base/Math/Matrix/zvTransformd.h>
#include <Common/Base/Math/Quaternion/zvQuaterniond.h>
#include <Common/Base/Math/Vector/zvSimdDouble64.h>
#include <Common/Base/Math/Vector/zvVector4d.h>
#include <Common/Base/System/Io/Writer/MemoryTrack/zvMemoryTrack.h>
#include <Common/Base/System/Io/zvIoTestUtil.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
    template <typename F> std::string format(F f)
    {
        // The array is declared outside the inner scope so that it outlives the stream writing to
        // it.
        zvArray<char> text;
        {
            zvOstream os(text);
            f(os);
        }
        return std::string(text.begin(), size_t(text.getSize()));
    }
} // namespace

TEST(zvOStreamTargetsTest, StringsVectorsAndMatrices)
{
    // Null strings print as a marker, both as a wrapped and as a raw pointer.
    EXPECT_EQ("(null)(null)", format([](zvOstream& os) { os << zvStringPtr() << static_cast<const char*>(ZV_NULL); }));
    EXPECT_EQ("owned|buf", format([](zvOstream& os) { os << zvStringPtr("owned") << '|' << zvStringBuf("buf"); }));
    EXPECT_EQ("[1,2,3,0]", format([](zvOstream& os) { os << zvVector4f(1, 2, 3, 0); }));
    // Vector components drop trailing zeros and switch to an exponent for large values: 1e6 prints
    // as 1e+06.
    EXPECT_EQ("[0.5,-2,1e+06,0]", format([](zvOstream& os) { os << zvVector4f(0.5f, -2, 1e6f, 0); }));
    // The real part comes last and stands in parentheses.
    EXPECT_EQ("[0.000000,0.000000,0.000000,(1.000000)]",
              format([](zvOstream& os) { os << zvQuaternionf(0, 0, 0, 1); }));
    EXPECT_EQ("1.500000", format([](zvOstream& os) { os << zvSimdReal(1.5f); }));

    zvMatrix3f m;
    // The matrix is filled by columns but printed by rows, so column 0 (1, 2, 3) supplies the
    // first number of each line.
    m.setColumn(0, zvVector4f(1, 2, 3, 0));
    m.setColumn(1, zvVector4f(4, 5, 6, 0));
    m.setColumn(2, zvVector4f(7, 8, 9, 0));
    const std::string lines = "|1.000000,4.000000,7.000000|\n"
                              "|2.000000,5.000000,8.000000|\n"
                              "|3.000000,6.000000,9.000000|\n";
    EXPECT_EQ(lines, format([&](zvOstream& os) { os << m; }));

    zvTransformf t;
    t.getRotation().setColumn(0, m.getColumn(0));
    t.getRotation().setColumn(1, m.getColumn(1));
    t.getRotation().setColumn(2, m.getColumn(2));
    t.setTranslation(zvVector4f(10, 20, 30, 0));
    // A transform prints its rotation rows and then the translation, with no line break at the
    // end.
    EXPECT_EQ(lines + "[10,20,30,0]", format([&](zvOstream& os) { os << t; }));
}

TEST(zvOStreamTargetsTest, DoublePrecisionTwins)
{
    EXPECT_EQ("[1,2,3,0]", format([](zvOstream& os) { os << zvVector4d(1, 2, 3, 0); }));
    EXPECT_EQ("[0.000000,0.000000,0.000000,(1.000000)]",
              format([](zvOstream& os) { os << zvQuaterniond(0, 0, 0, 1); }));
    EXPECT_EQ("0.125000", format([](zvOstream& os) { os << zvSimdDouble64(0.125); }));

    zvTransformd t;
    t.m_rotation.setColumns(zvVector4d(1, 2, 3, 0), zvVector4d(4, 5, 6, 0), zvVector4d(7, 8, 9, 0));
    t.m_translation = zvVector4d(-1, 0.5, 2, 0);
    // The cast makes the matrix operator handle the rotation, whatever type the member has.
    EXPECT_EQ("|1.000000,4.000000,7.000000|\n"
              "|2.000000,5.000000,8.000000|\n"
              "|3.000000,6.000000,9.000000|\n",
              format([&](zvOstream& os) { os << static_cast<const zvMatrix3d&>(t.m_rotation); }));
    EXPECT_EQ("|1.000000,4.000000,7.000000|\n"
              "|2.000000,5.000000,8.000000|\n"
              "|3.000000,6.000000,9.000000|\n[-1,0.5,2,0]",
              format([&](zvOstream& os) { os << t; }));
    // The largest doubles fit the formatting buffer whole.
    const std::string big = format([](zvOstream& os) { os << zvQuaterniond(-1.7e308, 1.7e308, -1.7e308, 1.7e308); });
    EXPECT_EQ(']', big.back());
    EXPECT_GT(big.size(), 1200u);
}

TEST(zvOStreamTargetsTest, ArrayTrackAndMissingWriter)
{
    zvArray<char> text;
    // Text already in the array must survive: the stream appends after it.
    text.append("ab", 2);
    {
        zvOstream os(text);
        os << "cd" << 12;
    }
    // The size counts the six characters but not the terminating zero, which the next check reads
    // past the end of the counted text.
    ASSERT_EQ(6, text.getSize());
    EXPECT_STREQ("abcd12", text.begin()); // still zero-terminated

    zvMemoryTrack track(16);
    {
        zvOstream os(&track);
        os.printf("%d-%s", 7, "track");
    }
    // Zero-filled, as the track returns seven bytes without a terminator.
    char buf[8] = {};
    ASSERT_EQ(7, track.getSize());
    track.read(buf, 7);
    EXPECT_STREQ("7-track", buf);

    // Without a writer the stream is not ok and writes nothing.
    zvOstream none(static_cast<zvStreamWriter*>(ZV_NULL));
    EXPECT_FALSE(none.isOk());
    // Each kind of operator must cope with the missing writer, not just the raw write.
    none << "text" << 1 << 2.5 << zvVector4f(1, 2, 3, 4) << zvStringBuf("x");
    EXPECT_EQ(0, none.printf("%d", 5));
    EXPECT_EQ(0, none.write("x", 1));
    none.flush();
}

class zvOStreamFileTest : public zvIoTest::FileSystemTest
{
};

TEST_F(zvOStreamFileTest, OpenFileWritesAndFailsCleanly)
{
    const std::string path = m_dir.file("out.txt");
    {
        zvOstream os(path.c_str());
        ASSERT_TRUE(os.isOk());
        os << "value " << 0.25 << '\n';
    }
    // The inner scope has closed the stream by now, so its text is in the file.
    EXPECT_EQ("value 0.250000\n", m_dir.readFile("out.txt"));

    zvOstream bad(m_dir.file("no/such/folder/out.txt").c_str());
    EXPECT_FALSE(bad.isOk());
    bad << "ignored";
}
