/*
 * Checks the XML tagfile reader by loading short documents from strings and looking at the objects
 * that come out, or at the message ids reported when a load is refused. Hand-written documents
 * cover references, ids, values, member matching, nesting and the header. Other tests build a
 * world in memory, save it, load it into a second world and compare the two. Loading returns the
 * last object element, while the world's contents is the first, so tests pick whichever they need.
 * The closing test refuses heap blocks one at a time during a load.
 */
#include "zvXmlTagfileTestUtil.h"

#include <Support/zvDataWorldCompare.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace zvTagfileTest;
using namespace zvXmlTagfileTest;

namespace
{
    /// A document declaring N {int n; ref next; int[] ints; string s; string[] names; ref[] refs; vec3 v}.
    std::string doc(const std::string& objects, const std::string& extraClasses = "")
    {
        // Extra classes go in after N and ahead of the objects, since a class that follows an
        // object is refused. Both arguments are pasted in as they are, so they have to be escaped
        // already.
        return "<?xml version=\"1.0\" encoding=\"ascii\"?>\n<zvtagfile version=\"2\">\n"
               "  <class name=\"N\" version=\"1\">\n"
               "    <member name=\"n\" type=\"int\"/>\n"
               "    <member name=\"next\" type=\"ref\" class=\"N\"/>\n"
               "    <member name=\"ints\" type=\"int\" array=\"true\"/>\n"
               "    <member name=\"s\" type=\"string\"/>\n"
               "    <member name=\"names\" type=\"string\" array=\"true\"/>\n"
               "    <member name=\"refs\" type=\"ref\" array=\"true\" class=\"N\"/>\n"
               "    <member name=\"v\" type=\"vec3\"/>\n"
               "  </class>\n" +
               extraClasses + objects + "</zvtagfile>\n";
    }

    /// The load fails with "Error parsing xml tagfile" and, when given, the warning id.
    void expectRefused(const std::string& text, zvUint32 id, const char* what)
    {
        // Each call has a world and a message capture of its own, so a message from an earlier
        // case cannot satisfy this one. An id of 0 means that only the general parse error is
        // required.
        DictWorld world;
        zvTest::MessageCapture cap;
        EXPECT_TRUE(loadXml(text, *world).isNull()) << what;
        EXPECT_TRUE(cap.hasId(0x3244AA23)) << what;
        if (id != 0)
        {
            EXPECT_TRUE(cap.hasId(id)) << what << ": " << std::hex << id << " in\n" << cap.text();
        }
    }
} // namespace

TEST(zvXmlTagfileReader, ReferencesResolveForwardAndNullsReadNull)
{
    // The first object names #0003 before it has been defined, and its refs list mixes #0000, a
    // null element, a later object and itself. No object is called #0000, yet it reads as null
    // instead of being reported as undefined.
    const std::string text = doc("<object id=\"#0001\" type=\"N\"><ref name=\"next\">#0003</ref>"
                                 "<array name=\"refs\" size=\"4\"><ref>#0000</ref><null/> <ref>#0002</ref>"
                                 "<ref>#0001</ref></array></object>\n"
                                 "<object id=\"#0002\" type=\"N\"><ref name=\"next\">#0000</ref></object>\n"
                                 "<object id=\"#0003\" type=\"N\"><int name=\"n\">3</int></object>\n");
    DictWorld world;
    const zvDataObject last = loadXml(text, *world);
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(last["n"].asInt(), 3) << "load gives the last object";
    zvArray<zvDataObjectImpl*> all;
    world->findObjectsByExactClass("N", all);
    zvDataObject first;
    // Load hands back only the last object, so the first is found by its next reference. It is the
    // only one pointing at #0003: the second holds #0000 and the third gives no next at all. No
    // order of the found objects is assumed.
    for (zvDataObjectImpl* o : all)
    {
        zvDataObject h(o);
        if (h["next"].asObject().getImplementation() == last.getImplementation())
        {
            first = h;
        }
    }
    ASSERT_FALSE(first.isNull());
    const zvDataArray refs = first["refs"].asArray();
    ASSERT_EQ(refs.getSize(), 4);
    EXPECT_TRUE(refs[0].asObject().isNull());
    EXPECT_TRUE(refs[1].asObject().isNull());
    EXPECT_FALSE(refs[2].asObject().isNull());
    // The third item is object #0002, whose own next was written as #0000.
    EXPECT_TRUE(refs[2].asObject()["next"].asObject().isNull());
    // The self reference has to give the very same object, not an equal copy.
    EXPECT_EQ(refs[3].asObject().getImplementation(), first.getImplementation());
}

TEST(zvXmlTagfileReader, ValuesReadAsWritten)
{
    // Array items may be bare text or int elements, in any mix and with spaces or line breaks
    // between them. In the tuple, an x introduces the bits of an IEEE number: x40000000 is 2.0 in
    // 32 bits and x4008000000000000 is 3.0 in 64 bits.
    const std::string text = doc("<object id=\"#0001\" type=\"N\">"
                                 "<array name=\"ints\" size=\"5\">1 <int>-2</int>\n3<int> 4 </int> 5 </array>"
                                 "<string name=\"s\">a&amp;b c</string>"
                                 "<array name=\"names\" size=\"4\"><string/><null/><string></string>"
                                 "<string>&lt;x&#65;&gt;</string></array>"
                                 "<tuple name=\"v\" size=\"3\">1.0 x40000000 x4008000000000000</tuple>"
                                 "</object>");
    DictWorld world;
    const zvDataObject o = loadXml(text, *world);
    ASSERT_FALSE(o.isNull());
    const zvDataArray ints = o["ints"].asArray();
    ASSERT_EQ(ints.getSize(), 5);
    for (int i = 0; i < 5; i++)
    {
        // The expected items are 1, -2, 3, 4, 5, so only index 1 breaks the i + 1 pattern.
        EXPECT_EQ(ints[i].asInt(), i == 1 ? -2 : i + 1);
    }
    EXPECT_STREQ(o["s"].asString(), "a&b c");
    const zvDataArray names = o["names"].asArray();
    ASSERT_EQ(names.getSize(), 4);
    EXPECT_STREQ(names[0].asString(), "");
    // A null element gives a null pointer, while both spellings of an empty string element give an
    // empty string. The two must not be merged.
    EXPECT_EQ(names[1].asString(), nullptr);
    EXPECT_STREQ(names[2].asString(), "");
    // The entities &lt; and &gt; become angle brackets, and &#65; is the decimal code of A.
    EXPECT_STREQ(names[3].asString(), "<xA>");
    const zvDataArray v = o["v"].asArray();
    ASSERT_EQ(v.getSize(), 3);
    EXPECT_EQ(v[0].asReal(), 1.0f);
    EXPECT_EQ(v[1].asReal(), 2.0f);
    EXPECT_EQ(v[2].asReal(), 3.0f);
}

TEST(zvXmlTagfileReader, IdsAreTheirTexts)
{
    // Leading zeros make another id; any text is an id.
    const std::string text = doc("<object id=\"#01\" type=\"N\"><int name=\"n\">1</int></object>\n"
                                 "<object id=\"#1\" type=\"N\"><int name=\"n\">2</int></object>\n"
                                 "<object id=\"body\" type=\"N\"><int name=\"n\">3</int></object>\n"
                                 "<object id=\"#0000000000001\" type=\"N\"><int name=\"n\">4</int>"
                                 "<array name=\"refs\" size=\"4\"><ref>#01</ref><ref>#1</ref><ref>body</ref>"
                                 "<ref>#0000000000001</ref></array></object>\n");
    DictWorld world;
    const zvDataObject last = loadXml(text, *world);
    ASSERT_FALSE(last.isNull());
    const zvDataArray refs = last["refs"].asArray();
    ASSERT_EQ(refs.getSize(), 4);
    // The refs are listed in the order of the objects, whose n counts from 1, so item i must lead
    // to the object with n equal to i + 1. If #01 and #1 were read as one number, two objects
    // would share an id.
    for (int i = 0; i < 4; i++)
    {
        ASSERT_FALSE(refs[i].asObject().isNull()) << i;
        EXPECT_EQ(refs[i].asObject()["n"].asInt(), i + 1);
    }

    // Ids in the written form and others side by side, and one first seen
    // far beyond the ids before it: each names its own object.
    const char* const ids[] = {"#2000", "#3000", "#0001", "#001", "#2001", "#01234", "#1234", "#12345", "#99999999"};
    std::string objects;
    std::string refTexts;
    // The nine objects form a ring: each one's next names the following id and the ninth names the
    // first again. The first eight references thus point forward and the last one back. Values run
    // from 10 to 18, so a mix-up shows which object was reached.
    for (int i = 0; i < 9; i++)
    {
        objects += std::string("<object id=\"") + ids[i] + "\" type=\"N\"><int name=\"n\">" + std::to_string(10 + i) +
                   "</int><ref name=\"next\">" + ids[(i + 1) % 9] + "</ref></object>\n";
        refTexts += std::string("<ref>") + ids[i] + "</ref>";
    }
    // One more object lists all nine. It comes last, so it is the one the load returns.
    objects += "<object id=\"last\" type=\"N\"><array name=\"refs\" size=\"9\">" + refTexts + "</array></object>\n";
    DictWorld mixed;
    const zvDataObject all = loadXml(doc(objects), *mixed);
    ASSERT_FALSE(all.isNull());
    for (int i = 0; i < 9; i++)
    {
        const zvDataObject o = all["refs"].asArray()[i].asObject();
        ASSERT_FALSE(o.isNull()) << ids[i];
        EXPECT_EQ(o["n"].asInt(), 10 + i) << ids[i];
        // The last one's names the first, read whole before it.
        EXPECT_EQ(o["next"].asObject()["n"].asInt(), 10 + (i + 1) % 9) << ids[i];
    }

    // A missing or repeated id is named in the report, whatever its form.
    const struct
    {
        const char* m_objects;
        const char* m_named;
    } reports[] = {
        {"<object id=\"#0001\" type=\"N\"><ref name=\"next\">#001</ref></object>", "'#001'"},
        {"<object id=\"#001\" type=\"N\"><ref name=\"next\">#0007</ref></object>", "'#0007'"},
        {"<object id=\"#0001\" type=\"N\"><ref name=\"next\">#99999999</ref></object>", "'#99999999'"},
        {"<object id=\"#0012\" type=\"N\"></object><object id=\"#0012\" type=\"N\"></object>", "'#0012'"},
    };
    // The report has to quote the id as it was written in the document. In the first case #0001
    // exists, yet the missing one has to appear as '#001'.
    for (const auto& r : reports)
    {
        DictWorld other;
        zvTest::MessageCapture cap;
        EXPECT_TRUE(loadXml(doc(r.m_objects), *other).isNull()) << r.m_objects;
        EXPECT_NE(cap.text().find(r.m_named), std::string::npos) << cap.text();
    }
}

TEST(zvXmlTagfileReader, MembersMatchByNameInAnyOrderAndThroughTheParent)
{
    // Names that are prefixes of each other, a parent's member, and objects
    // giving their members in different orders.
    const std::string classes = "<class name=\"P\" version=\"1\"><member name=\"a\" type=\"int\"/></class>\n"
                                "<class name=\"C\" version=\"1\" parent=\"P\"><member name=\"ab\" type=\"int\"/>"
                                "<member name=\"b\" type=\"string\"/></class>\n";
    // Object #0001 gives b, ab, a and object #0002 gives a, b, ab. Matching by position, or
    // accepting a as a prefix of ab, would put a value in the wrong member.
    const std::string text =
        doc("<object id=\"#0001\" type=\"C\"><string name=\"b\">x</string><int name=\"ab\">2</int>"
            "<int name=\"a\">1</int></object>\n"
            "<object id=\"#0002\" type=\"C\"><int name=\"a\">3</int><string name=\"b\">y</string>"
            "<int name=\"ab\">4</int></object>\n"
            "<object id=\"#0003\" type=\"N\"><int name=\"n\">5</int><ref name=\"next\">#0001</ref></object>\n",
            classes);
    DictWorld world;
    const zvDataObject last = loadXml(text, *world);
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(last["n"].asInt(), 5);
    const zvDataObject first = last["next"].asObject();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first["a"].asInt(), 1);
    EXPECT_EQ(first["ab"].asInt(), 2);
    EXPECT_STREQ(first["b"].asString(), "x");
    zvArray<zvDataObjectImpl*> all;
    world->findObjectsByExactClass("C", all);
    ASSERT_EQ(all.getSize(), 2);
    for (zvDataObjectImpl* o : all)
    {
        const zvDataObject h(o);
        // The first C object was checked through the reference above, so only the other one is
        // left to test here.
        if (h.getImplementation() != first.getImplementation())
        {
            EXPECT_EQ(h["a"].asInt(), 3);
            EXPECT_EQ(h["ab"].asInt(), 4);
            EXPECT_STREQ(h["b"].asString(), "y");
        }
    }
}

TEST(zvXmlTagfileReader, RefusedDocuments)
{
    // The what text labels a failing case, and id is the specific warning expected, or 0 when just
    // the general parse error is checked.
    struct Case
    {
        const char* what;
        std::string text;
        zvUint32 id;
    };
    const std::string one = "<object id=\"#0001\" type=\"N\">";
    // Cases with a broken class need no object, because the declaration alone must end the load.
    // Array counts are tried on both sides: a size of 3 with 4 items and with 2. The size of
    // 2000000000 with a single item must fail as well. For character references, &#300; does not
    // fit in a byte and &#x41; uses the hexadecimal form, and both are refused.
    const Case cases[] = {
        {"undefined id", doc(one + "<ref name=\"next\">#0009</ref></object>"), 0x34234A34},
        {"id twice", doc(one + "</object><object id=\"#0001\" type=\"N\"></object>"), 0x32423432},
        {"unknown member", doc(one + "<int name=\"zz\">1</int></object>"), 0x02343232},
        {"unknown type", doc("", "<class name=\"Q\"><member name=\"q\" type=\"quaternion\"/></class>\n"), 0x2342A3A4},
        {"vec without digits", doc("", "<class name=\"Q\"><member name=\"q\" type=\"vec\"/></class>\n"), 0x2342A3A4},
        {"vec0", doc("", "<class name=\"Q\"><member name=\"q\" type=\"vec0\"/></class>\n"), 0x2342A3A4},
        {"struct without class", doc("", "<class name=\"Q\"><member name=\"q\" type=\"struct\"/></class>\n"),
         0x2342A3A4},
        {"ref without class", doc("", "<class name=\"Q\"><member name=\"q\" type=\"ref\"/></class>\n"), 0x2342A3A4},
        {"int in a real element", doc(one + "<real name=\"n\">1</real></object>"), 0},
        {"array of 3 with 4", doc(one + "<array name=\"ints\" size=\"3\">1 2 3 4</array></object>"), 0},
        {"array of 3 with 2", doc(one + "<array name=\"ints\" size=\"3\">1 2</array></object>"), 0},
        {"negative size", doc(one + "<array name=\"ints\" size=\"-1\"></array></object>"), 0},
        {"huge size, few items", doc(one + "<array name=\"ints\" size=\"2000000000\">1</array></object>"), 0},
        {"bad character reference", doc(one + "<string name=\"s\">a&#300;</string></object>"), 0},
        {"malformed character reference", doc(one + "<string name=\"s\">a&#x41;</string></object>"), 0},
        {"text after the root", doc(one + "</object>") + "tail", 0},
        {"class after an object", doc(one + "</object>\n<class name=\"Late\" version=\"1\">\n</class>\n"), 0},
        {"nameless class", doc("", "<class version=\"1\"></class>\n"), 0},
        {"tuple size differs", doc(one + "<tuple name=\"v\" size=\"4\">1 2 3 4</tuple></object>"), 0x43243A2A},
        {"no root", "<other/>", 0xFEED00AA},
        {"int closed as another", doc(one + "<int name=\"n\">1</in></object>"), 0},
        {"string closed as another", doc(one + "<string name=\"s\">a</int></object>"), 0},
        {"ref closed as another", doc(one + "<ref name=\"next\">#0001</refs></object>"), 0},
        {"vec closed as another", doc(one + "<vec3 name=\"v\">1 2 3</vec4></object>"), 0},
    };
    for (const Case& c : cases)
    {
        expectRefused(c.text, c.id, c.what);
    }

    // A comment after the root is no text.
    DictWorld world;
    EXPECT_FALSE(loadXml(doc(one + "</object>") + "<!-- done -->\n", *world).isNull());
}

TEST(zvXmlTagfileReader, NestingPastTheBoundIsRefused)
{
    // Class R holds a struct of its own type, so a document can nest it to whatever depth the test
    // asks for.
    const std::string cls = "<class name=\"R\" version=\"1\">\n  <member name=\"r\" type=\"struct\" class=\"R\"/>\n"
                            "  <member name=\"n\" type=\"int\"/>\n</class>\n";
    // Builds depth opening struct tags, one int in the innermost, and the same number of closing
    // tags. The object element is not counted, so nested(2) has two structs inside the object.
    auto nested = [&](int depth)
    {
        std::string body = "<object id=\"#0001\" type=\"R\">";
        for (int i = 0; i < depth; i++)
        {
            body += "<struct name=\"r\">";
        }
        body += "<int name=\"n\">1</int>";
        for (int i = 0; i < depth; i++)
        {
            body += "</struct>";
        }
        return "<zvtagfile version=\"2\">\n" + cls + body + "</object></zvtagfile>";
    };
    {
        DictWorld world;
        // The bound itself is still allowed. Together with the next check, one level deeper, this
        // pins the limit to the exact level.
        EXPECT_FALSE(loadXml(nested(zvXmlTagfileReader::MAX_NESTING_DEPTH), *world).isNull());
    }
    expectRefused(nested(zvXmlTagfileReader::MAX_NESTING_DEPTH + 1), 0x5A3C7F01, "one level too deep");
    // With 100000 levels the refusal must come from the bound while reading downwards, not from
    // the call stack running out.
    expectRefused(nested(100000), 0x5A3C7F01, "far too deep");
}

TEST(zvXmlTagfileReader, StreamHeader)
{
    struct Case
    {
        const char* text;
        bool ok;
        int version;
        std::vector<zvUint16> predicates;
    };
    // Each text stops after the opening root tag, so the header has to be readable without the
    // rest of the document. With maxpredicate present, the predicates attribute is required: it
    // may be empty, but "1, 2" with a space is refused. Without maxpredicate, as in the first
    // case, the list is simply empty.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<zvtagfile version=\"1\" sdkversion=\"zv_1\">", true, 1, {}},
        {"<zvtagfile version=\"2\" sdkversion=\"s\" maxpredicate=\"21\" predicates=\"1,2\">", true, 2, {1, 2}},
        {"<zvtagfile version=\"2\" maxpredicate=\"21\" predicates=\"\">", true, 2, {}},
        {"<zvtagfile version=\"2\" maxpredicate=\"21\" predicates=\"1, 2\">", false, 2, {}},
        {"<zvtagfile version=\"2\" maxpredicate=\"21\">", false, 2, {}},
        {"<zvtagfile version=\"3\" maxpredicate=\"21\" predicates=\"\">", false, 3, {}},
    };
    for (const Case& c : cases)
    {
        zvXmlTagfile::Header h;
        zvTest::MessageCapture cap;
        EXPECT_EQ(readXmlHeader(c.text, h).isSuccess(), c.ok) << c.text;
        // The version is checked on failure too, since the header has to carry it even when it is
        // one the reader does not recognise.
        EXPECT_EQ(h.m_version, c.version) << c.text;
        if (c.ok)
        {
            // The sizes are asserted first so that the loop below cannot index past the end of the
            // parsed list.
            ASSERT_EQ(h.m_truePredicates.getSize(), int(c.predicates.size())) << c.text;
            for (size_t i = 0; i < c.predicates.size(); i++)
            {
                EXPECT_EQ(h.m_truePredicates[int(i)], c.predicates[i]);
            }
        }
        if (c.version == 3)
        {
            EXPECT_TRUE(cap.contains("Unrecognised tagfile version 3")) << cap.text();
            EXPECT_TRUE(cap.hasId(0x23C6037F));
        }
    }
    zvXmlTagfile::Header h;
    // The first case is read again only for its sdkversion text, which the loop does not look at.
    ASSERT_TRUE(readXmlHeader(cases[0].text, h).isSuccess());
    EXPECT_STREQ(h.m_sdkVersion.cString(), "zv_1");

    // The full load does not look at the version.
    DictWorld world;
    EXPECT_FALSE(loadXml("<zvtagfile version=\"3\"><class name=\"A\" version=\"1\">\n</class>\n"
                         "<object id=\"#0001\" type=\"A\"></object></zvtagfile>",
                         *world)
                     .isNull());
}

TEST(zvXmlTagfileReader, DictionaryWorldRoundTripsByteForByte)
{
    DictBuilder d;
    // S points to T before T has been declared. That works because the pointer is made from a
    // class name.
    d.declare("S", {{"x", d.intType()}, {"p", d.pointerTo("T")}, {"names", d.arrayOf(d.stringType())}});
    d.declare("T",
              {{"title", d.stringType()},
               {"scale", d.realType()},
               {"s", d.structOf("S")},
               {"ss", d.arrayOf(d.structOf("S"))},
               {"vecs", d.arrayOf(d.vec(4))},
               {"tri", d.types().makeTuple(d.intType(), 3)},
               {"self", d.pointerTo("T")},
               {"b", d.byteType()},
               {"wide", d.arrayOf(d.intType())}},
              2);
    zvDataObject t = d.make("T");
    zvDataObject u = d.make("T");
    t["title"].setString("a<b> & \"c\"");
    t["scale"].setReal(-0.125f);
    t["s"].asObject()["x"].setInt(4);
    // The objects refer to each other in several ways: t reaches u through its struct, and reaches
    // itself through self and through the second item of ss. The first item of ss is left
    // untouched, so an element with nothing set is covered too.
    t["s"].asObject()["p"].setObject(u);
    const zvDataArray ss = d.array(t, "ss");
    ss.setSize(2);
    ss[1].asObject()["p"].setObject(t);
    const zvDataArray vecs = d.array(t, "vecs");
    vecs.setSize(1);
    // The reals used here, such as -0.125 and 1 to 4, have exact binary forms, so both ways of
    // writing floats can give back equal values.
    const zvReal v[4] = {1, 2, 3, 4};
    vecs[0].setVec(v);
    t["tri"].asArray()[2].setInt(9);
    t["self"].setObject(t);
    t["b"].setInt(255);
    const zvDataArray wide = d.array(u, "wide");
    wide.setSize(2);
    // 1 << 40 does not fit in 32 bits, so it checks that large integers survive the text. The
    // second item stays unset.
    wide[0].setInt64(zvInt64(1) << 40);
    u["title"].setString("");

    zvTagfileWriter::Options exact;
    exact.m_writeExactFloats = 1;
    // The whole trip runs once with the default options and once with exact floats. The second
    // save must use the same options as the first, or the texts could not match.
    for (const zvTagfileWriter::Options& o : {zvTagfileWriter::Options(), exact})
    {
        const std::string first = saveXml(t, o);
        DictWorld world;
        ASSERT_FALSE(loadXml(first, *world).isNull()) << first;
        // load gives the last object element; the world's contents is the first, the saved object.
        // Saved before comparing: the comparer's reads store first-touch defaults.
        EXPECT_EQ(saveXml(world->getContents(), o), first);
        // Equal text alone could hide something both saves leave out, so the loaded world is also
        // compared with the one it was built from.
        EXPECT_EQ(zvTest::compareDataWorlds(*d.m_world, *world), "");
    }
}

TEST(zvXmlTagfileReader, BinaryThroughXmlBackToBinaryKeepsTheWorld)
{
    // Leaf and Inner are declared first because Graph uses them, Inner as an embedded struct and
    // Leaf by pointer. The members cover single values, strings, structs, references and arrays of
    // each.
    DictBuilder d;
    d.declare("Leaf", {{"id", d.intType()}, {"name", d.stringType()}});
    d.declare("Inner", {{"a", d.intType()}, {"values", d.arrayOf(d.intType())}, {"points", d.arrayOf(d.vec(4))}});
    d.declare("Graph", {{"count", d.intType()},
                        {"scale", d.realType()},
                        {"flag", d.byteType()},
                        {"title", d.stringType()},
                        {"nothing", d.stringType()},
                        {"origin", d.structOf("Inner")},
                        {"first", d.pointerTo("Leaf")},
                        {"second", d.pointerTo("Leaf")},
                        {"null", d.pointerTo("Leaf")},
                        {"self", d.pointerTo("Graph")},
                        {"inners", d.arrayOf(d.structOf("Inner"))},
                        {"ints64", d.arrayOf(d.intType())},
                        {"vecs", d.arrayOf(d.vec(4))},
                        {"leaves", d.arrayOf(d.pointerTo("Leaf"))},
                        {"names", d.arrayOf(d.stringType())}});
    zvDataObject g = d.make("Graph");
    // One leaf is reached from first, second and the last item of leaves, so a reader that made a
    // copy for each reference would be noticed.
    zvDataObject shared = d.make("Leaf");
    shared["id"].setInt(7);
    shared["name"].setString("shared");
    g["count"].setInt(1000);
    g["scale"].setReal(-2.5f);
    g["flag"].setInt(0xFE);
    g["title"].setString("Graph");
    g["origin"].asObject()["a"].setInt(3);
    g["first"].setObject(shared);
    g["second"].setObject(shared);
    g["self"].setObject(g);
    const zvDataArray inners = d.array(g, "inners");
    inners.setSize(2);
    const zvInt32 values[] = {-5, 5, 15};
    for (int i = 0; i < 2; i++)
    {
        zvDataObject in = inners[i].asObject();
        in["a"].setInt(i);
        // The count is i + 2, so the first struct gets -5, 5 and the second gets -5, 5, 15. Arrays
        // of different length in neighbouring structs show whether each keeps its own.
        d.array(in, "values").getImplementation()->setAll(values, i + 2);
        const zvDataArray points = d.array(in, "points");
        points.setSize(1);
        const zvReal p[4] = {zvReal(i), 1, 2, 0};
        points[0].setVec(p);
    }
    const zvDataArray wide = d.array(g, "ints64");
    wide.setSize(2);
    // The array mixes a value that needs 64 bits with a small negative one, so both size and sign
    // have to survive.
    wide[0].setInt64(zvInt64(1) << 50);
    wide[1].setInt64(-3);
    const zvDataArray vecs = d.array(g, "vecs");
    vecs.setSize(2);
    const zvReal v[4] = {1, 2, 3, 0};
    vecs[1].setVec(v);
    const zvDataArray leaves = d.array(g, "leaves");
    leaves.setSize(3);
    // Items 0 and 1 are never set, which places null references in front of a real one.
    leaves[2].setObject(shared);
    const zvDataArray names = d.array(g, "names");
    names.setSize(3);
    // The three names are an empty string, one never set, and one with a character that XML has to
    // escape.
    names[0].setString("");
    names[2].setString("a<b");

    // The data goes from binary to a world, then to XML, to a second world, to binary again and
    // into a third world. Every step starts from the result of the one before, so a loss at one
    // point carries through to the later comparisons.
    const Bytes binary = save(g);
    DictWorld fromBinary;
    ASSERT_FALSE(load(binary, *fromBinary).isNull());
    std::string xml;
    ASSERT_TRUE(saveXml(fromBinary->getContents(), xml).isSuccess());
    DictWorld fromXml;
    ASSERT_FALSE(loadXml(xml, *fromXml).isNull()) << xml;
    // Saving starts from the world's contents, because the handle an XML load returns is the last
    // object element and need not be the graph's root.
    const Bytes again = save(fromXml->getContents());
    EXPECT_EQ(zvTest::compareDataWorlds(*fromBinary, *fromXml), "");
    EXPECT_EQ(zvTest::compareDataWorlds(*d.m_world, *fromXml), "");
    // The text carries no integer width, so the bytes may differ where an array's width does.
    DictWorld fromAgain;
    ASSERT_FALSE(load(again, *fromAgain).isNull());
    EXPECT_EQ(zvTest::compareDataWorlds(*fromBinary, *fromAgain), "");
    const zvDataObject back = fromXml->getContents();
    // Comparing implementations tests identity: first and second must be one shared leaf, and self
    // must lead back to the root.
    EXPECT_EQ(back["first"].asObject().getImplementation(), back["second"].asObject().getImplementation());
    EXPECT_EQ(back["self"].asObject().getImplementation(), back.getImplementation());
    EXPECT_EQ(back["ints64"].asArray()[0].asInt64(), zvInt64(1) << 50);
}

TEST(zvXmlTagfileReader, EveryTruncationOfADocumentFailsCleanly)
{
    DictBuilder d;
    d.declare("S", {{"x", d.intType()}, {"names", d.arrayOf(d.stringType())}});
    d.declare("T", {{"s", d.structOf("S")},
                    {"ss", d.arrayOf(d.structOf("S"))},
                    {"next", d.pointerTo("T")},
                    {"v", d.vec(4)},
                    {"r", d.realType()}});
    // The data is chosen so that cuts fall in many kinds of element: a reference, a struct, a
    // struct array with a nested string array, a vector, a real, and an escaped ampersand inside a
    // string.
    zvDataObject t = d.make("T");
    zvDataObject u = d.make("T");
    t["next"].setObject(u);
    t["r"].setReal(0.5f);
    t["s"].asObject()["x"].setInt(3);
    const zvDataArray ss = d.array(t, "ss");
    ss.setSize(2);
    zvDataObject row = ss[1].asObject();
    const zvDataArray names = d.array(row, "names");
    names.setSize(1);
    names[0].setString("a&b");
    const std::string text = saveXml(t);
    // The sweep stops just short of the closing root tag. Lengths from 0 to end - 1 are tried, so
    // every cut text lacks that tag and at least one character before it.
    const size_t end = text.rfind("</zvtagfile>");
    zvTest::MessageCapture cap;
    for (size_t n = 0; n < end; n++)
    {
        // A new world for each cut keeps objects or classes from an earlier attempt from affecting
        // the next.
        DictWorld world;
        EXPECT_TRUE(loadXml(text.substr(0, n), *world).isNull()) << n;
    }
}

// Each heap block of a load refused in turn: every load either fails, leaving nothing held, or reads the
// world the load refused nothing reads.
TEST(zvXmlTagfileReader, ALoadRefusedAnyBlockFailsOrReadsTheWholeWorld)
{
    // Written and other ids, forward and backward references, strings and arrays, so that the id
    // tables, the pending references and the parser's tags all grow under the sweep.
    std::string objects;
    // Odd objects are named #0001, #0003, #0005 and even ones n2, n4, n6. Each next points to the
    // following object, for example #0003 to n4, and the sixth points back to #0001.
    for (int i = 1; i <= 6; i++)
    {
        const std::string id = i % 2 ? "#000" + std::to_string(i) : "n" + std::to_string(i);
        const std::string next =
            i < 6 ? (i % 2 ? "n" + std::to_string(i + 1) : "#000" + std::to_string(i + 1)) : "#0001";
        objects += "<object id=\"" + id + "\" type=\"N\"><int name=\"n\">" + std::to_string(i) +
                   "</int><ref name=\"next\">" + next +
                   "</ref><array name=\"refs\" size=\"2\"><ref>#0001</ref>"
                   "<ref>" +
                   next + "</ref></array><string name=\"s\">s&amp;" + std::to_string(i) +
                   "</string><array name=\"ints\" size=\"3\">1 2 3</array></object>\n";
    }
    const std::string text = doc(objects);
    zvTest::FailingAllocator counting;
    zvTest::RefuseOneAllocator refusing(counting);
    zvTest::ScopedHeap heap(refusing);
    // Made, and released, on the same heap as the loads. A compare makes its array views once;
    // they are not the load's blocks.
    DictWorld whole;
    // This load runs with no refusal and serves as the reference that each successful load in the
    // sweep is compared with.
    ASSERT_FALSE(loadXml(text, *whole).isNull());
    ASSERT_EQ(zvTest::compareDataWorlds(*whole, *whole), "");
    int failures = 0;
    bool refusedPastTheEnd = false;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        zvTest::MessageCapture capture;
        // The baseline is taken outside the inner block, so the world, reader and stream made in
        // there have to be gone again by the time the count is compared.
        const int inUse = counting.getNumBlocksInUse();
        {
            // The world, the reader and its stream are the test's own: only the load's blocks are refused.
            DictWorld world;
            zvXmlTagfileReader* reader = new zvXmlTagfileReader();
            zvMemoryStreamReader* stream =
                new zvMemoryStreamReader(text.data(), int(text.size()), zvMemoryStreamReader::MEMORY_INPLACE);
            // Each round refuses one block later than the round before, counted from this point.
            // Once the load finishes without reaching the chosen block, the loop has covered them
            // all.
            refusing.m_refuse = refusing.m_count + refuse;
            zvDataObjectImpl* const loaded = reader->load(stream, *world);
            refusedPastTheEnd = refusing.m_count <= refusing.m_refuse;
            // Refusing ends here, because the comparison below allocates as well and must not fail
            // on the load's behalf.
            refusing.m_refuse = -1;
            releaseBoth(reader, stream);
            if (loaded)
            {
                // The caller owns the external reference that load returns. It has to be dropped
                // before the world goes at the end of the block, or the object would be counted as
                // a block still held.
                loaded->removeExternalReference();
                EXPECT_EQ(zvTest::compareDataWorlds(*whole, *world), "") << "refusing block " << refuse;
            }
            else
            {
                failures++;
            }
        }
        EXPECT_EQ(counting.getNumBlocksInUse(), inUse) << "refusing block " << refuse;
    }
    // Guards against a sweep that never reached the load, in which case all the checks above would
    // pass without proving anything.
    EXPECT_GT(failures, 0) << "no refusal reached the load";
}
