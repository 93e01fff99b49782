// The XML readers over outside bytes: the stream parser advanced to the end
// or its first error, with every attribute and text put through the number
// and entity conversions, and the DOM parser reading a whole document. The
// first byte chooses how many bytes a read hands out, so that refills land
// inside every kind of lexeme.

#include "../zvFuzzTarget.h"

#include <Common/Serialize/Util/Xml/zvXmlParser.h>
#include <Common/Serialize/Util/Xml/zvXmlStreamParser.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Io/Reader/zvStreamReader.h>

#include <algorithm>
#include <string>

namespace
{
    /// Reads an exact-size copy of the input in pieces of at most m_piece bytes.
    class PieceReader : public zvStreamReader
    {
    public:
        // The piece size must be positive, or read would hand out nothing while bytes remain;
        // makeReader replaces a zero for that reason.
        PieceReader(const std::uint8_t* data, std::size_t size, int piece) : m_bytes(data, data + size), m_piece(piece)
        {
        }
        // Turns false as soon as the last byte is consumed, and is false from the start for empty
        // input.
        bool isOk() const override { return m_pos < m_bytes.size(); }
        // A short count does not mean the end: with pieces of 7, a request for 64 bytes gets 7
        // while at least that many remain.
        int read(void* buf, int nbytes) override
        {
            const int n = available(std::min(nbytes, m_piece));
            std::copy_n(m_bytes.data() + m_pos, n, static_cast<std::uint8_t*>(buf));
            m_pos += std::size_t(n);
            return n;
        }
        // Not limited by the piece size, and neither is peek; only read is cut into pieces.
        int skip(int nbytes) override
        {
            const int n = available(nbytes);
            m_pos += std::size_t(n);
            return n;
        }
        int peek(void* buf, int nbytes) override
        {
            const int n = available(nbytes);
            std::copy_n(m_bytes.data() + m_pos, n, static_cast<std::uint8_t*>(buf));
            return n;
        }

    private:
        // Clamps a request to the bytes left, and a negative one to 0. Every advance of m_pos goes
        // through here, so it cannot pass the end.
        int available(int n) const { return std::max(0, std::min(n, int(m_bytes.size() - m_pos))); }

        zvFuzz::Bytes m_bytes;
        int m_piece;
        std::size_t m_pos = 0;
    };

    // The caller owns the reference of the returned reader. Empty input gives a reader without
    // bytes.
    PieceReader* makeReader(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        const int piece = in.u8();
        std::size_t got = 0;
        const std::uint8_t* rest = in.rest(got);
        // Zero stands for a piece larger than any input used here, so requests are cut only by the
        // end of the data; 1 to 255 are taken as they are.
        return new PieceReader(rest, got, piece == 0 ? 1 << 30 : piece);
    }

    // Most results are ignored on purpose: arbitrary text may fail to convert, and what matters is
    // that the attempt stays within the span.
    void convert(const zvSubString& s)
    {
        zvFuzz::require(s.getLength() >= 0, "span order");
        zvInt64 i;
        zvXmlStreamParser::parseInt(s, i);
        int sign;
        zvUint64 u;
        zvXmlStreamParser::parseUnsigned(s, sign, u);
        // An empty span is kept from parseReal, while the other conversions have to accept it.
        if (s.getLength() > 0)
        {
            float f;
            zvXmlStreamParser::parseReal(s, f);
        }
        zvStringBuf decoded;
        const bool has = zvXmlStreamParser::hasEntities(s);
        // Decoding comes first in the condition so that it also runs on text with entities. The
        // check compares lengths, not characters.
        if (zvXmlStreamParser::decodeString(s, decoded).isSuccess() && !has)
        {
            zvFuzz::require(decoded.getLength() == s.getLength(), "text without entities decodes to itself");
        }
    }

    // Copies the span, so the result no longer depends on the parser's buffers. A null start gives
    // an empty string, as std::string must not be built from a null pointer.
    std::string text(const zvSubString& s)
    {
        return s.m_start ? std::string(s.m_start, std::size_t(s.getLength())) : std::string();
    }

    /// Every token with its name, attributes and text, up to the end or the first error.
    std::string tokensOf(PieceReader* reader)
    {
        std::string out;
        {
            // The parser's scope closes before the reader's reference, which this function takes
            // over, is dropped.
            zvXmlStreamParser parser(reader);
            for (;;)
            {
                const zvXmlStreamParser::Token t = parser.advance();
                out += char('0' + t);
                out += text(parser.getBlockName());
                const zvArray<const char*>& keys = parser.getKeys();
                for (int k = 0; k < keys.getSize(); ++k)
                {
                    zvSubString value;
                    parser.getAttribute(keys[k], value);
                    out += std::string(" ") + keys[k] + "=" + text(value);
                }
                if (t == zvXmlStreamParser::TOKEN_TEXT || t == zvXmlStreamParser::TOKEN_SPACE)
                {
                    out += "|" + text(parser.getText());
                }
                out += '\n';
                // Tested after the token has been appended, so two runs compare equal only if they
                // also end in the same way.
                if (t == zvXmlStreamParser::TOKEN_ERROR || t == zvXmlStreamParser::TOKEN_END_OF_STREAM)
                {
                    break;
                }
            }
        }
        reader->removeReference();
        return out;
    }

    void runStreamParser(const std::uint8_t* data, std::size_t size)
    {
        // Read in large blocks, most tokens come straight from the parser's
        // window; one byte at a time, the lexer reads them all.
        if (size > 0)
        {
            // makeReader uses up the first byte as the piece size, and data + 1 skips it by hand,
            // so both parsers see the same document. Empty input has no such byte and is left out.
            zvFuzz::require(tokensOf(makeReader(data, size)) == tokensOf(new PieceReader(data + 1, size - 1, 1)),
                            "the same tokens whatever the pieces read");
        }

        PieceReader* reader = makeReader(data, size);
        {
            zvXmlStreamParser parser(reader);
            // Every token but the last consumes at least one byte.
            for (std::size_t n = 0;; ++n)
            {
                // Turns a parser that stops advancing into a failure instead of a hang. For size 3
                // the document has 2 bytes, so the last token comes at n = 2 at the latest, within
                // the limit of 4.
                zvFuzz::require(n <= size + 1, "tokens outnumber the bytes");
                const zvXmlStreamParser::Token t = parser.advance();
                if (t == zvXmlStreamParser::TOKEN_ERROR || t == zvXmlStreamParser::TOKEN_END_OF_STREAM)
                {
                    break;
                }
                if (t == zvXmlStreamParser::TOKEN_TEXT || t == zvXmlStreamParser::TOKEN_SPACE)
                {
                    convert(parser.getText());
                    continue;
                }
                convert(parser.getBlockName());
                const zvArray<const char*>& keys = parser.getKeys();
                for (int k = 0; k < keys.getSize(); ++k)
                {
                    zvSubString value;
                    // Also holds for an element that repeats an attribute, such as b=\"7\" b=\"8\"
                    // in the seed document.
                    zvFuzz::require(parser.getAttribute(keys[k], value).isSuccess(), "listed key is found");
                    convert(value);
                    // Converts the value again without its first and last character, so a quoted
                    // \"12\" is also tried as the bare number 12. A length of 2 leaves an empty
                    // span, which convert accepts.
                    if (value.getLength() >= 2)
                    {
                        convert(zvSubString(value.m_start + 1, value.getLength() - 2));
                    }
                    zvInt32 i;
                    parser.getIntAttribute(keys[k], i);
                    float f;
                    parser.getRealAttribute(keys[k], f);
                }
            }
        }
        reader->removeReference();
    }

    // Success and failure each carry a duty: a failed read must leave an error text, and a
    // successful one a root that is a start element. The parser and tree end before the reader is
    // released.
    void runDom(const std::uint8_t* data, std::size_t size)
    {
        PieceReader* reader = makeReader(data, size);
        {
            zvXmlParser parser;
            zvXmlParser::Tree tree;
            if (parser.readDocument(tree, reader).isFailure())
            {
                zvFuzz::require(parser.lastErrorText() != ZV_NULL, "a failure says why");
            }
            else
            {
                // The root is tested first, so getValue is not asked about a missing one.
                zvFuzz::require(tree.getRoot() && tree.getValue(tree.getRoot())->asStart(), "the root is an element");
            }
        }
        reader->removeReference();
    }

    // Puts the piece size in front of the text, where makeReader looks for it.
    void addText(std::vector<zvFuzz::Bytes>& out, zvUint8 piece, const std::string& text)
    {
        zvFuzz::SeedWriter w;
        w.u8(piece).bytes(text.data(), text.size());
        out.push_back(w.m_bytes);
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        // One document that covers a header, a comment, named and numeric entities, float
        // spellings beyond plain decimals, decimal, leading-zero and hexadecimal integers, empty
        // elements and a repeated attribute.
        const std::string tagfile =
            "<?xml version=\"1.0\" encoding=\"ascii\"?>\n"
            "<!-- generated -->\n"
            "<zvpackfile classversion=\"11\" contentsversion=\"zv_2014.1.0-r1\" toplevelobject=\"#0001\">\n"
            "\t<zvsection name=\"__data__\">\n"
            "\t\t<zvobject name=\"#0001\" class=\"zvRootLevelContainer\" signature=\"0x2772c11e\">\n"
            "\t\t\t<zvparam name=\"namedVariants\" numelements=\"2\">\n"
            "\t\t\t\t<zvobject><zvparam name=\"name\">a &amp; b &#65;</zvparam>\n"
            "\t\t\t\t<zvparam name=\"v\">(1.5 -2 x3f800000 1.#INF00 -1.#IND00 1e+10.0)</zvparam>\n"
            "\t\t\t\t<zvparam name=\"n\">-12 010 0x1F</zvparam></zvobject>\n"
            "\t\t\t\t<e/><f a=\"x3FF0000000000000\" b=\"7\" b=\"8\" />\n"
            "\t\t\t</zvparam>\n"
            "\t\t</zvobject>\n"
            "\t</zvsection>\n"
            "</zvpackfile>\n";
        // The same document four times, so that refills fall at different places in it; 0 leaves
        // the reads uncut.
        for (zvUint8 piece : {0, 1, 7, 32})
        {
            addText(out, piece, tagfile);
        }
        // Mostly unfinished or mismatched markup. The entity 9216 is 0x2400, which does not fit in
        // one byte and whose low byte is zero.
        const char* broken[] = {"<a x>",          "<a x=\"1",      "<!-- c",         "<?xml ?",       "<a-b>",
                                "<a>&#9216;</a>", "<a>&#x41;</a>", "<r><a></b></r>", "<a \"x\\\"\">", "text<r/>"};
        for (const char* b : broken)
        {
            // In pieces of 3, \"<!-- c\" arrives as \"<!-\" and \"- c\", so even these short texts
            // are split inside a lexeme.
            addText(out, 3, b);
        }
    }
} // namespace

ZV_FUZZ_TARGET(xmlStreamParser, runStreamParser, seeds);
ZV_FUZZ_TARGET(xmlDom, runDom, seeds);
