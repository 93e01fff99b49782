/*
 * Turns the text of a C++ type into a tree of nodes and prints such trees back as text. The text
 * is first split into a fixed array of tokens; a recursive parser then reads a base type and wraps
 * it in a new node for each pointer, reference or array suffix. Template arguments go through the
 * same path and are chained by m_next. All nodes and names belong to the cache, which also keeps
 * the result per expression, failures included. The printer also serves the parser, which uses it
 * to build the scope name of a type nested in a template.
 */
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeParser.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <cstdio>
#include <cstring>

namespace
{
    typedef zvTrackerTypeTreeNode Node;
    typedef zvTrackerTypeTreeParser Parser;

    struct BuiltInName
    {
        const char* m_name;
        Node::Type m_type;
    };

    // 64-bit: long and zvLong are int64, zvUlong is uint64.
    const BuiltInName s_builtInNames[] = {
        {"__int8", Node::TYPE_INT8},       {"__int16", Node::TYPE_INT16},      {"__int32", Node::TYPE_INT32},
        {"__int64", Node::TYPE_INT64},     {"__uint8", Node::TYPE_UINT8},      {"__uint16", Node::TYPE_UINT16},
        {"__uint32", Node::TYPE_UINT32},   {"__uint64", Node::TYPE_UINT64},    {"bool", Node::TYPE_BOOL},
        {"char", Node::TYPE_INT8},         {"double", Node::TYPE_FLOAT64},     {"float", Node::TYPE_FLOAT32},
        {"int", Node::TYPE_INT32},         {"long", Node::TYPE_INT64},         {"short", Node::TYPE_INT16},
        {"void", Node::TYPE_VOID},         {"zvUint8", Node::TYPE_UINT8},      {"zvInt8", Node::TYPE_INT8},
        {"zvUint16", Node::TYPE_UINT16},   {"zvInt16", Node::TYPE_INT16},      {"zvUint32", Node::TYPE_UINT32},
        {"zvInt32", Node::TYPE_INT32},     {"zvUint64", Node::TYPE_UINT64},    {"zvInt64", Node::TYPE_INT64},
        {"zvUlong", Node::TYPE_UINT64},    {"zvLong", Node::TYPE_INT64},       {"zvReal", Node::TYPE_FLOAT32},
        {"zvFloat32", Node::TYPE_FLOAT32}, {"zvDouble64", Node::TYPE_FLOAT64},
    };

    // Indexed by kind minus TYPE_INT8, so the order must follow the enum: TYPE_UINT8 is 8 and
    // TYPE_INT8 is 4, which gives entry 4, uint8. Different spellings of one kind print alike: int
    // and zvInt32 both become int32.
    const char* const s_scalarNames[] = {"int8",   "int16",  "int32",   "int64",   "uint8", "uint16",
                                         "uint32", "uint64", "float32", "float64", "bool",  "void"};

    /// Longest composed name (scope prefix plus identifier) the parser builds.
    constexpr int MAX_NAME = 512;
    /// Type trees nest no deeper than their token count.
    constexpr int MAX_PRINT_DEPTH = Parser::MAX_TOKENS;

    bool isLetter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    bool isDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    // The span must hold at least one character, since the first one is compared before the full
    // match. typeOut is written only on a match.
    bool builtInKind(const zvSubString& name, Node::Type& typeOut)
    {
        for (const BuiltInName& b : s_builtInNames)
        {
            if (b.m_name[0] == name.m_start[0] && name.equalsCString(b.m_name))
            {
                typeOut = b.m_type;
                return true;
            }
        }
        return false;
    }

    /// Output of the printer: a stream or a bounded buffer.
    struct Sink
    {
        zvOstream* m_os = ZV_NULL;
        char* m_buffer = ZV_NULL;
        int m_capacity = 0;
        int m_length = 0;

        void put(const char* s, int n)
        {
            if (n <= 0)
            {
                return;
            }
            if (m_os)
            {
                m_os->write(s, n);
                return;
            }
            // One byte is kept back for the terminator. With a capacity of 8 and 5 characters
            // stored, room is 2, so a third character is dropped and the terminator lands in the
            // last byte.
            const int room = m_capacity - 1 - m_length;
            const int k = n < room ? n : room;
            if (k > 0)
            {
                std::memcpy(m_buffer + m_length, s, size_t(k));
                m_length += k;
                m_buffer[m_length] = 0;
            }
        }
        void put(const char* s) { put(s, int(std::strlen(s))); }
    };

    // Inner types are printed before their suffix, which restores the source order: for Foo*& the
    // root is the reference, its content the pointer, and the recursion writes Foo, then *, then
    // &. A null node, at the root or inside, prints as (Unknown).
    void print(const Node* node, Sink& sink, int depth)
    {
        if (!node || depth > MAX_PRINT_DEPTH)
        {
            sink.put("(Unknown)");
            return;
        }
        switch (node->m_type)
        {
        case Node::TYPE_POINTER:
            print(node->m_contains, sink, depth + 1);
            sink.put("*");
            break;
        case Node::TYPE_REFERENCE:
            print(node->m_contains, sink, depth + 1);
            sink.put("&");
            break;
        case Node::TYPE_CLASS_TEMPLATE:
        {
            sink.put(node->m_name.m_start, node->m_name.getLength());
            sink.put("<");
            int n = 0;
            // Walks the siblings through m_next. The root's own m_next is not followed, because a
            // node that is printed alone may also sit in the argument list of another type.
            for (const Node* arg = node->m_contains; arg && n < MAX_PRINT_DEPTH; arg = arg->m_next, ++n)
            {
                if (n)
                {
                    sink.put(",");
                }
                print(arg, sink, depth + 1);
            }
            sink.put(">");
            break;
        }
        case Node::TYPE_NAMED:
        case Node::TYPE_ENUM:
        case Node::TYPE_CLASS:
            sink.put(node->m_name.m_start, node->m_name.getLength());
            break;
        case Node::TYPE_ARRAY:
        {
            print(node->m_contains, sink, depth + 1);
            char buf[24];
            std::snprintf(buf, sizeof(buf), "[%i]", node->m_dimension);
            sink.put(buf);
            break;
        }
        case Node::TYPE_INT_VALUE:
        {
            char buf[16];
            std::snprintf(buf, sizeof(buf), "%i", node->m_dimension);
            sink.put(buf);
            break;
        }
        default:
            if (node->m_type >= Node::TYPE_INT8 && node->m_type <= Node::TYPE_VOID)
            {
                sink.put(s_scalarNames[node->m_type - Node::TYPE_INT8]);
            }
            else
            {
                sink.put("(Unknown)");
            }
            break;
        }
    }

    // Recursive-descent parser over the tokens without their terminator. m_pos is the index of the
    // next unread token; each method moves it past what it has accepted. After a null result the
    // position has no meaning and the whole parse is given up.
    class ParseState
    {
    public:
        ParseState(const Parser::Token* tokens, int numTokens, zvTrackerTypeTreeCache* cache)
            : m_tokens(tokens), m_num(numTokens), m_pos(0), m_cache(cache)
        {
        }

        bool atEnd() const { return m_pos >= m_num; }
        int consumed() const { return m_pos; }

        // Reads one base type and the suffixes after it. Each suffix wraps the node built so far,
        // so Foo*[4] becomes an array of 4 whose element is a pointer to Foo. Wrappers are new
        // nodes on each parse, so two parses of Foo* share the node of Foo but not that of the
        // pointer.
        const Node* parseFullType()
        {
            const Node* node = parseTerminal("", 0);
            if (!node)
            {
                return ZV_NULL;
            }
            while (m_pos < m_num)
            {
                const int t = m_tokens[m_pos].m_token;
                if (t == Parser::TOKEN_REFERENCE || t == Parser::TOKEN_POINTER)
                {
                    Node* wrap =
                        m_cache->newNode(t == Parser::TOKEN_POINTER ? Node::TYPE_POINTER : Node::TYPE_REFERENCE);
                    if (!wrap)
                    {
                        return ZV_NULL;
                    }
                    wrap->m_contains = const_cast<Node*>(node);
                    node = wrap;
                    m_pos++;
                }
                else if (t == Parser::TOKEN_OPEN_SQUARE)
                {
                    // A dimension must be a literal number: both [] and [N] make the whole type
                    // fail. The range test comes first so that neither lookahead reads past the
                    // tokens.
                    if (m_pos + 2 >= m_num || m_tokens[m_pos + 1].m_token != Parser::TOKEN_INT ||
                        m_tokens[m_pos + 2].m_token != Parser::TOKEN_CLOSE_SQUARE)
                    {
                        return ZV_NULL;
                    }
                    Node* arr = m_cache->newNode(Node::TYPE_ARRAY);
                    if (!arr)
                    {
                        return ZV_NULL;
                    }
                    arr->m_dimension = zvInt32(m_tokens[m_pos + 1].m_string.parseUint());
                    arr->m_contains = const_cast<Node*>(node);
                    node = arr;
                    m_pos += 3;
                }
                else
                {
                    // A comma or closing bracket belongs to the enclosing template, so it is left
                    // unread for parseTemplate. At the top level, parseTypeUncached rejects such a
                    // leftover.
                    break;
                }
            }
            return node;
        }

    private:
        /// prefix + span as a zero-terminated name in buffer; false when too long.
        static bool compose(char* buffer, const char* prefix, int prefixLen, const zvSubString& name)
        {
            const int n = name.getLength();
            // At most 511 characters are accepted, which leaves the last byte of the buffer for
            // the terminator.
            if (prefixLen + n >= MAX_NAME)
            {
                return false;
            }
            std::memcpy(buffer, prefix, size_t(prefixLen));
            std::memcpy(buffer + prefixLen, name.m_start, size_t(n));
            buffer[prefixLen + n] = 0;
            return true;
        }

        // Takes apart the argument chain of a template that failed to parse. Arguments can be
        // canonical nodes that the name map still hands to findNamedType, and they must not keep
        // pointing at siblings from an abandoned list.
        static void unlink(Node* templ)
        {
            Node* arg = templ->m_contains;
            int n = 0;
            while (arg && n++ < Parser::MAX_TOKENS)
            {
                // Read before the field is cleared, or the rest of the chain would be lost.
                Node* next = arg->m_next;
                arg->m_next = ZV_NULL;
                arg = next;
            }
        }

        // Expects m_pos on the opening bracket and leaves it after the closing one. At least one
        // argument is required: for A<> the argument parser meets the closing bracket and returns
        // null. Since the tokenizer emits each > by itself, A<B<Foo>> closes both lists without a
        // space.
        const Node* parseTemplate(const char* name)
        {
            ZV_ASSERT(0x3243A432, m_tokens[m_pos].m_token == Parser::TOKEN_LT, "cur->m_token == TOKEN_LT");
            m_pos++;
            // name lives in the caller's stack buffer, so the node has to point at the cache's
            // copy.
            const char* text = m_cache->getText(name);
            Node* templ = m_cache->newNode(Node::TYPE_CLASS_TEMPLATE);
            if (!text || !templ)
            {
                return ZV_NULL;
            }
            templ->m_name.setFromCString(text);
            Node* last = ZV_NULL;
            for (;;)
            {
                if (m_pos >= m_num)
                {
                    unlink(templ);
                    return ZV_NULL;
                }
                const Node* arg;
                // Integer arguments are handled here because parseTerminal does not accept a
                // number as a type.
                if (m_tokens[m_pos].m_token == Parser::TOKEN_INT)
                {
                    Node* value = m_cache->newNode(Node::TYPE_INT_VALUE);
                    if (value)
                    {
                        value->m_dimension = zvInt32(m_tokens[m_pos].m_string.parseUint());
                    }
                    arg = value;
                    m_pos++;
                }
                else
                {
                    arg = parseFullType();
                }
                // Shared built-in nodes are never linked into a list.
                if (arg && arg->m_type >= Node::TYPE_INT8 && arg->m_type <= Node::TYPE_VOID &&
                    arg == m_cache->getBuiltInType(arg->m_type))
                {
                    // In Pair<int,int> both arguments would otherwise be the same node, and
                    // linking the second behind the first would make it its own successor. The
                    // copy carries the kind alone, which is all a scalar needs.
                    arg = m_cache->newNode(arg->m_type);
                }
                if (!arg)
                {
                    unlink(templ);
                    return ZV_NULL;
                }
                Node* a = const_cast<Node*>(arg);
                if (last)
                {
                    last->m_next = a;
                }
                else
                {
                    templ->m_contains = a;
                }
                // Must happen before the next argument is parsed. In Pair<Foo,Foo> the first Foo
                // still has a null m_next at that point, so the mark alone stops newNamedNode from
                // returning it again for the second.
                m_cache->markLinked(a);
                last = a;
                if (m_pos >= m_num)
                {
                    unlink(templ);
                    return ZV_NULL;
                }
                const int t = m_tokens[m_pos].m_token;
                // The separator is consumed before it is judged: a closing bracket ends the list,
                // a comma leads to the next argument, and anything else fails.
                m_pos++;
                if (t == Parser::TOKEN_GT)
                {
                    return templ;
                }
                if (t != Parser::TOKEN_COMMA)
                {
                    unlink(templ);
                    return ZV_NULL;
                }
            }
        }

        // Reads a type without suffixes. prefix is a scope put before the identifier, empty at
        // first and filled when the method calls itself for a name that follows an argument list.
        // It is passed with its length and needs no terminator.
        const Node* parseTerminal(const char* prefix, int prefixLen)
        {
            if (m_pos >= m_num)
            {
                return ZV_NULL;
            }
            // Stays bound to the first token while m_pos moves on, so tok.m_token and tok.m_value
            // below still refer to the keyword or built-in that chose the case.
            const Parser::Token& tok = m_tokens[m_pos];
            char name[MAX_NAME];
            switch (tok.m_token)
            {
            case Parser::TOKEN_IDENTIFIER:
            case Parser::TOKEN_CLASS:
            {
                Node::Type kind = Node::TYPE_NAMED;
                if (tok.m_token == Parser::TOKEN_CLASS)
                {
                    if (m_pos + 1 >= m_num || m_tokens[m_pos + 1].m_token != Parser::TOKEN_IDENTIFIER)
                    {
                        return ZV_NULL;
                    }
                    // Has no effect when an argument list follows: struct Foo<int> becomes a
                    // TYPE_CLASS_TEMPLATE node like Foo<int>.
                    kind = Node::TYPE_CLASS;
                    m_pos++;
                }
                if (!compose(name, prefix, prefixLen, m_tokens[m_pos].m_string))
                {
                    return ZV_NULL;
                }
                m_pos++;
                const Node* node;
                if (m_pos < m_num && m_tokens[m_pos].m_token == Parser::TOKEN_LT)
                {
                    node = parseTemplate(name);
                }
                else
                {
                    node = m_cache->newNamedNode(kind, name, true);
                }
                if (!node)
                {
                    return ZV_NULL;
                }
                if (m_pos < m_num && (m_tokens[m_pos].m_token == Parser::TOKEN_IDENTIFIER ||
                                      m_tokens[m_pos].m_token == Parser::TOKEN_CLASS))
                {
                    // A name after an argument list: the scope is the printed type.
                    char scope[MAX_NAME];
                    // For A<int>::B the printed scope is A<int32>, so n is 8, the prefix gets 10
                    // characters and the final name is A<int32>::B. A<zvInt32>::B leads to the
                    // same name and thus the same type. The size leaves room for the two colons: a
                    // scope cut at 509 characters gives a prefix of 511, and compose then refuses
                    // any identifier, so a shortened scope cannot end up in a name.
                    const int n = zvTrackerTypeTreeParser::printType(node, scope, MAX_NAME - 2);
                    scope[n] = ':';
                    scope[n + 1] = ':';
                    return parseTerminal(scope, n + 2);
                }
                return node;
            }
            case Parser::TOKEN_ENUM:
            {
                if (m_pos + 1 >= m_num || m_tokens[m_pos + 1].m_token != Parser::TOKEN_IDENTIFIER ||
                    !compose(name, prefix, prefixLen, m_tokens[m_pos + 1].m_string))
                {
                    return ZV_NULL;
                }
                m_pos += 2;
                return m_cache->newNamedNode(Node::TYPE_ENUM, name, true);
            }
            case Parser::TOKEN_BUILT_IN:
                m_pos++;
                return m_cache->getBuiltInType(Node::Type(tok.m_value));
            case Parser::TOKEN_UNSIGNED:
            case Parser::TOKEN_SIGNED:
            {
                // The sign needs a built-in type right after it; unsigned alone is rejected.
                if (m_pos + 1 >= m_num || m_tokens[m_pos + 1].m_token != Parser::TOKEN_BUILT_IN)
                {
                    return ZV_NULL;
                }
                int kind = m_tokens[m_pos + 1].m_value;
                // Signed and unsigned kinds lie in the same order, 4 apart. unsigned short starts
                // as TYPE_INT16, which is 5, and becomes 9, TYPE_UINT16. Kinds outside the tested
                // range, such as float, pass through unchanged.
                const int delta = Node::TYPE_UINT8 - Node::TYPE_INT8;
                if (tok.m_token == Parser::TOKEN_UNSIGNED && kind >= Node::TYPE_INT8 && kind <= Node::TYPE_INT64)
                {
                    kind += delta;
                }
                else if (tok.m_token == Parser::TOKEN_SIGNED && kind >= Node::TYPE_UINT8 && kind <= Node::TYPE_UINT64)
                {
                    kind -= delta;
                }
                m_pos += 2;
                return m_cache->getBuiltInType(Node::Type(kind));
            }
            default:
                return ZV_NULL;
            }
        }

        const Parser::Token* m_tokens;
        const int m_num;
        int m_pos;
        zvTrackerTypeTreeCache* m_cache;
    };
} // namespace

// Splits the span into tokens that point into it, so the text must outlive them. numTokensOut
// stays 0 on failure and otherwise counts the terminator too. Whitespace other than a plain space
// fails.
bool zvTrackerTypeTreeParser::tokenize(const char* start, const char* end, Token* tokens, int& numTokensOut)
{
    int n = 0;
    numTokensOut = 0;
    auto push = [&](int kind, int value, const char* s, const char* e) -> bool
    {
        // The terminator takes a slot as well, so an expression may use at most MAX_TOKENS - 1
        // tokens.
        ZV_ASSERT(ID_TOKEN_LIMIT, n < MAX_TOKENS, "m_numTokens < MAX_TOKENS");
        if (n >= MAX_TOKENS)
        {
            return false;
        }
        tokens[n].m_token = kind;
        tokens[n].m_value = value;
        tokens[n].m_string.m_start = s;
        tokens[n].m_string.m_end = e;
        n++;
        return true;
    };

    const char* p = start;
    bool stop = false;
    while (p < end && !stop)
    {
        const char c = *p;
        int single = -1;
        switch (c)
        {
        case '&':
            single = TOKEN_REFERENCE;
            break;
        case '*':
            single = TOKEN_POINTER;
            break;
        case ',':
            single = TOKEN_COMMA;
            break;
        case '<':
            single = TOKEN_LT;
            break;
        case '>':
            single = TOKEN_GT;
            break;
        case '[':
            single = TOKEN_OPEN_SQUARE;
            break;
        case ']':
            single = TOKEN_CLOSE_SQUARE;
            break;
        default:
            break;
        }
        if (c == ' ')
        {
            p++;
        }
        else if (single >= 0)
        {
            if (!push(single, 0, p, p + 1))
            {
                return false;
            }
            p++;
        }
        else if (c == '(')
        {
            // Drops a parenthesised part with its nested pairs and emits no token: Foo(a(b))*
            // yields Foo and *. If the pair is never closed, the rest of the text is dropped and
            // the tokens so far still count.
            int depth = 1;
            p++;
            while (p < end && depth > 0)
            {
                if (*p == '(')
                {
                    depth++;
                }
                else if (*p == ')')
                {
                    depth--;
                }
                p++;
            }
            stop = depth > 0;
        }
        else if (c == '`')
        {
            // Skips a quoted scope such as `anonymous namespace'. In `anonymous namespace'::Foo
            // the text left over is ::Foo, which then loses its leading colons and becomes the
            // plain name Foo.
            const char* q = p + 1;
            while (q < end && *q != '\'')
            {
                q++;
            }
            // Unclosed: ends at the span, as an unclosed parenthesis does.
            stop = q >= end;
            p = stop ? end : q + 1;
        }
        else if (c == '-' || isDigit(c))
        {
            // A minus sign counts only at the start of a number: -12 is one token, while 1-2 gives
            // the two tokens 1 and -2.
            const char* q = p + 1;
            while (q < end && isDigit(*q))
            {
                q++;
            }
            if (!push(TOKEN_INT, 0, p, q))
            {
                return false;
            }
            p = q;
        }
        else if (c == ':' || c == '_' || isLetter(c))
        {
            // Colons are part of a name, so N::Foo is a single identifier and its scope is not
            // split off.
            const char* q = p + 1;
            while (q < end && (*q == ':' || *q == '_' || isLetter(*q) || isDigit(*q)))
            {
                q++;
            }
            zvSubString name;
            name.m_start = p;
            name.m_end = q;
            // Must be set before the keyword tests: const and restrict leave through continue, and
            // the loop would otherwise read the same word again forever.
            p = q;
            if (name.getLength() > 2 && name.m_start[0] == ':' && name.m_start[1] == ':')
            {
                // Makes ::Foo and Foo the same name. It also prepares the part after an argument
                // list, as in A<int>::B, where parseTerminal adds the colons itself.
                name.m_start += 2;
            }
            Node::Type kind;
            bool ok = true;
            if (name.equalsCString("const") || name.equalsCString("restrict"))
            {
                // Qualifiers leave no trace in the tree, so const Foo* and Foo* give equal
                // structures.
                continue;
            }
            else if (name.equalsCString("enum"))
            {
                ok = push(TOKEN_ENUM, 0, name.m_start, name.m_end);
            }
            else if (name.equalsCString("struct") || name.equalsCString("class"))
            {
                ok = push(TOKEN_CLASS, 0, name.m_start, name.m_end);
            }
            else if (name.equalsCString("unsigned"))
            {
                ok = push(TOKEN_UNSIGNED, 0, name.m_end, name.m_end);
            }
            else if (name.equalsCString("signed"))
            {
                ok = push(TOKEN_SIGNED, 0, name.m_end, name.m_end);
            }
            else if (builtInKind(name, kind))
            {
                // The value carries the node kind, which parseTerminal turns straight into the
                // shared node.
                ok = push(TOKEN_BUILT_IN, kind, name.m_start, name.m_end);
            }
            else
            {
                ok = push(TOKEN_IDENTIFIER, 0, name.m_start, name.m_end);
            }
            if (!ok)
            {
                return false;
            }
        }
        else
        {
            // Any other character rejects the whole text, among them a closing parenthesis without
            // an opening one.
            return false;
        }
    }
    if (!push(TOKEN_TERMINATOR, 0, end, end))
    {
        return false;
    }
    numTokensOut = n;
    return true;
}

// Parses without looking at stored expression results, though names and nodes still come from the
// cache. Nodes made before a failure remain in the cache until it is destroyed.
const zvTrackerTypeTreeNode* zvTrackerTypeTreeParser::parseTypeUncached(const char* start, const char* end,
                                                                        zvTrackerTypeTreeCache* cache)
{
    if (!start || end < start || !cache)
    {
        return ZV_NULL;
    }
    Token tokens[MAX_TOKENS];
    int numTokens = 0;
    if (!tokenize(start, end, tokens, numTokens))
    {
        return ZV_NULL;
    }
    // An empty span yields the terminator alone, so this is 0 and parseTerminal returns null at
    // once.
    const int numBeforeTerminator = numTokens - 1;
    ParseState state(tokens, numBeforeTerminator, cache);
    const Node* node = state.parseFullType();
    // A valid type followed by something else is no valid type: Foo> parses Foo but leaves one
    // token unread.
    if (!node || state.consumed() != numBeforeTerminator)
    {
        return ZV_NULL;
    }
    return node;
}

// text becomes a key in the cache without being copied, so it must stay valid and unchanged as
// long as the cache does.
const zvTrackerTypeTreeNode* zvTrackerTypeTreeParser::parseType(const char* text, zvTrackerTypeTreeCache* cache)
{
    if (!text || !cache)
    {
        return ZV_NULL;
    }
    const Node* node = ZV_NULL;
    if (cache->getExpressionType(text, node))
    {
        return node;
    }
    node = parseTypeUncached(text, text + std::strlen(text), cache);
    // Null is stored as well, so a bad text is parsed once. Storing before the assertion means
    // that later calls with the same text return null from the lookup above and do not assert
    // again.
    cache->setExpressionType(text, node);
    ZV_ASSERT(ID_UNPARSABLE, node != ZV_NULL, "node != ZV_NULL");
    return node;
}

const zvTrackerTypeTreeNode* zvTrackerTypeTreeParser::parseType(const char* start, const char* end,
                                                                zvTrackerTypeTreeCache* cache)
{
    if (!cache)
    {
        return ZV_NULL;
    }
    // Gives the expression a key owned by the cache, so the caller's span may vanish afterwards.
    const char* text = cache->getText(start, end);
    return text ? parseType(text, cache) : ZV_NULL;
}

void zvTrackerTypeTreeParser::printType(const Node* node, zvOstream& os)
{
    Sink sink;
    sink.m_os = &os;
    print(node, sink, 0);
}

// Returns the number of characters stored, without the terminator. Longer output is cut to
// bufferSize - 1 characters, so a result of that length may be incomplete.
int zvTrackerTypeTreeParser::printType(const Node* node, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0)
    {
        return 0;
    }
    buffer[0] = 0;
    Sink sink;
    sink.m_buffer = buffer;
    sink.m_capacity = bufferSize;
    print(node, sink, 0);
    return sink.m_length;
}
