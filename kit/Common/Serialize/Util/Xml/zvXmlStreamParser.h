#pragma once

// The pull parser behind the XML tagfile reader: advance, then look at the
// current token (a declaration, a start, empty or end tag, a text or space
// run, an error or the end). Only the current token's lexemes are kept, as
// offsets into the lexer's window; attribute values and texts stay spans
// there until the next advance, and only attribute names are copied (for the
// name lookup). Comments are skipped; the parser never resynchronises after
// an error.

#include <Common/Serialize/Util/Xml/zvXmlLexAnalyzer.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>

#include <cstring>

class zvOstream;
class zvStringBuf;

class zvXmlStreamParser : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvXmlStreamParser)

    enum Token
    {
        /// "<?" name { name "=" string } "?>"
        TOKEN_DECLARATION = 0,
        /// "<" name { name "=" string } ">"
        TOKEN_BLOCK_START = 1,
        /// "<" name { name "=" string } "/" ">"
        TOKEN_BLOCK_EMPTY = 2,
        /// "<" "/" name ">"
        TOKEN_BLOCK_END = 3,
        TOKEN_TEXT = 4,
        TOKEN_SPACE = 5,
        /// Any other sequence, or a lexical error.
        TOKEN_ERROR = 6,
        TOKEN_END_OF_STREAM = 7
    };

    /// A lexeme as offsets from the window's first needed byte, end exclusive.
    struct SubString
    {
        int m_start;
        int m_end;
    };

    /// The lexer's buffer takes a reference on reader.
    explicit zvXmlStreamParser(zvStreamReader* reader);
    ~zvXmlStreamParser() override;

    /// Parses the next token; the spans of the previous one become invalid.
    ZV_FORCE_INLINE Token advance()
    {
        m_keys.clear();
        m_lex.getBuffer().releaseConsumed();
        m_lexemes.clear();
        Token result;
        if (m_lex.getState() != 0 || !scanBuffered(result))
        {
            result = advanceByLexer();
        }
        m_token = result;
        return result;
    }
    ZV_FORCE_INLINE Token getToken() const { return m_token; }

    /// The tag name of the current tag or declaration; empty when there is none.
    ZV_FORCE_INLINE zvSubString getBlockName() const
    {
        return m_lexemes.isEmpty() ? zvSubString() : span(m_lexemes[0]);
    }
    /// The whole run of a text or space token, entities not decoded.
    ZV_FORCE_INLINE zvSubString getText() const
    {
        const zvParserBuffer& b = m_lex.getBuffer();
        return b.getSubString(b.getLexemeOffset(), b.getCursorOffset());
    }
    /// The value of the attribute, both quotes included.
    ZV_FORCE_INLINE zvResult getAttribute(const char* name, zvSubString& valueOut) const;
    bool hasAttribute(const char* name) const;
    /// The quoted decimal value; out untouched when the attribute is missing or
    /// not quoted, 0 when the text between the quotes is not a number.
    zvResult getIntAttribute(const char* name, zvInt32& valueOut) const;
    /// The quoted real value; out written only on success.
    zvResult getRealAttribute(const char* name, float& valueOut) const;

    /// Optional "-" and decimal digits, nothing else, within 64 bits.
    static zvResult parseInt(const zvSubString& str, zvInt64& valueOut);
    /// Optional "-" (sign -1), then "0x" and hexadecimal digits or decimal digits.
    static zvResult parseUnsigned(const zvSubString& str, int& signOut, zvUint64& valueOut);
    /// Decimal or special text, or "x" and the 8 hex digits of a float's bits or
    /// the 16 of a double's (narrowed to the nearest float).
    static zvResult parseReal(const zvSubString& str, float& valueOut);
    static bool hasEntities(const zvSubString& str);
    /// The five named entities and decimal references up to 255; anything else
    /// fails, leaving what was decoded before it.
    static zvResult decodeString(const zvSubString& str, zvStringBuf& out);

    /// Writes the rest of the document back as XML text.
    void dump(zvOstream& os);

    /// Attribute names of the current tag, in document order (repeats included).
    ZV_FORCE_INLINE const zvArray<const char*>& getKeys() const { return m_keys; }

private:
    friend struct zvSerializeTrackerLayouts;
    /// A token wholly in the window and free of the lexer's rare paths; false,
    /// nothing moved, for the lexer to read it.
    bool scanBuffered(Token& out);
    /// The next token from the lexer's tokens.
    Token advanceByLexer();
    Token parseTag();
    Token parseDeclaration();
    /// False, the lexemes and keys emptied and reported, when a block is refused.
    bool pushSpan(int start, int end);
    bool pushLexeme();
    bool buildAttributes();
    void failOutOfMemory();
    ZV_FORCE_INLINE zvSubString span(const SubString& s) const
    {
        return m_lex.getBuffer().getSubString(s.m_start, s.m_end);
    }
    void writeTag(zvOstream& os) const;

    /// Attribute names (in m_keyStorage); the value of key k is m_lexemes[2k + 2].
    zvArray<const char*> m_keys;
    /// The current tag's attribute names, each followed by a 0.
    zvArray<char> m_keyStorage;
    zvXmlLexAnalyzer m_lex;
    /// [0] the tag name, then each attribute's name and its quoted value.
    zvArray<SubString> m_lexemes;
    Token m_token;
};

ZV_FORCE_INLINE zvResult zvXmlStreamParser::getAttribute(const char* name, zvSubString& valueOut) const
{
    // A tag has a handful of attributes: a scan beats building a table per tag.
    // The last of repeated names counts. Lengths are compared first, from the
    // name lexemes, so most keys cost no string compare; inline, a literal
    // name's length and compare fold into the caller.
    const int len = int(std::strlen(name));
    for (int k = m_keys.getSize() - 1; k >= 0; --k)
    {
        const int index = 2 * k + 2;
        const SubString& key = m_lexemes[2 * k + 1];
        if (key.m_end - key.m_start == len && std::memcmp(m_keys[k], name, size_t(len)) == 0 &&
            index < m_lexemes.getSize())
        {
            valueOut = span(m_lexemes[index]);
            return ZV_SUCCESS;
        }
    }
    return ZV_FAILURE;
}
