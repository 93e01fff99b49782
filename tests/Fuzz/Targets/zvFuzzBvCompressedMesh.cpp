// Compressed mesh shapes from outside: an encoded shape whose stored bytes and
// counts the input changes is finished as a loader finishes it; then every key
// is enumerated and every primitive decoded. The load check must leave no
// field through which a decoder reads outside the arrays.

#include "../zvFuzzTarget.h"

#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeTestEncoder.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>

#include <cstring>
#include <new>

namespace
{
    typedef zvpBvCompressedMeshShape Shape;
    typedef zvpBvCompressedMeshShapeTree Tree;
    typedef zvcdStaticMeshTreeBase Base;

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

    template <typename T> void editByte(zvArray<T>& a, zvUint32 at, zvUint8 value)
    {
        const zvUint32 n = zvUint32(a.getSize()) * zvUint32(sizeof(T));
        if (n > 0)
            reinterpret_cast<zvUint8*>(a.begin())[at % n] = value;
    }

    template <typename T> void shrink(zvArray<T>& a, zvUint32 to)
    {
        a.setSize(int(to % zvUint32(a.getSize() + 1)));
    }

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
        case EDIT_SHARED_VERTEX:
            if (t.m_sharedVertices.getSize() > 0)
                t.m_sharedVertices[int(at % zvUint32(t.m_sharedVertices.getSize()))] ^= zvUint64(value) << (at & 31);
            break;
        case EDIT_PACKED_VERTEX:
            if (t.m_packedVertices.getSize() > 0)
                t.m_packedVertices[int(at % zvUint32(t.m_packedVertices.getSize()))] = value;
            break;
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
            t.m_numPrimitiveKeys = zvInt32(at);
            break;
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

    void decodeEverything(const Tree& t)
    {
        zvVector4f v[Tree::CUSTOM_VERTEX_BUFFER_SIZE];
        int steps = 0;
        for (zvUint32 key = t.getFirstKey(); key != 0xFFFFFFFFu && steps < 100000; key = t.getNextKey(key), ++steps)
        {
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
                for (int k = 0; k < t.getCustomPrimitiveNumTags(section, primitive); ++k)
                    t.getCustomPrimitiveTag(section, primitive, k);
            }
            t.getPrimitiveDataValue(key);
        }
        for (Tree::PrimitiveIterator it(t); it.isValid(); it.next())
        {
            if (it.isTriangleOrQuad(it.m_primitiveIndex))
                it.getPrimitiveVertices(it.m_primitiveIndex, v);
        }
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        alignas(16) unsigned char storage[sizeof(Shape)];
        std::memset(storage, 0, sizeof(storage));
        Shape* shape = reinterpret_cast<Shape*>(storage);
        zvpBvCompressedMeshShape_finishCtor(shape, 0);
        zvcdStaticMeshTreeTest::encode(shape->m_tree, 1 + in.u8() % 3);
        for (int edits = 0; !in.empty() && edits < 64; ++edits)
            applyEdit(*shape, in);
        zvpBvCompressedMeshShape_finishCtor(shape, 1);
        decodeEverything(shape->m_tree);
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
            out.push_back(w.m_bytes);
        }
    }
} // namespace

ZV_FUZZ_TARGET(bvCompressedMesh, run, seeds);
