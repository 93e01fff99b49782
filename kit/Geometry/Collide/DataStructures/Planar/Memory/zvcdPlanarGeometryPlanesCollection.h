#pragma once

// The shared planes of the exact planar geometry. Polygons, solids and cell
// trees store only plane ids into one collection, so ids compare between
// them. Each plane is an exact integer equation on a 24-bit vertex grid
// (50-bit normal components, 75-bit offset) beside a double copy scaled by a
// power of two for the cheap filters. Planes 0 to 5 bound the grid box.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/LargeInt/zvInt64Vector4.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Geometry/Collide/DataStructures/Planar/Predicates/zvcdPlanarGeometryPredicates.h>

class zvCriticalSection;

namespace zvcdPlanarGeometryPrimitives
{
    struct NumBitsVertex
    {
        enum
        {
            NUM_BITS = 24
        };
    };
    struct NumBitsPlaneNormal
    {
        enum
        {
            NUM_BITS = 50
        };
    };
    struct NumBitsPlaneOffset
    {
        enum
        {
            NUM_BITS = 75
        };
    };

    enum PlaneIdConstants
    {
        NUM_BITS_PLANE_ID = 28,
        FLIPPED_PLANE_BIT = 28,
        FLIPPED_PLANE_FLAG = 1 << FLIPPED_PLANE_BIT,
        INVALID_PLANE_ID = (1 << NUM_BITS_PLANE_ID) - 1,
        PLANE_ID_MASK = 0x1FFFFFFF,
    };

    static_assert(FLIPPED_PLANE_FLAG == (1 << 28), "the inline vertex side test masks bit 28");

    struct PlaneIdDiscriminant;
    typedef zvUint32 PlaneId;

    /// One plane: 64 bytes. iEqn packs nx, ny, nz shifted up by 14 bits, the
    /// offset's bits 64-74 in the low bits of the third word and its bits
    /// 0-63 in the fourth. dEqn is the exact equation times 2^(c - 49).
    class alignas(16) Plane
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdPlanarGeometryPrimitives::Plane)

        /// x, y, z: the normal; w is meaningless.
        void getExactNormal(zvInt64Vector4& normalOut) const;
        /// The offset sign-extended from bit 74.
        void getExactOffset(zvSimdInt128& offsetOut) const;
        /// Writes all four words; the offset must be set afterwards.
        void setExactNormal(const zvInt64Vector4& normal);
        void setExactOffset(const zvSimdInt128& offset);
        /// Normal, offset, the gcd reduction when asked, then dEqn.
        void setExactEquation(const zvInt64Vector4& normal, const zvSimdInt128& offset, bool simplifyEquation = true);
        /// Divides the four coefficients by their gcd. A zero normal is no
        /// plane: it is reported and left unreduced.
        void simplify();
        void computeApproxEquation();
        /// The plane with the opposite orientation, dEqn with flipped signs.
        void setOpposite(const Plane& other);

        zvInt64 m_iEqn[4];
        double m_dEqn[4];
    };
    static_assert(sizeof(Plane) == 64, "a plane is four integer and four double words");
} // namespace zvcdPlanarGeometryPrimitives

class zvcdPlanarGeometryPlanesCollection : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdPlanarGeometryPlanesCollection)

    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef zvcdPlanarGeometryPrimitives::PlaneId PlaneId;

    enum Bounds
    {
        BOUND_POS_X = 0,
        BOUND_NEG_X = 1,
        BOUND_POS_Y = 2,
        BOUND_NEG_Y = 3,
        BOUND_POS_Z = 4,
        BOUND_NEG_Z = 5,
        NUM_BOUNDS = 6,
    };

    /// The grid box at offset (0, 0, 0) and scale 0.
    zvcdPlanarGeometryPlanesCollection();
    /// A grid covering the box enlarged by one unit on every side.
    zvcdPlanarGeometryPlanesCollection(const zvAabb& aabb, int numPlanesHint = 0);
    /// Copies domain and planes; not the orientation results.
    zvcdPlanarGeometryPlanesCollection(const zvcdPlanarGeometryPlanesCollection& other);
    /// Over loaded bytes; the loader's finish hook then runs finishLoaded.
    explicit zvcdPlanarGeometryPlanesCollection(zvFinishFlag) {}
    ~zvcdPlanarGeometryPlanesCollection() override;

    ZV_FORCE_INLINE zvVector4f getPositionOffset() const
    {
        zvVector4f v = m_offsetAndScale;
        v.setComponent<3>(0.0f);
        return v;
    }
    ZV_FORCE_INLINE zvSimdReal getPositionScale() const { return m_offsetAndScale.getW(); }
    void setPositionOffset(const zvVector4f& offset);
    void setPositionScale(zvReal scale);
    ZV_FORCE_INLINE const zvVector4f& getOffsetAndScale() const { return m_offsetAndScale; }

    /// Per lane (p - offset) scale, at least 0, truncated; 2^31 and above
    /// give 0x7FFFFFFF; a NaN lane is reported and gives 0.
    void convertWorldPositionToInt(const zvVector4f& p, zvIntVector& out) const;
    /// Per lane v scale, truncated and saturated; a NaN lane is reported and gives 0.
    void convertWorldDirectionToInt(const zvVector4f& v, zvIntVector& out) const;

    ZV_FORCE_INLINE int getNumPlanes() const { return m_planes.getSize(); }
    ZV_FORCE_INLINE const Plane& getPlane(int index) const { return m_planes[index]; }
    /// Write access renews the serial: the caller may edit the planes in place.
    ZV_FORCE_INLINE Plane& accessPlane(int index)
    {
        renewSerial();
        return m_planes[index];
    }
    ZV_FORCE_INLINE const zvArray<Plane>& getPlanes() const { return m_planes; }
    ZV_FORCE_INLINE zvArray<Plane>& accessPlanes()
    {
        renewSerial();
        return m_planes;
    }
    /// Appends a plane and keeps the serial: every plane already there keeps its equation.
    ZV_FORCE_INLINE void appendPlane(const Plane& plane) { m_planes.pushBack(plane); }
    /// Taken from one process-wide count when the collection is made and
    /// whenever its planes may change, never 0: whatever was computed from
    /// the planes under one serial still holds while the serial is the same,
    /// also against a later collection at the same address.
    ZV_FORCE_INLINE zvUint32 getSerial() const { return m_serial; }
    /// The plane of the id, its opposite when the id carries FLIPPED_PLANE_FLAG.
    ZV_FORCE_INLINE void getPlane(PlaneId id, Plane& planeOut) const
    {
        const int index = int(id & ~zvUint32(zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG) &
                              zvcdPlanarGeometryPrimitives::PLANE_ID_MASK);
        if (id & zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG)
        {
            planeOut.setOpposite(m_planes[index]);
        }
        else
        {
            planeOut = m_planes[index];
        }
    }

    /// The six planes of the grid box; the collection must be empty.
    void createBoundaryPlanes();
    /// Highest set bits of the normal components and offsets of the planes
    /// after the bounds; 0 and 0 when there are none. Returns the offset's.
    int computeMaxNumUsedBits(int& numBitsNormal, int& numBitsOffset) const;
    /// Appends copies of src's planes after its bounds, unwelded; the new
    /// indices are appended to planeIndicesOut when given.
    void append(const zvcdPlanarGeometryPlanesCollection& src, zvArray<int>* planeIndicesOut = ZV_NULL);
    /// The welded union of a's and b's planes; remap entries for a's planes
    /// then b's, each the new id. The caller owns the reference; null when the heap refuses it room.
    static zvcdPlanarGeometryPlanesCollection* createMerged(const zvcdPlanarGeometryPlanesCollection& a,
                                                            const zvcdPlanarGeometryPlanesCollection& b,
                                                            zvArray<int>* planesRemapTableOut = ZV_NULL);
    /// Merges equal and opposite planes; planeRemapOut gets one id per old plane.
    void weldPlanes(zvArray<int>* planeRemapOut = ZV_NULL);
    /// Removes the planes whose bits are set (never a bound); planeRemapOut
    /// gets each kept plane's new index and -1 for a fresh removed entry.
    void removePlanes(const zvBitField& planesToRemove, zvArray<int>* planeRemapOut = ZV_NULL);

    /// Moves the planes first..last (at least the first after the bounds; a
    /// last below the bounds means the last plane) by the rigid motion,
    /// exactly, through the rotation quantised to numBitsRotation bits. When
    /// a moved plane would not fit the plane widths nothing is moved (reported).
    void applyTransform(const zvQTransformf& transform, int numBitsRotation, bool simplifyEquations,
                        int firstPlaneIndex = 0, int lastPlaneIndex = -1);
    /// Each component times 2^numBits / 1.1, rounded; reports a magnitude of 2^numBits or more.
    static void quantizeRotation(const zvQuaternionf& q, int numBits, zvIntVector& qOut);
    /// The integer rotation of the integer quaternion times its squared
    /// length, which is returned; reports products that overflowed 32 bits.
    static int computeRotationMatrix(const zvIntVector& q, zvIntVector& row0, zvIntVector& row1, zvIntVector& row2);

    /// The exact orientation results of these plane indices, created on first use.
    zvcdPlanarGeometryPredicates::OrientationCache* getOrientationCache();
    ZV_FORCE_INLINE const zvcdPlanarGeometryPredicates::OrientationCache* peekOrientationCache() const
    {
        return m_cache;
    }
    /// Drops the orientation results; the next use starts afresh.
    void clearOrientationCache();

    /// Completes a collection whose stored members were loaded in place: no
    /// cache, a new lock and, when finishing, every dEqn rebuilt from iEqn.
    /// A collection that breaks the stored form (fewer than six planes,
    /// other bounds, a zero or oversized normal, an oversized offset, bits
    /// set where the packing keeps zeros, a non-finite offset or scale) is
    /// reported once and reset to its six bounds (a non-finite domain to the
    /// default one), since nothing else could use its planes safely.
    void finishLoaded(int finishFlag);
    /// Whether stored members keep that form (and a finite offset and scale).
    bool hasValidStoredForm() const;
    /// The planes loaded ids are checked against, whichever object the loader
    /// finishes first: all of them, or none for a form that is broken (its
    /// stored planes cannot be read safely before finishLoaded resets them).
    int getNumLoadedPlanes() const;

    /// Not stored; set by every constructor and finishLoaded. Declared first
    /// so that it fills the base's padding and the layout stays that of the
    /// stored form.
    zvUint32 m_serial;
    /// Public for reflection and in-place loading; use the operations otherwise.
    zvVector4f m_offsetAndScale;
    zvArray<Plane> m_planes;
    zvcdPlanarGeometryPredicates::OrientationCache* m_cache = ZV_NULL;
    zvCriticalSection* m_criticalAccess = ZV_NULL;

protected:
    void destroy();
    void renewSerial();
};

static_assert(sizeof(void*) != 8 || sizeof(zvcdPlanarGeometryPlanesCollection) == 64,
              "the serial lives in the base's padding: the stored layout is unchanged");
