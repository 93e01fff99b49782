/*
 * Feeds short XML texts to the lexer through an in-memory reader and compares the tokens, their
 * exact bytes and the logged warnings with expected values. The small cases go through lexAll,
 * which collects a whole run into two parallel lists. The last test drives the lexer by hand,
 * because it also watches how the shared parser buffer discards consumed input and keeps offsets
 * usable across refills. There, releasing consumed input comes before each token request, and the
 * lexeme start is noted before the release.
 */
#include <Common/Serialize/Util/Xml/zvXmlLexAnalyzer.h>

#include "zvXmlTestUtil.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    typedef zvXmlLexAnalyzer L;

    // The two lists run in parallel: m_texts[i] holds the bytes of m_tokens[i]. The closing
    // LEX_END or LEX_ERROR has an entry in both.
    struct Lexed
    {
        std::vector<int> m_tokens;
        std::vector<std::string> m_texts;
    };

    /// Tokens up to and including the first LEX_END or LEX_ERROR.
    Lexed lexAll(const std::string& text, int maxPerRead = 1 << 30)
    {
        zvXmlTest::Owned<zvXmlTest::TextReader> reader(new zvXmlTest::TextReader(text, maxPerRead));
        L lex(reader.get());
        Lexed out;
        // The bound turns a lexer that never reports its end into a failed comparison instead of a
        // hang.
        for (int guard = 0; guard < 1000; ++guard)
        {
            const L::Token t = lex.nextToken();
            out.m_tokens.push_back(t);
            zvParserBuffer& b = lex.getBuffer();
            // The lexeme lies between the lexeme offset and the cursor. It is copied here because
            // the next token moves both.
            const zvSubString s = b.getSubString(b.getLexemeOffset(), b.getCursorOffset());
            out.m_texts.emplace_back(s.m_start, size_t(s.getLength()));
            if (t == L::LEX_END || t == L::LEX_ERROR)
                break;
        }
        return out;
    }

    // The expected tokens include the closing LEX_END or LEX_ERROR. A null m_warning means that
    // the run must log nothing at all.
    struct Case
    {
        const char* m_name;
        std::string m_input;
        std::vector<int> m_tokens;
        /// Expected warning text when the last token is LEX_ERROR.
        const char* m_warning;
    };

    TEST(zvXmlLexAnalyzer, TokenSequences)
    {
        // An error comes after the tokens already recognised: "<a-b>" gives "<", then the name
        // "a", and fails at the hyphen. The zero byte row passes its length, 3 + 1 + 3 = 7,
        // because a plain C string would stop at the zero; the lexer reports LEX_END there,
        // although "<b>" follows.
        const std::vector<Case> cases = {
            {"empty", "", {L::LEX_END}, ZV_NULL},
            {"declaration",
             "<?xml version=\"1.0\"?>",
             {L::LEX_LT_QUESTION, L::LEX_NAME, L::LEX_NAME, L::LEX_EQUALS, L::LEX_STRING, L::LEX_QUESTION_GT,
              L::LEX_END},
             ZV_NULL},
            {"empty element",
             "<a x=\"1\"/>",
             {L::LEX_LT, L::LEX_NAME, L::LEX_NAME, L::LEX_EQUALS, L::LEX_STRING, L::LEX_SLASH, L::LEX_GT, L::LEX_END},
             ZV_NULL},
            {"hyphen in name", "<a-b>", {L::LEX_LT, L::LEX_NAME, L::LEX_ERROR}, "Unexpected token"},
            {"digit first", "<1a>", {L::LEX_LT, L::LEX_ERROR}, "Unexpected token"},
            {"doctype", "<!DOCTYPE a>", {L::LEX_LT, L::LEX_ERROR}, "Unexpected token"},
            {"high byte in name", "<a\xC3\xA9>", {L::LEX_LT, L::LEX_NAME, L::LEX_ERROR}, "Unexpected token"},
            {"escaped quote",
             "<a \"a\\\"b\">",
             {L::LEX_LT, L::LEX_NAME, L::LEX_STRING, L::LEX_GT, L::LEX_END},
             ZV_NULL},
            {"unterminated string",
             "<a x=\"abc",
             {L::LEX_LT, L::LEX_NAME, L::LEX_NAME, L::LEX_EQUALS, L::LEX_ERROR},
             "Didn't hit terminating \""},
            {"backslash at the end", "<a \"x\\", {L::LEX_LT, L::LEX_NAME, L::LEX_ERROR}, "Didn't hit terminating \""},
            {"comment with three hyphens", "<!-- c --->x", {L::LEX_COMMENT, L::LEX_TEXT, L::LEX_END}, ZV_NULL},
            {"unclosed comment", "<!-- c -- >", {L::LEX_ERROR}, "Badly formed comment"},
            {"gt inside declaration",
             "<?xml >",
             {L::LEX_LT_QUESTION, L::LEX_NAME, L::LEX_ERROR},
             "Expecting ?> to close <? section"},
            {"question mark skipped",
             "<?a ? b?><c ? d>",
             {L::LEX_LT_QUESTION, L::LEX_NAME, L::LEX_NAME, L::LEX_QUESTION_GT, L::LEX_LT, L::LEX_NAME, L::LEX_NAME,
              L::LEX_GT, L::LEX_END},
             ZV_NULL},
            {"declaration cut after question mark", "<?xml ?", {L::LEX_LT_QUESTION, L::LEX_NAME, L::LEX_END}, ZV_NULL},
            {"zero byte at a token start",
             std::string("<a>\0<b>", 7),
             {L::LEX_LT, L::LEX_NAME, L::LEX_GT, L::LEX_END},
             ZV_NULL},
            {"text and spaces", "a b>c", {L::LEX_TEXT, L::LEX_SPACE, L::LEX_TEXT, L::LEX_END}, ZV_NULL},
            {"tag end in a tag", "<a\n\t/ >", {L::LEX_LT, L::LEX_NAME, L::LEX_SLASH, L::LEX_GT, L::LEX_END}, ZV_NULL},
        };
        for (const Case& c : cases)
        {
            // Each input is read once in large pieces and once byte by byte, since the tokens must
            // not depend on where a read ends.
            for (int perRead : {1 << 30, 1})
            {
                // A new capture for each run keeps one run's messages from counting for the next.
                zvTest::MessageCapture capture;
                const Lexed got = lexAll(c.m_input, perRead);
                EXPECT_EQ(got.m_tokens, c.m_tokens) << c.m_name << " per read " << perRead;
                if (c.m_warning)
                {
                    // The error rows share one message id, so only the text tells which rule was
                    // broken.
                    EXPECT_TRUE(capture.hasId(0x02343243)) << c.m_name;
                    EXPECT_TRUE(capture.contains(c.m_warning)) << c.m_name << ": " << capture.text();
                }
                else
                {
                    // This also holds for inputs that stop early with LEX_END, such as "<?xml ?":
                    // they end quietly.
                    EXPECT_TRUE(capture.lines().empty()) << c.m_name << ": " << capture.text();
                }
            }
        }
    }

    TEST(zvXmlLexAnalyzer, LexemeTexts)
    {
        const Lexed decl = lexAll("<?xml version=\"1.0\"?>");
        // White space inside a tag yields no token, a string keeps its quotes, and LEX_END has an
        // empty lexeme.
        EXPECT_EQ(decl.m_texts, (std::vector<std::string>{"<?", "xml", "version", "=", "\"1.0\"", "?>", ""}));

        const Lexed escaped = lexAll("<a \"a\\\"b\">");
        ASSERT_EQ(escaped.m_tokens[2], L::LEX_STRING);
        // The lexer does not resolve the escape. The six bytes are quote, a, backslash, quote, b,
        // quote.
        EXPECT_EQ(escaped.m_texts[2], "\"a\\\"b\"");
        EXPECT_EQ(escaped.m_texts[2].size(), 6u);

        // An escaped line break stays in the string, with a warning.
        {
            zvTest::MessageCapture capture;
            const Lexed broken = lexAll("<a \"x\\\ny\">");
            EXPECT_EQ(broken.m_tokens,
                      (std::vector<int>{L::LEX_LT, L::LEX_NAME, L::LEX_STRING, L::LEX_GT, L::LEX_END}));
            EXPECT_EQ(broken.m_texts[2], "\"x\\\ny\"");
            EXPECT_TRUE(capture.hasId(0x00242342));
        }

        // The comment ends at the last three bytes of "--->".
        const Lexed comment = lexAll("<!-- c --->x");
        EXPECT_EQ(comment.m_texts[0], "<!-- c --->");
        EXPECT_EQ(comment.m_texts[1], "x");

        // A ">" outside tags is ordinary text; white space splits text.
        const Lexed text = lexAll(" a>b \r\n<c>");
        // Outside tags, a run of white space is one token, so the blank and the line break after
        // "a>b" come back together.
        EXPECT_EQ(text.m_texts, (std::vector<std::string>{" ", "a>b", " \r\n", "<", "c", ">", ""}));

        // A skipped "?" belongs to no token.
        const Lexed skipped = lexAll("<a ?b>");
        EXPECT_EQ(skipped.m_texts[1], "a");
        EXPECT_EQ(skipped.m_texts[2], "b");
    }

    TEST(zvXmlLexAnalyzer, LargeDocumentThroughOneByteReads)
    {
        // Long enough to compact the window many times, with lexemes straddling refills.
        std::string doc = "<root>";
        std::vector<std::string> values;
        for (int i = 0; i < 400; ++i)
        {
            // Multiplying by 7919 varies the number of digits from 1 (0) to 7 (3159681), so lexeme
            // lengths differ and their positions shift against the buffer limits.
            values.push_back("value_" + std::to_string(i * 7919));
            doc += "<item name=\"" + values.back() + "\">text" + std::to_string(i) + "</item>\n";
        }
        doc += "</root>";
        ASSERT_GT(doc.size(), 8u * 1024u);

        zvXmlTest::Owned<zvXmlTest::TextReader> reader(new zvXmlTest::TextReader(doc, 1));
        L lex(reader.get());
        zvParserBuffer& b = lex.getBuffer();
        size_t nextValue = 0;
        int maxConsumed = 0;
        bool compacted = false;
        for (;;)
        {
            // Noted before the release, which may move the buffer start back to 0 and so change
            // what the offsets count from.
            const int lexemeStart = b.getLexemeStart();
            b.releaseConsumed();
            // Exactly 1024 does not compact yet. A lexeme start of 1000 only moves the buffer
            // start to 1000, while 1030 brings it back to 0.
            if (lexemeStart > 1024)
            {
                EXPECT_EQ(b.getBufferStart(), 0);
                compacted = true;
            }
            else
            {
                EXPECT_EQ(b.getBufferStart(), lexemeStart);
            }
            maxConsumed = zvMax2(maxConsumed, b.getBufferStart());
            const L::Token t = lex.nextToken();
            ASSERT_NE(t, L::LEX_ERROR);
            if (t == L::LEX_END)
                break;
            if (t == L::LEX_STRING)
            {
                // The offsets are taken now; more input is read before they are used.
                const int start = b.getLexemeOffset();
                const int end = b.getCursorOffset();
                b.ensureAvailable(64);
                // The view is built after the extra read, so the check fails if that read shifts
                // what the saved offsets refer to.
                const zvSubString s = b.getSubString(start, end);
                ASSERT_LT(nextValue, values.size());
                EXPECT_EQ(std::string(s.m_start, size_t(s.getLength())), "\"" + values[nextValue] + "\"");
                ++nextValue;
            }
        }
        EXPECT_EQ(nextValue, values.size());
        EXPECT_TRUE(compacted);
        // Discarded only once more than 1 KiB is free, and then all at once.
        EXPECT_LE(maxConsumed, 1024);
        // Lexemes here are at most 15 bytes long, so the buffer start climbs in small steps and
        // must pass 900 before a compaction. A lower maximum would mean that input is moved too
        // often.
        EXPECT_GT(maxConsumed, 900);
        // Even when one byte arrives per read, the buffer must keep asking for at least 256.
        for (int r : reader->m_requests)
            EXPECT_GE(r, 256);
    }
} // namespace
