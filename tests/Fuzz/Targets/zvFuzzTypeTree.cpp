// The tracker's type-tree parser over outside text: an exact span (no
// terminator to lean on), the cached parse of a terminated copy, the
// tokenizer, and printing into buffers of every size.

#include "../zvFuzzTarget.h"

#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeCache.h>
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeParser.h>

#include <cstring>
#include <string>

namespace
{
    typedef zvTrackerTypeTreeParser Parser;

    std::string print(const zvTrackerTypeTreeNode* node, int size)
    {
        std::vector<char> buf(std::size_t(size) + 8, '\x7F');
        const int n = Parser::printType(node, buf.data(), size);
        zvFuzz::require(n >= 0 && n < size && buf[std::size_t(n)] == 0, "printed length and terminator");
        zvFuzz::require(buf[std::size_t(size)] == '\x7F', "print stays inside its buffer");
        return std::string(buf.data(), std::size_t(n));
    }

    /// Input: a byte choosing the print buffer size, then the text.
    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        const int printSize = 1 + in.u8();
        std::size_t len;
        const char* text = reinterpret_cast<const char*>(in.rest(len));
        // The span is copied to a block of its exact size, so a read past its end is caught.
        std::vector<char> exact(text, text + len);
        const char* start = exact.data();
        const char* end = start + len;

        zvTrackerTypeTreeCache* cache = new zvTrackerTypeTreeCache();
        Parser::Token tokens[Parser::MAX_TOKENS];
        int numTokens = 0;
        const bool tokenized = Parser::tokenize(start, end, tokens, numTokens);
        zvFuzz::require(!tokenized || (numTokens >= 1 && numTokens <= Parser::MAX_TOKENS), "token count");

        const zvTrackerTypeTreeNode* uncached = Parser::parseTypeUncached(start, end, cache);
        const zvTrackerTypeTreeNode* spanned = Parser::parseType(start, end, cache);
        const std::string terminated(start, len);
        const zvTrackerTypeTreeNode* cached = Parser::parseType(cache->getText(terminated.c_str()), cache);
        // The cached span is a terminated copy, so the two agree on spans without a zero byte.
        const bool terminatorInside = len > 0 && std::memchr(start, 0, len) != ZV_NULL;
        zvFuzz::require(terminatorInside || (uncached != ZV_NULL) == (spanned != ZV_NULL),
                        "cached and uncached spans agree");
        for (const zvTrackerTypeTreeNode* node : {uncached, spanned, cached})
            print(node, printSize);

        cache->removeReference();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        const char* const texts[] = {"unsigned char",
                                     "signed zvUint16",
                                     "zvReal",
                                     "double",
                                     "void",
                                     "zvVector4f",
                                     "zvArray<zvpShapeKey, zvContainerHeapAllocator>",
                                     "const zvpShape*",
                                     "zvUint8[12]",
                                     "zvInt32 (*)[4]",
                                     "zvStringMap<int>::Iterator",
                                     "zvRefPtr<zvpShape>",
                                     "zvcdStaticTree::Node*[3][2]",
                                     "zvpSampledHeightFieldShape::CoarseMinMaxLevel",
                                     "zvPointerMap<void*, zvUlong>&"};
        zvTrackerTypeTreeCache* cache = new zvTrackerTypeTreeCache();
        for (const char* t : texts)
        {
            // The text as written and as the kit's printer writes its parse.
            for (int printed = 0; printed < 2; ++printed)
            {
                std::string s = t;
                if (printed)
                {
                    char buf[256];
                    Parser::printType(Parser::parseType(cache->getText(t), cache), buf, int(sizeof(buf)));
                    s = buf;
                }
                zvFuzz::SeedWriter w;
                w.u8(zvUint8(s.size() + 1)).bytes(s.data(), s.size());
                out.push_back(w.m_bytes);
            }
        }
        cache->removeReference();
    }
} // namespace

ZV_FUZZ_TARGET(typeTree, run, seeds);
