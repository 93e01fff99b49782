// The text and binary input streams over outside bytes. One script of reads
// runs over a memory reader and over a buffered reader of the same bytes; both
// must give the same values and the same end state.

#include "../zvFuzzTarget.h"

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/System/Io/IArchive/zvIArchive.h>
#include <Common/Base/System/Io/IStream/zvIStream.h>
#include <Common/Base/System/Io/OArchive/zvOArchive.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/System/Io/Reader/Buffered/zvBufferedStreamReader.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>

#include <cmath>

namespace
{
    // The length byte of an input is reduced modulo 65, so a script has 0 to 64 steps.
    constexpr int MAX_SCRIPT = 64;

    /// The values a script read, as bytes; NaNs are compared by their bits. The
    /// end flags are kept apart: a buffered reader reads ahead, so it may see
    /// the end one read sooner than a memory reader.
    struct Record
    {
        // Values lie end to end in read order with no type tags. Two records can be compared byte
        // for byte only because the same script made both.
        zvFuzz::Bytes m_bytes;
        // One flag for each script step, taken after the step's read. It is compared only between
        // two runs that both read straight from memory.
        std::vector<bool> m_ok;
        // Copies the object's own bytes, so T must be trivially copyable and free of padding.
        // Given an array, T is the whole array: a zvUint16[8] adds 16 bytes, including elements
        // that a short read left at zero.
        template <typename T> void add(const T& v)
        {
            const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
            m_bytes.insert(m_bytes.end(), p, p + sizeof(T));
        }
        // The length goes in first, so "ab" then "c" cannot be mistaken for "a" then "bc". A null
        // pointer, or a length of zero or less, records the length alone.
        void addText(const char* s, int n)
        {
            add(n);
            if (s != ZV_NULL && n > 0)
                m_bytes.insert(m_bytes.end(), s, s + n);
        }
    };

    // Runs one formatted read per script byte. The remainder by 14 picks the read, and the
    // quotient sets the size for line and raw reads. The loop goes on after a failed read, so what
    // later reads do at the end of the stream is compared as well. The scalars start at zero, so a
    // read that leaves its variable alone still records a fixed value.
    void readText(zvIstream& is, const zvUint8* script, int n, Record& r)
    {
        for (int i = 0; i < n; ++i)
        {
            switch (script[i] % 14)
            {
            // clang-format off
            case 0: { char c = 0; is >> c; r.add(c); break; }
            case 1: { bool b = false; is >> b; r.add(b); break; }
            case 2: { zvInt16 v = 0; is >> v; r.add(v); break; }
            case 3: { zvUint16 v = 0; is >> v; r.add(v); break; }
            case 4: { zvInt32 v = 0; is >> v; r.add(v); break; }
            case 5: { zvUint32 v = 0; is >> v; r.add(v); break; }
            case 6: { zvInt64 v = 0; is >> v; r.add(v); break; }
            case 7: { zvUint64 v = 0; is >> v; r.add(v); break; }
            case 8: { float v = 0; is >> v; r.add(v); break; }
            case 9: { double v = 0; is >> v; r.add(v); break; }
            // clang-format on
            case 10:
            {
                zvStringBuf s;
                is >> s;
                r.addText(s.cString(), s.getLength());
                break;
            }
            case 11:
            {
                zvStringPtr s;
                is >> s;
                r.addText(s.cString(), s.getLength());
                break;
            }
            case 12:
            {
                // Line buffers from 1 byte up; 0 is the caller's error and asserts.
                char line[80];
                // The quotient is at most 18 for a byte, so the limit runs from 1 to 19 and stays
                // within the 80 bytes of line. Script byte 40 gives 40 / 14 = 2 and a limit of 3.
                const int max = 1 + script[i] / 14 % 79;
                const int len = is.getline(line, max, (script[i] & 1) ? '\n' : ',');
                r.add(len);
                // The length is already recorded. On a negative one the buffer is not touched,
                // since it may hold nothing that was written.
                if (len >= 0)
                    r.addText(line, len);
                break;
            }
            default:
            {
                char buf[300];
                // Script byte 153 gives 153 / 14 = 10, and 10 * 17 = 170 bytes to read. The bytes
                // that reach this case have a quotient of at most 17, so the largest request is
                // 289 and fits in buf.
                const int want = script[i] / 14 * 17 % int(sizeof(buf));
                const int got = is.read(buf, want);
                // Only the returned count is copied, because buf is not initialised and its tail
                // would differ from run to run.
                r.addText(buf, got);
                break;
            }
            }
            r.m_ok.push_back(is.isOk());
        }
    }

    // Binary counterpart of readText: the remainder by 12 picks the archive call, and the loop
    // does not stop on failure. Array cases record the whole zeroed buffer whatever the count, so
    // elements that should have stayed untouched are compared too.
    void readBinary(zvIArchive& ar, const zvUint8* script, int n, Record& r)
    {
        for (int i = 0; i < n; ++i)
        {
            // Gives 0 to 8, which is the length of the arrays below. Script byte 55 is case 7 with
            // 55 / 12 = 4, a read of four 32-bit words. Raising the 9 means enlarging each of
            // those arrays.
            const int count = script[i] / 12 % 9;
            switch (script[i] % 12)
            {
            case 0:
                r.add(ar.read8());
                break;
            case 1:
                r.add(ar.read16u());
                break;
            case 2:
                r.add(ar.read32());
                break;
            case 3:
                r.add(ar.read64u());
                break;
            case 4:
                r.add(ar.readFloat32());
                break;
            case 5:
                r.add(ar.readDouble64());
                break;
            case 6:
            {
                zvUint16 a[8] = {};
                ar.readArray16u(a, count);
                r.add(a);
                break;
            }
            case 7:
            {
                zvUint32 a[8] = {};
                ar.readArray32u(a, count);
                r.add(a);
                break;
            }
            case 8:
            {
                zvUint64 a[8] = {};
                ar.readArray64u(a, count);
                r.add(a);
                break;
            }
            case 9:
            {
                zvDouble64 a[8] = {};
                ar.readArrayDoubleFromFloat32(a, count);
                r.add(a);
                break;
            }
            case 10:
            {
                // The whole script byte serves as the length here, so the buffer has to hold more
                // than any byte can ask for. Both the returned value and all 256 bytes are
                // recorded.
                zvUint8 a[256] = {};
                r.add(ar.readRaw(a, script[i]));
                r.add(a);
                break;
            }
            default:
            {
                zvInt8 a[8] = {};
                r.add(ar.readArrayGeneric(a, 1, count));
                r.add(a);
                break;
            }
            }
            r.m_ok.push_back(ar.isOk());
        }
    }

    /// Input: selector (bit 0 binary, bit 1 byte swap, bits 2-3 buffer size),
    /// script length, the script, then the stream's bytes.
    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        const zvUint8 selector = in.u8();
        std::size_t n;
        // The loops over the script are bound by n, the length that take hands back, and not by
        // the length that was asked for.
        const std::uint8_t* script = in.take(in.u8() % (MAX_SCRIPT + 1), n);
        std::size_t len;
        const std::uint8_t* bytes = in.rest(len);
        const bool binary = selector & 1;
        const bool swap = selector & 2;
        // The shift binds tighter than the mask, so bits 2 and 3 select 1024, 2048, 4096 or 8192
        // bytes. Selector 4 gives 2048.
        const int capacity = 1024 << (selector >> 2 & 3);

        Record direct, buffered;
        for (Record* r : {&direct, &buffered})
        {
            zvStreamReader* memory = new zvMemoryStreamReader(bytes, int(len), zvMemoryStreamReader::MEMORY_INPLACE);
            zvStreamReader* reader = memory;
            if (r == &buffered)
            {
                reader = new zvBufferedStreamReader(memory, capacity);
                // Drops the creating reference, which leaves the memory reader's lifetime to the
                // buffered reader around it. In the direct pass reader is the memory reader
                // itself, so the one release at the end of the loop serves both passes.
                memory->removeReference();
            }
            // The archive or stream lives in an inner scope so that it is destroyed before the
            // reader's reference is given up below.
            if (binary)
            {
                zvIArchive ar(reader, swap);
                readBinary(ar, script, int(n), *r);
            }
            else
            {
                zvIstream is(reader);
                readText(is, script, int(n), *r);
            }
            reader->removeReference();
        }
        // The flags are left out here, unlike in the two checks below, where both sides read
        // straight from memory.
        zvFuzz::require(direct.m_bytes == buffered.m_bytes, "memory and buffered readers disagree");

        // The memory constructors take the same path as a memory reader.
        if (binary)
        {
            zvIArchive ar(bytes, int(len), swap);
            Record r;
            readBinary(ar, script, int(n), r);
            zvFuzz::require(r.m_bytes == direct.m_bytes && r.m_ok == direct.m_ok, "memory archive");
        }
        else
        {
            zvIstream is(bytes, int(len));
            Record r;
            readText(is, script, int(n), r);
            zvFuzz::require(r.m_bytes == direct.m_bytes && r.m_ok == direct.m_ok, "memory stream");
        }
    }

    // Lays out an input the way run takes it apart: selector, script length, script, payload. A
    // script must have at most 64 steps, since run would reduce a length of 65 to 0.
    zvFuzz::Bytes withScript(zvUint8 selector, std::initializer_list<zvUint8> script, const char* payload, int n)
    {
        zvFuzz::SeedWriter w;
        w.u8(selector).u8(zvUint8(script.size()));
        for (zvUint8 s : script)
            w.u8(s);
        w.bytes(payload, std::size_t(n));
        return w.m_bytes;
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        // Text written by the kit's own text stream.
        char text[512];
        {
            zvOstream os(text, int(sizeof(text)), true);
            os << "word " << true << ' ' << zvInt16(-123) << ' ' << zvUint16(65535) << ' ' << zvInt32(-2147483647)
               << ' ' << zvUint32(4000000000u) << ' ' << zvInt64(-9000000000000000000ll) << ' '
               << zvUint64(18000000000000000000ull) << ' ' << 1.5f << ' ' << -2.25e-300 << " line,\n next\n";
        }
        // The strlen call relies on the text in the buffer ending in a zero.
        const int textLen = int(std::strlen(text));
        // Step 10 reads the leading word, and steps 1 to 9 then read the values in the order and
        // types they were written. After that come a line read with a limit of 1, a raw read of 3
        // * 17 = 51 bytes and a last string.
        out.push_back(withScript(0, {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13 + 14 * 3, 11}, text, textLen));
        // Selector 4 keeps text mode with a 2048-byte buffer. After three characters come line
        // reads with limits of 18 and 3, then a raw read of 170 bytes.
        out.push_back(withScript(4, {0, 0, 0, 12 + 14 * 17, 12 + 14 * 2, 13 + 14 * 10}, text, textLen));
        // Binary written by the kit's own archive, both byte orders.
        for (bool swap : {false, true})
        {
            char bin[256];
            zvOArchive ar(bin, int(sizeof(bin)), swap);
            ar.write8(-5);
            ar.write16u(0xBEEF);
            ar.write32(-123456);
            ar.write64u(0x0123456789ABCDEFull);
            ar.writeFloat32(3.5f);
            ar.writeDouble64(-0.125);
            const zvUint32 words[4] = {1, 2, 3, 0xFFFFFFFFu};
            for (zvUint32 v : words)
                ar.write32u(v);
            // Steps 0 to 5 mirror the scalar writes above, and 7 + 12 * 4 reads the four words.
            // The last step, 10 + 12 * 8 = 106, asks for more than the 64-byte payload holds, so
            // the script ends on a read past the end.
            out.push_back(
                withScript(zvUint8(1 | (swap ? 2 : 0)), {0, 1, 2, 3, 4, 5, 7 + 12 * 4, 10 + 12 * 8}, bin, 64));
        }
    }
} // namespace

ZV_FUZZ_TARGET(streams, run, seeds);
