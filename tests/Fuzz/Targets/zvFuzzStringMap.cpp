// The string map against std::map under a script of operations: after every
// step the sizes agree, and at the end every entry does.

#include "../zvFuzzTarget.h"

#include <Common/Base/Container/StringMap/zvStringMap.h>

#include <deque>
#include <map>
#include <string>

namespace
{
    // The order is part of the input format: run takes an opcode byte modulo NUM_OPS, so 13 means
    // OP_GET_OR_INSERT. Adding or moving an entry changes what existing inputs do.
    enum Op
    {
        OP_INSERT,
        OP_FIND_OR_INSERT,
        OP_GET,
        OP_GET_OR_INSERT,
        OP_REMOVE_KEY,
        OP_REMOVE_AT_ITERATOR,
        OP_SET_VALUE,
        OP_MERGE,
        OP_RESERVE,
        OP_CLEAR,
        NUM_OPS
    };

    typedef zvStringMap<int> Map;

    /// Keys stay alive for the whole input: the map keeps the caller's pointers.
    class Keys
    {
    public:
        // Holds a reference to the caller's input, so keys are drawn from the same bytes as the
        // opcodes and values, in turn with them.
        explicit Keys(zvFuzz::Input& in) : m_in(in) {}
        const char* next()
        {
            // Mostly a small alphabet of short keys, so that keys repeat and collide.
            const int len = m_in.below(4);
            std::string k;
            // One byte in eight possible values leads to an arbitrary character, and the rest to a
            // letter from a to f. Setting the low bit keeps that character from being zero, which
            // would end the C string early. Bytes 8, 0x40 give 'A' (0x41); bytes 1, 7 give 'b'.
            for (int i = 0; i < len; ++i)
                k.push_back(char(m_in.u8() % 8 == 0 ? m_in.u8() | 1 : 'a' + m_in.u8() % 6));
            m_keys.push_back(k);
            return m_keys.back().c_str();
        }

    private:
        zvFuzz::Input& m_in;
        // A deque, because push_back leaves existing elements where they are. A vector would move
        // its strings as it grew, and the pointers held by the map would dangle.
        std::deque<std::string> m_keys;
    };

    // Walks the map and looks up each entry in the model. The count of visited entries catches a
    // walk that stops early or runs too long, which the per-entry check alone would miss.
    void compareAll(const Map& map, const std::map<std::string, int>& model)
    {
        zvFuzz::require(map.getSize() == int(model.size()), "sizes");
        int seen = 0;
        for (Map::Iterator it = map.getIterator(); map.isValid(it); it = map.getNext(it))
        {
            const auto m = model.find(map.getKey(it));
            zvFuzz::require(m != model.end() && m->second == map.getValue(it), "entry");
            ++seen;
        }
        zvFuzz::require(seen == int(model.size()), "iteration count");
        zvFuzz::require(map.isOk(), "consistency");
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        Keys keys(in);
        Map map;
        std::map<std::string, int> model;
        // The cap bounds the work for long inputs. Each step takes an opcode, a key and a value in
        // that order, even where the operation ignores the key or the value.
        for (int step = 0; step < 2000 && !in.empty(); ++step)
        {
            const int op = in.u8() % NUM_OPS;
            const char* key = keys.next();
            // Shifts the 16-bit value to -32768 to 32767, so negative values are covered: 0
            // becomes -32768 and 0x8000 becomes 0.
            const int value = int(in.u16()) - 0x8000;
            switch (op)
            {
            // Inserting a key that is already there must replace its value, as the model's
            // assignment does.
            case OP_INSERT:
                map.insert(key, value);
                model[key] = value;
                break;
            case OP_FIND_OR_INSERT:
            {
                const Map::Iterator it = map.findOrInsertKey(key, value);
                // emplace leaves an existing entry alone, so this is the old value when the key
                // was present and the new one otherwise.
                const int expected = model.emplace(key, value).first->second;
                zvFuzz::require(map.getValue(it) == expected, "findOrInsertKey value");
                break;
            }
            case OP_GET:
            {
                int got = 0;
                const bool found = map.get(key, &got) == ZV_SUCCESS;
                const auto m = model.find(key);
                // The value is compared only when the key was found. The two checks after it hold
                // hasKey and getWithDefault to the same answer.
                zvFuzz::require(found == (m != model.end()) && (!found || got == m->second), "get");
                zvFuzz::require(map.hasKey(key) == found, "hasKey");
                zvFuzz::require(map.getWithDefault(key, value) == (found ? got : value), "getWithDefault");
                break;
            }
            case OP_GET_OR_INSERT:
                // The order in which the two sides run is unspecified, which does not matter
                // because each changes only its own container.
                zvFuzz::require(map.getOrInsert(key, value) == model.emplace(key, value).first->second, "getOrInsert");
                break;
            case OP_REMOVE_KEY:
                zvFuzz::require((map.removeKey(key) == ZV_SUCCESS) == (model.erase(key) == 1), "removeKey");
                break;
            case OP_REMOVE_AT_ITERATOR:
            {
                const Map::Iterator it = map.findKey(key);
                // An absent key makes the step a no-op on both sides, since an invalid iterator
                // must not be passed on.
                if (map.isValid(it))
                {
                    map.remove(it);
                    model.erase(key);
                }
                break;
            }
            case OP_SET_VALUE:
            {
                const Map::Iterator it = map.findKey(key);
                if (map.isValid(it))
                {
                    map.setValue(it, value);
                    model[key] = value;
                }
                break;
            }
            case OP_MERGE:
            {
                Map other;
                // The value falls as i counts down, so a key drawn twice ends with the later,
                // smaller number in both maps. With value 10 and i starting at 3, the entries get
                // 13, 12 and 11. The merge must then let these win over entries already in map.
                for (int i = in.below(6); i > 0; --i)
                {
                    const char* k = keys.next();
                    other.insert(k, value + i);
                    model[k] = value + i;
                }
                map.merge(other);
                break;
            }
            case OP_RESERVE:
                // Has no counterpart in the model: reserving must leave size and entries as they
                // were.
                map.reserve(in.below(300));
                break;
            // Reached only by OP_CLEAR, the one opcode without a case of its own.
            default:
                map.clear();
                model.clear();
                break;
            }
            zvFuzz::require(map.getSize() == int(model.size()), "size after a step");
        }
        // The full walk is done once per input, while each step checks only the size.
        compareAll(map, model);
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        // Scripts of each operation over a handful of keys, long enough to grow the table.
        for (int op = 0; op < NUM_OPS; ++op)
        {
            zvFuzz::SeedWriter w;
            // Every third record carries the operation under test, and the others insert so that
            // it has entries to work on.
            for (int i = 0; i < 64; ++i)
                w.u8(zvUint8(i % 3 == 0 ? op : OP_INSERT))
                    .u16(zvUint16(1 + i % 3))
                    .u8(zvUint8(i))
                    .u8(zvUint8(i / 6))
                    .u8(zvUint8(i * 7))
                    .u16(zvUint16(i * 977));
            out.push_back(w.m_bytes);
        }
    }
} // namespace

ZV_FUZZ_TARGET(stringMap, run, seeds);
