#pragma once

// Records shared by every instance of the constrained triangulator: the
// vertex and triangle payloads, the result records, the default edge data
// and the three edge-data policies.

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessingHashTable.h>
#include <Common/Internal/GeometryProcessing/zvgpPool.h>

#include <initializer_list>
#include <new>

class zvMatrix4f;
class zvVector4f;

class zvgpTriangulatorBase : public zvReferencedObject
{
public:
    /// Domain to world for the rectangle min..max turned by -angle about min; N = usable extent.
    static void computeRectangleTransform(const zvVector4f& min, const zvVector4f& max, zvReal angle, int margin,
                                          int extent, zvMatrix4f& fromDomain);
    /// World to domain: the points' box after transform mapped onto [margin, margin + extent].
    static void computePointsTransform(const zvReal* points, int numPoints, int strideBytes,
                                       const zvMatrix4f& transform, int margin, int extent, bool square,
                                       zvMatrix4f& toDomain);
    /// A transform making the plane of normal the x-y plane, counter-clockwise seen from the normal.
    static void computePlaneTransform(const zvVector4f& normal, bool axisAligned, zvMatrix4f& transform);
    /// One coordinate rounded half away from zero, saturated, clamped to [lo, hi].
    static int quantizeCoordinate(zvReal v, int lo, int hi);

    /// Vertex payload: integer domain coordinates and the user word.
    struct VertexBase
    {
        int m_x;
        int m_y;
        /// Bit 0: inserted or claimed by the user (clear on the four corners); bit 1 reserved;
        /// bits 2-31 a signed user value, -1 until the client stores its own (index * 4).
        zvUint32 m_data;
    };

    /// Triangle payload.
    struct TriangleBase
    {
        /// Bits 0-2 constrained edges (on the master half-edge only), bit 3 recorded in the
        /// location grid, bit 4 a user flag inherited by split triangles, bits 5-15 the region.
        zvUint16 m_flags = 0;
        /// Inherited by triangles split from this one.
        zvUint16 m_userValue = 0;

        static constexpr int REGION_SHIFT = 5;
        static constexpr int REGION_UNASSIGNED = 2047;
        ZV_FORCE_INLINE int getRegion() const { return m_flags >> REGION_SHIFT; }
        ZV_FORCE_INLINE void setRegion(int r) { m_flags = zvUint16((m_flags & 0x1F) | (r << REGION_SHIFT)); }
    };

    /// Point location: type 0 inside the edge's triangle, 1 on the edge, 2 on its start vertex,
    /// 3 a degenerate triangle was reached, 4 location failed (no edge for 3 and 4).
    template <typename EDGE> struct Location
    {
        enum Type
        {
            IN_TRIANGLE = 0,
            ON_EDGE = 1,
            ON_VERTEX = 2,
            DEGENERATE = 3,
            FAILED = 4
        };
        int m_type;
        EDGE m_edge;
    };

    /// Result of vertex, edge and crossing-edge insertion.
    template <typename EDGE> struct Insertion
    {
        enum Code
        {
            SUCCESS = 0,
            ALREADY_PRESENT = 1,
            ON_CONSTRAINED_EDGE = 2,
            CROSSES_CONSTRAINT = 3,
            MEETS_VERTEX = 4,
            START_NOT_VERTEX = 6,
            END_NOT_VERTEX = 7,
            ALONG_BORDER = 8,
            COINCIDENT = 9,
            OUT_OF_MEMORY = 10,
            LOCATION_FAILED = 11
        };
        int m_type;
        EDGE m_edge;
        ZV_FORCE_INLINE bool isSuccess() const { return m_type == SUCCESS || m_type == ALREADY_PRESENT; }
    };

    /// A set of 32-bit values; setting data adds only the values not held yet.
    struct DefaultEdgeData
    {
        DefaultEdgeData() = default;
        DefaultEdgeData(std::initializer_list<int> values)
        {
            for (int v : values)
            {
                m_values.pushBack(v);
            }
        }

        /// Appends, in order, every value of other not held yet; false when storage ran out.
        bool merge(const DefaultEdgeData& other)
        {
            for (int i = 0; i < other.m_values.getSize(); i++)
            {
                const int v = other.m_values[i];
                if (m_values.indexOf(v) < 0)
                {
                    const int size = m_values.getSize();
                    m_values.pushBack(v);
                    if (m_values.getSize() == size)
                    {
                        return false;
                    }
                }
            }
            return true;
        }
        ZV_FORCE_INLINE int getSize() const { return m_values.getSize(); }
        ZV_FORCE_INLINE int operator[](int i) const { return m_values[i]; }
        bool operator==(const DefaultEdgeData& o) const
        {
            if (o.getSize() != getSize())
            {
                return false;
            }
            for (int i = 0; i < getSize(); i++)
            {
                if (m_values[i] != o.m_values[i])
                {
                    return false;
                }
            }
            return true;
        }

        zvInplaceArray<int, 2> m_values;
    };

    /// Raw room for one edge-data value that the owner constructs and destroys: the
    /// records it lives in sit in pool pages, which are freed without visiting them.
    template <typename EDGE_DATA> struct DataStorage
    {
        ZV_FORCE_INLINE EDGE_DATA& get() { return *std::launder(reinterpret_cast<EDGE_DATA*>(m_bytes)); }
        ZV_FORCE_INLINE const EDGE_DATA& get() const
        {
            return *std::launder(reinterpret_cast<const EDGE_DATA*>(m_bytes));
        }
        ZV_FORCE_INLINE EDGE_DATA& construct() { return *::new (static_cast<void*>(m_bytes)) EDGE_DATA(); }
        ZV_FORCE_INLINE void destroy() { get().~EDGE_DATA(); }
        alignas(EDGE_DATA) unsigned char m_bytes[sizeof(EDGE_DATA)];
    };

    /// One dense slot: present flag and the data.
    template <typename EDGE_DATA> struct DenseSlot
    {
        bool m_present = false;
        DataStorage<EDGE_DATA> m_data;
    };

    /// Edge data keyed by the half-edge's two vertices in a 1031-bucket hash table.
    struct SparseEdgeDataPolicy
    {
        template <typename EDGE_DATA> struct Slots
        {
        };

        template <typename EDGE_DATA> struct Record
        {
            Record* next;
            Record* prev;
            DataStorage<EDGE_DATA> m_data;
        };

        struct Entry
        {
            const void* m_start;
            const void* m_end;
            zvUint32 m_hash;
            void* m_record;
            ZV_FORCE_INLINE zvUint32 getHash() const { return m_hash; }
            ZV_FORCE_INLINE bool operator==(const Entry& o) const { return m_start == o.m_start && m_end == o.m_end; }
        };
        static constexpr int NUM_BUCKETS = 1031;

        template <typename EDGE_DATA, typename ALLOCATOR> struct Store
        {
            typedef zvGeometryProcessing::HashTable<Entry, ALLOCATOR> Table;
            /// Null until the first data is set.
            Table* m_table = ZV_NULL;
            zvgpPool<Record<EDGE_DATA>, ALLOCATOR> m_records;
        };

        static ZV_FORCE_INLINE zvUint32 hash(int sx, int sy, int tx, int ty)
        {
            return (zvUint32(sy) * 3424933u + zvUint32(sx) * 559054848u) ^
                   (zvUint32(ty) * 1661161u - zvUint32(tx) * 1401651200u);
        }
    };

    /// Three slots inside every triangle record, one per edge index.
    struct DenseEdgeDataPolicy
    {
        template <typename EDGE_DATA> struct Slots
        {
            DenseSlot<EDGE_DATA> m_edgeData[3];
        };
        template <typename EDGE_DATA, typename ALLOCATOR> struct Store
        {
        };
    };

    /// No edge data at all.
    struct NoEdgeDataPolicy
    {
        template <typename EDGE_DATA> struct Slots
        {
        };
        template <typename EDGE_DATA, typename ALLOCATOR> struct Store
        {
        };
    };

    /// The two halves of an edge's data while the edge is split.
    template <typename EDGE_DATA> struct EdgeDataHolder
    {
        bool m_present[2] = {false, false};
        EDGE_DATA m_data[2];
    };
};
