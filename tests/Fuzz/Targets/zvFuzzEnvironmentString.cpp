// Environment strings of any bytes: parsing never reads past the text, and
// whatever set of variables results writes out as a text that reads back
// to the same set when no text holds a double quote.

#include "../zvFuzzTarget.h"

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/SceneData/Environment/zvxEnvironment.h>

#include <string>

namespace
{
    bool holdsQuote(const char* s)
    {
        return zvString::strChr(s, '"') != ZV_NULL;
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        const std::string text(reinterpret_cast<const char*>(data), size);
        zvxEnvironment env;
        env.parse(text.c_str());

        bool readable = true;
        for (int i = 0; i < env.getNumVariables(); ++i)
            readable = readable && !holdsQuote(env.getNameAt(i)) && !holdsQuote(env.getValueAt(i));
        zvStringBuf written;
        env.toText(written);
        if (!readable)
            return;
        zvxEnvironment back;
        zvFuzz::require(back.parse(written) == ZV_SUCCESS, "written text parses");
        zvFuzz::require(back.getNumVariables() == env.getNumVariables(), "variable count");
        for (int i = 0; i < env.getNumVariables(); ++i)
        {
            zvFuzz::require(zvString::strCmp(back.getNameAt(i), env.getNameAt(i)) == 0, "name");
            zvFuzz::require(zvString::strCmp(back.getValueAt(i), env.getValueAt(i)) == 0, "value");
        }
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        for (const char* s : {"a=1; b = 2", "a=;b=2", "\"x y\"=\"1; 2\"", "a=1;c", "e=\"\"; n\xE9=v"})
            out.push_back(zvFuzz::Bytes(s, s + zvString::strLen(s)));
    }
} // namespace

ZV_FUZZ_TARGET(environmentString, run, seeds);
