// The headless runs' readers of outside text: key scripts ("first[-last]
// codes" lines), --click values ("NAME@F" or "x,y,mask@F") and Navora's
// streaming switch on the command line. The first byte picks the reader, the
// rest is the text. Whatever is accepted holds only what the readers promise;
// whatever is refused says why.

#include "../zvFuzzTarget.h"

#include <NavoraCommandLine.h>

#include <Orvex/Run/VScriptedRun.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
    // Parses the whole text as one script, then checks either the error message or each range that
    // was kept.
    void keyScript(const std::string& text)
    {
        VRunOptions options;
        std::string error;
        if (!options.ParseKeys(text, error))
        {
            zvFuzz::require(!error.empty(), "a refused key script says why");
            return;
        }
        for (const VRunOptions::KeyRange& r : options.m_keys)
        {
            zvFuzz::require(r.first >= 1 && r.last >= r.first, "a range runs forward from frame 1");
            zvFuzz::require(!r.keys.empty(), "a line holds a code");
            for (int key : r.keys)
            {
                zvFuzz::require(key >= 0 && key < 256, "codes are keyboard codes");
            }
            // At least, not exactly, because other ranges that cover the same frame may add their
            // codes.
            zvFuzz::require(options.KeysAt(r.first).size() >= r.keys.size(), "a range's codes are down at its start");
        }
    }

    // Goes through the full option parser rather than a click reader alone, with the text as the
    // value after the option name.
    void click(const std::string& text)
    {
        VRunOptions options;
        std::string error;
        if (!options.Parse({"--click", text}, error))
        {
            // The list must also stay empty, so a half-read click cannot remain behind an error.
            zvFuzz::require(!error.empty() && options.m_clicks.empty(), "a refused click says why and adds none");
            return;
        }
        zvFuzz::require(options.m_clicks.size() == 1, "one click per option");
        const VRunOptions::Click& c = options.m_clicks.front();
        zvFuzz::require(c.frame >= 1, "clicks fall on frames from 1");
        // An empty control name marks a click at a position. A comma in a name would mean that a
        // malformed position such as "a,b,c@3" had been taken for a control.
        zvFuzz::require(c.control.empty() ? std::isfinite(c.x) && std::isfinite(c.y)
                                          : c.control.find(',') == std::string::npos,
                        "a position is finite, a control name has no comma");
    }

    void streamingSwitch(const std::string& text)
    {
        // The reference: the exact token between spaces, up to the first NUL.
        const std::string line(text.c_str());
        bool expected = false;
        // Walks the tokens between spaces; a failed find is cut to the line's length. For "navora
        // -streaming" (17 characters) the tokens are 0 to 6 and 7 to 17, then start becomes 18 and
        // the loop ends.
        for (std::size_t start = 0; start <= line.size();)
        {
            const std::size_t end = std::min(line.find(' ', start), line.size());
            expected = expected || line.compare(start, end - start, "-streaming") == 0;
            start = end + 1;
        }
        // Both sides start from c_str(), so a NUL inside the text cuts them at the same place.
        zvFuzz::require(parseStreamingSwitch(text.c_str()) == expected, "the switch is the exact token");
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        // The remainder makes each possible first byte select one of the three readers.
        const int reader = in.u8() % 3;
        std::size_t got = 0;
        const std::uint8_t* rest = in.rest(got);
        const std::string text(reinterpret_cast<const char*>(rest), got);
        if (reader == 0)
        {
            keyScript(text);
        }
        else if (reader == 1)
        {
            click(text);
        }
        else
        {
            streamingSwitch(text);
        }
    }

    // Writes the layout run reads: one reader byte, then the raw text without a terminator.
    void add(std::vector<zvFuzz::Bytes>& out, int reader, const std::string& text)
    {
        zvFuzz::SeedWriter w;
        w.u8(zvUint8(reader)).bytes(text.data(), text.size());
        out.push_back(w.m_bytes);
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        // Besides well-formed scripts, these hold a backward range (5-3), a code past 255, frame
        // 0, missing or non-numeric parts, and the largest 32-bit int as a frame.
        for (const char* s : {"99-102 135\n699-702 135 136\n", "# comment\n10 157 # gas\n", "5-3 1\n", "1 256\n",
                              "0 1\n", "1-\n", "1 x\n", "-1 2\n", "2147483647 1\n"})
        {
            add(out, 0, s);
        }
        // These include frame 0, too few numbers, empty names or frames, a second @, a NaN, and
        // 1e39, which is beyond the range of a float.
        for (const char* s : {"81,230,2@100", "CHECKBOX_ARM@10", "512,384,1@0", "1,2@5", "a,b,c@3", "@4", "x@",
                              "nan,1,1@2", "1e39,1,1@2", "BOX@1@2"})
        {
            add(out, 1, s);
        }
        const std::string longLine = std::string(300, 'a') + " -streaming";
        // Near misses in case and dashes, extra spaces, the switch behind a 300-character token,
        // and one 100000-character token without any space.
        for (const std::string& s : {std::string("navora -streaming"), std::string("navora -Streaming --streaming"),
                                     std::string("  -streaming  "), longLine, std::string(100000, 'x')})
        {
            add(out, 2, s);
        }
    }
} // namespace

ZV_FUZZ_TARGET(runScripts, run, seeds);
