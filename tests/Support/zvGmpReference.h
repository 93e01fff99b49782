#pragma once

// Exact references for the wide-integer tests: two's-complement words to and
// from GMP integers. Only programs that link libgmp include this.

#include <gmp.h>

#include <cstdint>
#include <cstring>

namespace zvTest
{
    /// An owning GMP integer.
    class Mpz
    {
    public:
        Mpz() { mpz_init(m_v); }
        explicit Mpz(long v) { mpz_init_set_si(m_v, v); }
        Mpz(const Mpz& o) { mpz_init_set(m_v, o.m_v); }
        Mpz& operator=(const Mpz& o)
        {
            mpz_set(m_v, o.m_v);
            return *this;
        }
        ~Mpz() { mpz_clear(m_v); }
        mpz_ptr get() { return m_v; }
        mpz_srcptr get() const { return m_v; }
        bool operator==(const Mpz& o) const { return mpz_cmp(m_v, o.m_v) == 0; }

    private:
        mpz_t m_v;
    };

    /// The signed value of numWords little-endian 64-bit words in two's complement.
    inline Mpz mpzFromWords(const std::uint64_t* words, int numWords)
    {
        Mpz r;
        mpz_import(r.get(), size_t(numWords), -1, 8, 0, 0, words);
        if (words[numWords - 1] >> 63)
        {
            Mpz m;
            mpz_ui_pow_ui(m.get(), 2, unsigned(64 * numWords));
            mpz_sub(r.get(), r.get(), m.get());
        }
        return r;
    }

    /// v modulo 2^(64 numWords) as little-endian two's-complement words.
    inline void mpzToWords(const Mpz& v, std::uint64_t* words, int numWords)
    {
        Mpz m, r;
        mpz_ui_pow_ui(m.get(), 2, unsigned(64 * numWords));
        mpz_mod(r.get(), v.get(), m.get());
        std::memset(words, 0, size_t(numWords) * 8);
        size_t count = 0;
        mpz_export(words, &count, -1, 8, 0, 0, r.get());
    }

    inline Mpz mpzPow2(int n)
    {
        Mpz r;
        mpz_ui_pow_ui(r.get(), 2, unsigned(n));
        return r;
    }
} // namespace zvTest
