/*
 * Runs the XML parser on in-memory documents, first node by node and then as whole trees, and
 * compares the results as short strings. The helpers turn nodes, tree structure and attributes
 * into text, so that one comparison covers a complete result. Nodes returned by readNode carry a
 * reference that the test must release, while those in a tree are left to the tree. The last test
 * repeats one read while a different memory block is refused each time, and compares each
 * successful result with an undisturbed read.
 */
#include <Common/Serialize/Util/Xml/zvXmlParser.h>

#include "zvXmlTestUtil.h"

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    typedef zvXmlParser X;

    // A std::string must not be built from a null pointer, so null becomes visible text. The row
    // with "&#0;" relies on this and expects "T:(null)".
    std::string text(const char* s)
    {
        return s ? s : "(null)";
    }

    /// Every node up to the first failure, as "S:name", "E:name" or "T:text".
    std::vector<std::string> nodes(const std::string& doc, std::string* lastError = ZV_NULL, int perRead = 1 << 30)
    {
        zvXmlTest::Owned<zvXmlTest::TextReader> reader(new zvXmlTest::TextReader(doc, perRead));
        X parser;
        std::vector<std::string> out;
        // Bounds the loop, so that a parser that never fails cannot hang the test.
        for (int guard = 0; guard < 100; ++guard)
        {
            X::Node* n = ZV_NULL;
            if (parser.readNode(n, reader.get()).isFailure())
            {
                // A failed read must leave no node behind, since nobody would release it.
                EXPECT_EQ(n, nullptr);
                if (lastError)
                    *lastError = text(parser.lastErrorText());
                break;
            }
            // The casts return null for the wrong kind. What is neither a start nor an end is
            // taken as characters.
            if (X::StartElement* s = n->asStart())
                out.push_back("S:" + text(s->name));
            else if (X::EndElement* e = n->asEnd())
                out.push_back("E:" + text(e->name));
            else
                out.push_back("T:" + text(n->asCharacters()->text));
            // The caller owns one reference to each node, and gives it up only after the text has
            // been copied.
            n->removeReference();
        }
        return out;
    }

    typedef std::vector<std::string> Strings;

    TEST(zvXmlParser, Nodes)
    {
        // Well-formed input ends in a failure too: m_error is then "End of stream", which tells it
        // from a document that breaks off or is malformed.
        struct Case
        {
            const char* m_doc;
            Strings m_nodes;
            const char* m_error;
        };
        // "<a/>" yields a start and an end, like a written-out pair. Text of white space alone
        // yields no node, and text cut off by the end of input is not delivered, as in "t&lt;u".
        // An end tag keeps the blank before ">", so "</a >" is named "a ".
        const Case cases[] = {
            {"<?xml version=\"1.0\"?>\n<!-- c -->\n  <r>", {"S:r"}, "End of stream"},
            {"<a/>", {"S:a", "E:a"}, "End of stream"},
            {"<a>x &amp; y</a>", {"S:a", "T:x & y", "E:a"}, "End of stream"},
            {"<a> </a>", {"S:a", "E:a"}, "End of stream"},
            {"<a>&#0;</a>", {"S:a", "T:(null)", "E:a"}, "End of stream"},
            {"<a>&#065;&#x41;</a>", {"S:a"}, "Bad text"},
            {"<a>&#9216;</a>", {"S:a"}, "Bad text"},
            {"<a b=\"&#256;\">", {}, "Bad tag"},
            {"<a >x</a >", {"S:a", "T:x", "E:a "}, "End of stream"},
            {"<!-->x<b>", {"T:x", "S:b"}, "End of stream"},
            {"<!-- a --->t<", {}, "premature end of stream"},
            {"<>", {}, "Empty tag"},
            {"<a", {}, "premature end of stream"},
            {"<!-- unterminated", {}, "premature end of stream"},
            {"t&lt;u", {}, "premature end of stream"},
        };
        for (const Case& c : cases)
        {
            for (int perRead : {1 << 30, 1})
            {
                zvTest::MessageCapture capture;
                std::string error;
                EXPECT_EQ(nodes(c.m_doc, &error, perRead), c.m_nodes) << c.m_doc;
                EXPECT_EQ(error, c.m_error) << c.m_doc;
            }
        }
    }

    TEST(zvXmlParser, AttributesKeepWhatWasReadBeforeAnError)
    {
        // An m_warning of 0 means that nothing may be logged.
        struct Case
        {
            const char* m_doc;
            Strings m_attributes;
            zvUint32 m_warning;
        };
        // The attribute list stops at the first bad entry: with y lacking its value, the
        // well-formed z="2" after it is not taken either.
        const Case cases[] = {
            {"<a x=\"1\" y = \"t&quot;w\"/>", {"x=1", "y=t\"w"}, 0},
            {"<a x=\"1\" y>", {"x=1"}, 0x79A36CF5},
            {"<a x=\"1\" y z=\"2\">", {"x=1"}, 0x6657B1EC},
            {"<a x=\"1\" y=2>", {"x=1"}, 0x6657B1EB},
            {"<a x=\"1\" y=\"2>", {"x=1"}, 0x76582703},
        };
        for (const Case& c : cases)
        {
            zvTest::MessageCapture capture;
            zvXmlTest::Owned<zvXmlTest::TextReader> reader(new zvXmlTest::TextReader(c.m_doc));
            X parser;
            X::Node* n = ZV_NULL;
            // A malformed attribute costs only a warning. The read itself still succeeds and
            // delivers the element.
            ASSERT_EQ(parser.readNode(n, reader.get()), ZV_SUCCESS) << c.m_doc;
            X::StartElement* s = n->asStart();
            ASSERT_NE(s, nullptr);
            EXPECT_STREQ(s->name.cString(), "a");
            Strings got;
            for (int i = 0; i < s->attributes.getSize(); ++i)
                got.push_back(text(s->attributes[i].name) + "=" + text(s->attributes[i].value));
            EXPECT_EQ(got, c.m_attributes) << c.m_doc;
            if (c.m_warning)
                EXPECT_TRUE(capture.hasId(c.m_warning)) << c.m_doc << ": " << capture.text();
            else
                EXPECT_TRUE(capture.lines().empty()) << capture.text();
            // The second argument comes back when the name is not found.
            EXPECT_STREQ(s->findAttribute("x", "none"), "1");
            EXPECT_STREQ(s->findAttribute("q", "none"), "none");
            // s is the same node as n, so neither may be used after this.
            n->removeReference();
        }
    }

    // The reader is gone on return while the tree lives on, so a caller inspecting the tree also
    // checks that nodes do not depend on the reader. The parser belongs to the caller, who can
    // then ask it for the error text.
    zvResult readDocument(const std::string& doc, X& parser, X::Tree& tree)
    {
        zvXmlTest::Owned<zvXmlTest::TextReader> reader(new zvXmlTest::TextReader(doc));
        return parser.readDocument(tree, reader.get());
    }

    // Writes siblings separated by commas and children in parentheses: an element r holding a with
    // text t becomes "r(a('t'))". End tags have no node in the tree, so what is not a start
    // element is taken as characters. It recurses once per level.
    std::string shape(const X::Tree& t, X::Tree::Iter first)
    {
        std::string s;
        for (X::Tree::Iter it = first; it; it = t.getNextSibling(it))
        {
            X::Node* n = t.getValue(it);
            if (X::StartElement* e = n->asStart())
                s += text(e->name);
            else
                s += "'" + text(n->asCharacters()->text) + "'";
            if (t.getFirstChild(it))
                s += "(" + shape(t, t.getFirstChild(it)) + ")";
            if (t.getNextSibling(it))
                s += ",";
        }
        return s;
    }

    TEST(zvXmlParser, Documents)
    {
        struct Case
        {
            const char* m_doc;
            bool m_ok;
            const char* m_result;
        };
        // m_result is the tree's shape on success and the parser's error text on failure. "</a >"
        // does not close "<a>", because the blank counts as part of the end tag's name.
        const Case cases[] = {
            {"<?xml version=\"1.0\"?><r><a>t<b/></a><c x=\"1\">u</c></r>", true, "r(a('t',b),c('u'))"},
            {"<r><a></b></r>", false, "Expected tag to end 'a' but got 'b'"},
            {"<r><a><b>", false, "Missing closing tag of 'b'"},
            {"<r><a></a ></r>", false, "Expected tag to end 'a' but got 'a '"},
            {"text<r/>", false, "Document does not start with an element."},
            {"", false, "End of stream"},
        };
        for (const Case& c : cases)
        {
            X parser;
            X::Tree tree;
            const zvResult r = readDocument(c.m_doc, parser, tree);
            EXPECT_EQ(r.isSuccess(), c.m_ok) << c.m_doc;
            EXPECT_EQ(c.m_ok ? shape(tree, tree.getRoot()) : text(parser.lastErrorText()), c.m_result) << c.m_doc;
        }

        // Deep nesting is read and freed without recursion.
        std::string deep;
        for (int i = 0; i < 2000; ++i)
            deep += "<e>";
        for (int i = 0; i < 2000; ++i)
            deep += "</e>";
        X parser;
        X::Tree tree;
        // Only the result is checked, as shape() would itself recurse 2000 levels deep.
        EXPECT_EQ(readDocument(deep, parser, tree), ZV_SUCCESS);
    }

    TEST(zvXmlParser, CollapseWhiteSpace)
    {
        X::Characters* c = new X::Characters(" \t a  b\r\n,c, ");
        // The given characters count as white space. The run of line break and comma between b and
        // c therefore shrinks to one blank, and the ends are trimmed.
        EXPECT_EQ(c->collapseWhiteSpace(","), ZV_SUCCESS);
        EXPECT_STREQ(c->text.cString(), "a b c");
        X::Characters* d = new X::Characters("x  y");
        d->collapseWhiteSpace();
        EXPECT_STREQ(d->text.cString(), "x y");
        c->removeReference();
        d->removeReference();
    }

    TEST(zvXmlParser, PushedBackNodesComeFirstAndAreFreedWithTheParser)
    {
        zvXmlTest::Owned<zvXmlTest::TextReader> reader(new zvXmlTest::TextReader("<b>"));
        // Created on the heap so that its last reference can be dropped while a node is still
        // pending.
        X* parser = new X();
        // The parser takes over the reference to a pushed node, so the test does not release it.
        // The node pushed last is read first, before anything from the reader.
        parser->pushBackNode(new X::EndElement("x"));
        parser->pushBackNode(new X::EndElement("y"));
        X::Node* n = ZV_NULL;
        ASSERT_EQ(parser->readNode(n, reader.get()), ZV_SUCCESS);
        EXPECT_STREQ(n->asEnd()->name.cString(), "y");
        n->removeReference();
        // "x" is still pending and goes with the parser.
        parser->removeReference();
    }
    /// Every element's attributes in document order, as "name=value;".
    std::string attributesOf(const X::Tree& t, X::Tree::Iter first)
    {
        std::string s;
        for (X::Tree::Iter it = first; it; it = t.getNextSibling(it))
        {
            if (X::StartElement* e = t.getValue(it)->asStart())
            {
                s += text(e->name) + "[";
                for (int i = 0; i < e->attributes.getSize(); ++i)
                    s += text(e->attributes[i].name) + "=" + text(e->attributes[i].value) + ";";
                s += "]";
            }
            if (t.getFirstChild(it))
                s += "(" + attributesOf(t, t.getFirstChild(it)) + ")";
        }
        return s;
    }

    // Each block of a document's read refused in turn: the read fails with an error text, or it gives the
    // tree the read refused nothing gives, every name, text and attribute whole.
    TEST(zvXmlParser, ADocumentRefusedAnyBlockFailsWithAnErrorOrIsReadWhole)
    {
        // Names, texts and values longer than a peek, so that each is gathered in several appends.
        const std::string longName(40, 'n');
        std::string doc = "<?xml version=\"1.0\"?><root a=\"1\" b=\"&lt;2&gt;\" c=\"3\" d=\"4\" e=\"5\">";
        for (int i = 0; i < 4; ++i)
        {
            const std::string name = longName + std::to_string(i);
            doc += "<" + name + " k=\"" + std::string(40, 'v') + std::to_string(i) + "\">" + std::string(50, 't') +
                   "&amp;" + std::to_string(i) + "<empty x=\"y\"/></" + name + ">";
        }
        doc += "<!-- a comment --><last/></root>";
        std::string whole;
        {
            // The reference result is taken before any refusal. It joins structure and attributes
            // because shape() leaves attributes out.
            X parser;
            X::Tree tree;
            ASSERT_EQ(readDocument(doc, parser, tree), ZV_SUCCESS);
            whole = shape(tree, tree.getRoot()) + " " + attributesOf(tree, tree.getRoot());
        }
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        int failures = 0;
        bool refusedPastTheEnd = false;
        // Each round refuses one later block, counted from the start of the read, until a read
        // finishes before reaching it.
        for (int refuse = 0; !refusedPastTheEnd; ++refuse)
        {
            zvTest::MessageCapture capture;
            zvXmlTest::Owned<zvXmlTest::TextReader> reader(new zvXmlTest::TextReader(doc));
            X parser;
            X::Tree tree;
            zvResult r = ZV_FAILURE;
            {
                zvTest::ScopedHeap heap(refusing);
                // m_count runs on across rounds, so the target is relative to it. If it stands at
                // 100 and a read takes 30 blocks, refuse = 29 hits the last one. With refuse = 30
                // both values end at 130, nothing was refused, and the loop stops.
                refusing.m_refuse = refusing.m_count + refuse;
                r = parser.readDocument(tree, reader.get());
                refusedPastTheEnd = refusing.m_count <= refusing.m_refuse;
                // Ends the refusal before the results are compared, which needs memory of its own.
                refusing.m_refuse = -1;
            }
            // Success is allowed even when a block was refused, but then nothing may be missing
            // from the tree.
            if (r.isSuccess())
            {
                EXPECT_EQ(whole, shape(tree, tree.getRoot()) + " " + attributesOf(tree, tree.getRoot()))
                    << "refusing block " << refuse;
            }
            else
            {
                failures++;
                EXPECT_NE(parser.lastErrorText(), nullptr) << "refusing block " << refuse;
            }
        }
        // Without this the test could pass emptily: if the read took no blocks from this heap, the
        // loop would stop after one round.
        EXPECT_GT(failures, 0) << "no refusal reached the read";
    }
} // namespace
