/*
 * Writes small picture documents to a temporary file and compares the resulting text with the rows
 * expected. The fixture supplies the path and removes the file afterwards, and each test that
 * drives a writer itself keeps it in an inner scope, so that its destructor has run before the
 * file is examined. The tests move from the bare frame through naming, styles and escaping to a
 * path that cannot be opened. The last one goes through the nav-mesh dump instead and checks how
 * positions are projected into the picture.
 */
#include <Ai/Visualize/Debug/zvaiZirWriter.h>

#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
    const char* const s_head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CaR>\n<Construction>\n"
                               "<Window x=\"-1.000000\" y=\"2.000000\" w=\"4.000000\" h=\"1.500000\"/><Objects>\n";
    const char* const s_tail = "</Objects>\n</Construction>\n</CaR>\n";
    // Two corners, whereas the file holds a corner and a size: the width is 3 - (-1) = 4 and the
    // height 3.5 - 2 = 1.5, as in the head above.
    const zvaiZirWriter::Window s_window = {-1.0f, 2.0f, 3.0f, 3.5f};
    // The trailing false comes out as fixed="true", with no hidden attribute, in the rows below.
    const zvaiZirWriter::PointStyle s_point = {1, zvaiZirWriter::SHAPE_DOT, zvaiZirWriter::STROKE_THIN, false};

    /// Files are written through the kit's file system, as a program set up the normal way has it.
    void useFileSystem()
    {
        // An instance already present is kept, so calling this once per test is harmless.
        if (zvFileSystem::getInstancePtr() == ZV_NULL)
            zvFileSystem::replaceInstance(new zvPosixFileSystem());
    }

    struct ZirFile : public ::testing::Test
    {
        // The process id keeps test processes running side by side off each other's file.
        ZirFile() : m_path(::testing::TempDir() + "zvaiZir" + std::to_string(getpid()) + ".zir") { useFileSystem(); }
        ~ZirFile() override { std::remove(m_path.c_str()); }

        std::string read() const
        {
            // If the file is missing this yields an empty string, so the comparison fails instead
            // of the read.
            std::ifstream in(m_path);
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        }

        std::string m_path;
    };
} // namespace

TEST_F(ZirFile, EmptyDocumentIsHeadAndTail)
{
    {
        zvaiZirWriter writer(m_path.c_str(), s_window);
    }
    EXPECT_EQ(std::string(s_head) + s_tail, read());
}

TEST_F(ZirFile, NamesAreNumberedAndMadeUnique)
{
    {
        zvaiZirWriter writer(m_path.c_str(), s_window);
        // The number -1 asks for a running number: names count from 1 while the returned indices
        // count from 0.
        const zvaiZirWriter::NamePattern next = {"p", -1, ""};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(i, writer.addPoint(0, 0, s_point, next, "P"));
        EXPECT_STREQ("p1", writer.getName(0));
        EXPECT_STREQ("p3", writer.getName(2));
        // A fixed number repeats, so each clash adds one more apostrophe. Indices 3 to 5 follow
        // the three points above.
        const zvaiZirWriter::NamePattern seven = {"pt", 7, ""};
        for (int i = 0; i < 3; ++i)
            writer.addPoint(0, 0, s_point, seven, "P");
        EXPECT_STREQ("pt7", writer.getName(3));
        EXPECT_STREQ("pt7'", writer.getName(4));
        EXPECT_STREQ("pt7''", writer.getName(5));

        // The segment and the polygon share the prefix s and become s1 and s2, so the running
        // number goes on across kinds of element.
        const zvaiZirWriter::NamePattern a = {"a", 1, ""}, b = {"b", 2, ""}, s = {"s", -1, ""};
        const int pa = writer.addPoint(0, 0, s_point, a, "A");
        const int pb = writer.addPoint(1.5f, -2, s_point, b, "B");
        const zvaiZirWriter::SegmentStyle segment = {2, zvaiZirWriter::STROKE_NORMAL, true, true};
        // Without a label the text is built from the names of the two end points.
        writer.addSegment(pa, pb, segment, s, ZV_NULL);
        zvArray<int> loop;
        loop.pushBack(pa);
        loop.pushBack(pb);
        const zvaiZirWriter::PolygonStyle polygon = {3, zvaiZirWriter::STROKE_THICK, false, false, false};
        writer.addPolygon(loop, polygon, s, "Q");
    }
    const std::string text = read();
    EXPECT_NE(std::string::npos,
              text.find("<Point name=\"b2\" color=\"1\" type=\"thin\" x=\"1.500000\" y=\"-2.000000\" shape=\"dot\" "
                        "fixed=\"true\">B </Point>\n"));
    EXPECT_NE(std::string::npos,
              text.find("<Segment hidden=\"true\" name=\"s1\" color=\"2\" type=\"normal\" arrow=\"true\" from=\"a1\" "
                        "to=\"b2\">Line segment from a1 to b2 </Segment>\n"));
    EXPECT_NE(std::string::npos,
              text.find("<Polygon name=\"s2\" color=\"3\" type=\"thick\" background=\"true\" filled=\"false\" "
                        "solid=\"true\" point1=\"a1\" point2=\"b2\" >Q </Polygon>\n"));
    EXPECT_NE(std::string::npos, text.find("name=\"pt7''\""));
}

TEST_F(ZirFile, MarkupInNamesAndLabelsIsEscaped)
{
    {
        zvaiZirWriter writer(m_path.c_str(), s_window);
        // Prefix, number and suffix make one name, with markup on both sides of the number to show
        // that both ends are escaped.
        const zvaiZirWriter::NamePattern odd = {"q\"<", 1, ">&"};
        writer.addPoint(0, 0, s_point, odd, "a < b & \"c\" > d");
    }
    const std::string text = read();
    EXPECT_NE(std::string::npos, text.find("name=\"q&quot;&lt;1&gt;&amp;\""));
    EXPECT_NE(std::string::npos, text.find(">a &lt; b &amp; &quot;c&quot; &gt; d </Point>"));
    EXPECT_EQ(std::string::npos, text.find("a < b"));
}

TEST(zvaiZirWriter, AnUnopenableFileGetsNothingAndIndicesStillComeBack)
{
    // This test has no fixture, so it has to install the file system itself.
    useFileSystem();
    const std::string path = ::testing::TempDir() + "no/such/dir/x.zir";
    {
        zvaiZirWriter writer(path.c_str(), s_window);
        EXPECT_FALSE(writer.isOk());
        const zvaiZirWriter::NamePattern next = {"p", -1, ""};
        // Indices and names advance as they would with an open file, so callers can keep linking
        // elements.
        EXPECT_EQ(0, writer.addPoint(0, 0, s_point, next, "P"));
        EXPECT_EQ(1, writer.addPoint(0, 0, s_point, next, "P"));
        EXPECT_STREQ("p2", writer.getName(1));
    }
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(ZirFile, NavMeshDumpProjectsAlongUp)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    // The triangle lies in the plane y = 2. With y up, a vertex is drawn at (x, -z), so (1, 2, 3)
    // lands on (1, -3), and the window spans x from 1 to 2 and -z from -4 to -3.
    zvaiTest::addPolygon(*mesh, {zvVector4f(1, 2, 3), zvVector4f(2, 2, 3), zvVector4f(2, 2, 4)});
    zvaiNavMeshDebugUtils::dumpToZir(*mesh, zvVector4f(0, 1, 0), m_path.c_str());
    std::string text = read();
    EXPECT_NE(std::string::npos, text.find("<Window x=\"1.000000\" y=\"-4.000000\" w=\"1.000000\" h=\"1.000000\"/>"));
    EXPECT_NE(std::string::npos, text.find("name=\"v0\" color=\"0\" type=\"normal\" x=\"1.000000\" y=\"-3.000000\" "
                                           "shape=\"circle\" fixed=\"true\">Vertex </Point>"));
    EXPECT_NE(std::string::npos, text.find("name=\"e0\" color=\"5\" type=\"normal\" arrow=\"true\" from=\"v0\" "
                                           "to=\"v1\">Line segment from v0 to v1 </Segment>"));
    EXPECT_NE(std::string::npos, text.find("<Polygon name=\"f0\" color=\"3\" type=\"normal\" background=\"true\" "
                                           "solid=\"true\" point1=\"v0\" point2=\"v1\" point3=\"v2\" >Polygon "
                                           "</Polygon>"));

    // Installed after the first dump, so the count covers the second one alone. The file is still
    // rewritten: vertices appear at zero and the earlier coordinates are gone.
    zvTest::MessageCapture capture;
    zvaiNavMeshDebugUtils::dumpToZir(*mesh, zvVector4f(1, 0, 0), m_path.c_str());
    EXPECT_EQ(1, capture.count("Unsupported up-vector for ZIR dumping."));
    EXPECT_TRUE(capture.contains("Error"));
    text = read();
    EXPECT_NE(std::string::npos, text.find("x=\"0.000000\" y=\"0.000000\" shape"));
    EXPECT_EQ(std::string::npos, text.find("x=\"1.000000\" y=\"-3.000000\""));
    mesh->removeReference();
}
