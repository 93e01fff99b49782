/*
 * Runs a pull-style XML parser over in-memory texts and checks its tokens, names, attributes,
 * number parsing, entity decoding and dump. Each advance() yields one token, and the name,
 * attributes and text are then asked of the parser for that current token. The reader's per-read
 * limit is the main lever: the same document can arrive whole or byte by byte and must parse the
 * same. Other tests refuse heap blocks one at a time, or call the static parse functions on bare
 * spans. Reports made by failing input are caught by a capture object that is declared before the
 * parser.
 */
#include <Common/Serialize/Util/Xml/zvXmlStreamParser.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include "zvXmlTestUtil.h"

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    typedef zvXmlStreamParser P;

    // A null start is mapped to "" because building a std::string from a null pointer is
    // undefined. The parser does hand out such a substring: its block name at the end of the
    // stream.
    std::string str(const zvSubString& s)
    {
        return s.m_start ? std::string(s.m_start, size_t(s.getLength())) : "";
    }

    // The result only points into s. Callers pass a C string, so s is a temporary that dies at the
    // end of the full expression; use the span inside the same call and never store it.
    zvSubString span(const std::string& s)
    {
        return zvSubString(s.data(), int(s.size()));
    }

    /// A parser over a text, with the reader it owns.
    class Parsed
    {
    public:
        // The default limit of 1 << 30 exceeds any text here, so a read returns as much as was
        // asked for and is left.
        explicit Parsed(const std::string& text, int perRead = 1 << 30)
            : m_reader(new zvXmlTest::TextReader(text, perRead)), m_parser(m_reader.get())
        {
        }
        /// Tokens other than space up to the end or the first error.
        std::vector<int> tokens()
        {
            // The closing token is stored before the loop stops, so back() tells whether the parse
            // ended in an error or at the end of the stream.
            std::vector<int> out;
            // The bound turns a parser that never reaches its end into a failed comparison instead
            // of a hanging test.
            for (int guard = 0; guard < 1000; ++guard)
            {
                const P::Token t = m_parser.advance();
                if (t != P::TOKEN_SPACE)
                    out.push_back(t);
                if (t == P::TOKEN_ERROR || t == P::TOKEN_END_OF_STREAM)
                    break;
            }
            return out;
        }
        // Must stay declared before m_parser: the parser is built from this pointer, and members
        // are destroyed in reverse order, so the parser goes first and this reference is dropped
        // last.
        zvXmlTest::Owned<zvXmlTest::TextReader> m_reader;
        P m_parser;
    };

    TEST(zvXmlStreamParser, TagForms)
    {
        // Three bytes per read make the tags straddle reads. The tokenizer does not match end tags
        // with start tags: "</b >" arrives while e is the innermost open tag, and a is never
        // closed, yet the stream ends without an error.
        Parsed p("<a x=\"1\" y=\"2\"><b><c/><d />< e></b ></e>", 3);
        EXPECT_EQ(p.tokens(), (std::vector<int>{P::TOKEN_BLOCK_START, P::TOKEN_BLOCK_START, P::TOKEN_BLOCK_EMPTY,
                                                P::TOKEN_BLOCK_EMPTY, P::TOKEN_BLOCK_START, P::TOKEN_BLOCK_END,
                                                P::TOKEN_BLOCK_END, P::TOKEN_END_OF_STREAM}));

        // A "?" inside an ordinary tag is skipped; a declaration needs no attributes.
        Parsed q("<?xml ?><a x=\"1\"?>");
        EXPECT_EQ(q.tokens(), (std::vector<int>{P::TOKEN_DECLARATION, P::TOKEN_BLOCK_START, P::TOKEN_END_OF_STREAM}));

        Parsed names("<?xml version=\"1.0\"?><!-- c --><a x=\"1\"/><!--d--></a >");
        EXPECT_EQ(names.m_parser.advance(), P::TOKEN_DECLARATION);
        EXPECT_EQ(str(names.m_parser.getBlockName()), "xml");
        zvSubString v;
        ASSERT_EQ(names.m_parser.getAttribute("version", v), ZV_SUCCESS);
        // An attribute value is the raw lexeme, still inside its quotes.
        EXPECT_EQ(str(v), "\"1.0\"");
        // Comments give no token.
        EXPECT_EQ(names.m_parser.advance(), P::TOKEN_BLOCK_EMPTY);
        EXPECT_EQ(str(names.m_parser.getBlockName()), "a");
        EXPECT_TRUE(names.m_parser.hasAttribute("x"));
        // Attributes belong to the current tag only; the declaration's version is gone once the
        // next tag has been read.
        EXPECT_FALSE(names.m_parser.hasAttribute("version"));
        EXPECT_EQ(names.m_parser.advance(), P::TOKEN_BLOCK_END);
        EXPECT_EQ(str(names.m_parser.getBlockName()), "a");
        EXPECT_EQ(names.m_parser.advance(), P::TOKEN_END_OF_STREAM);
        // At the end the name is a null substring, which str() would hide by turning it into "",
        // so the pointer itself is compared.
        EXPECT_EQ(names.m_parser.getBlockName().m_start, nullptr);
    }

    TEST(zvXmlStreamParser, MalformedTagsAreErrors)
    {
        const char* bad[] = {"<a x>",      "<a x=1>", "<a x=\"1\" /x>", "</a x>",           "</>", "<a",
                             "<a x=\"1\"", "<?>",     "<?\?>",          "<?xml a=\"1\"/?>", "<=>"};
        for (const char* text : bad)
        {
            zvTest::MessageCapture capture;
            Parsed p(text);
            // Only the last token is compared, since what comes before the error may differ from
            // text to text.
            EXPECT_EQ(p.tokens().back(), P::TOKEN_ERROR) << text;
        }
    }

    /// Every token of the text with its name, attributes and text, then the
    /// reports made on the way.
    std::string record(const std::string& text, int perRead)
    {
        // Declared before the parser so that it is in place for the parser's whole life, and its
        // text can be added to the result.
        zvTest::MessageCapture capture;
        Parsed p(text, perRead);
        std::string out;
        for (int guard = 0; guard < 1000; ++guard)
        {
            const P::Token t = p.m_parser.advance();
            // Builds one entry per token: the token's number, then name and attributes in
            // brackets. For <a x="1"> the bracket part is [a x="1"], the quotes coming from the
            // value itself. Names and values are copied out at once, before the next advance().
            out += std::to_string(t) + "[" + str(p.m_parser.getBlockName());
            const zvArray<const char*>& keys = p.m_parser.getKeys();
            for (int k = 0; k < keys.getSize(); ++k)
            {
                zvSubString v;
                // The look-up goes by name, so a repeated key is written once per occurrence but
                // with the same value each time.
                p.m_parser.getAttribute(keys[k], v);
                out += std::string(" ") + keys[k] + "=" + str(v);
            }
            if (t == P::TOKEN_TEXT || t == P::TOKEN_SPACE)
                out += "|" + str(p.m_parser.getText());
            out += "]";
            if (t == P::TOKEN_ERROR || t == P::TOKEN_END_OF_STREAM)
                break;
        }
        // Appending the reports makes the comparison cover the error messages as well as the
        // tokens.
        return out + "\n" + capture.text();
    }

    TEST(zvXmlStreamParser, WholeWindowReadsAsByteReads)
    {
        // Read at once, the tokens after the first are scanned straight from the window;
        // byte by byte, the window always ends at the cursor and the lexer
        // reads every byte. Both give the same tokens, lexemes and errors.
        const std::string texts[] = {
            "<?xml version=\"1.0\"?>\n<a x=\"1\" yy=\"two words\"><b:c_1/><d />< e></b ></e>\n"
            "\t<s n = \"q\" m=\"esc\\\"aped\"> text &amp; more\r\n</s><!-- c -- d -->t<a ?b=\"\"></a\t>",
            "<a><b x=\"1\"/ ></a>",
            "<a x=\"1\"",
            "<a x=\"1\">",
            "</a",
            "<a x=1>",
            "<a x>",
            "<a/x>",
            "</a x>",
            "</a/>",
            "<1a>",
            "<a>\xe9t\xe9</a>",
            "<a \xe9=\"1\">",
            "a>b c",
            std::string("<a>t\0u</a>", 11),
            std::string("<a x=\"\0\"/>", 11),
            "<!-- open",
            "<a><?p?></a>",
            "<a x=\"1\"?>",
        };
        for (const std::string& text : texts)
        {
            // The first token fills the window.
            const std::string doc = "<r>" + text;
            // The left side reads as much as the parser asks for, the right side gets one byte per
            // read. Any difference in handling a lexeme that crosses the window's end shows up as
            // unequal strings.
            EXPECT_EQ(record(doc, 1 << 30), record(doc, 1)) << text;
        }
    }

    TEST(zvXmlStreamParser, AttributesAndTexts)
    {
        Parsed p("<a n=\"12\" e=\"\" r=\"1.5\" n=\"7\" h=\"x3f800000\" i=\"12\">10 -3\t&amp;</a>");
        ASSERT_EQ(p.m_parser.advance(), P::TOKEN_BLOCK_START);
        const zvArray<const char*>& keys = p.m_parser.getKeys();
        // The repeated n keeps both of its places, at 0 and 3, so the key count is the number of
        // attributes written, not of distinct names.
        ASSERT_EQ(keys.getSize(), 6);
        EXPECT_STREQ(keys[0], "n");
        EXPECT_STREQ(keys[3], "n");
        zvInt32 i = -5;
        EXPECT_EQ(p.m_parser.getIntAttribute("i", i), ZV_SUCCESS);
        EXPECT_EQ(i, 12);
        // A repeated name answers its later value.
        EXPECT_EQ(p.m_parser.getIntAttribute("n", i), ZV_SUCCESS);
        EXPECT_EQ(i, 7);
        i = -5;
        EXPECT_EQ(p.m_parser.getIntAttribute("e", i), ZV_FAILURE);
        // An empty value fails but still sets the output to 0, whereas a missing name leaves it
        // alone, as the -5 below shows. A caller that relies on a default must tell the two apart.
        EXPECT_EQ(i, 0);
        i = -5;
        EXPECT_EQ(p.m_parser.getIntAttribute("missing", i), ZV_FAILURE);
        EXPECT_EQ(i, -5);
        // Only the whole name matches.
        for (const char* near : {"", "nn", "h3", "x3f800000"})
            EXPECT_FALSE(p.m_parser.hasAttribute(near)) << near;
        float f = 0.0f;
        EXPECT_EQ(p.m_parser.getRealAttribute("r", f), ZV_SUCCESS);
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(p.m_parser.getRealAttribute("h", f), ZV_SUCCESS);
        // The x form holds the bits of the float in hexadecimal; 3f800000 is 1.0.
        EXPECT_EQ(f, 1.0f);
        f = 9.0f;
        EXPECT_EQ(p.m_parser.getRealAttribute("e", f), ZV_FAILURE);
        // Unlike the integer case, a failed real leaves the output as it was, even for an empty
        // value.
        EXPECT_EQ(f, 9.0f);

        // Texts come split at white space, entities undecoded.
        std::vector<std::pair<int, std::string>> texts;
        // The loop ends by reading a token that is neither text nor space, so that token is
        // already current and is checked below with getToken() instead of another advance().
        for (P::Token t = p.m_parser.advance(); t == P::TOKEN_TEXT || t == P::TOKEN_SPACE; t = p.m_parser.advance())
            texts.emplace_back(t, str(p.m_parser.getText()));
        EXPECT_EQ(texts, (std::vector<std::pair<int, std::string>>{{P::TOKEN_TEXT, "10"},
                                                                   {P::TOKEN_SPACE, " "},
                                                                   {P::TOKEN_TEXT, "-3"},
                                                                   {P::TOKEN_SPACE, "\t"},
                                                                   {P::TOKEN_TEXT, "&amp;"}}));
        EXPECT_EQ(p.m_parser.getToken(), P::TOKEN_BLOCK_END);
    }

    // Each heap block the parse asks for refused in turn, through the window and byte by byte: a tag
    // either answers every attribute with its own value or is an error, never another's value.
    TEST(zvXmlStreamParser, ARefusedBlockGivesTheTagsAttributesOrAnError)
    {
        // Names of falling length, so a shifted key would be a shorter one.
        const std::vector<std::pair<std::string, std::string>> attrs = {
            {"seventh", "1"}, {"sixth", "2"}, {"fifth", "3"}, {"four", "4"}, {"abc", "5"},
            {"ab", "6"},      {"x", "7"},     {"yy", "8"},    {"zzzzz", "9"}};
        std::string tag = "<t";
        for (const auto& a : attrs)
            tag += " " + a.first + "=\"" + a.second + "\"";
        // The same attributes come twice, once on a start tag and once on an empty tag, so a
        // refusal can also strike while the parser is filling its storage a second time.
        const std::string doc = "<?xml version=\"1.0\" encoding=\"ascii\"?>" + tag + ">" + tag + "/></t>";
        zvTest::FailingAllocator counting;
        // Requests pass through this allocator to the counting one, which knows how many blocks
        // are still out.
        zvTest::RefuseOneAllocator refusing(counting);
        zvTest::ScopedHeap heap(refusing);
        for (int perRead : {1 << 30, 1})
        {
            int errors = 0;
            bool refusedPastTheEnd = false;
            // Each round refuses a later request than the one before. The loop ends with the first
            // round in which the parse finishes without reaching the chosen request.
            for (int refuse = 0; !refusedPastTheEnd; ++refuse)
            {
                zvTest::MessageCapture capture;
                const int inUse = counting.getNumBlocksInUse();
                {
                    // The reader is the test's own: only the parser's blocks are refused.
                    zvXmlTest::Owned<zvXmlTest::TextReader> reader(new zvXmlTest::TextReader(doc, perRead));
                    // The target is counted from this point: with m_count at 10 and refuse at 3,
                    // m_refuse becomes 13. Setting it after the reader is built keeps the reader's
                    // own blocks out of the count.
                    refusing.m_refuse = refusing.m_count + refuse;
                    P parser(reader.get());
                    int tags = 0;
                    for (P::Token t = parser.advance(); t != P::TOKEN_END_OF_STREAM; t = parser.advance())
                    {
                        if (t == P::TOKEN_ERROR)
                        {
                            errors++;
                            break;
                        }
                        if (t == P::TOKEN_DECLARATION)
                        {
                            zvSubString v;
                            ASSERT_EQ(parser.getKeys().getSize(), 2) << refuse;
                            ASSERT_TRUE(parser.getAttribute("encoding", v).isSuccess()) << refuse;
                            EXPECT_EQ(str(v), "\"ascii\"") << refuse;
                        }
                        if (t != P::TOKEN_BLOCK_START && t != P::TOKEN_BLOCK_EMPTY)
                            continue;
                        tags++;
                        // A tag whose attribute was dropped for lack of memory must not pass as a
                        // good tag, so the number of keys is checked before the values.
                        ASSERT_EQ(parser.getKeys().getSize(), int(attrs.size())) << perRead << " " << refuse;
                        for (const auto& a : attrs)
                        {
                            zvSubString v;
                            ASSERT_TRUE(parser.getAttribute(a.first.c_str(), v).isSuccess())
                                << a.first << " " << perRead << " " << refuse;
                            EXPECT_EQ(str(v), "\"" + a.second + "\"") << a.first << " " << perRead << " " << refuse;
                        }
                    }
                    // If m_count has not gone beyond the target, nothing was refused. In the
                    // example above, a parse making three requests ends at 13 and is the last
                    // round; a fourth request takes the count to 14.
                    refusedPastTheEnd = refusing.m_count <= refusing.m_refuse;
                    // Refusing is switched off before the parser and the reader are destroyed.
                    refusing.m_refuse = -1;
                    // A round without a refusal must have seen both tags; a round with one may
                    // have stopped early with an error.
                    EXPECT_TRUE(tags == 2 || !refusedPastTheEnd) << perRead;
                }
                // The parser and the reader are gone here, so the count must be back at its
                // starting value, also after an error halfway through a tag.
                EXPECT_EQ(counting.getNumBlocksInUse(), inUse) << perRead << " " << refuse;
            }
            // Guards the test itself: if no refusal ever led to an error, the loop above would
            // have proved nothing.
            EXPECT_GT(errors, 0) << perRead;
        }
    }

    TEST(zvXmlStreamParser, Integers)
    {
        struct Row
        {
            const char* m_text;
            bool m_ok;
            zvInt64 m_value;
        };
        // "019" succeeds with 1 because octal reading stops at the 9, while "12a" fails as a
        // whole. The 21 sevens after the leading zero are 63 one bits, the largest zvInt64. The
        // long run of zeros before a 1 is refused although its value would fit.
        const Row rows[] = {
            {"-", false, 0},
            {"-12", true, -12},
            {"12a", false, 0},
            // The base follows the prefix: a leading zero is octal, read up to
            // the first 8 or 9.
            {"010", true, 8},
            {"-010", true, -8},
            {"019", true, 1},
            {"0777777777777777777777", true, 9223372036854775807ll},
            {"01000000000000000000000", false, 0},
            {"0", true, 0},
            {"", false, 0},
            {"+1", false, 0},
            {" 1", false, 0},
            {"9223372036854775807", true, 9223372036854775807ll},
            {"-9223372036854775808", true, zvInt64(0x8000000000000000ull)},
            {"9223372036854775808", false, 0},
            {"00000000000000000000000000000001", false, 0},
            // Either side of the longest digit run read without overflow checks.
            {"999999999999999999", true, 999999999999999999ll},
            {"-999999999999999999", true, -999999999999999999ll},
            {"1000000000000000000", true, 1000000000000000000ll},
            {"1/", false, 0},
            {"1:", false, 0},
            {"12-3", false, 0},
            {"7\xb7", false, 0},
        };
        for (const Row& r : rows)
        {
            // The 77 is a marker: a failed parse must leave the output untouched.
            zvInt64 v = 77;
            EXPECT_EQ(P::parseInt(span(r.m_text), v).isSuccess(), r.m_ok) << r.m_text;
            EXPECT_EQ(v, r.m_ok ? r.m_value : 77) << r.m_text;
        }

        struct URow
        {
            const char* m_text;
            bool m_ok;
            int m_sign;
            zvUint64 m_value;
        };
        // Sign and magnitude come back separately, so "-0X10" gives -1 and 16. "09" succeeds with
        // 0, as octal reading stops before the 9. The last row is one more than the largest 64-bit
        // value.
        const URow urows[] = {
            {"0x1F", true, 1, 31},
            {"-0X10", true, -1, 16},
            {"017", true, 1, 15},
            {"09", true, 1, 0},
            {"0x10", true, 1, 16},
            {"0x", false, 1, 0},
            {"0xg", false, 1, 0},
            {"-", false, -1, 0},
            {"12x", false, 1, 0},
            {"18446744073709551615", true, 1, ~0ull},
            {"18446744073709551616", false, 1, 0},
        };
        for (const URow& r : urows)
        {
            int sign = 0;
            zvUint64 v = 77;
            EXPECT_EQ(P::parseUnsigned(span(r.m_text), sign, v).isSuccess(), r.m_ok) << r.m_text;
            // The sign is set even when the parse fails: "-" alone reports -1, the other failing
            // rows 1.
            EXPECT_EQ(sign, r.m_sign) << r.m_text;
            EXPECT_EQ(v, r.m_ok ? r.m_value : 77) << r.m_text;
        }
    }

    TEST(zvXmlStreamParser, Reals)
    {
        struct Row
        {
            std::string m_text;
            bool m_ok;
            // Zero means that only success is checked, not the bits; the run of 32 ones uses this.
            zvUint32 m_bits;
        };
        // After the x, 8 digits are float bits and 16 are double bits to be narrowed; 7 or 9
        // digits fail. Plain text may have 32 characters but not 33. The smallest normal double,
        // x0010000000000000, becomes the smallest normal float, where an ordinary conversion would
        // give 0; likewise 2^-52, the double epsilon, becomes 2^-23, the float one.
        const std::vector<Row> rows = {
            {"x3f800000", true, 0x3F800000u},
            {"x3FF0000000000000", true, 0x3F800000u},
            {"x3f80000", false, 0},
            {"x3f8000000", false, 0},
            {"x3f80000g", false, 0},
            {"x", false, 0},
            {"1.5", true, 0x3FC00000u},
            {"-1.#IND00", true, 0xFFC00000u},
            {std::string(32, '1'), true, 0},
            {std::string(33, '1'), false, 0},
            // The double limits the writers store narrow to the float limits.
            {"x7FEFFCD7672F2096", true, 0x7F7FFFEEu},
            {"x0010000000000000", true, 0x00800000u},
            {"x3CB0000000000000", true, 0x34000000u},
            {"x5F22087C1AEB65DC", true, 0x5F7FFFF0u},
        };
        for (const Row& r : rows)
        {
            float f = 5.0f;
            EXPECT_EQ(P::parseReal(span(r.m_text), f).isSuccess(), r.m_ok) << r.m_text;
            zvUint32 b;
            // Comparing bits also works for the "-1.#IND00" row, whose result is a NaN and so
            // unequal to itself as a float.
            std::memcpy(&b, &f, 4);
            if (!r.m_ok)
            {
                EXPECT_EQ(f, 5.0f) << r.m_text;
            }
            else if (r.m_bits)
            {
                EXPECT_EQ(b, r.m_bits) << r.m_text;
            }
        }
    }

    TEST(zvXmlStreamParser, DecodeString)
    {
        struct Row
        {
            const char* m_text;
            bool m_ok;
            /// The decoded text, or what was decoded before the failure.
            std::string m_out;
        };
        // Character numbers follow the leading-zero rule of the integers: "&#65;" is decimal and
        // gives A, "&#065;" is octal 53 and gives 5, "&#0101;" is octal 65 and gives A again. 255
        // is the largest number accepted, and hexadecimal references are refused.
        const Row rows[] = {
            {"a&lt;b&gt;c&amp;d&quot;e&apos;f", true, "a<b>c&d\"e'f"},
            {"&#65;", true, "A"},
            {"&#065;", true, "5"},
            {"x&#0;y", true, std::string("x\0y", 3)},
            {"&#255;", true, "\xFF"},
            {"no entities", true, "no entities"},
            {"a&#256;", false, "a"},
            {"a&#x41;", false, "a"},
            {"a&nbsp;", false, "a"},
            {"a&amp", false, "a"},
            {"&#65", false, ""},
            {"&#6a;", false, ""},
            {"&#000000000000065;", false, ""},
            {"&#00000000000065;", true, "5"},
            {"&#0101;", true, "A"},
        };
        for (const Row& r : rows)
        {
            zvTest::MessageCapture capture;
            // The old content must vanish in every case; after a failure the buffer holds only
            // what was decoded before the bad entity.
            zvStringBuf out("junk");
            EXPECT_EQ(P::decodeString(span(r.m_text), out).isSuccess(), r.m_ok) << r.m_text;
            // The length is passed explicitly because "&#0;" puts a zero byte in the middle of the
            // result.
            EXPECT_EQ(std::string(out.cString(), size_t(out.getLength())), r.m_out) << r.m_text;
        }
        // A bare ampersand is enough for a yes; it need not begin a valid entity.
        EXPECT_TRUE(P::hasEntities(span("a&b")));
        EXPECT_FALSE(P::hasEntities(span("ab")));
    }

    TEST(zvXmlStreamParser, DumpWritesTheDocumentBack)
    {
        Parsed p("<?xml version=\"1.0\"?>\n<a x=\"1\" y=\"t w\"><!-- c --><b/>hi there</a>");
        zvArray<char> bytes;
        {
            // The inner scope ends the stream's life before the bytes are compared.
            zvOstream os(bytes);
            p.m_parser.dump(os);
        }
        // The dump adds a newline after each tag and the declaration but none after text. The
        // document's own newline after the declaration is kept as text, hence the empty line. The
        // comment gives no token and so is lost.
        EXPECT_EQ(std::string(bytes.begin(), size_t(bytes.getSize())),
                  "<?xml version=\"1.0\"?>\n\n<a x=\"1\" y=\"t w\">\n<b/>\nhi there</a>\n");
    }
} // namespace
