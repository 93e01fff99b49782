/*
 * Reads XML from a stream as start, end and text nodes, and builds trees from them. readNode
 * delivers one node at a time by peeking a small window and skipping only what it has used;
 * readSubtree calls it until the element it was given is closed, and readDocument does the same
 * for the first element of a stream. An empty element yields two nodes, the second of which waits
 * in m_pendingNodes for the next readNode call. Failures are returned as results, with a message
 * in m_lastError, and refused heap growth is noticed by comparing sizes or testing for null.
 */
#include <Common/Serialize/Util/Xml/zvXmlParser.h>

#include <Common/Serialize/Util/Xml/zvParserBuffer.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Reader/zvStreamReader.h>

#include <cstring>

namespace
{
    // The most bytes looked at in one peek; longer runs take several rounds. It must be at least
    // 4, or readNode could not recognize "<!--".
    const int PEEK_SIZE = 32;
    const char* const OUT_OF_MEMORY = "Out of memory";

    /// Appends n bytes; false, with the array as it was, when its growth is refused.
    bool appendAll(zvArray<char>& a, const char* p, int n)
    {
        const int before = a.getSize();
        a.append(p, n);
        return a.getSize() == before + n;
    }

    enum ReadResult
    {
        READ_OK,
        /// The stream ended first.
        READ_END,
        /// The heap refused the room for what was read.
        READ_REFUSED
    };

    /// Skips to just past the next ">", collecting what lies before it (the
    /// "<" included) when collect is set.
    ReadResult readToGreater(zvStreamReader* reader, zvArray<char>* collect)
    {
        char buf[PEEK_SIZE];
        for (;;)
        {
            const int n = reader->peek(buf, PEEK_SIZE);
            if (n <= 0)
            {
                ZV_WARN(0x7BDE7263, "Premature EOF.");
                return READ_END;
            }
            const char* gt = static_cast<const char*>(std::memchr(buf, '>', size_t(n)));
            const int take = gt ? int(gt - buf) : n;
            // The bytes are stored before they are skipped, so a refusal leaves them in the
            // stream.
            if (collect && !appendAll(*collect, buf, take))
            {
                return READ_REFUSED;
            }
            // The ">" is skipped but not collected: with it at index 5, five bytes are appended
            // and six are skipped.
            reader->skip(gt ? take + 1 : take);
            if (gt)
            {
                return READ_OK;
            }
        }
    }

    /// Appends the bytes up to the next "<", which stays in the stream. False when the room is refused.
    bool readText(zvStreamReader* reader, zvArray<char>& text)
    {
        char buf[PEEK_SIZE];
        for (;;)
        {
            const int n = reader->peek(buf, PEEK_SIZE);
            if (n <= 0)
            {
                // The end of the stream is no failure here; readNode meets it again at its next
                // peek and reports it there.
                return true;
            }
            const char* lt = static_cast<const char*>(std::memchr(buf, '<', size_t(n)));
            const int take = lt ? int(lt - buf) : n;
            if (!appendAll(text, buf, take))
            {
                return false;
            }
            reader->skip(take);
            if (lt)
            {
                return true;
            }
        }
    }

    /// Skips a comment from its "<!--" through "-->". The hyphen count stays
    /// at two across further hyphens, so "--->" and "<!-->" close too.
    void skipComment(zvStreamReader* reader)
    {
        char buf[PEEK_SIZE];
        // Lives outside the loop, so a "-->" split between two peeks is still recognized.
        int dashes = 0;
        // The "<" and "!" of the opener carry no hyphens.
        reader->skip(2);
        for (;;)
        {
            const int n = reader->peek(buf, PEEK_SIZE);
            if (n <= 0)
            {
                ZV_WARN(0x7BDE7263, "Premature EOF.");
                return;
            }
            for (int i = 0; i < n; ++i)
            {
                if (buf[i] == '-')
                {
                    dashes = zvMin2(dashes + 1, 2);
                }
                else if (buf[i] == '>' && dashes == 2)
                {
                    reader->skip(i + 1);
                    return;
                }
                else
                {
                    dashes = 0;
                }
            }
            reader->skip(n);
        }
    }

    /// Rewrites text[0, len) in place with its entities decoded; the new
    /// length, or -1 after a warning. The text is zero-terminated at len.
    int decodeEntitiesInPlace(char* text, int len)
    {
        const char* src = text;
        const char* end = text + len;
        char* dst = text;
        while (src < end)
        {
            if (*src != '&')
            {
                *dst++ = *src++;
                continue;
            }
            const char* semi = static_cast<const char*>(std::memchr(src, ';', size_t(end - src)));
            if (!semi)
            {
                ZV_WARN(0x4687F511, "Invalid entity '" << (src + 1) << "'");
                return -1;
            }
            const char* body = src + 1;
            const int bodyLen = int(semi - body);
            if (bodyLen > 0 && body[0] == '#')
            {
                // Decimal digits only: a hexadecimal or empty reference is not
                // read as 0, and a value that needs more than a byte is refused.
                const int digits = bodyLen - 1;
                // At most nine digits are accepted, so value cannot overflow its 32 bits. For
                // "&#65;" bodyLen is 3 and digits is 2; value goes from 6 to 65, and the byte 'A'
                // is written.
                bool ok = digits > 0 && digits < 10;
                zvUint32 value = 0;
                for (int i = 1; ok && i <= digits; ++i)
                {
                    ok = body[i] >= '0' && body[i] <= '9';
                    value = value * 10 + zvUint32(body[i] - '0');
                }
                if (!ok)
                {
                    ZV_WARN(0x5D0C3135, "Invalid numeric entity '" << (src + 1) << "'");
                    return -1;
                }
                if (value > 255)
                {
                    ZV_WARN(0x3BBC92B0, "Truncated numeric entity '" << int(value) << "'");
                    return -1;
                }
                *dst++ = char(value);
                src = semi + 1;
                continue;
            }
            struct Named
            {
                const char* m_name;
                int m_len;
                char m_char;
            };
            static const Named s_named[] = {
                {"lt", 2, '<'}, {"gt", 2, '>'}, {"amp", 3, '&'}, {"quot", 4, '"'}, {"apos", 4, '\''},
            };
            const Named* match = ZV_NULL;
            for (const Named& named : s_named)
            {
                // The body ends at the ";" and not at a 0, so the lengths are compared before the
                // bytes. Names are case-sensitive: "&LT;" is unknown.
                if (bodyLen == named.m_len && std::memcmp(body, named.m_name, size_t(bodyLen)) == 0)
                {
                    match = &named;
                    break;
                }
            }
            if (!match)
            {
                ZV_WARN(0x20D1742C, "Unknown entity '" << (src + 1) << "'");
                return -1;
            }
            *dst++ = match->m_char;
            src = semi + 1;
        }
        *dst = 0;
        return int(dst - text);
    }

    enum DecodeResult
    {
        DECODE_OK,
        /// An entity did not decode (warned).
        DECODE_BAD,
        /// The heap refused the room.
        DECODE_REFUSED
    };

    /// Decodes [s, e) into an owned string.
    DecodeResult decodedString(const char* s, const char* e, zvStringPtr& out)
    {
        zvArray<char> buf;
        buf.setSize(int(e - s) + 1);
        if (buf.getSize() != int(e - s) + 1)
        {
            return DECODE_REFUSED;
        }
        std::memcpy(buf.begin(), s, size_t(e - s));
        buf[int(e - s)] = 0;
        const int len = decodeEntitiesInPlace(buf.begin(), int(e - s));
        if (len < 0)
        {
            return DECODE_BAD;
        }
        out.set(buf.begin(), len);
        return out.cString() ? DECODE_OK : DECODE_REFUSED;
    }

    enum AttributeResult
    {
        ATTRIBUTES_OK,
        /// A warning was sent; the attributes read so far stay.
        ATTRIBUTES_SYNTAX_ERROR,
        /// An entity did not decode.
        ATTRIBUTES_BAD_ENTITY,
        /// The heap refused the room for an attribute.
        ATTRIBUTES_REFUSED
    };

    AttributeResult parseAttributePairs(const char* p, const char* end, zvArray<zvXmlParser::Attribute>& out);

    /// Reads name="value" pairs from [p, end), which is zero-terminated at end.
    AttributeResult parseAttributes(const char* p, const char* end, zvArray<zvXmlParser::Attribute>& out)
    {
        // A refused copy found below takes precedence over whatever result the pairs gave, even a
        // syntax error that the caller would tolerate.
        const AttributeResult r = parseAttributePairs(p, end, out);
        // The list holds copies of the texts, made again as it grows, and any of them can be refused.
        for (int i = 0; i < out.getSize(); ++i)
        {
            if (!out[i].name.cString() || !out[i].value.cString())
            {
                return ATTRIBUTES_REFUSED;
            }
        }
        return r;
    }

    // For b = "1&lt;2" the name is "b" and the value "1<2"; white space around the "=" is skipped.
    // Each pair is appended only once it is complete, so an error leaves the pairs before it in
    // out.
    AttributeResult parseAttributePairs(const char* p, const char* end, zvArray<zvXmlParser::Attribute>& out)
    {
        for (;;)
        {
            while (p < end && zvParserBuffer::isSpace(*p))
            {
                ++p;
            }
            if (p == end)
            {
                return ATTRIBUTES_OK;
            }
            const char* nameStart = p;
            // The name ends at white space or "=". Reaching the end here means an attribute
            // without a value, which is a syntax error.
            while (p < end && !zvParserBuffer::isSpace(*p) && *p != '=')
            {
                ++p;
            }
            if (p == end)
            {
                ZV_WARN(0x79A36CF5, "Missing '=' in attribute at '" << nameStart << "'");
                return ATTRIBUTES_SYNTAX_ERROR;
            }
            const char* nameEnd = p;
            while (p < end && zvParserBuffer::isSpace(*p))
            {
                ++p;
            }
            if (p == end || *p != '=')
            {
                ZV_WARN(0x6657B1EC, "Equals must follow attribute name");
                return ATTRIBUTES_SYNTAX_ERROR;
            }
            ++p;
            while (p < end && zvParserBuffer::isSpace(*p))
            {
                ++p;
            }
            if (p == end || *p != '"')
            {
                ZV_WARN(0x6657B1EB, "Quote must follow '='");
                return ATTRIBUTES_SYNTAX_ERROR;
            }
            const char* valueStart = ++p;
            // The value runs to the next double quote. No backslash escapes exist here, so a quote
            // inside a value has to be written as "&quot;".
            const char* quote = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
            if (!quote)
            {
                ZV_WARN(0x76582703, "Missing closing '\"' in attribute at " << valueStart);
                return ATTRIBUTES_SYNTAX_ERROR;
            }
            zvXmlParser::Attribute a;
            DecodeResult d = decodedString(nameStart, nameEnd, a.name);
            if (d == DECODE_OK)
            {
                d = decodedString(valueStart, quote, a.value);
            }
            if (d != DECODE_OK)
            {
                return d == DECODE_BAD ? ATTRIBUTES_BAD_ENTITY : ATTRIBUTES_REFUSED;
            }
            const int before = out.getSize();
            out.pushBack(a);
            if (out.getSize() == before)
            {
                return ATTRIBUTES_REFUSED;
            }

            p = quote + 1;
        }
    }
} // namespace

const char* zvXmlParser::StartElement::findAttribute(const char* attributeName, const char* def) const
{
    // With duplicate names the first attribute wins. def is returned only when no name matches; a
    // matching attribute whose value is null gives null.
    for (int i = 0; i < attributes.getSize(); ++i)
    {
        const char* n = attributes[i].name.cString();
        // strcmp must not see a null, so as soon as either name is null the pointers themselves
        // are compared, and a null name matches only a null name.
        if ((n == ZV_NULL || attributeName == ZV_NULL) ? n == attributeName : std::strcmp(n, attributeName) == 0)
        {
            return attributes[i].value.cString();
        }
    }
    return def;
}

// Turns each run of separators into one space and drops those at both ends: "  a \n b " becomes "a
// b", and with "," as an extra separator "a, b" becomes "a b". Null text is left alone and counts
// as success.
zvResult zvXmlParser::Characters::collapseWhiteSpace(const char* extraSeparators)
{
    const char* src = text.cString();
    if (!src)
    {
        return ZV_SUCCESS;
    }
    const int len = int(std::strlen(src));
    zvArray<char> out;
    out.reserve(len + 1);
    // len + 1 is enough for the unchecked pushes below: every space written stands for at least
    // one separator skipped, and the last byte is for the terminator.
    if (out.getCapacity() < len + 1)
    {
        return ZV_FAILURE;
    }
    bool pendingSpace = false;
    for (const char* p = src; *p; ++p)
    {
        const bool separator = zvParserBuffer::isSpace(*p) || (extraSeparators && std::strchr(extraSeparators, *p));
        if (separator)
        {
            // The space is only noted here and written before the next kept byte, so trailing
            // separators never reach the output. Leading ones are dropped because out is still
            // empty.
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
        {
            out.pushBackUnchecked(' ');
            pendingSpace = false;
        }
        out.pushBackUnchecked(*p);
    }
    out.pushBackUnchecked(0);
    text.set(out.begin(), out.getSize() - 1);
    // A refused copy would leave the text null, read as no text at all.
    return text.cString() || out.getSize() == 1 ? zvResult(ZV_SUCCESS) : zvResult(ZV_FAILURE);
}

zvXmlParser::zvXmlParser() {}

zvXmlParser::~zvXmlParser()
{
    // Releases end nodes that were queued but never handed out by readNode.
    for (int i = 0; i < m_pendingNodes.getSize(); ++i)
    {
        m_pendingNodes[i]->removeReference();
    }
}

// Takes over the caller's reference whether it succeeds or not, so the caller must not release the
// node after a failure.
zvResult zvXmlParser::pushBackNode(Node* node)
{
    const int before = m_pendingNodes.getSize();
    m_pendingNodes.pushBack(node);
    if (m_pendingNodes.getSize() == before)
    {
        node->removeReference();
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

// Decodes the collected bytes in place, so text is used up by the call. The caller owns the
// reference of the node returned; null means failure, with m_lastError set.
zvXmlParser::Node* zvXmlParser::makeText(zvArray<char>& text)
{
    const int len = text.getSize();
    text.pushBack(0);
    if (text.getSize() != len + 1)
    {
        m_lastError = OUT_OF_MEMORY;
        return ZV_NULL;
    }
    const int decoded = decodeEntitiesInPlace(text.begin(), len);
    if (decoded < 0)
    {
        m_lastError = "Bad text";
        return ZV_NULL;
    }
    // A text that decodes to a single zero byte, such as "&#0;", stands for a null string, which
    // keeps it distinct from ordinary text.
    const bool singleZero = decoded == 1 && text[0] == 0;
    Characters* c = new Characters(singleZero ? ZV_NULL : text.begin());
    if (!c || (!singleZero && !c->text.cString()))
    {
        if (c)
        {
            c->removeReference();
        }
        m_lastError = OUT_OF_MEMORY;
        return ZV_NULL;
    }
    return c;
}

// Builds an end node when the text starts with "/", otherwise a start node with its attributes.
// The tag must not be empty, as its first and last bytes are read without a check; readNode
// rejects an empty one beforehand. The caller owns the node returned.
zvXmlParser::Node* zvXmlParser::makeTag(zvArray<char>& tag)
{
    // tag holds the text between "<" and ">".
    int len = tag.getSize();
    tag.pushBack(0);
    if (tag.getSize() != len + 1)
    {
        m_lastError = OUT_OF_MEMORY;
        return ZV_NULL;
    }
    // Taken only after the pushBack, whose growth can move the array.
    char* s = tag.begin();
    if (s[0] == '/')
    {
        zvStringPtr name;
        const DecodeResult d = decodedString(s + 1, s + len, name);
        if (d != DECODE_OK)
        {
            m_lastError = d == DECODE_BAD ? "Bad tag" : OUT_OF_MEMORY;
            return ZV_NULL;
        }
        EndElement* end = new EndElement(name.cString());
        if (!end || !end->name.cString())
        {
            if (end)
            {
                end->removeReference();
            }
            m_lastError = OUT_OF_MEMORY;
            return ZV_NULL;
        }
        return end;
    }
    const bool empty = s[len - 1] == '/';
    if (empty)
    {
        // The slash becomes the new terminator, which parseAttributes needs at its end. len stays
        // at least 1, because a lone "/" was handled as an end tag above. For a b="1"/ the name is
        // "a" and the attributes are read from the space on.
        s[--len] = 0;
    }
    const char* space = static_cast<const char*>(std::memchr(s, ' ', size_t(len)));
    const char* nameEnd = space ? space : s + len;
    zvStringPtr name;
    const DecodeResult d = decodedString(s, nameEnd, name);
    if (d != DECODE_OK)
    {
        m_lastError = d == DECODE_BAD ? "Bad tag" : OUT_OF_MEMORY;
        return ZV_NULL;
    }
    StartElement* start = new StartElement(name.cString());
    if (!start || !start->name.cString())
    {
        if (start)
        {
            start->removeReference();
        }
        m_lastError = OUT_OF_MEMORY;
        return ZV_NULL;
    }
    const AttributeResult attributes = space ? parseAttributes(space, s + len, start->attributes) : ATTRIBUTES_OK;
    // A syntax error is not in this list: the element is kept with the attributes read before the
    // error. A bad entity or a refused allocation discards the whole element.
    if (attributes == ATTRIBUTES_BAD_ENTITY || attributes == ATTRIBUTES_REFUSED)
    {
        start->removeReference();
        m_lastError = attributes == ATTRIBUTES_BAD_ENTITY ? "Bad tag" : OUT_OF_MEMORY;
        return ZV_NULL;
    }
    // Queuing the end is the last step that can fail, so no end node is left waiting for a start
    // that was never returned.
    if (empty)
    {
        // Without its end the empty element would take in the elements that follow it.
        EndElement* end = new EndElement(start->name.cString());
        if (end && !end->name.cString())
        {
            end->removeReference();
            end = ZV_NULL;
        }
        // A refused push releases the end itself.
        if (!end || pushBackNode(end).isFailure())
        {
            start->removeReference();
            m_lastError = OUT_OF_MEMORY;
            return ZV_NULL;
        }
    }
    return start;
}

// Returns the next node, whose reference passes to the caller. Declarations, comments and text
// made up of white space alone are skipped on the way.
zvResult zvXmlParser::readNode(Node*& nodeOut, zvStreamReader* reader)
{
    // Queued nodes go first and need no reader, so the end of an empty element directly follows
    // its start.
    if (!m_pendingNodes.isEmpty())
    {
        nodeOut = m_pendingNodes.back();
        m_pendingNodes.popBack();
        return ZV_SUCCESS;
    }
    nodeOut = ZV_NULL;
    if (!reader || !reader->isOk())
    {
        m_lastError = "End of stream";
        return ZV_FAILURE;
    }
    zvArray<char> text;
    char buf[PEEK_SIZE];
    for (;;)
    {
        const int n = reader->peek(buf, PEEK_SIZE);
        // A lone "<" with nothing after it cannot begin a tag and is treated as the end of the
        // stream.
        if (n <= 0 || (n == 1 && buf[0] == '<'))
        {
            m_lastError = "premature end of stream";
            return ZV_FAILURE;
        }
        if (buf[0] != '<')
        {
            if (!readText(reader, text))
            {
                m_lastError = OUT_OF_MEMORY;
                return ZV_FAILURE;
            }
            // The collected text is kept while the loop goes on, so a comment or declaration does
            // not split it: "a<!-- x -->b" gives one text "ab".
            continue;
        }
        if (n >= 2 && buf[1] == '?')
        {
            // The result can be ignored: if the stream ended inside the declaration, the next peek
            // finds that out.
            readToGreater(reader, ZV_NULL);
            continue;
        }
        if (n >= 4 && std::memcmp(buf, "<!--", 4) == 0)
        {
            skipComment(reader);
            continue;
        }
        if (!text.isEmpty())
        {
            bool allSpace = true;
            for (int i = 0; i < text.getSize() && allSpace; ++i)
            {
                allSpace = zvParserBuffer::isSpace(text[i]);
            }
            if (allSpace)
            {
                text.clear();
                // Nothing has been skipped, so the next round sees the same "<" with no text in
                // front of it and reads the tag.
                continue;
            }
            // The "<" is still in the stream here, so the tag after the text is read by the next
            // call.
            nodeOut = makeText(text);
            return nodeOut ? ZV_SUCCESS : ZV_FAILURE;
        }
        zvArray<char> tag;
        reader->skip(1);
        const ReadResult read = readToGreater(reader, &tag);
        if (read != READ_OK)
        {
            m_lastError = read == READ_END ? "premature end of stream" : OUT_OF_MEMORY;
            return ZV_FAILURE;
        }
        if (tag.isEmpty())
        {
            m_lastError = "Empty tag";
            return ZV_FAILURE;
        }
        nodeOut = makeTag(tag);
        return nodeOut ? ZV_SUCCESS : ZV_FAILURE;
    }
}

// Keeps current at the innermost open element. For <a><b/>t</a>, b is added below a and becomes
// current, its queued end moves current back to a, "t" is added there, and the end of a has no
// parent left, which finishes the read. After a failure the tree keeps the nodes added so far.
zvResult zvXmlParser::readSubtree(StartElement* start, Tree& tree, zvStreamReader* reader)
{
    tree.clear();
    Tree::Iter current = tree.appendChild(ZV_NULL, start);
    if (!current)
    {
        m_lastError = OUT_OF_MEMORY;
        return ZV_FAILURE;
    }
    for (;;)
    {
        Node* node = ZV_NULL;
        if (!current || readNode(node, reader).isFailure())
        {
            if (current)
            {
                StartElement* open = tree.getValue(current)->asStart();
                // Replaces the message that readNode left, so a failed read inside an element is
                // reported as that element's missing end.
                m_lastError.printf("Missing closing tag of '%s'", open ? open->name.cString() : "");
            }
            return ZV_FAILURE;
        }
        switch (node->m_type)
        {
        case NODE_TYPE_START:
        {
            current = tree.appendChild(current, node);
            // Gives up the reference that came from readNode; the tree goes on using the node
            // through its own. The same holds for text below.
            node->removeReference();
            if (!current)
            {
                m_lastError = OUT_OF_MEMORY;
                return ZV_FAILURE;
            }
            break;
        }
        case NODE_TYPE_TEXT:
        {
            // Text does not become current, so current names an element whenever an end tag
            // arrives.
            const Tree::Iter added = tree.appendChild(current, node);
            node->removeReference();
            if (!added)
            {
                m_lastError = OUT_OF_MEMORY;
                return ZV_FAILURE;
            }
            break;
        }
        case NODE_TYPE_END:
        {
            StartElement* open = tree.getValue(current)->asStart();
            const char* endName = node->asEnd()->name.cString();
            if (!open)
            {
                m_lastError.printf("Unexpected end tag '%s'", endName ? endName : "");
                node->removeReference();
                return ZV_FAILURE;
            }
            const char* openName = open->name.cString();
            if (std::strcmp(openName ? openName : "", endName ? endName : "") != 0)
            {
                m_lastError.printf("Expected tag to end '%s' but got '%s'", openName ? openName : "",
                                   endName ? endName : "");
                // Released only after the message is built, since endName points into this node.
                node->removeReference();
                return ZV_FAILURE;
            }
            node->removeReference();
            current = tree.getParent(current);
            // No parent means that the element just closed was the root, so the subtree is
            // complete and the rest of the stream stays unread.
            if (!current)
            {
                return ZV_SUCCESS;
            }
            break;
        }
        default:
            ZV_ASSERT(0x2A64C1D0, 0, "0");
            node->removeReference();
            break;
        }
    }
}

// Declarations, comments and white space may come before the root, as readNode skips them; other
// text or an end tag there is an error. If no start element is found, the tree is left as it was.
zvResult zvXmlParser::readDocument(Tree& tree, zvStreamReader* reader)
{
    Node* node = ZV_NULL;
    if (readNode(node, reader).isFailure())
    {
        return ZV_FAILURE;
    }
    StartElement* start = node->asStart();
    if (!start)
    {
        m_lastError = "Document does not start with an element.";
        node->removeReference();
        return ZV_FAILURE;
    }
    const zvResult r = readSubtree(start, tree, reader);
    // Drops the reference received from readNode; readSubtree leaves it with its caller in every
    // case.
    start->removeReference();
    return r;
}
