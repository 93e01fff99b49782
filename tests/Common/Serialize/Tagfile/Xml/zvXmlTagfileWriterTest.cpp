/*
 * Checks the text the XML tagfile writer produces, mostly by comparing it with literal documents.
 * Each test builds a small world through a DictBuilder, saves it with the helpers of the util
 * header and looks at the whole text, at a cut of it or at the reported messages. The later tests
 * cover saves that must fail: worlds the format has no form for, a stream that takes nothing, and
 * a heap that refuses blocks. The literals fix blanks, line breaks and order, so a change in the
 * writer's layout shows up here first.
 */
#include "zvXmlTagfileTestUtil.h"

#include <Common/Base/Reflection/Registration/zvContentPredicate.h>

#include <Support/zvDataWorldCompare.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <limits>

using namespace zvTagfileTest;
using namespace zvXmlTagfileTest;

namespace
{
    // Stops inside the open predicates attribute. A test appends the list, if there is one, and
    // then the closing quote, as in 3,20 followed by the quote and the bracket.
    const char* const ROOT_START = "<?xml version=\"1.0\" encoding=\"ascii\"?>\n<zvtagfile version=\"2\" "
                                   "sdkversion=\"zv_2014.1.0-r1\" maxpredicate=\"21\" predicates=\"";

    /// The text of the single object element of a document.
    std::string objectOf(const std::string& doc)
    {
        // The cut starts at the line break before the first object and ends before the one that
        // precedes the closing root tag, so the result begins with a line break and does not end
        // with one. If either mark is missing the whole document comes back, and the failed
        // comparison prints all of it.
        const size_t start = doc.find("\n  <object ");
        const size_t end = doc.rfind("\n</zvtagfile>");
        return start == std::string::npos || end == std::string::npos ? doc : doc.substr(start, end - start);
    }

    // Sets just the two float switches; the other options keep what their constructor gave them.
    zvTagfileWriter::Options floatOptions(bool exact, bool comments)
    {
        zvTagfileWriter::Options o;
        o.m_writeExactFloats = exact ? 1 : 0;
        o.m_writeFloatComments = comments ? 1 : 0;
        return o;
    }
} // namespace

TEST(zvXmlTagfileWriter, GoldenDocumentAndPredicateList)
{
    DictBuilder d;
    d.declare("Foo", {{"value", d.intType()}}, 1);
    zvDataObject foo = d.make("Foo");
    foo["value"].setInt(5);
    std::string doc;
    ASSERT_TRUE(saveXml(foo, doc).isSuccess());
    // With no true predicates in the options the attribute stays empty and the comment line below
    // the root holds a single blank.
    EXPECT_EQ(doc, std::string(ROOT_START) + "\">\n<!-- -->\n  <class name=\"Foo\" version=\"1\">\n"
                                             "    <member name=\"value\" type=\"int\"/>\n  </class>\n\n"
                                             "  <object id=\"#0001\" type=\"Foo\">\n    <int name=\"value\">5</int>\n"
                                             "  </object>\n</zvtagfile>\n");

    zvTagfileWriter::Options o;
    o.m_truePredicates.pushBack(3);
    o.m_truePredicates.pushBack(20);
    // The expected names come from the predicate registry and not from literals, so renaming a
    // predicate does not break the test. The null checks keep a missing number from crashing it.
    const zvContentPredicate* p3 = zvContentPredicate::find(3);
    const zvContentPredicate* p20 = zvContentPredicate::find(20);
    // Each name is followed by a comma and a blank, the last one too, while the attribute
    // separates the numbers with a bare comma and has none at the end.
    const std::string names =
        std::string(p3 ? p3->m_predicateName : "") + ", " + (p20 ? p20->m_predicateName : "") + ", ";
    const std::string withPredicates = saveXml(foo, o);
    // The cut before the first class leaves the root line and the comment line, the two places the
    // predicates appear in.
    EXPECT_EQ(withPredicates.substr(0, withPredicates.find("  <class")),
              std::string(ROOT_START) + "3,20\">\n<!-- " + names + "-->\n");
}

TEST(zvXmlTagfileWriter, DeclarationsCarryShapesAndStandInDependencyOrder)
{
    DictBuilder d;
    // Saving a Child has to bring in the others: Grand and Parent through the parent chain, and
    // Held through a member. In the expected text the parents stand before Child, root first, and
    // Held follows it although it was declared earlier.
    d.declare("Grand", {{"g", d.intType()}}, 1);
    d.declare("Parent", {{"p", d.intType()}}, 2, "Grand");
    d.declare("Held", {{"h", d.realType()}}, -4);
    // One member per shape. Three ints become a count of 3, four reals become vec4, and three
    // reals have no vec name of their own and are written as real with a count of 3. The pointer
    // back to Child must not lead to a second declaration of Child.
    d.declare("Child",
              {{"ints", d.arrayOf(d.intType())},
               {"tri", d.types().makeTuple(d.intType(), 3)},
               {"v4", d.vec(4)},
               {"v3", d.vec(3)},
               {"held", d.structOf("Held")},
               {"next", d.pointerTo("Child")},
               {"vecs", d.arrayOf(d.vec(12))}},
              3, "Parent");
    zvDataObject c = d.make("Child");
    std::string doc;
    zvTest::MessageCapture cap;
    ASSERT_TRUE(saveXml(c, doc).isSuccess());
    EXPECT_EQ(cap.countId(0x6C482A3D), 1) << "a negative version warns and is still written";
    const std::string classes = "  <class name=\"Grand\" version=\"1\">\n    <member name=\"g\" type=\"int\"/>\n"
                                "  </class>\n  <class name=\"Parent\" version=\"2\" parent=\"Grand\">\n"
                                "    <member name=\"p\" type=\"int\"/>\n  </class>\n"
                                "  <class name=\"Child\" version=\"3\" parent=\"Parent\">\n"
                                "    <member name=\"ints\" type=\"int\" array=\"true\"/>\n"
                                "    <member name=\"tri\" type=\"int\" count=\"3\"/>\n"
                                "    <member name=\"v4\" type=\"vec4\"/>\n"
                                "    <member name=\"v3\" type=\"real\" count=\"3\"/>\n"
                                "    <member name=\"held\" type=\"struct\" class=\"Held\"/>\n"
                                "    <member name=\"next\" type=\"ref\" class=\"Child\"/>\n"
                                "    <member name=\"vecs\" type=\"vec12\" array=\"true\"/>\n  </class>\n"
                                "  <class name=\"Held\" version=\"-4\">\n    <member name=\"h\" type=\"real\"/>\n"
                                "  </class>\n";
    // The block is searched as one string, so this also checks that the four classes stand next to
    // each other in this order.
    EXPECT_NE(doc.find(classes), std::string::npos) << doc;
}

TEST(zvXmlTagfileWriter, ValueTexts)
{
    DictBuilder d;
    d.declare("S", {{"n", d.intType()}});
    // The member names tell the case each one covers. The string none is never set, and together
    // with negZero it must be missing from the expected text.
    d.declare("V", {{"one", d.realType()},
                    {"big", d.realType()},
                    {"negZero", d.realType()},
                    {"nan", d.realType()},
                    {"text", d.stringType()},
                    {"quote", d.stringType()},
                    {"empty", d.stringType()},
                    {"none", d.stringType()},
                    {"zeros", d.vec(4)},
                    {"ten", d.arrayOf(d.intType())},
                    {"structs", d.arrayOf(d.structOf("S"))},
                    {"names", d.arrayOf(d.stringType())},
                    {"refs", d.arrayOf(d.pointerTo("V"))},
                    {"b", d.byteType()}});
    zvDataObject v = d.make("V");
    v["one"].setReal(1.0f);
    v["big"].setReal(1e10f);
    // Equal to zero despite its sign bit, so it is left out like a plain zero.
    v["negZero"].setReal(-0.0f);
    v["nan"].setReal(std::numeric_limits<float>::quiet_NaN());
    v["text"].setString("a<b&c>");
    v["quote"].setString("say \"hi\"");
    v["empty"].setString("");
    const zvReal zeros[4] = {};
    // A vec4 that has been set is written even when all four parts are zero, unlike a single real.
    v["zeros"].setVec(zeros, 4);
    const zvDataArray ten = d.array(v, "ten");
    ten.setSize(10);
    for (int i = 0; i < 10; i++)
    {
        // The values run from -3 to 6. The writer breaks the line after eight numbers, so -3 to 4
        // fill the first line and 5 and 6 go to the second, each number followed by a blank.
        ten[i].setInt(i - 3);
    }
    const zvDataArray structs = d.array(v, "structs");
    structs.setSize(2);
    // Element 0 is left as it was made and still has to appear as a struct element with nothing in
    // it, because the position in the array carries meaning.
    structs[1].asObject()["n"].setInt(7);
    const zvDataArray names = d.array(v, "names");
    names.setSize(2);
    // The second name stays unset and is written as a null element, so the element count still
    // matches the size attribute.
    names[0].setString("x");
    const zvDataArray refs = d.array(v, "refs");
    refs.setSize(2);
    // The first reference stays null and is written as #0000. The second points at v itself, the
    // root object, which has the index #0001.
    refs[1].setObject(v);
    v["b"].setInt(200);

    const std::string exact = objectOf(saveXml(v, floatOptions(true, true)));
    // The exact form is the bit pattern of the float: 1.0 has sign 0, biased exponent 127 and an
    // empty fraction, which gives 3f800000. The readable value follows as a comment.
    EXPECT_NE(exact.find("<real name=\"one\">x3f800000 <!-- 1.0 --></real>"), std::string::npos) << exact;
    EXPECT_EQ(objectOf(saveXml(v, floatOptions(false, true))), objectOf(saveXml(v, floatOptions(false, false))))
        << "comments need exact floats";

    const std::string doc = objectOf(saveXml(v, floatOptions(false, true)));
    // The members left out are as much a part of this text as those written. The .0 is added after
    // an exponent as well, so 1e10 reads 1e+10.0. In the text string the two angle brackets and
    // the ampersand are escaped, while double quotes stay as they are.
    const char* const expected = "\n  <object id=\"#0001\" type=\"V\">"
                                 "\n    <real name=\"one\">1.0</real>"
                                 "\n    <real name=\"big\">1e+10.0</real>"
                                 "\n    <real name=\"nan\">1.#QNAN0</real>"
                                 "\n    <string name=\"text\">a&lt;b&amp;c&gt;</string>"
                                 "\n    <string name=\"quote\">say \"hi\"</string>"
                                 "\n    <string name=\"empty\"></string>"
                                 "\n    <vec4 name=\"zeros\">0.0 0.0 0.0 0.0</vec4>"
                                 "\n    <array name=\"ten\" size=\"10\">"
                                 "\n      -3 -2 -1 0 1 2 3 4 "
                                 "\n      5 6 "
                                 "\n    </array>"
                                 "\n    <array name=\"structs\" size=\"2\">"
                                 "\n      <struct>"
                                 "\n      </struct>"
                                 "\n      <struct>"
                                 "\n        <int name=\"n\">7</int>"
                                 "\n      </struct>"
                                 "\n    </array>"
                                 "\n    <array name=\"names\" size=\"2\">"
                                 "\n      <string>x</string>"
                                 "\n      <null/>"
                                 "\n    </array>"
                                 "\n    <array name=\"refs\" size=\"2\">"
                                 "\n      <ref>#0000</ref>"
                                 "\n      <ref>#0001</ref>"
                                 "\n    </array>"
                                 "\n    <byte name=\"b\">200</byte>"
                                 "\n  </object>";
    EXPECT_EQ(doc, expected);
}

namespace
{
    // Swaps one object for another while a save collects its objects.
    class Replacer : public zvTagfileWriter::AddDataObjectListener
    {
    public:
        zvDataObject addDataObjectCallback(const zvDataObject& object) override
        {
            // Compares the implementation pointers, so just the very object m_from refers to is
            // replaced, not one with equal contents. Other objects are handed back unchanged.
            return object.getImplementation() == m_from.getImplementation() ? m_to : object;
        }
        zvDataObject m_from;
        zvDataObject m_to;
    };
} // namespace

TEST(zvXmlTagfileWriter, ObjectsAreNumberedOnceAndReplacementsTakeTheHandlesIndex)
{
    DictBuilder d;
    d.declare("N", {{"self", d.pointerTo("N")}, {"a", d.pointerTo("N")}, {"b", d.pointerTo("N")}, {"id", d.intType()}});
    zvDataObject root = d.make("N");
    zvDataObject shared = d.make("N");
    zvDataObject replacement = d.make("N");
    // The graph holds a cycle through self and a shared target through a and b. A writer that did
    // not remember visited objects would loop on the first and write the second twice.
    root["self"].setObject(root);
    root["a"].setObject(shared);
    root["b"].setObject(shared);
    shared["id"].setInt(1);
    replacement["id"].setInt(2);
    // The replacement refers back to the object it stands in for, which the second half of the
    // test relies on.
    replacement["a"].setObject(shared);
    const std::string plain = saveXml(root);
    EXPECT_NE(plain.find("<object id=\"#0001\" type=\"N\">\n    <ref name=\"self\">#0001</ref>\n"
                         "    <ref name=\"a\">#0002</ref>\n    <ref name=\"b\">#0002</ref>\n  </object>"),
              std::string::npos)
        << plain;
    // The replacement cannot be reached from root without the listener, so root and shared are the
    // two objects numbered.
    EXPECT_EQ(plain.find("#0003"), std::string::npos);

    Replacer* listener = new Replacer();
    listener->m_from = shared;
    listener->m_to = replacement;
    std::string doc;
    // Here shared is met through root's member a and swapped, so the replacement is written under
    // #0002. Its id stands before a in the expected text, which is the order in which the test set
    // them and not the order of the declaration.
    ASSERT_TRUE(saveXml(root, doc, listener).isSuccess());
    // The replacement points at the original, which writes the replacement's index too.
    EXPECT_NE(doc.find("<object id=\"#0002\" type=\"N\">\n    <int name=\"id\">2</int>\n"
                       "    <ref name=\"a\">#0002</ref>\n  </object>"),
              std::string::npos)
        << doc;
    EXPECT_EQ(doc.find("#0003"), std::string::npos);
    // Empties the listener's handles before its reference is given up. The builder d was declared
    // first and is destroyed last, so the world outlives the handles into it.
    listener->m_from = zvDataObject();
    listener->m_to = zvDataObject();
    listener->removeReference();
}

TEST(zvXmlTagfileWriter, WorldsTheFormatCannotCarryAreRefusedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* what;
        const char* className;
        const char* memberName;
        // 0 keeps a plain int member. 1, 2 and 3 pick the array of arrays, the array of int tuples
        // and the pointer to the generic class built in the loop.
        int shape;
    };
    // Each row breaks one rule: the rows with a bad name keep the int member, and the rows with a
    // bad shape keep valid names. A refusal can thus be put down to that rule.
    const Case cases[] = {
        {"class name with a quote", "Bad\"Name", "m", 0},
        {"class name with markup", "A<b>", "m", 0},
        {"member name with a blank", "Good", "two words", 0},
        {"empty member name", "Good", "", 0},
        {"array of arrays", "Good", "m", 1},
        {"array of int tuples", "Good", "m", 2},
        {"pointer to the generic class", "Good", "m", 3},
    };
    for (const Case& c : cases)
    {
        // A new world for each row, since several rows use the class name Good.
        DictBuilder d;
        Type* t = d.intType();
        if (c.shape == 1)
        {
            t = d.arrayOf(d.arrayOf(d.intType()));
        }
        else if (c.shape == 2)
        {
            t = d.arrayOf(d.types().makeTuple(d.intType(), 3));
        }
        else if (c.shape == 3)
        {
            t = d.types().makePointer(d.types().getHomogenousClass());
        }
        zvDataClass::Cinfo ci;
        ci.name = c.className;
        zvDataClass::Cinfo::Member m = {c.memberName, t, nullptr};
        ci.members.pushBack(m);
        // The dictionary world takes names the format cannot.
        d.m_world->newClass(ci);
        zvDataClassImpl* k = d.m_world->findClass(c.className);
        // Shows that the world accepted the class, so the failure checked below comes from the
        // save.
        ASSERT_NE(k, nullptr) << c.what;
        zvDataObject obj(d.m_world->newObject(zvDataClass(k), false));
        std::string doc;
        zvTest::MessageCapture cap;
        EXPECT_TRUE(saveXml(obj, doc).isFailure()) << c.what;
        // The helper copies the stream's bytes on failure too, so an empty string means that not
        // even the XML header was written before the check.
        EXPECT_TRUE(doc.empty()) << c.what;
        EXPECT_NE(cap.text().find("the XML tagfile cannot hold it"), std::string::npos) << c.what << cap.text();
    }
}

TEST(zvXmlTagfileWriter, FailingStreamGivesFailure)
{
    // A stream that is never ok and takes zero bytes of each write.
    class Refusing : public zvStreamWriter
    {
    public:
        bool isOk() const override { return false; }
        int write(const void*, int) override { return 0; }
    };
    DictBuilder d;
    d.declare("Foo", {{"value", d.intType()}}, 1);
    zvDataObject foo = d.make("Foo");
    Refusing* stream = new Refusing();
    zvXmlTagfileWriter* writer = new zvXmlTagfileWriter();
    // Calls the writer directly, because saveXml brings its own array stream. The world itself can
    // be saved, which leaves the stream as the cause of the failure.
    EXPECT_TRUE(writer->save(foo, stream, nullptr, zvTagfileWriter::Options()).isFailure());
    writer->removeReference();
    stream->removeReference();
}

TEST(zvXmlTagfileWriter, ASaveRefusedAnyBlockFailsOrWritesTheWholeDocument)
{
    DictBuilder d;
    const zvDataObject root = smallChain(d);
    std::string whole;
    // The reference text is made while no block is refused.
    ASSERT_TRUE(saveXml(root, whole).isSuccess());
    DictWorld world;
    ASSERT_FALSE(loadXml(whole, *world).isNull());
    // Reading the reference back and comparing the worlds shows that it is complete. Otherwise the
    // runs below could agree with a document that lacks something.
    EXPECT_EQ(zvTest::compareDataWorlds(*d.m_world, *world), "");
    expectEachRefusalFailsOrSavesWhole(Bytes(whole.begin(), whole.end()),
                                       [&](Bytes& out)
                                       {
                                           // A new string for each attempt, so text from an
                                           // earlier one cannot pass for the output of this one.
                                           // The bytes are handed over even when the save failed,
                                           // with the result beside them.
                                           std::string text;
                                           const zvResult r = saveXml(root, text);
                                           out.assign(text.begin(), text.end());
                                           return r;
                                       });
}
