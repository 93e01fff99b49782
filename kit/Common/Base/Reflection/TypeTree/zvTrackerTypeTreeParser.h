#pragma once

// Parses the declared member types of the kit's headers and the type names
// of allocation sites into type trees: built-in scalars, scoped names,
// classes, enums, templates with type and integer arguments, pointers,
// references and fixed arrays.

#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeCache.h>

class zvOstream;

class zvTrackerTypeTreeParser
{
public:
    typedef zvTrackerTypeTreeNode Node;

    enum TokenType
    {
        TOKEN_REFERENCE = 0,
        TOKEN_POINTER,
        TOKEN_IDENTIFIER,
        TOKEN_CLASS,
        TOKEN_ENUM,
        TOKEN_BUILT_IN,
        TOKEN_UNSIGNED,
        TOKEN_SIGNED,
        TOKEN_LT,
        TOKEN_GT,
        TOKEN_COMMA,
        TOKEN_TERMINATOR,
        TOKEN_OPEN_SQUARE,
        TOKEN_CLOSE_SQUARE,
        TOKEN_INT
    };

    /// Per expression, the terminator included.
    static constexpr int MAX_TOKENS = 64;

    static constexpr zvUint32 ID_TOKEN_LIMIT = 0x02423423;
    static constexpr zvUint32 ID_UNPARSABLE = 0x1BDC9979;

    struct Token
    {
        zvInt32 m_token;
        /// The scalar kind of a built-in name.
        zvInt32 m_value;
        zvSubString m_string;
    };

    /// Cached: each distinct text pointer is parsed once; an unparsable text
    /// asserts once and answers null. text must outlive the cache.
    static const Node* parseType(const char* text, zvTrackerTypeTreeCache* cache);
    /// Copies the span into the cache first.
    static const Node* parseType(const char* start, const char* end, zvTrackerTypeTreeCache* cache);
    /// Uncached parse of a span; null when it does not parse.
    static const Node* parseTypeUncached(const char* start, const char* end, zvTrackerTypeTreeCache* cache);

    /// Splits a span into tokens (the terminator appended); false when the
    /// text is unparsable or has too many tokens.
    static bool tokenize(const char* start, const char* end, Token* tokens, int& numTokensOut);

    /// "(Unknown)" for null.
    static void printType(const Node* node, zvOstream& os);
    /// Prints into buffer (always terminated, truncated to fit); returns the length written.
    static int printType(const Node* node, char* buffer, int bufferSize);
};
