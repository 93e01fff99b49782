#include <Common/GeometryUtilities/Mesh/Utils/VertexBufferUtil/zvMeshVertexBufferUtil.h>

#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Mesh/zvMeshSystem.h>

#include <bit>
#include <cstring>
#include <functional>

#include <xmmintrin.h>

namespace
{
    typedef zvVertexFormat VF;
    typedef zvMeshVertexBuffer::LockedVertices::Buffer Buffer;
    typedef zvVertexFormat::Element Element;

    constexpr zvFloat32 INV_255 = 1.0f / 255.0f;
    static_assert(std::bit_cast<zvUint32>(INV_255) == 0x3B808081u, "the single-precision 1/255");

    /// Unaligned reads and writes of one value in vertex memory.
    template <typename T> ZV_FORCE_INLINE T load(const char* p)
    {
        T v;
        std::memcpy(&v, p, sizeof(T));
        return v;
    }
    template <typename T> ZV_FORCE_INLINE void store(char* p, T v)
    {
        std::memcpy(p, &v, sizeof(T));
    }

    /// Truncation toward zero as the hardware does it: out-of-range values and NaN give INT32_MIN.
    ZV_FORCE_INLINE zvInt32 truncToInt(zvFloat32 x)
    {
        return (x > -2147483904.0f && x < 2147483648.0f) ? zvInt32(x) : ZV_INT32_MIN;
    }
    ZV_FORCE_INLINE zvUint8 lowByteOfTruncated(zvFloat32 x)
    {
        return zvUint8(zvUint32(truncToInt(x)) & 0xFFu);
    }

    /// x clamped to [0, 255]; NaN gives 0.
    ZV_FORCE_INLINE zvFloat32 clampToByteRange(zvFloat32 x)
    {
        x = (x > 0.0f) ? x : 0.0f;
        return (x < 255.0f) ? x : 255.0f;
    }
    /// Round half to even: 2^23 + x holds the rounded value in its low mantissa bits.
    ZV_FORCE_INLINE zvUint8 roundToByte(zvFloat32 x)
    {
        return zvUint8(std::bit_cast<zvUint32>(clampToByteRange(x) + 8388608.0f) & 0xFFu);
    }

    ZV_FORCE_INLINE bool is16Bit(int type)
    {
        return type == VF::TYPE_INT16 || type == VF::TYPE_UINT16;
    }

    /// Runs f(src, dst) over n vertices of two views.
    // A view without memory is one of empty elements over an empty buffer: it has nothing to visit.

    template <typename F> ZV_FORCE_INLINE void forEachVertex(const Buffer& src, const Buffer& dst, int n, F f)
    {
        if (src.m_start == ZV_NULL || dst.m_start == ZV_NULL)
        {
            return;
        }
        const char* s = static_cast<const char*>(src.m_start);
        char* d = static_cast<char*>(dst.m_start);
        for (int i = 0; i < n; ++i, s += src.m_stride, d += dst.m_stride)
        {
            f(s, d);
        }
    }

    template <typename F> ZV_FORCE_INLINE void forEachVertex(const Buffer& b, int n, F f)
    {
        if (b.m_start == ZV_NULL)
        {
            return;
        }
        char* p = static_cast<char*>(b.m_start);
        for (int i = 0; i < n; ++i, p += b.m_stride)
        {
            f(p, i);
        }
    }

    void reportUnsupported(const Element& s, const Element& d)
    {
        ZV_WARN(0xABBA4523, "Cannot convert vertex format from " << int(s.m_dataType) << " to " << int(d.m_dataType));
        ZV_ASSERT(0x00024234, false, "Don't know how to convert");
    }

    void reportCannotDo(zvUint32 id)
    {
        ZV_ASSERT(id, false, "Cannot do conversion");
    }

    void copyBytes(const Buffer& src, const Buffer& dst, int size, int n)
    {
        stridedCopy(src.m_start, src.m_stride, dst.m_start, dst.m_stride, size, n);
    }

    // Blend weights in the two forms: all n stored, or n - 1 with the last completing the sum to one.
    enum WeightForm
    {
        WEIGHTS_SAME_COUNT,
        WEIGHTS_DROP_LAST,
        WEIGHTS_ADD_IMPLIED,
        WEIGHTS_WRONG_COUNT,
        WEIGHTS_NOT_WEIGHTS
    };

    WeightForm weightForm(const Element& s, const Element& d)
    {
        if (s.m_numValues == d.m_numValues)
        {
            return WEIGHTS_SAME_COUNT;
        }
        if (s.m_usage == VF::USAGE_BLEND_WEIGHTS && d.m_usage == VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED)
        {
            return int(d.m_numValues) + 1 == int(s.m_numValues) ? WEIGHTS_DROP_LAST : WEIGHTS_WRONG_COUNT;
        }
        if (s.m_usage == VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED || d.m_usage == VF::USAGE_BLEND_WEIGHTS)
        {
            return int(d.m_numValues) == int(s.m_numValues) + 1 ? WEIGHTS_ADD_IMPLIED : WEIGHTS_WRONG_COUNT;
        }
        return WEIGHTS_NOT_WEIGHTS;
    }

    /// False (reported) when the counts do not fit; else the number of values converted one to one.
    bool weightCounts(const Element& s, const Element& d, int& numConverted, bool& addImplied)
    {
        const WeightForm form = weightForm(s, d);
        addImplied = form == WEIGHTS_ADD_IMPLIED;
        switch (form)
        {
        case WEIGHTS_SAME_COUNT:
        case WEIGHTS_ADD_IMPLIED:
            numConverted = s.m_numValues;
            return true;
        case WEIGHTS_DROP_LAST:
            numConverted = d.m_numValues;
            return true;
        case WEIGHTS_WRONG_COUNT:
            ZV_ASSERT(0x00324342, false, "Wrong amount of values");
            return false;
        default:
            ZV_ASSERT(0x8D7292BF, false, "Don't know how to convert");
            return false;
        }
    }

    void convertFromDword(const Buffer& src, const Buffer& dst, int n)
    {
        const Element& s = src.m_element;
        const Element& d = dst.m_element;
        const bool bothFour = s.m_numValues == 4 && d.m_numValues == 4;
        switch (d.m_dataType)
        {
        case VF::TYPE_UINT8:
            if (s.m_numValues != d.m_numValues)
                return reportCannotDo(0xBD838DD9);
            return copyBytes(src, dst, s.m_numValues, n);
        case VF::TYPE_INT16:
            if (!bothFour)
                return reportCannotDo(0xBD838DD9);
            return forEachVertex(src, dst, n,
                                 [](const char* sp, char* dp)
                                 {
                                     for (int k = 0; k < 4; ++k)
                                         store<zvUint16>(dp + 2 * k, zvUint8(sp[k]));
                                 });
        case VF::TYPE_ARGB32:
            if (!bothFour)
                return reportCannotDo(0xBD838DD9);
            return copyBytes(src, dst, 4, n);
        case VF::TYPE_FLOAT32:
            if (!bothFour)
                return reportCannotDo(0xBD838DD9);
            return forEachVertex(src, dst, n,
                                 [](const char* sp, char* dp)
                                 {
                                     for (int k = 0; k < 4; ++k)
                                         store<zvFloat32>(dp + 4 * k, zvFloat32(zvUint8(sp[k])));
                                 });
        default:
            return reportUnsupported(s, d);
        }
    }

    void convertFromUint8(const Buffer& src, const Buffer& dst, int n)
    {
        const Element& s = src.m_element;
        const Element& d = dst.m_element;
        const int ns = s.m_numValues;
        const int nd = d.m_numValues;
        switch (d.m_dataType)
        {
        case VF::TYPE_INT16:
            if (ns != nd)
            {
                ZV_ASSERT(0x8D7292C0, false, "Don't know how to convert");
                return;
            }
            return forEachVertex(src, dst, n,
                                 [ns](const char* sp, char* dp)
                                 {
                                     for (int k = 0; k < ns; ++k)
                                         store<zvUint16>(dp + 2 * k, zvUint8(sp[k]));
                                 });
        case VF::TYPE_UINT16:
            if (ns < 1 || nd < ns)
            {
                ZV_ASSERT(0x8D7292C0, false, "Don't know how to convert");
                return;
            }
            return forEachVertex(src, dst, n,
                                 [ns, nd](const char* sp, char* dp)
                                 {
                                     for (int k = 0; k < nd; ++k)
                                         store<zvUint16>(dp + 2 * k, zvUint8(sp[k < ns ? k : ns - 1]));
                                 });
        case VF::TYPE_UINT8_DWORD:
        case VF::TYPE_ARGB32:
            // An ARGB32 element holds four bytes whatever its count.
            if (ns != nd || (d.m_dataType == VF::TYPE_ARGB32 && nd > 4))
                return reportCannotDo(0xBD838DD8);
            return forEachVertex(src, dst, n,
                                 [ns](const char* sp, char* dp)
                                 {
                                     const int padded = (ns + 3) & ~3;
                                     std::memcpy(dp, sp, size_t(ns));
                                     std::memset(dp + ns, 0, size_t(padded - ns));
                                 });
        case VF::TYPE_FLOAT32:
        {
            int numConverted;
            bool addImplied;
            if (!weightCounts(s, d, numConverted, addImplied))
                return;
            return forEachVertex(src, dst, n,
                                 [numConverted, addImplied](const char* sp, char* dp)
                                 {
                                     zvFloat32 sum = 0.0f;
                                     for (int k = 0; k < numConverted; ++k)
                                     {
                                         const zvFloat32 b = zvFloat32(zvUint8(sp[k]));
                                         sum += b;
                                         store<zvFloat32>(dp + 4 * k, b * INV_255);
                                     }
                                     if (addImplied)
                                         store<zvFloat32>(dp + 4 * numConverted, (255.0f - sum) * INV_255);
                                 });
        }
        default:
            return reportUnsupported(s, d);
        }
    }

    void convertFrom16(const Buffer& src, const Buffer& dst, int n)
    {
        const Element& s = src.m_element;
        const Element& d = dst.m_element;
        const int ns = s.m_numValues;
        switch (d.m_dataType)
        {
        case VF::TYPE_UINT8:
            if (ns != d.m_numValues)
                return reportCannotDo(0xBD838DD9);
            return forEachVertex(src, dst, n,
                                 [ns](const char* sp, char* dp)
                                 {
                                     for (int k = 0; k < ns; ++k)
                                         dp[k] = char(load<zvUint16>(sp + 2 * k) & 0xFF);
                                 });
        case VF::TYPE_UINT8_DWORD:
        case VF::TYPE_ARGB32:
            if (ns != 4 || d.m_numValues != 4)
                return reportCannotDo(0xBD838DD9);
            return forEachVertex(src, dst, n,
                                 [](const char* sp, char* dp)
                                 {
                                     for (int k = 0; k < 4; ++k)
                                         dp[k] = char(load<zvUint16>(sp + 2 * k) & 0xFF);
                                 });
        default:
            return reportUnsupported(s, d);
        }
    }

    void convertFromFloat32(const Buffer& src, const Buffer& dst, int n)
    {
        const Element& s = src.m_element;
        const Element& d = dst.m_element;
        const int ns = s.m_numValues;
        const int nd = d.m_numValues;
        switch (d.m_dataType)
        {
        case VF::TYPE_UINT8:
        {
            int numConverted;
            bool addImplied;
            if (!weightCounts(s, d, numConverted, addImplied))
                return;
            return forEachVertex(src, dst, n,
                                 [numConverted, addImplied](const char* sp, char* dp)
                                 {
                                     zvFloat32 sum = 0.0f;
                                     for (int k = 0; k < numConverted; ++k)
                                     {
                                         const zvFloat32 v = load<zvFloat32>(sp + 4 * k);
                                         sum += v;
                                         dp[k] = char(lowByteOfTruncated(v * 255.0f));
                                     }
                                     if (addImplied)
                                         dp[numConverted] = char(lowByteOfTruncated(255.0f - sum * 255.0f));
                                 });
        }
        case VF::TYPE_FLOAT32:
            // Fewer destination values were copied by the same-type rule.
            return forEachVertex(src, dst, n,
                                 [ns, nd](const char* sp, char* dp)
                                 {
                                     std::memcpy(dp, sp, size_t(4 * ns));
                                     std::memset(dp + 4 * ns, 0, size_t(4 * (nd - ns)));
                                 });
        case VF::TYPE_ARGB32:
            if (ns != 4 || nd != 1)
                return reportCannotDo(0xBD838DD9);
            return forEachVertex(src, dst, n,
                                 [](const char* sp, char* dp)
                                 {
                                     for (int k = 0; k < 4; ++k)
                                         dp[k] = char(roundToByte(load<zvFloat32>(sp + 4 * k) * 255.0f));
                                 });
        case VF::TYPE_VECTOR4:
            if (ns != 3 || nd != 1)
                return reportCannotDo(0xBD838DD9);
            return forEachVertex(src, dst, n,
                                 [](const char* sp, char* dp)
                                 {
                                     std::memcpy(dp, sp, 12);
                                     store<zvFloat32>(dp + 12, 0.0f);
                                 });
        default:
            return reportUnsupported(s, d);
        }
    }

    void argbToFloats(const Buffer& src, const Buffer& dst, int n)
    {
        forEachVertex(src, dst, n,
                      [](const char* sp, char* dp)
                      {
                          for (int k = 0; k < 4; ++k)
                              store<zvFloat32>(dp + 4 * k, zvFloat32(zvUint8(sp[k])) * INV_255);
                      });
    }

    void convertFromVector4(const Buffer& src, const Buffer& dst, int n)
    {
        const Element& s = src.m_element;
        const Element& d = dst.m_element;
        if (d.m_dataType != VF::TYPE_FLOAT32)
            return reportUnsupported(s, d);
        if (s.m_numValues != 1 || d.m_numValues > 4)
            return reportCannotDo(0xBD838DD9);
        copyBytes(src, dst, 4 * d.m_numValues, n);
    }

    void convertFromUint32(const Buffer& src, const Buffer& dst, int n)
    {
        const Element& s = src.m_element;
        const Element& d = dst.m_element;
        switch (d.m_dataType)
        {
        case VF::TYPE_ARGB32:
            if (s.m_numValues != 1)
                return reportCannotDo(0xBD838DD9);
            return copyBytes(src, dst, 4, n);
        case VF::TYPE_FLOAT32:
            if (s.m_numValues != 1 || s.m_usage != VF::USAGE_COLOR || d.m_numValues != 4)
                return reportCannotDo(0xBD838DD9);
            return argbToFloats(src, dst, n);
        default:
            return reportUnsupported(s, d);
        }
    }

    void convertFromArgb(const Buffer& src, const Buffer& dst, int n)
    {
        const Element& s = src.m_element;
        const Element& d = dst.m_element;
        switch (d.m_dataType)
        {
        case VF::TYPE_UINT32:
            if (s.m_numValues != 1 || d.m_numValues < 1)
                return reportCannotDo(0xBD838DD9);
            return copyBytes(src, dst, 4, n);
        case VF::TYPE_FLOAT32:
            if (s.m_numValues != 1 || d.m_numValues != 4)
                return reportCannotDo(0xBD838DD9);
            return argbToFloats(src, dst, n);
        case VF::TYPE_UINT8:
            if (s.m_numValues != 4 || d.m_numValues != 4)
                return reportCannotDo(0xBD838DD9);
            return copyBytes(src, dst, 4, n);
        default:
            return reportUnsupported(s, d);
        }
    }

    bool checkBufferIndex(const zvMeshVertexBuffer::LockedVertices& lv, int bufferIndex, zvUint32 id)
    {
        const bool ok = bufferIndex >= 0 && bufferIndex < lv.m_numBuffers && bufferIndex < VF::MAX_ELEMENTS;
        ZV_ASSERT(id, ok, "bufferIndex >= 0 && bufferIndex < lockedVertices.m_numBuffers");
        return ok;
    }

    /// Ints per vertex that the int reads and writes exchange.
    int intsPerVertex(const Element& e)
    {
        return (e.m_dataType == VF::TYPE_UINT8_DWORD || e.m_dataType == VF::TYPE_ARGB32) ? 4 : int(e.m_numValues);
    }

    /// The packed byte types hold four values; a UINT8_DWORD element of fewer has fewer than four bytes.
    bool checkPackedCount(const Element& e)
    {
        ZV_ASSERT(0x49D3AF33, e.m_numValues == 4, "numValues == 4");
        return e.m_dataType != VF::TYPE_UINT8_DWORD || e.m_numValues >= 4;
    }

    zvResult readInts(const Buffer& b, int n, int* dst)
    {
        const Element& e = b.m_element;
        const int nv = e.m_numValues;
        switch (e.m_dataType)
        {
        case VF::TYPE_INT8:
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              for (int k = 0; k < nv; ++k)
                                  dst[i * nv + k] = zvInt8(p[k]);
                          });
            return ZV_SUCCESS;
        case VF::TYPE_UINT8:
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              for (int k = 0; k < nv; ++k)
                                  dst[i * nv + k] = zvUint8(p[k]);
                          });
            return ZV_SUCCESS;
        case VF::TYPE_INT16:
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              for (int k = 0; k < nv; ++k)
                                  dst[i * nv + k] = zvInt16(load<zvUint16>(p + 2 * k));
                          });
            return ZV_SUCCESS;
        case VF::TYPE_UINT16:
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              for (int k = 0; k < nv; ++k)
                                  dst[i * nv + k] = load<zvUint16>(p + 2 * k);
                          });
            return ZV_SUCCESS;
        case VF::TYPE_INT32:
        case VF::TYPE_UINT32:
            forEachVertex(b, n, [&](char* p, int i) { std::memcpy(dst + i * nv, p, size_t(4 * nv)); });
            return ZV_SUCCESS;
        case VF::TYPE_FLOAT32:
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              for (int k = 0; k < nv; ++k)
                                  dst[i * nv + k] = truncToInt(load<zvFloat32>(p + 4 * k));
                          });
            return ZV_SUCCESS;
        case VF::TYPE_UINT8_DWORD:
        case VF::TYPE_ARGB32:
            if (!checkPackedCount(e))
                return ZV_FAILURE;
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              for (int k = 0; k < 4; ++k)
                                  dst[i * 4 + k] = zvUint8(p[k]);
                          });
            return ZV_SUCCESS;
        default:
            ZV_ASSERT(0xD8279A2A, false, "Unable to convert type");
            return ZV_FAILURE;
        }
    }

    zvResult writeInts(const Buffer& b, int n, const int* src)
    {
        const Element& e = b.m_element;
        const int nv = e.m_numValues;
        switch (e.m_dataType)
        {
        case VF::TYPE_INT8:
        case VF::TYPE_UINT8:
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              for (int k = 0; k < nv; ++k)
                                  p[k] = char(src[i * nv + k] & 0xFF);
                          });
            return ZV_SUCCESS;
        case VF::TYPE_INT16:
        case VF::TYPE_UINT16:
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              for (int k = 0; k < nv; ++k)
                                  store<zvUint16>(p + 2 * k, zvUint16(src[i * nv + k] & 0xFFFF));
                          });
            return ZV_SUCCESS;
        case VF::TYPE_INT32:
        case VF::TYPE_UINT32:
            forEachVertex(b, n, [&](char* p, int i) { std::memcpy(p, src + i * nv, size_t(4 * nv)); });
            return ZV_SUCCESS;
        case VF::TYPE_FLOAT32:
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              for (int k = 0; k < nv; ++k)
                                  store<zvFloat32>(p + 4 * k, zvFloat32(src[i * nv + k]));
                          });
            return ZV_SUCCESS;
        case VF::TYPE_UINT8_DWORD:
            if (!checkPackedCount(e))
                return ZV_FAILURE;
            [[fallthrough]];
        case VF::TYPE_ARGB32:
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              for (int k = 0; k < 4; ++k)
                                  p[k] = char(src[i * 4 + k] & 0xFF);
                          });
            return ZV_SUCCESS;
        default:
            ZV_ASSERT(0xD8279A29, false, "Unable to convert type");
            return ZV_FAILURE;
        }
    }

    /// The first USED floats of each vertex into four-float vectors, the rest 0.
    template <int USED> void readFloats(const Buffer& b, int n, zvFloat32* out)
    {
        if (b.m_start == ZV_NULL)
        {
            return;
        }
        const char* p = static_cast<const char*>(b.m_start);
        for (int i = 0; i < n; ++i, p += b.m_stride, out += 4)
        {
            std::memcpy(out, p, sizeof(zvFloat32) * USED);
            for (int k = USED; k < 4; ++k)
            {
                out[k] = 0.0f;
            }
        }
    }

    zvResult readVectors(const Buffer& b, int n, zvVector4f* dst)
    {
        const Element& e = b.m_element;
        const int nv = e.m_numValues;
        if (e.m_dataType == VF::TYPE_ARGB32)
        {
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              dst[i].set(zvFloat32(zvUint8(p[0])) * INV_255, zvFloat32(zvUint8(p[1])) * INV_255,
                                         zvFloat32(zvUint8(p[2])) * INV_255, zvFloat32(zvUint8(p[3])) * INV_255);
                          });
        }
        else if (e.m_dataType == VF::TYPE_FLOAT32)
        {
            zvFloat32* out = reinterpret_cast<zvFloat32*>(dst);
            switch (nv < 4 ? nv : 4)
            {
            case 0:
                readFloats<0>(b, n, out);
                break;
            case 1:
                readFloats<1>(b, n, out);
                break;
            case 2:
                readFloats<2>(b, n, out);
                break;
            case 3:
                readFloats<3>(b, n, out);
                break;
            default:
                readFloats<4>(b, n, out);
                break;
            }
        }
        else
        {
            ZV_ASSERT(0xD8279A2C, false, "Unable to convert type");
            return ZV_FAILURE;
        }
        if (e.m_usage == VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED)
        {
            for (int i = 0; i < n; ++i)
            {
                const zvFloat32 w =
                    1.0f - (dst[i].getComponent<0>() + dst[i].getComponent<1>() + dst[i].getComponent<2>());
                dst[i].setComponent<3>(w > 0.0f ? w : 0.0f);
            }
        }
        return ZV_SUCCESS;
    }

    zvResult writeVectors(const Buffer& b, int n, const zvVector4f* src)
    {
        const Element& e = b.m_element;
        const int nv = e.m_numValues;
        if (e.m_dataType == VF::TYPE_ARGB32)
        {
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              const zvFloat32* v = reinterpret_cast<const zvFloat32*>(src + i);
                              for (int k = 0; k < 4; ++k)
                                  p[k] = char(zvUint8(zvInt32(clampToByteRange(v[k] * 255.0f))));
                          });
            return ZV_SUCCESS;
        }
        if (e.m_dataType == VF::TYPE_FLOAT32)
        {
            const int used = nv < 4 ? nv : 4;
            forEachVertex(b, n,
                          [&](char* p, int i)
                          {
                              std::memcpy(p, reinterpret_cast<const zvFloat32*>(src + i), size_t(4 * used));
                              std::memset(p + 4 * used, 0, size_t(4 * (nv - used)));
                          });
            return ZV_SUCCESS;
        }
        ZV_ASSERT(0xD8279A2B, false, "Unable to convert type");
        return ZV_FAILURE;
    }

    /// The view of vertex i of b on its own.
    ZV_FORCE_INLINE Buffer vertexView(const Buffer& b, int i)
    {
        Buffer v = b;
        v.m_start = static_cast<char*>(b.m_start) + zvLong(i) * zvLong(b.m_stride);
        return v;
    }
} // namespace

zvFloat32 zvMeshVertexBufferUtil::byteToFloatFactor()
{
    return INV_255;
}

void zvMeshVertexBufferUtil::convert(const Buffer& srcBuffer, const Buffer& dstBuffer, int numVertices)
{
    const Element& s = srcBuffer.m_element;
    const Element& d = dstBuffer.m_element;
    const int n = numVertices > 0 ? numVertices : 0;
    if (s.m_dataType == d.m_dataType && s.m_numValues == d.m_numValues)
    {
        return copyBytes(srcBuffer, dstBuffer, s.calculateAlignedSize(), n);
    }
    if (is16Bit(s.m_dataType) && is16Bit(d.m_dataType))
    {
        // A destination of fewer values gets only what it has room for.
        return copyBytes(srcBuffer, dstBuffer, zvMin2(s.calculateAlignedSize(), d.calculateAlignedSize()), n);
    }
    if (s.m_dataType == d.m_dataType && s.m_numValues >= d.m_numValues)
    {
        return copyBytes(srcBuffer, dstBuffer, d.calculateAlignedSize(), n);
    }
    switch (s.m_dataType)
    {
    case VF::TYPE_UINT8_DWORD:
        return convertFromDword(srcBuffer, dstBuffer, n);
    case VF::TYPE_UINT8:
        return convertFromUint8(srcBuffer, dstBuffer, n);
    case VF::TYPE_INT16:
    case VF::TYPE_UINT16:
        return convertFrom16(srcBuffer, dstBuffer, n);
    case VF::TYPE_FLOAT32:
        return convertFromFloat32(srcBuffer, dstBuffer, n);
    case VF::TYPE_VECTOR4:
        return convertFromVector4(srcBuffer, dstBuffer, n);
    case VF::TYPE_UINT32:
        return convertFromUint32(srcBuffer, dstBuffer, n);
    case VF::TYPE_ARGB32:
        return convertFromArgb(srcBuffer, dstBuffer, n);
    default:
        return reportUnsupported(s, d);
    }
}

void zvMeshVertexBufferUtil::copy(const Buffer& srcBuffer, const Buffer& dstBuffer, int numVertices)
{
    const Element& s = srcBuffer.m_element;
    const Element& d = dstBuffer.m_element;
    const bool same = s.m_dataType == d.m_dataType && s.m_numValues == d.m_numValues;
    ZV_ASSERT(0x00024234, same,
              "srcBuffer.m_element.m_dataType == dstBuffer.m_element.m_dataType && srcBuffer.m_element.m_numValues == "
              "dstBuffer.m_element.m_numValues");
    // A mismatched destination gets no more than its own padded size.
    const int size = same ? s.calculateAlignedSize() : zvMin2(s.calculateAlignedSize(), d.calculateAlignedSize());
    copyBytes(srcBuffer, dstBuffer, size, numVertices);
}

void zvMeshVertexBufferUtil::copyLockedVertices(const LockedVertices& srcVertices, const LockedVertices& dstVertices)
{
    if (srcVertices.m_numBuffers != dstVertices.m_numBuffers || srcVertices.m_numVertices != dstVertices.m_numVertices)
    {
        return;
    }
    const int numBuffers = zvMin2(int(srcVertices.m_numBuffers), VF::MAX_ELEMENTS);
    for (int i = 0; i < numBuffers; ++i)
    {
        copy(srcVertices.m_buffers[i], dstVertices.m_buffers[i], srcVertices.m_numVertices);
    }
}

void zvMeshVertexBufferUtil::convertLockedVertices(const LockedVertices& srcVertices, const LockedVertices& dstVertices)
{
    if (srcVertices.m_numBuffers != dstVertices.m_numBuffers || srcVertices.m_numVertices != dstVertices.m_numVertices)
    {
        return;
    }
    const int numBuffers = zvMin2(int(srcVertices.m_numBuffers), VF::MAX_ELEMENTS);
    for (int i = 0; i < numBuffers; ++i)
    {
        convert(srcVertices.m_buffers[i], dstVertices.m_buffers[i], srcVertices.m_numVertices);
    }
}

zvResult zvMeshVertexBufferUtil::readElementInts(const LockedVertices& lockedVertices, int bufferIndex, int* dst)
{
    if (!checkBufferIndex(lockedVertices, bufferIndex, 0x8270DABB))
    {
        return ZV_FAILURE;
    }
    return readInts(lockedVertices.m_buffers[bufferIndex], lockedVertices.m_numVertices, dst);
}

zvResult zvMeshVertexBufferUtil::writeElementInts(const LockedVertices& lockedVertices, int bufferIndex, const int* src)
{
    if (!checkBufferIndex(lockedVertices, bufferIndex, 0x8270CABB))
    {
        return ZV_FAILURE;
    }
    return writeInts(lockedVertices.m_buffers[bufferIndex], lockedVertices.m_numVertices, src);
}

zvResult zvMeshVertexBufferUtil::writeElementIntsRange(const LockedVertices& lockedVertices, int bufferIndex, int first,
                                                       const int* src, int numVertices)
{
    if (!checkBufferIndex(lockedVertices, bufferIndex, 0x8270CABB))
    {
        return ZV_FAILURE;
    }
    if (first < 0 || numVertices < 0 || zvInt64(first) + numVertices > lockedVertices.m_numVertices)
    {
        ZV_ASSERT(0x8270CABC, false, "Vertex range outside the locked vertices");
        return ZV_FAILURE;
    }
    return writeInts(vertexView(lockedVertices.m_buffers[bufferIndex], first), numVertices, src);
}

zvResult zvMeshVertexBufferUtil::readSelectedElementInts(const LockedVertices& lockedVertices, int bufferIndex,
                                                         const zvBitField& selection, int* dst, int dstMaxSize)
{
    if (!checkBufferIndex(lockedVertices, bufferIndex, 0x8270DABB))
    {
        return ZV_FAILURE;
    }
    const Buffer& b = lockedVertices.m_buffers[bufferIndex];
    const int per = intsPerVertex(b.m_element);
    const int n = zvMin2(int(lockedVertices.m_numVertices), selection.getSize());
    int k = 0;
    for (int i = 0; i < n; ++i)
    {
        if (!selection.get(i))
        {
            continue;
        }
        // Stop before a vertex that would not fit: the caller's capacity bounds every write.
        if (dstMaxSize >= 0 && zvInt64(k) + per > dstMaxSize)
        {
            ZV_ASSERT(0x510D31A8, false, "(dstMaxSize < 0) || (k < dstMaxSize)");
            return ZV_FAILURE;
        }
        if (readInts(vertexView(b, i), 1, dst + k).isFailure())
        {
            return ZV_FAILURE;
        }
        k += per;
    }
    return ZV_SUCCESS;
}

zvResult zvMeshVertexBufferUtil::readElementVectors(const LockedVertices& lockedVertices, int bufferIndex,
                                                    zvVector4f* dst)
{
    if (!checkBufferIndex(lockedVertices, bufferIndex, 0x8270FABB))
    {
        return ZV_FAILURE;
    }
    return readVectors(lockedVertices.m_buffers[bufferIndex], lockedVertices.m_numVertices, dst);
}

zvResult zvMeshVertexBufferUtil::writeElementVectors(const LockedVertices& lockedVertices, int bufferIndex,
                                                     const zvVector4f* src)
{
    if (!checkBufferIndex(lockedVertices, bufferIndex, 0x8270EABB))
    {
        return ZV_FAILURE;
    }
    return writeVectors(lockedVertices.m_buffers[bufferIndex], lockedVertices.m_numVertices, src);
}

zvResult zvMeshVertexBufferUtil::writeElementVectorsRange(const Buffer* buffers, int bufferIndex, int first,
                                                          const zvVector4f* src, int numVertices)
{
    if (bufferIndex < 0 || bufferIndex >= VF::MAX_ELEMENTS || first < 0)
    {
        ZV_ASSERT(0x8270EABB, false, "bufferIndex >= 0 && bufferIndex < lockedVertices.m_numBuffers");
        return ZV_FAILURE;
    }
    return writeVectors(vertexView(buffers[bufferIndex], first), numVertices, src);
}

zvResult zvMeshVertexBufferUtil::readSelectedElementVectors(const LockedVertices& lockedVertices, int bufferIndex,
                                                            const zvBitField& selection, zvVector4f* dst)
{
    if (!checkBufferIndex(lockedVertices, bufferIndex, 0x8270FABB))
    {
        return ZV_FAILURE;
    }
    const Buffer& b = lockedVertices.m_buffers[bufferIndex];
    const int n = zvMin2(int(lockedVertices.m_numVertices), selection.getSize());
    int k = 0;
    for (int i = 0; i < n; ++i)
    {
        if (selection.get(i))
        {
            if (readVectors(vertexView(b, i), 1, dst + k).isFailure())
            {
                return ZV_FAILURE;
            }
            ++k;
        }
    }
    return ZV_SUCCESS;
}

zvResult zvMeshVertexBufferUtil::readIndexedElementVectors(const Buffer& buffer, const int* indices, zvVector4f* dst,
                                                           int numIndices)
{
    const Element& e = buffer.m_element;
    const char* base = static_cast<const char*>(buffer.m_start);
    const bool bytesAsColor = e.m_dataType == VF::TYPE_UINT8 && e.m_numValues == 4 && e.m_usage == VF::USAGE_COLOR;
    if (e.m_dataType == VF::TYPE_ARGB32 || bytesAsColor)
    {
        for (int k = 0; k < numIndices; ++k)
        {
            const char* p = base + zvLong(indices[k]) * zvLong(buffer.m_stride);
            dst[k].set(zvFloat32(zvUint8(p[0])) * INV_255, zvFloat32(zvUint8(p[1])) * INV_255,
                       zvFloat32(zvUint8(p[2])) * INV_255, zvFloat32(zvUint8(p[3])) * INV_255);
        }
        return ZV_SUCCESS;
    }
    if (e.m_dataType == VF::TYPE_FLOAT32)
    {
        const int used = e.m_numValues < 4 ? int(e.m_numValues) : 4;
        for (int k = 0; k < numIndices; ++k)
        {
            const char* p = base + zvLong(indices[k]) * zvLong(buffer.m_stride);
            zvFloat32 v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            std::memcpy(v, p, size_t(4 * used));
            dst[k].set(v[0], v[1], v[2], v[3]);
        }
        return ZV_SUCCESS;
    }
    ZV_ASSERT(0xD8279A2C, false, "Unable to convert type");
    return ZV_FAILURE;
}

zvResult zvMeshVertexBufferUtil::readUsageVectors(zvMeshVertexBuffer* buffer, zvVertexFormat::ComponentUsage usage,
                                                  int subUsage, zvArray<zvVector4f>& vectorsOut)
{
    zvVertexFormat format;
    buffer->getVertexFormat(format);
    const int elementIndex = format.findElementIndex(usage, subUsage);
    if (elementIndex < 0)
    {
        return ZV_FAILURE;
    }
    zvMeshVertexBuffer::LockInput input;
    input.m_lockFlags = zvMeshVertexBuffer::ACCESS_READ_WRITE;
    zvMeshVertexBuffer::PartialLockInput partial;
    partial.m_numLockFlags = 1;
    partial.m_elementIndices[0] = elementIndex;
    partial.m_lockFlags[0] = zvMeshVertexBuffer::ACCESS_READ | zvMeshVertexBuffer::ACCESS_ELEMENT_ARRAY;
    LockedVertices locked;
    if (buffer->partialLock(input, partial, locked) != zvMeshVertexBuffer::RESULT_SUCCESS)
    {
        return ZV_FAILURE;
    }
    const int n = locked.m_numVertices;
    vectorsOut.setSize(n);
    if (vectorsOut.getSize() != n)
    {
        buffer->unlock(locked);
        return ZV_FAILURE;
    }
    // The buffer's read does not pass its result on: an unreadable element leaves zeros.
    for (zvVector4f& v : vectorsOut)
    {
        v.setZero();
    }
    buffer->getElementVectorArray(locked, 0, reinterpret_cast<zvFloat32*>(vectorsOut.begin()));
    buffer->unlock(locked);
    return ZV_SUCCESS;
}

// Whole buffers and formats.

namespace
{
    typedef zvMeshVertexBuffer MVB;

    MVB::LockInput lockAll(int flags)
    {
        MVB::LockInput input;
        input.m_lockFlags = flags;
        return input;
    }

    bool isFloatTriple(const Element& e)
    {
        return e.m_dataType == VF::TYPE_FLOAT32 && e.m_numValues >= 3;
    }

    /// One Newton step on the hardware estimate of 1 / sqrt(l).
    ZV_FORCE_INLINE zvFloat32 refinedRsqrt(zvFloat32 l)
    {
        const zvFloat32 r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(l)));
        return 0.5f * r * (3.0f - l * r * r);
    }

    void nearest(const Element& e, const void* a, const void* b, zvFloat32 t, void* dst)
    {
        std::memcpy(dst, t >= 0.5f ? b : a, std::size_t(e.calculateAlignedSize()));
    }

    void linear(const Element& e, const void* a, const void* b, zvFloat32 t, void* dst)
    {
        const char* pa = static_cast<const char*>(a);
        const char* pb = static_cast<const char*>(b);
        char* out = static_cast<char*>(dst);
        switch (e.m_dataType)
        {
        case VF::TYPE_ARGB32:
            for (int i = 0; i < 4 * e.m_numValues; ++i)
            {
                const zvFloat32 va = zvFloat32(zvUint8(pa[i]));
                const zvFloat32 vb = zvFloat32(zvUint8(pb[i]));
                out[i] = char(roundToByte(va + (vb - va) * t));
            }
            break;
        case VF::TYPE_FLOAT32:
        case VF::TYPE_VECTOR4:
        {
            const int n = e.m_numValues * (e.m_dataType == VF::TYPE_VECTOR4 ? 4 : 1);
            for (int i = 0; i < n; ++i)
            {
                const zvFloat32 va = load<zvFloat32>(pa + 4 * i);
                const zvFloat32 vb = load<zvFloat32>(pb + 4 * i);
                store<zvFloat32>(out + 4 * i,
                                 e.m_dataType == VF::TYPE_VECTOR4 ? (vb - va) * t + va : va + t * (vb - va));
            }
            break;
        }
        default:
            ZV_ASSERT(0x32432432, false, "\"Unhandled type\"");
            nearest(e, a, b, t, dst);
            break;
        }
    }

    /// Interpolates n floats and scales them to length (over the first lengthLanes) scale.
    void lerpAndNormalize(const char* pa, const char* pb, zvFloat32 t, char* out, int n, int lengthLanes)
    {
        zvFloat32 v[4];
        zvFloat32 l = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const zvFloat32 va = load<zvFloat32>(pa + 4 * i);
            v[i] = va + (load<zvFloat32>(pb + 4 * i) - va) * t;
        }
        for (int i = 0; i < lengthLanes; ++i)
            l += v[i] * v[i];
        const zvFloat32 s = l > 0.0f ? refinedRsqrt(l) : 0.0f;
        for (int i = 0; i < n; ++i)
            store<zvFloat32>(out + 4 * i, v[i] * s);
    }

    void direction(const Element& e, const void* a, const void* b, zvFloat32 t, void* dst)
    {
        const char* pa = static_cast<const char*>(a);
        const char* pb = static_cast<const char*>(b);
        char* out = static_cast<char*>(dst);
        switch (e.m_dataType)
        {
        case VF::TYPE_ARGB32:
            for (int k = 0; k < e.m_numValues; ++k)
            {
                zvFloat32 v[4];
                for (int i = 0; i < 4; ++i)
                {
                    const zvFloat32 va = zvFloat32(zvUint8(pa[4 * k + i]));
                    v[i] = va + (zvFloat32(zvUint8(pb[4 * k + i])) - va) * t;
                }
                const zvFloat32 l = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                if (l > 1e-12f)
                {
                    const zvFloat32 s = refinedRsqrt(l) * 255.0f;
                    v[0] *= s;
                    v[1] *= s;
                    v[2] *= s;
                }
                for (int i = 0; i < 4; ++i)
                    out[4 * k + i] = char(roundToByte(v[i]));
            }
            break;
        case VF::TYPE_FLOAT32:
            if (e.m_numValues == 3 || e.m_numValues == 4)
                lerpAndNormalize(pa, pb, t, out, e.m_numValues, e.m_numValues);
            break;
        case VF::TYPE_VECTOR4:
            for (int k = 0; k < e.m_numValues; ++k)
                lerpAndNormalize(pa + 16 * k, pb + 16 * k, t, out + 16 * k, 4, 3);
            break;
        default:
            linear(e, a, b, t, dst);
            break;
        }
    }

    bool bytesEqual(const char* a, const char* b, int n)
    {
        return std::memcmp(a, b, std::size_t(n)) == 0;
    }
} // namespace

void zvMeshVertexBufferUtil::convertVertexBuffer(zvMeshVertexBuffer* src, zvMeshVertexBuffer* dst)
{
    if (src->getNumVertices() != dst->getNumVertices())
    {
        ZV_ASSERT(0x277ABD32, false, "\"Buffers have different amount of vertices\"");
        return;
    }
    LockedVertices srcLocked;
    LockedVertices dstLocked;
    if (src->lock(lockAll(MVB::ACCESS_READ_WRITE), srcLocked) != MVB::RESULT_SUCCESS)
    {
        ZV_ASSERT(0x277ABD31, false, "\"Could not lock\"");
        return;
    }
    if (dst->lock(lockAll(MVB::ACCESS_READ_WRITE), dstLocked) != MVB::RESULT_SUCCESS)
    {
        src->unlock(srcLocked);
        ZV_ASSERT(0x277ABD30, false, "\"Could not lock\"");
        return;
    }
    zvVertexFormat srcFormat;
    zvVertexFormat dstFormat;
    src->getVertexFormat(srcFormat);
    dst->getVertexFormat(dstFormat);
    if (srcFormat.isCanonicalOrder() && dstFormat.isCanonicalOrder() && srcFormat == dstFormat)
    {
        copyLockedVertices(srcLocked, dstLocked);
    }
    else
    {
        for (int i = 0; i < srcLocked.m_numBuffers; ++i)
        {
            const Element& e = srcLocked.m_buffers[i].m_element;
            int j = dstLocked.findBufferIndex(VF::ComponentUsage(e.m_usage), e.m_subUsage);
            if (j < 0 && e.m_usage == VF::USAGE_BLEND_WEIGHTS)
                j = dstLocked.findBufferIndex(VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED, e.m_subUsage);
            else if (j < 0 && e.m_usage == VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED)
                j = dstLocked.findBufferIndex(VF::USAGE_BLEND_WEIGHTS, e.m_subUsage);
            if (j >= 0)
                convert(srcLocked.m_buffers[i], dstLocked.m_buffers[j], srcLocked.m_numVertices);
        }
    }
    src->unlock(srcLocked);
    dst->unlock(dstLocked);
}

zvMeshVertexBuffer* zvMeshVertexBufferUtil::cloneVertexBuffer(zvMeshSystem* meshSystem, zvMeshVertexBuffer* src)
{
    zvVertexFormat format;
    src->getVertexFormat(format);
    zvMeshVertexBuffer* dst = meshSystem->createVertexBuffer(format, src->getNumVertices());
    if (dst != ZV_NULL)
        convertVertexBuffer(src, dst);
    return dst;
}

zvMeshVertexBuffer* zvMeshVertexBufferUtil::concatVertexBuffers(zvMeshSystem* meshSystem,
                                                                zvMeshVertexBuffer* const* buffers, int numBuffers)
{
    if (numBuffers <= 0)
        return ZV_NULL;
    if (numBuffers == 1)
    {
        buffers[0]->addReference();
        return buffers[0];
    }
    zvVertexFormat format;
    buffers[0]->getVertexFormat(format);
    zvInt64 total = 0;
    for (int i = 0; i < numBuffers; ++i)
    {
        zvVertexFormat other;
        buffers[i]->getVertexFormat(other);
        if (other != format)
        {
            ZV_ASSERT(0x42542543, false, "\"The buffers are not the same format\"");
            return ZV_NULL;
        }
        total += buffers[i]->getNumVertices();
    }
    // A count past 32 bits would create a buffer too small for the copies.
    if (total > ZV_INT32_MAX)
        return ZV_NULL;

    zvMeshVertexBuffer* result = meshSystem->createVertexBuffer(format, int(total));
    if (result == ZV_NULL)
        return ZV_NULL;
    LockedVertices dst;
    if (result->lock(lockAll(MVB::ACCESS_WRITE | MVB::ACCESS_WRITE_DISCARD), dst) != MVB::RESULT_SUCCESS)
    {
        result->removeReference();
        return ZV_NULL;
    }
    const LockedVertices whole = dst;
    for (int i = 0; i < numBuffers; ++i)
    {
        LockedVertices src;
        if (buffers[i]->lock(lockAll(MVB::ACCESS_READ), src) != MVB::RESULT_SUCCESS)
        {
            // The result is unlocked before it goes, so no lock outlives the buffer.
            result->unlock(whole);
            result->removeReference();
            return ZV_NULL;
        }
        dst.m_numVertices = src.m_numVertices;
        copyLockedVertices(src, dst);
        buffers[i]->unlock(src);
        for (int b = 0; b < dst.m_numBuffers; ++b)
            dst.m_buffers[b].m_start =
                static_cast<char*>(dst.m_buffers[b].m_start) + zvInt64(src.m_numVertices) * dst.m_buffers[b].m_stride;
    }
    result->unlock(whole);
    return result;
}

bool zvMeshVertexBufferUtil::isElementEqual(const Buffer& a, const Buffer& b, zvFloat32 threshold)
{
    const Element& ea = a.m_element;
    const Element& eb = b.m_element;
    if (ea.m_dataType != eb.m_dataType || ea.m_numValues != eb.m_numValues)
    {
        ZV_WARN(0xD8279A0A, "Cannot compare as types are different");
        return false;
    }
    const char* pa = static_cast<const char*>(a.m_start);
    const char* pb = static_cast<const char*>(b.m_start);
    const int n = ea.m_numValues;
    switch (ea.m_dataType)
    {
    case VF::TYPE_INT8:
    case VF::TYPE_UINT8:
        return bytesEqual(pa, pb, n);
    case VF::TYPE_INT16:
    case VF::TYPE_UINT16:
        return bytesEqual(pa, pb, 2 * n);
    case VF::TYPE_INT32:
    case VF::TYPE_UINT32:
        return bytesEqual(pa, pb, 4 * n);
    case VF::TYPE_UINT8_DWORD:
        return bytesEqual(pa, pb, ea.calculateSize());
    case VF::TYPE_ARGB32:
    {
        const int tolerance = int(threshold * 255.0f);
        for (int k = 0; k < n; ++k)
        {
            if (bytesEqual(pa + 4 * k, pb + 4 * k, 4))
                continue;
            if (threshold == 0.0f)
                return false;
            for (int i = 0; i < 4; ++i)
            {
                const int d = int(zvUint8(pa[4 * k + i])) - int(zvUint8(pb[4 * k + i]));
                if (d > tolerance || -d > tolerance)
                    return false;
            }
        }
        return true;
    }
    case VF::TYPE_FLOAT32:
        for (int i = 0; i < n; ++i)
        {
            const zvFloat32 d = load<zvFloat32>(pa + 4 * i) - load<zvFloat32>(pb + 4 * i);
            if (!(d < threshold && -d < threshold))
                return false;
        }
        return true;
    case VF::TYPE_FLOAT16:
        ZV_ASSERT(0x032AA233, false, "\"Not handled yet\"");
        return false;
    default:
        ZV_ASSERT(0x0A02EF12, false, "\"Unknown type\"");
        return false;
    }
}

bool zvMeshVertexBufferUtil::isDirectionEqual(const Buffer& a, const Buffer& b, zvFloat32 threshold)
{
    const Element& ea = a.m_element;
    const Element& eb = b.m_element;
    if (ea.m_dataType != eb.m_dataType || ea.m_numValues != eb.m_numValues)
    {
        ZV_WARN(0xD8279A0B, "Cannot compare as types are different");
        return false;
    }
    if (ea.m_dataType == VF::TYPE_FLOAT32 && ea.m_numValues == 3)
    {
        const char* pa = static_cast<const char*>(a.m_start);
        const char* pb = static_cast<const char*>(b.m_start);
        zvFloat32 dot = 0.0f;
        for (int i = 0; i < 3; ++i)
            dot += load<zvFloat32>(pa + 4 * i) * load<zvFloat32>(pb + 4 * i);
        const zvFloat32 d = 1.0f - dot;
        return d < threshold && -d < threshold;
    }
    return isElementEqual(a, b, threshold);
}

bool zvMeshVertexBufferUtil::isVertexEqual(const Buffer* a, const Buffer* b, int numElements,
                                           const Thresholds& thresholds)
{
    for (int i = 0; i < numElements; ++i)
    {
        const int usage = a[i].m_element.m_usage;
        if (usage != b[i].m_element.m_usage)
        {
            ZV_ASSERT(0xDD827297, false, "\"Buffers have different usage\"");
            return false;
        }
        bool equal;
        switch (usage)
        {
        case VF::USAGE_POSITION:
        case VF::USAGE_POINT_SIZE:
            equal = isElementEqual(a[i], b[i], thresholds.m_positionThreshold);
            break;
        case VF::USAGE_NORMAL:
        case VF::USAGE_TANGENT:
        case VF::USAGE_BINORMAL:
            equal = isDirectionEqual(a[i], b[i], thresholds.m_normalThreshold);
            break;
        case VF::USAGE_COLOR:
            equal = isElementEqual(a[i], b[i], thresholds.m_colorThreshold);
            break;
        case VF::USAGE_TEX_COORD:
            equal = isElementEqual(a[i], b[i], thresholds.m_texCoordThreshold);
            break;
        default:
            equal = isElementEqual(a[i], b[i], thresholds.m_otherThreshold);
            break;
        }
        if (!equal)
            return false;
    }
    return true;
}

void zvMeshVertexBufferUtil::transformElement(const Buffer& buffer, const zvMatrix4f& m, int flags, int numVertices)
{
    const Element& ele = buffer.m_element;
    const int usage = ele.m_usage;
    bool isPoint = false;
    bool negate = false;
    switch (usage)
    {
    case VF::USAGE_POSITION:
        ZV_ASSERT(0x277ABD2F, isFloatTriple(ele),
                  "ele.m_dataType == zvVertexFormat::TYPE_FLOAT32 && ele.m_numValues >= 3");
        isPoint = true;
        break;
    case VF::USAGE_NORMAL:
    case VF::USAGE_BINORMAL:
        ZV_ASSERT(0x277ABD2D, isFloatTriple(ele),
                  "ele.m_dataType == zvVertexFormat::TYPE_FLOAT32 && ele.m_numValues >= 3");
        negate = ((flags & TRANSFORM_NEGATE_INPUT) != 0) != ((flags & TRANSFORM_NEGATE_OUTPUT) != 0);
        break;
    case VF::USAGE_TANGENT:
        ZV_ASSERT(0x277ABD2E, isFloatTriple(ele),
                  "ele.m_dataType == zvVertexFormat::TYPE_FLOAT32 && ele.m_numValues >= 3");
        break;
    default:
        return;
    }
    // Writing three floats over a byte or short element would run past it.
    if (!isFloatTriple(ele))
        return;
    const bool normalize = !isPoint && (flags & TRANSFORM_NORMALIZE) != 0;
    float c[16];
    m.get4x4ColumnMajor(c);
    char* p = static_cast<char*>(buffer.m_start);
    for (int v = 0; v < numVertices; ++v, p += buffer.m_stride)
    {
        const zvFloat32 x = load<zvFloat32>(p);
        const zvFloat32 y = load<zvFloat32>(p + 4);
        const zvFloat32 z = load<zvFloat32>(p + 8);
        zvFloat32 r[3];
        for (int k = 0; k < 3; ++k)
        {
            r[k] = c[k] * x + c[4 + k] * y + c[8 + k] * z;
            if (isPoint)
                r[k] += c[12 + k];
            else if (negate)
                r[k] = -r[k];
        }
        if (normalize)
        {
            const zvFloat32 l = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
            if (l > 0.0f)
            {
                const zvFloat32 s = refinedRsqrt(l);
                r[0] *= s;
                r[1] *= s;
                r[2] *= s;
            }
        }
        store<zvFloat32>(p, r[0]);
        store<zvFloat32>(p + 4, r[1]);
        store<zvFloat32>(p + 8, r[2]);
    }
}

zvResult zvMeshVertexBufferUtil::transform(zvMeshVertexBuffer* buffer, const zvMatrix4f& m, int flags)
{
    LockedVertices locked;
    if (buffer->lock(lockAll(MVB::ACCESS_READ_WRITE), locked) != MVB::RESULT_SUCCESS)
    {
        ZV_ASSERT(0x277ABD2C, false, "\"Could not lock\"");
        return ZV_FAILURE;
    }
    for (int i = 0; i < locked.m_numBuffers; ++i)
        transformElement(locked.m_buffers[i], m, flags, locked.m_numVertices);
    buffer->unlock(locked);
    return ZV_SUCCESS;
}

void zvMeshVertexBufferUtil::interpolate(const zvVertexFormat::Element& element, const void* a, const void* b,
                                         zvFloat32 t, void* dst)
{
    switch (element.m_usage)
    {
    case VF::USAGE_NORMAL:
    case VF::USAGE_TANGENT:
    case VF::USAGE_BINORMAL:
        return direction(element, a, b, t, dst);
    case VF::USAGE_BLEND_MATRIX_INDEX:
    case VF::USAGE_BLEND_WEIGHTS:
    case VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED:
        return nearest(element, a, b, t, dst);
    case VF::USAGE_POSITION:
    case VF::USAGE_COLOR:
    case VF::USAGE_TEX_COORD:
    case VF::USAGE_POINT_SIZE:
        return linear(element, a, b, t, dst);
    default:
        ZV_ASSERT(0x31254343, false, "\"Unknown type, unable to interpolate\"");
        return;
    }
}

bool zvMeshVertexBufferUtil::findInterleavedBlock(const LockedVertices& lockedVertices, void*& start, int& stride)
{
    const int n = zvClamp(int(lockedVertices.m_numBuffers), 0, VF::MAX_ELEMENTS);
    if (n == 0)
        return false;
    if (n == 1)
    {
        start = lockedVertices.m_buffers[0].m_start;
        stride = lockedVertices.m_buffers[0].m_element.calculateAlignedSize();
        return true;
    }
    // At most 32 views: sorted in place on the stack.
    const Buffer* sorted[VF::MAX_ELEMENTS];
    for (int i = 0; i < n; ++i)
    {
        const Buffer* b = &lockedVertices.m_buffers[i];
        int j = i;
        for (; j > 0 && std::less<const void*>()(b->m_start, sorted[j - 1]->m_start); --j)
            sorted[j] = sorted[j - 1];
        sorted[j] = b;
    }
    const char* end = static_cast<const char*>(sorted[0]->m_start);
    int total = 0;
    for (int i = 0; i < n; ++i)
    {
        if (static_cast<const char*>(sorted[i]->m_start) != end)
            return false;
        const int size = sorted[i]->m_element.calculateAlignedSize();
        end += size;
        total += size;
    }
    start = sorted[0]->m_start;
    stride = total;
    return true;
}

void zvMeshVertexBufferUtil::partitionVertexFormat(const zvVertexFormat& format, zvVertexFormat& sharedFormat,
                                                   zvVertexFormat& notSharedFormat)
{
    sharedFormat.clear();
    notSharedFormat.clear();
    for (int i = 0; i < format.getNumElements(); ++i)
    {
        const Element& e = format.m_elements[i];
        if (e.m_flags & VF::FLAG_NOT_SHARED)
            notSharedFormat.addElement(e);
        else
            sharedFormat.addElement(e);
    }
}

void zvMeshVertexBufferUtil::mergeVertexFormat(zvVertexFormat& target, const zvVertexFormat& format)
{
    for (int i = 0; i < format.getNumElements(); ++i)
    {
        const Element& e = format.m_elements[i];
        const int j = target.findElementIndex(VF::ComponentUsage(e.m_usage), e.m_subUsage);
        if (j < 0)
        {
            target.addElement(e);
            continue;
        }
        Element& t = target.m_elements[j];
        t.m_dataType = zvMax2(t.m_dataType, e.m_dataType);
        t.m_numValues = zvMax2(t.m_numValues, e.m_numValues);
    }
}

void zvMeshVertexBufferUtil::mergeVertexFormats(zvVertexFormat& target, const zvVertexFormat* formats, int numFormats)
{
    target.clear();
    for (int i = 0; i < numFormats; ++i)
        mergeVertexFormat(target, formats[i]);
}

bool zvMeshVertexBufferUtil::hasPositionOrDirection(zvMeshVertexBuffer* buffer)
{
    zvVertexFormat format;
    buffer->getVertexFormat(format);
    for (VF::ComponentUsage u : {VF::USAGE_POSITION, VF::USAGE_NORMAL, VF::USAGE_TANGENT, VF::USAGE_BINORMAL})
    {
        if (format.findElementIndex(u, 0) >= 0)
            return true;
    }
    return false;
}

bool zvMeshVertexBufferUtil::hasSkinning(zvMeshVertexBuffer* buffer)
{
    zvVertexFormat format;
    buffer->getVertexFormat(format);
    return format.findElementIndex(VF::USAGE_BLEND_MATRIX_INDEX, 0) >= 0 &&
           (format.findElementIndex(VF::USAGE_BLEND_WEIGHTS, 0) >= 0 ||
            format.findElementIndex(VF::USAGE_BLEND_WEIGHTS_LAST_IMPLIED, 0) >= 0);
}
