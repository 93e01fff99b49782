// Compressed mesh shapes from outside, two ways: an encoded shape whose stored
// bytes and counts the input changes is finished as a loader finishes it, or
// the packfile of an encoded shape, with bytes the input changes, is loaded in
// place by the packfile loader. Then every key is enumerated and every
// primitive decoded, and every query of the shape runs. The load check must
// leave no field through which a decoder or a query reads outside the
// arrays.

#include "../zvFuzzTarget.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Packfile/Binary/zvBinaryPackfileWriter.h>
#include <Common/Serialize/Packfile/Binary/zvNativePackfileUtils.h>
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeTestEncoder.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Query/zvpAabbCastCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace
{
    typedef zvpBvCompressedMeshShape Shape;
    typedef zvpBvCompressedMeshShapeTree Tree;
    typedef zvcdStaticMeshTreeBase Base;

    // The order of the kinds is part of the input format: applyEdit() picks one by a byte modulo
    // NUM_EDITS, so adding or moving an entry changes what stored inputs do. NUM_EDITS has to stay
    // last. EDIT_PALETTES has no case label and is handled by the default branch.
    enum Edit
    {
        EDIT_PRIMITIVE_BYTE,
        EDIT_SHARED_INDEX,
        EDIT_SECTION_BYTE,
        EDIT_TOP_NODE_BYTE,
        EDIT_SECTION_NODE_BYTE,
        EDIT_DATA_RUN_BYTE,
        EDIT_SHARED_VERTEX,
        EDIT_PACKED_VERTEX,
        EDIT_SHRINK_ARRAY,
        EDIT_KEY_FIELDS,
        EDIT_PALETTES,
        NUM_EDITS
    };

    // The position wraps at the array's size in bytes: with 10 elements of 4 bytes, position 45
    // writes byte 45 % 40 = 5, the second byte of element 1. An empty array is left alone, which
    // also keeps the divisor above zero.
    template <typename T> void editByte(zvArray<T>& a, zvUint32 at, zvUint8 value)
    {
        const zvUint32 n = zvUint32(a.getSize()) * zvUint32(sizeof(T));
        if (n > 0)
            reinterpret_cast<zvUint8*>(a.begin())[at % n] = value;
    }

    // The array can end up empty or unchanged but does not grow: from 10 elements, 25 gives 25 %
    // 11 = 3. The + 1 makes the old size reachable and allows an empty array.
    template <typename T> void shrink(zvArray<T>& a, zvUint32 to)
    {
        a.setSize(int(to % zvUint32(a.getSize() + 1)));
    }

    // Each edit reads the same seven bytes whatever its kind, so one that finds nothing to act on
    // does not shift those after it. Sizes are read afresh each time, because an earlier
    // EDIT_SHRINK_ARRAY may have emptied an array.
    void applyEdit(Shape& shape, zvFuzz::Input& in)
    {
        Tree& t = shape.m_tree;
        const int kind = in.u8() % NUM_EDITS;
        const zvUint32 at = in.u16();
        const zvUint32 value = in.u32();
        const int numSections = t.m_sections.getSize();
        switch (kind)
        {
        case EDIT_PRIMITIVE_BYTE:
            editByte(t.m_primitives, at, zvUint8(value));
            break;
        case EDIT_SHARED_INDEX:
            if (t.m_sharedVerticesIndex.getSize() > 0)
                t.m_sharedVerticesIndex[int(at % zvUint32(t.m_sharedVerticesIndex.getSize()))] = zvUint16(value);
            break;
        case EDIT_SECTION_BYTE:
            // The domain and the section's own fields; the node array header is the loader's.
            if (numSections > 0)
            {
                zvUint8* bytes = reinterpret_cast<zvUint8*>(&t.m_sections[int(at % zvUint32(numSections))]);
                // The low byte of value is stored and the rest picks the place: 0x0305 puts 5 at
                // offset 16 + 3 = 19. Were the first 16 bytes included, a later
                // EDIT_SECTION_NODE_BYTE would write through a changed array header.
                bytes[16 + (value >> 8) % (sizeof(Base::Section) - 16)] = zvUint8(value);
            }
            break;
        case EDIT_TOP_NODE_BYTE:
            editByte(t.m_nodes, at, zvUint8(value));
            break;
        case EDIT_SECTION_NODE_BYTE:
            if (numSections > 0)
                editByte(t.m_sections[int(at % zvUint32(numSections))].m_nodes, value >> 8, zvUint8(value));
            break;
        case EDIT_DATA_RUN_BYTE:
            editByte(t.m_primitiveDataRuns, at, zvUint8(value));
            break;
        // Here at picks both the vertex and the shift. With ten vertices, at = 37 and value = 1
        // flip bit 5 of vertex 7. The shift is at most 31, so bits 0 to 62 can be reached.
        case EDIT_SHARED_VERTEX:
            if (t.m_sharedVertices.getSize() > 0)
                t.m_sharedVertices[int(at % zvUint32(t.m_sharedVertices.getSize()))] ^= zvUint64(value) << (at & 31);
            break;
        case EDIT_PACKED_VERTEX:
            if (t.m_packedVertices.getSize() > 0)
                t.m_packedVertices[int(at % zvUint32(t.m_packedVertices.getSize()))] = value;
            break;
        // One array is cut while the others keep their sizes, so indices and counts stored
        // elsewhere can then point past its new end.
        case EDIT_SHRINK_ARRAY:
            switch (value % 7)
            {
            case 0:
                shrink(t.m_sections, at);
                break;
            case 1:
                shrink(t.m_primitives, at);
                break;
            case 2:
                shrink(t.m_sharedVerticesIndex, at);
                break;
            case 3:
                shrink(t.m_packedVertices, at);
                break;
            case 4:
                shrink(t.m_sharedVertices, at);
                break;
            case 5:
                shrink(t.m_primitiveDataRuns, at);
                break;
            default:
                shrink(t.m_nodes, at);
                break;
            }
            break;
        case EDIT_KEY_FIELDS:
            // Around the limit of 32 as often as far past it.
            t.m_bitsPerKey = (value & 0x80000000u) ? zvInt32(value) : zvInt32(value % 40);
            // Any count from 0 to 65535, set without regard to the primitives the sections hold.
            t.m_numPrimitiveKeys = zvInt32(at);
            break;
        // Flags and palette lengths are independent, so an edit can turn a flag on and append
        // nothing. The lengths come from bits 0 to 6 and 7 to 13 of at: 0x0185 appends 5 filter
        // entries and 3 user data entries. Repeated edits add up.
        default:
            shape.m_hasPerPrimitiveCollisionFilterInfo = (value & 1) != 0;
            shape.m_hasPerPrimitiveUserData = (value & 2) != 0;
            for (zvUint32 i = 0; i < (at & 0x7F); ++i)
                shape.m_collisionFilterInfoPalette.pushBack(i);
            for (zvUint32 i = 0; i < ((at >> 7) & 0x7F); ++i)
                shape.m_userDataPalette.pushBack(i);
            break;
        }
    }

    class CountingRayCollector : public zvpRayHitCollector
    {
    public:
        void addRayHit(const zvpCdBody& body, const zvpShapeRayCastCollectorOutput& hit) override
        {
            // Both comparisons are false for NaN, so a NaN fraction fails here too.
            zvFuzz::require(hit.m_hitFraction >= 0.0f && hit.m_hitFraction <= m_earlyOutHitFraction,
                            "a collected hit lies on the ray");
            zvFuzz::require(body.getParent() != ZV_NULL, "a collected hit names its child body");
            ++m_numHits;
        }
        int m_numHits = 0;
    };

    class CountingCastCollector : public zvpAabbCastCollector
    {
    public:
        // The count goes up before the comparison, so the first four keys leave the fraction alone
        // and the fifth sets it to 0.5, once.
        void addLeaf(zvpShapeKey) override
        {
            // Lowered after a few keys so that the cast also runs with a shrinking fraction.
            if (++m_numKeys == 5)
                m_earlyOutFraction.setAll(0.5f);
        }
        int m_numKeys = 0;
    };

    /// Every query of the shape: child shapes and per-primitive data of the keys, rays in both modes, box
    /// queries, a box cast and the conversion to triangles.
    void queryEverything(const Shape& shape)
    {
        // The limit ends the walk even if changed data makes the chain of keys repeat. The results
        // of the three calls are dropped; they are made for the reads they do.
        int steps = 0;
        for (zvUint32 key = shape.getFirstKey(); key != 0xFFFFFFFFu && steps < 2000;
             key = shape.getNextKey(key), ++steps)
        {
            zvpShapeBufferStorage buffer;
            shape.getChildShape(key, buffer);
            shape.getCollisionFilterInfo(key);
            shape.getPrimitiveUserData(key);
        }
        // In packfile mode the domain's own bytes can be changed, so the box query and the first
        // two rays may get NaN, infinity or a minimum above the maximum.
        const zvAabb& domain = shape.m_tree.m_domain;
        zvTransformf identity;
        identity.setIdentity();
        const zvpCdBody root(&shape, &identity);
        // The first two rays follow the domain's diagonal, there and back. The other three run
        // parallel to the x, y and z axes at fixed coordinates, so they stay ordinary whatever the
        // domain holds.
        const zvVector4f ends[][2] = {{domain.m_min, domain.m_max},
                                      {domain.m_max, domain.m_min},
                                      {zvVector4f(-1.0f, 4.0f, 4.0f, 0.0f), zvVector4f(9.0f, 4.0f, 4.0f, 0.0f)},
                                      {zvVector4f(4.0f, 9.0f, 4.0f, 0.0f), zvVector4f(4.0f, -1.0f, 4.0f, 0.0f)},
                                      {zvVector4f(2.0f, 2.0f, 9.0f, 0.0f), zvVector4f(2.0f, 2.0f, -1.0f, 0.0f)}};
        for (const auto& e : ends)
        {
            zvpShapeRayCastInput input;
            input.m_from = e[0];
            input.m_to = e[1];
            zvpShapeRayCastOutput out;
            // A closest hit must lie strictly before the end of the ray, whereas the collector
            // accepts a hit at its early-out fraction itself.
            if (shape.castRay(input, out))
                zvFuzz::require(out.m_hitFraction >= 0.0f && out.m_hitFraction < 1.0f, "a hit lies on the ray");
            CountingRayCollector collector;
            shape.castRayWithCollector(input, root, collector);
        }
        zvArray<zvpShapeKey> keys;
        shape.queryAabb(domain, keys);
        zvpShapeKey fixed[4];
        // The buffer has room for four keys, yet the return value must be the full count: if the
        // array query finds nine keys, this call has to return 9.
        const zvUint32 count = shape.queryAabbImpl(domain, fixed, 4);
        zvFuzz::require(count == zvUint32(keys.getSize()), "both box queries count the same keys");
        zvAabb small(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), zvVector4f(1.0f, 1.0f, 1.0f, 0.0f));
        CountingCastCollector cast;
        shape.castAabb(small, zvVector4f(7.5f, 7.5f, 7.5f, 0.0f), cast);
        // The geometry is reference counted, so it is created with new and given up through
        // removeReference(), not deleted.
        zvGeometry* geometry = new zvGeometry();
        shape.convertToGeometry(*geometry);
        for (const zvGeometry::Triangle& t : geometry->m_triangles)
            zvFuzz::require(t.m_a >= 0 && t.m_a < geometry->m_vertices.getSize() && t.m_b >= 0 &&
                                t.m_b < geometry->m_vertices.getSize() && t.m_c >= 0 &&
                                t.m_c < geometry->m_vertices.getSize(),
                            "converted triangles name their vertices");
        geometry->removeReference();
    }

    // Goes over the tree twice, by key and then by iterator, so that both ways into the decoders
    // are used. The buffer v is shared and overwritten by each decode.
    void decodeEverything(const Tree& t)
    {
        zvVector4f v[Tree::CUSTOM_VERTEX_BUFFER_SIZE];
        // A key has eight bits below its section number, so three sections have at most 3 * 256 =
        // 768 keys. The limit is far above that and matters when the enumeration goes astray.
        int steps = 0;
        for (zvUint32 key = t.getFirstKey(); key != 0xFFFFFFFFu && steps < 100000; key = t.getNextKey(key), ++steps)
        {
            // The section lies above bit 7, the primitive in bits 1 to 7, and bit 0 is left over.
            // Keys 0x20A and 0x20B both give section 2 and primitive 5.
            const int section = int(key >> 8);
            const int primitive = int((key >> 1) & 0x7F);
            const Base::Primitive::Type type = t.getPrimitiveType(key);
            if (type == Base::Primitive::TRIANGLE || type == Base::Primitive::QUAD)
            {
                zvFuzz::require(t.getPrimitiveVertices(key, v) > 0, "a triangle or quad decodes");
                t.getTriangleVertices(key, v);
            }
            else if (type == Base::Primitive::CUSTOM)
            {
                const int n = t.decodeCustomPrimitiveVertices(section, primitive, v);
                zvFuzz::require(n >= 0 && n <= Tree::CUSTOM_VERTEX_BUFFER_SIZE, "custom vertices fit the buffer");
                zvAabb box;
                t.getCustomPrimitiveAabb(section, primitive, box);
                // Every tag below the reported count is read, so a count larger than the stored
                // tags would show up as a read past them.
                for (int k = 0; k < t.getCustomPrimitiveNumTags(section, primitive); ++k)
                    t.getCustomPrimitiveTag(section, primitive, k);
            }
            // This runs for every primitive type, including any that neither branch above decodes.
            t.getPrimitiveDataValue(key);
        }
        for (Tree::PrimitiveIterator it(t); it.isValid(); it.next())
        {
            if (it.isTriangleOrQuad(it.m_primitiveIndex))
                it.getPrimitiveVertices(it.m_primitiveIndex, v);
        }
    }

    /// A shape as a loader leaves it in zeroed storage, holding the encoded tree of 1 to 3 sections.
    Shape* makeShape(unsigned char* storage, int numSections)
    {
        // The storage must hold sizeof(Shape) bytes and be aligned to 16, as both callers declare
        // it. The caller keeps ownership and ends the shape with the cleanup function. The call
        // with 0 comes before encode() fills the tree; run() makes the call with 1 after its
        // edits.
        std::memset(storage, 0, sizeof(Shape));
        Shape* shape = reinterpret_cast<Shape*>(storage);
        zvpBvCompressedMeshShape_finishCtor(shape, 0);
        zvcdStaticMeshTreeTest::encode(shape->m_tree, numSections);
        return shape;
    }

    /// The module's registries, as a program's start-up fills them.
    struct Registries
    {
        Registries() : m_classNames("zv_2014.1.0-r1")
        {
            zvModuleRegistration::registerModule();
            zvStaticRegistration::fillRegistries(&m_classNames, &m_typeInfos, &m_vtables);
        }
        // The writer is given m_vtables and the loader m_typeInfos; m_classNames is used for
        // filling the registries.
        zvDynamicClassNameRegistry m_classNames;
        zvTypeInfoRegistry m_typeInfos;
        zvVtableClassRegistry m_vtables;
    };

    // Built on the first call and never deleted, so registration runs once and the addresses
    // handed to the writer and the loader stay valid until the process ends.
    const Registries& registries()
    {
        static const Registries* s_registries = new Registries();
        return *s_registries;
    }

    /// The packfile of an encoded shape, and the byte ranges of the shape's stored data in it: its scalars
    /// and the elements of its arrays. Array headers and the packfile's own tables are left out: the packfile
    /// loader does not check array extents yet, and its tables have a fuzz target of their own.
    struct Packfile
    {
        zvArrayStreamWriter::ByteArray m_bytes;
        // Pairs of offset and length in bytes. Offsets count from the start of the image, not from
        // an address, so they hold for every copy of it.
        std::vector<std::pair<int, int>> m_editable;
        // The sum of the lengths in m_editable, kept in step by addRange(). editablePosition()
        // divides by it, so it must not be zero.
        int m_numEditable = 0;
    };

    // Loading works in place, so each load gets its own copy, aligned as zvVector4f is. The + 1
    // covers the tail that the division drops: 100 bytes in 16-byte vectors need 6 + 1 = 7. The
    // loader is given m_size, the true length.
    struct AlignedCopy
    {
        explicit AlignedCopy(const zvArrayStreamWriter::ByteArray& image)
            : m_storage(std::size_t(image.getSize()) / sizeof(zvVector4f) + 1), m_size(image.getSize())
        {
            std::memcpy(bytes(), image.begin(), std::size_t(m_size));
        }
        char* bytes() { return reinterpret_cast<char*>(m_storage.data()); }
        std::vector<zvVector4f> m_storage;
        int m_size;
    };

    // The pointer must lie in the block that starts at base, or the difference is no image offset.
    // Empty arrays add no range.
    void addRange(Packfile& p, const char* base, const void* from, std::size_t n)
    {
        if (from != ZV_NULL && n > 0)
        {
            p.m_editable.push_back({int(static_cast<const char*>(from) - base), int(n)});
            p.m_numEditable += int(n);
        }
    }

    template <typename T> void addElements(Packfile& p, const char* base, const zvArray<T>& a)
    {
        addRange(p, base, a.begin(), std::size_t(a.getSize()) * sizeof(T));
    }

    // Made once for each section count from 1 to 3 and kept. The first call writes the shape,
    // loads a copy of the result and turns the addresses of the loaded fields into image offsets.
    const Packfile& packfileOf(int numSections)
    {
        static Packfile* s_files[3] = {};
        Packfile*& file = s_files[numSections - 1];
        if (file == ZV_NULL)
        {
            file = new Packfile();
            alignas(16) unsigned char storage[sizeof(Shape)];
            Shape* original = makeShape(storage, numSections);
            original->finishLoadedShape();
            // The stream writes into the Packfile's own array, so the bytes remain when the stream
            // and the writer are gone.
            zvArrayStreamWriter stream(&file->m_bytes, zvArrayStreamWriter::ARRAY_BORROW);
            zvPackfileWriter::Options options;
            zvBinaryPackfileWriter writer(options);
            writer.setContentsWithRegistry(original, zvpBvCompressedMeshShapeClass, &registries().m_vtables, ZV_NULL);
            zvFuzz::require(writer.save(&stream, options) == ZV_SUCCESS, "the encoded shape is written");
            zvpBvCompressedMeshShape_cleanup(original);

            AlignedCopy copy(file->m_bytes);
            const char* base = copy.bytes();
            const Shape* shape = static_cast<const Shape*>(
                zvNativePackfileUtils::loadInPlace(copy.bytes(), copy.m_size, &registries().m_typeInfos));
            zvFuzz::require(shape != ZV_NULL && shape->m_tree.m_sections.getSize() == numSections,
                            "the packfile as written loads with its sections");
            const char* object = reinterpret_cast<const char*>(shape);
            // Past the table slots at 0 and 32: the shape's type bytes and user word, then radius, welding, flags.
            addRange(*file, base, object + 8, 24);
            // Together the two ranges cover bytes 8 to 31 and 40 to 47 of the object.
            addRange(*file, base, object + 40, 8);
            const Tree& t = shape->m_tree;
            // The domain and the key counts.
            addRange(*file, base, &t.m_domain, sizeof(zvAabb) + 12);
            // The sections are missing from these six calls because each section starts with an
            // array header of its own; the loop below takes them one by one.
            addElements(*file, base, t.m_nodes);
            addElements(*file, base, t.m_primitives);
            addElements(*file, base, t.m_sharedVerticesIndex);
            addElements(*file, base, t.m_packedVertices);
            addElements(*file, base, t.m_sharedVertices);
            addElements(*file, base, t.m_primitiveDataRuns);
            for (const Base::Section& s : t.m_sections)
            {
                // A section past its node array's header.
                addRange(*file, base, reinterpret_cast<const char*>(&s) + 16, sizeof(Base::Section) - 16);
                addElements(*file, base, s.m_nodes);
            }
            zvNativePackfileUtils::unloadInPlace(copy.bytes(), copy.m_size);
        }
        return *file;
    }

    /// The image position of the n-th editable byte.
    int editablePosition(const Packfile& p, zvUint32 n)
    {
        // With ranges {100, 24} and {140, 8}, n = 30 passes the first range, leaves 30 - 24 = 6
        // and gives 146, while n = 33 wraps to 1 and gives 101.
        int k = int(n % zvUint32(p.m_numEditable));
        for (const std::pair<int, int>& r : p.m_editable)
        {
            if (k < r.second)
                return r.first + k;
            k -= r.second;
        }
        // Not reached while m_numEditable equals the sum of the lengths, since k then falls inside
        // some range.
        return p.m_editable.front().first;
    }

    // The bytes are changed before the load, on a private copy, so the cached image stays as
    // written for the next input. Each edit takes a 32-bit position and one byte.
    void runPackfile(zvFuzz::Input& in, int numSections)
    {
        const Packfile& file = packfileOf(numSections);
        AlignedCopy copy(file.m_bytes);
        for (int edits = 0; !in.empty() && edits < 64; ++edits)
        {
            const zvUint32 at = in.u32();
            copy.bytes()[editablePosition(file, at)] = char(in.u8());
        }
        void* contents = zvNativePackfileUtils::loadInPlace(copy.bytes(), copy.m_size, &registries().m_typeInfos);
        // Null is an accepted outcome: the loader refused the bytes and there is nothing to
        // unload. Otherwise contents points into copy, so every use of it and the unload must come
        // before copy goes away.
        if (contents != ZV_NULL)
        {
            decodeEverything(static_cast<const Shape*>(contents)->m_tree);
            queryEverything(*static_cast<const Shape*>(contents));
            zvNativePackfileUtils::unloadInPlace(copy.bytes(), copy.m_size);
        }
    }

    /// Input: a mode byte (bit 7: through a packfile; its remainder modulo 3 picks 1 to 3 sections), then edits.
    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        const zvUint8 mode = in.u8();
        // Bit 7 is masked off first so that both modes read the section count alike: 0x82 and 0x02
        // both give 3 sections, whereas 0x82 % 3 would be 1.
        const int numSections = 1 + (mode & 0x7F) % 3;
        if (mode & 0x80)
        {
            runPackfile(in, numSections);
            return;
        }
        alignas(16) unsigned char storage[sizeof(Shape)];
        Shape* shape = makeShape(storage, numSections);
        for (int edits = 0; !in.empty() && edits < 64; ++edits)
            applyEdit(*shape, in);
        // This has to stay between the last edit and the first decode, because it is the step in
        // which the edited fields can be checked.
        zvpBvCompressedMeshShape_finishCtor(shape, 1);
        decodeEverything(shape->m_tree);
        queryEverything(*shape);
        // The shape lives in the local array, so it is cleaned up in place and not deleted.
        zvpBvCompressedMeshShape_cleanup(shape);
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        for (zvUint8 sections = 0; sections < 3; ++sections)
        {
            zvFuzz::SeedWriter w;
            w.u8(sections);
            out.push_back(w.m_bytes);
            // One edit of every kind.
            for (zvUint8 kind = 0; kind < NUM_EDITS; ++kind)
                w.u8(kind).u16(zvUint16(37 * kind + 5)).u32(0x01000100u * (kind + 1));
            // The writer was not reset, so this seed also starts with the mode byte and has 1 + 11
            // * 7 = 78 bytes. The low byte of each value is 0, so its byte edits store 0.
            out.push_back(w.m_bytes);
            // The packfile as written, and with a byte of the shape's data changed.
            out.push_back(zvFuzz::SeedWriter().u8(zvUint8(0x80 | sections)).m_bytes);
            out.push_back(zvFuzz::SeedWriter().u8(zvUint8(0x80 | sections)).u32(200).u8(0x7F).m_bytes);
        }
    }
} // namespace

ZV_FUZZ_TARGET(bvCompressedMesh, run, seeds);
