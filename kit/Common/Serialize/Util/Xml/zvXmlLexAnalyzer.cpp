/*
 * Splits an XML stream into tokens, one for each nextToken call. A call first commits the lexeme
 * of the call before, then picks one of two scanners by the IN_TAG bit of m_state, which opening
 * tokens set and closing ones clear. The scan helpers move the cursor of the shared buffer over
 * whole runs of bytes and refill it when the window runs out, so a token can span several fills. A
 * caller has to take a token's text from the buffer before it asks for the next token.
 */
#include <Common/Serialize/Util/Xml/zvXmlLexAnalyzer.h>

#include <Common/Base/System/Error/zvError.h>

zvXmlLexAnalyzer::zvXmlLexAnalyzer(zvStreamReader* reader) : m_buffer(reader), m_state(0) {}

zvXmlLexAnalyzer::Token zvXmlLexAnalyzer::nextToken()
{
    m_buffer.commitLexeme();
    return (m_state & IN_TAG) ? lexInsideTag() : lexOutsideTag();
}

zvXmlLexAnalyzer::Token zvXmlLexAnalyzer::lexOutsideTag()
{
    const char c = m_buffer.nextChar();
    if (c == 0)
    {
        return LEX_END;
    }
    if (isCharClass(c, CHAR_SPACE))
    {
        scanSpace();
        return LEX_SPACE;
    }
    if (c == '<')
    {
        const char next = m_buffer.currentChar();
        if (next == '?')
        {
            m_buffer.advance(1);
            m_state |= IN_TAG | IN_DECLARATION;
            return LEX_LT_QUESTION;
        }
        // A "<!" that opens no comment is returned as a plain LEX_LT. A comment leaves m_state
        // alone, so the scan goes on outside a tag after it.
        if (next == '!' && m_buffer.consume("!--"))
        {
            return scanComment();
        }
        m_state |= IN_TAG;
        return LEX_LT;
    }
    scanText();
    return LEX_TEXT;
}

// For <a b="1"> the calls after LEX_LT give LEX_NAME, LEX_NAME, LEX_EQUALS, LEX_STRING and LEX_GT;
// a closing "/>" gives LEX_SLASH, then LEX_GT. The order of tokens is not checked here.
zvXmlLexAnalyzer::Token zvXmlLexAnalyzer::lexInsideTag()
{
    for (;;)
    {
        const char c = m_buffer.nextChar();
        switch (c)
        {
        case 0:
            return LEX_END;
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            scanSpace();
            // Takes the space out of the lexeme, so that the next token's text starts at its own
            // first byte.
            m_buffer.commitLexeme();
            continue;
        case '"':
            return scanString();
        case '/':
            return LEX_SLASH;
        case '=':
            return LEX_EQUALS;
        case '>':
            if (m_state & IN_DECLARATION)
            {
                return reportError("Expecting ?> to close <? section");
            }
            m_state &= ~IN_TAG;
            return LEX_GT;
        case '?':
            if (m_state & IN_DECLARATION)
            {
                // The "?" can be the last byte of the window, so more is read before the byte
                // after it is judged.
                if (m_buffer.getPostSize() == 0 && m_buffer.fill(256) == 0)
                {
                    return LEX_END;
                }
                if (m_buffer.nextChar() == '>')
                {
                    m_state &= ~(IN_TAG | IN_DECLARATION);
                    return LEX_QUESTION_GT;
                }
                // The byte after the "?" may start a token of its own, as the name in "?a" does.
                m_buffer.unread();
            }
            // A skipped "?" is no part of the next token's text.
            m_buffer.commitLexeme();
            continue;
        default:
            if (isCharClass(c, CHAR_NAME_START))
            {
                scanName();
                return LEX_NAME;
            }
            return reportError("Unexpected token");
        }
    }
}

template <int CHAR_CLASS> ZV_FORCE_INLINE void zvXmlLexAnalyzer::scanWhile()
{
    // The class never holds 0, so the scan stops at the buffered end too.
    for (;;)
    {
        char* p = skipCharClass(m_buffer.getCursor(), CHAR_CLASS);
        m_buffer.setCursor(p);
        // A 0 at the buffer's end means the window is used up and is worth a refill; a 0 before it
        // is data and ends the run. The next round starts from the cursor, not from p, so nothing
        // relies on the window staying in place.
        if (*p != 0 || p != m_buffer.getBufferEnd() || m_buffer.fill(256) == 0)
        {
            return;
        }
    }
}

void zvXmlLexAnalyzer::scanSpace()
{
    scanWhile<CHAR_SPACE>();
}

void zvXmlLexAnalyzer::scanName()
{
    scanWhile<CHAR_NAME>();
}

void zvXmlLexAnalyzer::scanText()
{
    m_buffer.unread();
    for (;;)
    {
        char* p = skipOutsideCharClass(m_buffer.getCursor(), CHAR_TEXT_END);
        m_buffer.setCursor(p);
        if (*p != 0)
        {
            // "<" or white space starts the next token.
            return;
        }
        if (p != m_buffer.getBufferEnd())
        {
            // A zero byte in the data ends the text and belongs to it.
            m_buffer.advance(1);
            return;
        }
        if (m_buffer.fill(256) == 0)
        {
            return;
        }
    }
}

zvXmlLexAnalyzer::Token zvXmlLexAnalyzer::scanString()
{
    for (;;)
    {
        char* p = skipOutsideCharClass(m_buffer.getCursor(), CHAR_STRING_STOP);
        m_buffer.setCursor(p);
        const char c = m_buffer.nextChar();
        if (c == '"')
        {
            return LEX_STRING;
        }
        // In "a\"b" this step consumes the inner quote together with its backslash, so only the
        // last quote ends the string. Both bytes stay in the token's text; nothing is unescaped
        // here.
        if (c == '\\')
        {
            if (m_buffer.getPostSize() == 0 && m_buffer.fill(256) == 0)
            {
                break;
            }
            const char escaped = m_buffer.nextChar();
            // Kept, but worth a word: no writer escapes a line break.
            ZV_WARN_IF(escaped == 0xa || escaped == 0xd, 0x00242342, "Escaped line break in a string");
            continue;
        }
        if (c == 0)
        {
            // The end of the input, or a zero byte inside the string.
            break;
        }
    }
    return reportError("Didn't hit terminating \"");
}

zvXmlLexAnalyzer::Token zvXmlLexAnalyzer::scanComment()
{
    // Counting starts after the opener, whose hyphens therefore do not help to close it: "<!---->"
    // is the shortest comment.
    int dashes = 0;
    for (;;)
    {
        const char c = m_buffer.nextChar();
        if (c == 0)
        {
            return reportError("Badly formed comment");
        }
        if (c == '-')
        {
            ++dashes;
        }
        else if (c == '>' && dashes >= 2)
        {
            return LEX_COMMENT;
        }
        else
        {
            dashes = 0;
        }
    }
}

// m_state stays as it is, so the next call goes on in the same mode.
zvXmlLexAnalyzer::Token zvXmlLexAnalyzer::reportError(const char* text)
{
    ZV_WARN(0x02343243, text);
    return LEX_ERROR;
}
