/*
 * Checks that type names written as C++ text become trees of nodes and print back in one normal
 * form. The fixture owns a cache, and parsing goes through it, so equal names in one test can give
 * the same node. Texts take the path of copy into the cache, parse, then either a look at the
 * node's fields or a print into a buffer. Failures are seen as a null node together with a message
 * caught by a capture object. The last test closes the loop by parsing printed text again.
 */
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeParser.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
    typedef zvTrackerTypeTreeNode Node;

    class TypeTreeTest : public ::testing::Test
    {
    protected:
        // The cache starts with the one reference that the destructor gives back. Nodes are
        // reached through the cache and no test frees them, so a node pointer must not be kept
        // past its test.
        TypeTreeTest() : m_cache(new zvTrackerTypeTreeCache()) {}
        ~TypeTreeTest() override { m_cache->removeReference(); }

        /// Parses a copy owned by the cache, so that test strings may die.
        const Node* parse(const std::string& text)
        {
            return zvTrackerTypeTreeParser::parseType(m_cache->getText(text.c_str()), m_cache);
        }

        // Accepts a null node and then gives "(Unknown)", so a failed parse shows up as a string
        // mismatch. The buffer bounds the result, so texts compared here have to stay well under
        // 1024 characters.
        static std::string print(const Node* node)
        {
            char buf[1024];
            zvTrackerTypeTreeParser::printType(node, buf, int(sizeof(buf)));
            return buf;
        }

        zvTrackerTypeTreeCache* m_cache;
    };
} // namespace

TEST_F(TypeTreeTest, BuiltInNamesGiveTheSharedNodes)
{
    struct Row
    {
        const char* text;
        Node::Type type;
    };
    // The sign word wins over the name's own sign, so "signed zvUint16" gives INT16. On a floating
    // type it has no effect, and a plain "char" counts as signed.
    const Row rows[] = {
        {"unsigned char", Node::TYPE_UINT8},
        {"signed char", Node::TYPE_INT8},
        {"char", Node::TYPE_INT8},
        {"long", Node::TYPE_INT64},
        {"zvLong", Node::TYPE_INT64},
        {"zvUlong", Node::TYPE_UINT64},
        {"unsigned int", Node::TYPE_UINT32},
        {"signed zvUint16", Node::TYPE_INT16},
        {"unsigned float", Node::TYPE_FLOAT32},
        {"zvReal", Node::TYPE_FLOAT32},
        {"double", Node::TYPE_FLOAT64},
        {"void", Node::TYPE_VOID},
    };
    for (const Row& r : rows)
    {
        const Node* n = parse(r.text);
        ASSERT_NE(n, nullptr) << r.text;
        EXPECT_EQ(n->m_type, r.type) << r.text;
        // Pointer equality matters here: a built-in must be the cache's shared node and not a
        // fresh one with the same kind.
        EXPECT_EQ(n, m_cache->getBuiltInType(r.type)) << r.text;
    }
}

TEST_F(TypeTreeTest, PrintedForms)
{
    struct Row
    {
        const char* text;
        const char* printed;
    };
    // Printing is not a copy of the input. Qualifiers, the class, struct and enum words, a leading
    // "::" and blanks after commas vanish, and built-in names take their sized form. A function
    // pointer shrinks to its return type, and an unclosed backquote or parenthesis drops the rest
    // of the text.
    const Row rows[] = {
        {"zvArray<zvMeshVertexBuffer*, zvContainerHeapAllocator>",
         "zvArray<zvMeshVertexBuffer*,zvContainerHeapAllocator>"},
        {"zvInplaceArray<void*, 16, zvContainerHeapAllocator>", "zvInplaceArray<void*,16,zvContainerHeapAllocator>"},
        {"const zvFreeList* [41]", "zvFreeList*[41]"},
        {"char**", "int8**"},
        {"zvClass&", "zvClass&"},
        {"::zvFoo", "zvFoo"},
        {"struct zvBar", "zvBar"},
        {"enum zvBaz", "zvBaz"},
        {"zvJobQueue::DynamicData", "zvJobQueue::DynamicData"},
        {"zvArray<int>::Iterator", "zvArray<int32>::Iterator"},
        {"int (*)(void*, int)", "int32"},
        {"`anonymous namespace'::Hidden", "Hidden"},
        {"zvMap<int, -1>", "zvMap<int32,-1>"},
        {"zvArray<zvArray<float, A>, B>", "zvArray<zvArray<float32,A>,B>"},
        {"zvFoo`unclosed", "zvFoo"},
        {"zvFoo (unclosed", "zvFoo"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(print(parse(r.text)), r.printed) << r.text;

    // The outermost node is the last part of the declarator: an array of 41, holding a pointer,
    // holding the name. The innermost node must be the one the cache finds by name.
    const Node* arr = parse("const zvFreeList* [41]");
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(arr->m_type, Node::TYPE_ARRAY);
    EXPECT_EQ(arr->m_dimension, 41);
    ASSERT_EQ(arr->m_contains->m_type, Node::TYPE_POINTER);
    EXPECT_EQ(arr->m_contains->m_contains, m_cache->findNamedType("zvFreeList"));

    // Arguments hang off m_contains as a list chained by m_next and ended by null. The constant 16
    // is a node of its own, which keeps its value in m_dimension, the field an array uses for its
    // length.
    const Node* templ = parse("zvInplaceArray<void*, 16, zvContainerHeapAllocator>");
    ASSERT_EQ(templ->m_type, Node::TYPE_CLASS_TEMPLATE);
    ASSERT_NE(templ->m_contains, nullptr);
    EXPECT_EQ(templ->m_contains->m_type, Node::TYPE_POINTER);
    ASSERT_NE(templ->m_contains->m_next, nullptr);
    EXPECT_EQ(templ->m_contains->m_next->m_type, Node::TYPE_INT_VALUE);
    EXPECT_EQ(templ->m_contains->m_next->m_dimension, 16);
    EXPECT_EQ(templ->m_contains->m_next->m_next->m_type, Node::TYPE_NAMED);
    EXPECT_EQ(templ->m_contains->m_next->m_next->m_next, nullptr);
}

TEST_F(TypeTreeTest, UnparsableTexts)
{
    zvTest::MessageCapture cap;
    // These cover the empty text, brackets left open or closed twice, a bad array length, a sign
    // or enum word with no name after it, and a lone "*". All of them must give null, never a
    // partial tree.
    const char* const texts[] = {"",         "zvFoo<", "zvFoo<int", "zvFoo<int;>", "zvFoo[", "zvFoo[x]",    "zvFoo[3",
                                 "unsigned", "enum",   "enum *",    "zvFoo$",      "*",      "zvFoo<int> >"};
    for (const char* t : texts)
        EXPECT_EQ(parse(t), nullptr) << t;
}

TEST_F(TypeTreeTest, UnparsableTextAssertsOnce)
{
    zvTest::MessageCapture cap;
    // The text is fetched once so that both calls get the very same pointer. The second call must
    // still fail, but without a second message.
    const char* text = m_cache->getText("zvFoo<");
    EXPECT_EQ(zvTrackerTypeTreeParser::parseType(text, m_cache), nullptr);
    EXPECT_EQ(zvTrackerTypeTreeParser::parseType(text, m_cache), nullptr);
    EXPECT_EQ(cap.countId(zvTrackerTypeTreeParser::ID_UNPARSABLE), 1);
}

TEST_F(TypeTreeTest, BareNameRefinedByClassThenEnumAsserts)
{
    const Node* bare = parse("zvThing");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->m_type, Node::TYPE_NAMED);
    // Learning the kind changes the existing node in place, so pointers taken while the name was
    // bare stay valid and see the new kind.
    const Node* cls = parse("class zvThing");
    EXPECT_EQ(cls, bare);
    EXPECT_EQ(bare->m_type, Node::TYPE_CLASS);
    // A later bare mention carries less knowledge and must not turn the class back into a plain
    // name.
    EXPECT_EQ(parse("zvThing*")->m_contains, bare);
    EXPECT_EQ(bare->m_type, Node::TYPE_CLASS);

    zvTest::MessageCapture cap;
    // An enum contradicts the class already recorded. The conflict is reported and the first kind
    // stays.
    parse("enum zvThing");
    EXPECT_TRUE(cap.hasId(zvTrackerTypeTreeCache::ID_REFINE));
    EXPECT_EQ(bare->m_type, Node::TYPE_CLASS);
}

TEST_F(TypeTreeTest, TokenLimit)
{
    zvTest::MessageCapture cap;
    // 63 tokens and the terminator fit.
    EXPECT_NE(parse("zvFoo" + std::string(62, '*')), nullptr);
    EXPECT_FALSE(cap.hasId(zvTrackerTypeTreeParser::ID_TOKEN_LIMIT));
    // The name and 63 stars make 64 tokens, which leaves no room for the terminator. This is the
    // first length that must fail; the 500 stars below check that going far past the limit fails
    // in the same way.
    EXPECT_EQ(parse("zvFoo" + std::string(63, '*')), nullptr);
    EXPECT_TRUE(cap.hasId(zvTrackerTypeTreeParser::ID_TOKEN_LIMIT));
    EXPECT_EQ(parse("zvFoo" + std::string(500, '*')), nullptr);
}

// A node that ends one template's argument list must not be linked into
// another list, or the first template gains the second one's arguments.
TEST_F(TypeTreeTest, ArgumentNodesAreNotRelinked)
{
    // Foo ends this list, heads the next one and fills both places in the third. Were its one node
    // linked directly, the first type would print as zvArray<int32,Foo,int32>, and the third list
    // would point at itself and never end.
    const Node* first = parse("zvArray<int, Foo>");
    const Node* second = parse("zvPair<Foo, int>");
    const Node* third = parse("zvPair<Foo, Foo>");
    EXPECT_EQ(print(first), "zvArray<int32,Foo>");
    EXPECT_EQ(print(second), "zvPair<Foo,int32>");
    EXPECT_EQ(print(third), "zvPair<Foo,Foo>");
    EXPECT_EQ(print(parse("Foo")), "Foo");
}

TEST_F(TypeTreeTest, NewNodeRefusesNamedKinds)
{
    zvTest::MessageCapture cap;
    // Kinds that carry a name are not meant to be made this way. The call reports it but still
    // returns a node, so callers need not handle null for this mistake.
    const Node* n = m_cache->newNode(Node::TYPE_CLASS);
    EXPECT_TRUE(cap.hasId(zvTrackerTypeTreeCache::ID_NAMED_KIND));
    EXPECT_NE(n, nullptr);
    // With a null node and no buffer the print must write nothing and return 0.
    EXPECT_EQ(zvTrackerTypeTreeParser::printType(ZV_NULL, nullptr, 0), 0);
    EXPECT_EQ(print(ZV_NULL), "(Unknown)");
}

// print(parse(print(parse(t)))) == print(parse(t)) on fixed and generated texts.
TEST_F(TypeTreeTest, PrintParseIsAFixedPoint)
{
    std::vector<std::string> texts = {"zvArray<zvTrackerTypeLayout::Member, zvContainerHeapAllocator>",
                                      "zvStringPtr",
                                      "zvClass*",
                                      "zvFreeList* [41]",
                                      "unsigned short",
                                      "zvMap<void*, int, zvMapOperations<void*> >",
                                      "zvArray<int>::Iterator&"};
    // The fixed seed gives the same texts on each run. Adding, removing or reordering a draw below
    // changes every text after it.
    std::mt19937 rng(0x7E57);
    const char* const names[] = {"zvA", "zvB", "ns::zvC", "int", "char", "zvReal", "bool"};
    // Builds a random type text. Templates open only at depths 0 to 2, so nesting ends at three
    // levels and depth 3 gives a plain name. The function object lets the lambda call itself by
    // reference.
    std::function<std::string(int)> gen = [&](int depth) -> std::string
    {
        std::string s = names[rng() % ZV_COUNT_OF(names)];
        if (depth < 3 && rng() % 3 == 0)
        {
            s = std::string("zvT") + char('0' + rng() % 3) + "<";
            const int n = 1 + int(rng() % 3);
            for (int i = 0; i < n; ++i)
            {
                if (i)
                    s += ", ";
                s += rng() % 4 == 0 ? std::to_string(int(rng() % 100)) : gen(depth + 1);
            }
            s += ">";
        }
        // Adds up to two suffixes, such as "*[4]". Array lengths run from 1 to 9, so no zero
        // length is produced.
        for (int k = int(rng() % 3); k > 0; --k)
            s += rng() % 2 ? "*" : "[" + std::to_string(1 + rng() % 9) + "]";
        return s;
    };
    for (int i = 0; i < 300; ++i)
        texts.push_back(gen(0));
    for (const std::string& t : texts)
    {
        // The source text itself is not compared, since the first print already rewrites it, for
        // instance from "int" to "int32". Only printed text has to survive another round
        // unchanged.
        const std::string once = print(parse(t));
        // A failed parse would print "(Unknown)", so it is ruled out before the comparison can say
        // anything useful.
        ASSERT_NE(once, "(Unknown)") << t;
        EXPECT_EQ(print(parse(once)), once) << t;
    }
}
