#include <Common/Serialize/Util/Xml/zvXmlParser.h>

#include <Common/Serialize/Util/Xml/zvParserBuffer.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Reader/zvStreamReader.h>

#include <cstring>

namespace
{
    const int PEEK_SIZE = 32;

    /// Skips to just past the next ">", collecting what lies before it (the
    /// "<" included) when collect is set. False when the stream ends first.
    bool readToGreater(zvStreamReader* reader, zvArray<char>* collect)
    {
        char buf[PEEK_SIZE];
        for (;;)
        {
            const int n = reader->peek(buf, PEEK_SIZE);
            if (n <= 0)
            {
                ZV_WARN(0x7BDE7263, "Premature EOF.");
                return false;
            }
            const char* gt = static_cast<const char*>(std::memchr(buf, '>', size_t(n)));
            const int take = gt ? int(gt - buf) : n;
            if (collect)
            {
                collect->append(buf, take);
            }
            reader->skip(gt ? take + 1 : take);
            if (gt)
            {
                return true;
            }
        }
    }

    /// Appends the bytes up to the next "<", which stays in the stream.
    void readText(zvStreamReader* reader, zvArray<char>& text)
    {
        char buf[PEEK_SIZE];
        for (;;)
        {
            const int n = reader->peek(buf, PEEK_SIZE);
            if (n <= 0)
            {
                return;
            }
            const char* lt = static_cast<const char*>(std::memchr(buf, '<', size_t(n)));
            const int take = lt ? int(lt - buf) : n;
            text.append(buf, take);
            reader->skip(take);
            if (lt)
            {
                return;
            }
        }
    }

    /// Skips a comment from its "<!--" through "-->". The hyphen count stays
    /// at two across further hyphens, so "--->" and "<!-->" close too.
    void skipComment(zvStreamReader* reader)
    {
        char buf[PEEK_SIZE];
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

    /// Decodes [s, e) into an owned string; false after a decoding warning.
    bool decodedString(const char* s, const char* e, zvStringPtr& out)
    {
        zvArray<char> buf;
        buf.setSize(int(e - s) + 1);
        if (buf.getSize() != int(e - s) + 1)
        {
            return false;
        }
        std::memcpy(buf.begin(), s, size_t(e - s));
        buf[int(e - s)] = 0;
        const int len = decodeEntitiesInPlace(buf.begin(), int(e - s));
        if (len < 0)
        {
            return false;
        }
        out.set(buf.begin(), len);
        return true;
    }

    enum AttributeResult
    {
        ATTRIBUTES_OK,
        /// A warning was sent; the attributes read so far stay.
        ATTRIBUTES_SYNTAX_ERROR,
        /// An entity did not decode.
        ATTRIBUTES_BAD_ENTITY
    };

    /// Reads name="value" pairs from [p, end), which is zero-terminated at end.
    AttributeResult parseAttributes(const char* p, const char* end, zvArray<zvXmlParser::Attribute>& out)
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
            const char* quote = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
            if (!quote)
            {
                ZV_WARN(0x76582703, "Missing closing '\"' in attribute at " << valueStart);
                return ATTRIBUTES_SYNTAX_ERROR;
            }
            zvXmlParser::Attribute a;
            if (!decodedString(nameStart, nameEnd, a.name) || !decodedString(valueStart, quote, a.value))
            {
                return ATTRIBUTES_BAD_ENTITY;
            }
            out.pushBack(a);
            p = quote + 1;
        }
    }
} // namespace

const char* zvXmlParser::StartElement::findAttribute(const char* attributeName, const char* def) const
{
    for (int i = 0; i < attributes.getSize(); ++i)
    {
        const char* n = attributes[i].name.cString();
        if ((n == ZV_NULL || attributeName == ZV_NULL) ? n == attributeName : std::strcmp(n, attributeName) == 0)
        {
            return attributes[i].value.cString();
        }
    }
    return def;
}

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
    return ZV_SUCCESS;
}

zvXmlParser::zvXmlParser() {}

zvXmlParser::~zvXmlParser()
{
    for (int i = 0; i < m_pendingNodes.getSize(); ++i)
    {
        m_pendingNodes[i]->removeReference();
    }
}

void zvXmlParser::pushBackNode(Node* node)
{
    m_pendingNodes.pushBack(node);
}

zvXmlParser::Node* zvXmlParser::makeText(zvArray<char>& text)
{
    const int len = text.getSize();
    text.pushBack(0);
    if (text.getSize() != len + 1)
    {
        return ZV_NULL;
    }
    const int decoded = decodeEntitiesInPlace(text.begin(), len);
    if (decoded < 0)
    {
        m_lastError = "Bad text";
        return ZV_NULL;
    }
    const bool singleZero = decoded == 1 && text[0] == 0;
    return new Characters(singleZero ? ZV_NULL : text.begin());
}

zvXmlParser::Node* zvXmlParser::makeTag(zvArray<char>& tag)
{
    // tag holds the text between "<" and ">".
    int len = tag.getSize();
    tag.pushBack(0);
    if (tag.getSize() != len + 1)
    {
        return ZV_NULL;
    }
    char* s = tag.begin();
    if (s[0] == '/')
    {
        zvStringPtr name;
        if (!decodedString(s + 1, s + len, name))
        {
            m_lastError = "Bad tag";
            return ZV_NULL;
        }
        return new EndElement(name.cString());
    }
    const bool empty = s[len - 1] == '/';
    if (empty)
    {
        s[--len] = 0;
    }
    const char* space = static_cast<const char*>(std::memchr(s, ' ', size_t(len)));
    const char* nameEnd = space ? space : s + len;
    zvStringPtr name;
    if (!decodedString(s, nameEnd, name))
    {
        m_lastError = "Bad tag";
        return ZV_NULL;
    }
    StartElement* start = new StartElement(name.cString());
    if (space && parseAttributes(space, s + len, start->attributes) == ATTRIBUTES_BAD_ENTITY)
    {
        start->removeReference();
        m_lastError = "Bad tag";
        return ZV_NULL;
    }
    if (empty)
    {
        pushBackNode(new EndElement(start->name.cString()));
    }
    return start;
}

zvResult zvXmlParser::readNode(Node*& nodeOut, zvStreamReader* reader)
{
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
        if (n <= 0 || (n == 1 && buf[0] == '<'))
        {
            m_lastError = "premature end of stream";
            return ZV_FAILURE;
        }
        if (buf[0] != '<')
        {
            readText(reader, text);
            continue;
        }
        if (n >= 2 && buf[1] == '?')
        {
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
                continue;
            }
            nodeOut = makeText(text);
            return nodeOut ? ZV_SUCCESS : ZV_FAILURE;
        }
        zvArray<char> tag;
        reader->skip(1);
        if (!readToGreater(reader, &tag))
        {
            m_lastError = "premature end of stream";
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

zvResult zvXmlParser::readSubtree(StartElement* start, Tree& tree, zvStreamReader* reader)
{
    tree.clear();
    Tree::Iter current = tree.appendChild(ZV_NULL, start);
    for (;;)
    {
        Node* node = ZV_NULL;
        if (!current || readNode(node, reader).isFailure())
        {
            if (current)
            {
                StartElement* open = tree.getValue(current)->asStart();
                m_lastError.printf("Missing closing tag of '%s'", open ? open->name.cString() : "");
            }
            return ZV_FAILURE;
        }
        switch (node->m_type)
        {
        case NODE_TYPE_START:
        {
            current = tree.appendChild(current, node);
            node->removeReference();
            break;
        }
        case NODE_TYPE_TEXT:
            tree.appendChild(current, node);
            node->removeReference();
            break;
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
                node->removeReference();
                return ZV_FAILURE;
            }
            node->removeReference();
            current = tree.getParent(current);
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
    start->removeReference();
    return r;
}
