// Memory vertex buffers and mesh shapes built from the input, copied as a
// loader leaves them and with stored counts, offsets, element counts, memory
// and index-array sizes and index offsets rewritten from the input, then
// finished in place. A buffer or shape that is refused must fail every lock
// or show no sections; one that is accepted is locked, read, converted and
// appended from, which must stay inside its memory. Multiple buffers and
// skinned shapes are loaded the same way with rewritten element infos, bone
// sets, bone sections and parts: a refused one fails every lock or shows no
// parts, an accepted one is locked and walked.

#include "../zvFuzzTarget.h"

#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshShape.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/MultipleVertexBuffer/zvMultipleVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinnedMeshShape.h>
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesClassRecords.h>
#include <Common/GeometryUtilities/Mesh/Utils/PrimitiveUtil/zvMeshPrimitiveUtil.h>
#include <Common/GeometryUtilities/Mesh/Utils/VertexBufferUtil/zvMeshVertexBufferUtil.h>

#include <vector>

namespace
{
    typedef zvVertexFormat VF;
    typedef zvMeshVertexBuffer MVB;

    /// Rewritten sizes stay below this, so a hostile count costs no more than a small block.
    constexpr int MAX_BLOCK = 1 << 14;

    // The switch in runBuffer draws a number below REWRITE_COUNT, so these values are part of how
    // an input decodes. Adding or reordering entries changes what an existing input does.
    // REWRITE_ELEMENT has no case of its own and lands in the default branch.
    enum Rewrite : zvUint8
    {
        REWRITE_NUM_VERTICES,
        REWRITE_STRIDE,
        REWRITE_OFFSET,
        REWRITE_NUM_ELEMENTS,
        REWRITE_MEMORY_SIZE,
        REWRITE_ELEMENT,
        REWRITE_COUNT
    };

    // Draws a format first, then a vertex count, then one input byte for each byte of vertex
    // memory, so the amount of input used depends on the layout that comes out. The caller owns
    // the returned reference and must drop it with removeReference.
    zvMemoryMeshVertexBuffer* buildBuffer(zvFuzz::Input& in)
    {
        VF format;
        // One to six elements are drawn, but the format can end up with fewer, because an element
        // whose usage and sub-usage are already present is skipped.
        const int numElements = in.below(6) + 1;
        for (int i = 0; i < numElements; ++i)
        {
            // One read per statement: argument evaluation order is unspecified.
            const int usage = in.below(VF::USAGE_LAST);
            const int type = in.below(VF::TYPE_LAST);
            const int numValues = in.below(7);
            const int subUsage = in.below(3);
            const int flags = in.u8() & 0xF;
            VF::Element e;
            e.set(VF::ComponentUsage(usage), VF::ComponentType(type), numValues, subUsage, flags);
            if (format.findElementIndex(VF::ComponentUsage(e.m_usage), e.m_subUsage) < 0)
                format.addElement(e);
        }
        // The order has to be settled before the next line, since the buffer is constructed from
        // the format as it stands here.
        format.makeCanonicalOrder();
        // The count runs from 0 to 11, so a buffer without vertices is among the cases tried.
        zvMemoryMeshVertexBuffer* b = new zvMemoryMeshVertexBuffer(format, in.below(12));
        for (int i = 0; i < b->m_memory.getSize(); ++i)
            b->m_memory[i] = in.u8();
        b->m_isBigEndian = (in.u8() & 1) != 0;
        return b;
    }

    // Expects a buffer that has passed isLayoutValid, though a failed lock is tolerated and ends
    // the exercise quietly. Each successful lock is paired with an unlock on both ways out, and
    // the int round trip writes into the buffer's own memory.
    void exerciseBuffer(zvMemoryMeshVertexBuffer& b)
    {
        MVB::LockedVertices locked;
        if (b.lock(MVB::LockInput(), locked) != MVB::RESULT_SUCCESS)
            return;
        const int n = locked.m_numVertices;
        // Empty elements make any count valid; visiting billions of empty vertices finds nothing.
        if (n > MAX_BLOCK)
        {
            b.unlock(locked);
            return;
        }
        // One vector per vertex, plus a spare that keeps data() pointing at real storage when
        // there are no vertices.
        std::vector<zvVector4f> vectors(size_t(n) + 1);
        for (int i = 0; i < locked.m_numBuffers; ++i)
        {
            b.getElementVectorArray(locked, i, reinterpret_cast<zvFloat32*>(vectors.data()));
            // Each vertex gets at least four ints, however few values the element declares. With 3
            // vertices, a one-value element gets 3 * 4 + 1 = 13 ints and a six-value element gets
            // 3 * 6 + 1 = 19.
            const int per =
                locked.m_buffers[i].m_element.m_numValues < 4 ? 4 : locked.m_buffers[i].m_element.m_numValues;
            std::vector<int> ints(size_t(n) * size_t(per) + 1);
            b.getElementIntArray(locked, i, ints.data());
            b.setElementIntArray(locked, i, ints.data());
        }
        // Every element converted into every element of a fresh buffer of the same layout.
        zvMemoryMeshVertexBuffer* scratch = new zvMemoryMeshVertexBuffer(b.m_format, n);
        MVB::LockedVertices target;
        if (scratch->lock(MVB::LockInput(), target) == MVB::RESULT_SUCCESS)
        {
            // Pairing all sources with all targets makes convert face mismatched types and value
            // counts as well as equal ones. Two elements give four conversions. The vertex count n
            // is shared, as scratch was created with it.
            for (int i = 0; i < locked.m_numBuffers; ++i)
                for (int j = 0; j < target.m_numBuffers; ++j)
                    zvMeshVertexBufferUtil::convert(locked.m_buffers[i], target.m_buffers[j], n);
            zvMeshVertexBufferUtil::copyLockedVertices(locked, target);
            scratch->unlock(target);
        }
        scratch->removeReference();
        b.unlock(locked);
    }

    // Makes a well-formed buffer, copies its bytes to the stack, applies up to two rewrites and
    // finishes the copy in place. The source stays untouched, so it can be released normally
    // whatever happened to the copy.
    void runBuffer(zvFuzz::Input& in)
    {
        zvMemoryMeshVertexBuffer* source = buildBuffer(in);
        // Raw aligned storage means that no constructor or destructor runs for the copy. Its life
        // is started by the finish call and ended by the cleanup call, both made explicitly below.
        alignas(16) unsigned char object[sizeof(zvMemoryMeshVertexBuffer)];
        std::memcpy(object, static_cast<void*>(source), sizeof(object));
        zvMemoryMeshVertexBuffer& loaded = *reinterpret_cast<zvMemoryMeshVertexBuffer*>(object);
        // The copied value describes the heap object. This copy lives on the stack and is torn
        // down by hand, so it must not carry the source's count.
        loaded.m_memSizeAndRefCount = 0;
        // Starts at the true size and is changed only by REWRITE_MEMORY_SIZE. The other rewrites
        // therefore leave the memory as it was and make the fields disagree with it.
        int memorySize = source->m_memory.getSize();
        const int numRewrites = in.below(3);
        for (int r = 0; r < numRewrites; ++r)
        {
            switch (in.below(REWRITE_COUNT))
            {
            case REWRITE_NUM_VERTICES:
                loaded.m_numVertices = zvInt32(in.u32());
                break;
            case REWRITE_STRIDE:
                // Subtracting 8 from a 16-bit draw gives -8 to 65527, which covers negative
                // strides, zero and strides far beyond the memory. The offsets below use the same
                // range.
                loaded.m_vertexStride = zvInt32(in.u16()) - 8;
                break;
            case REWRITE_OFFSET:
                loaded.m_elementOffsets[in.below(VF::MAX_ELEMENTS)] = zvInt32(in.u16()) - 8;
                break;
            case REWRITE_NUM_ELEMENTS:
                // Gives -2 to 37, so negative and zero element counts are tried too.
                loaded.m_format.m_numElements = in.below(40) - 2;
                break;
            case REWRITE_MEMORY_SIZE:
                memorySize = in.below(MAX_BLOCK);
                break;
            default:
            {
                // The slot is picked from the whole element array, so it may lie beyond the
                // elements in use. Such a rewrite matters only if another one raises the element
                // count. Type and value count take any byte, not just the ranges buildBuffer keeps
                // to.
                VF::Element& e = loaded.m_format.m_elements[in.below(VF::MAX_ELEMENTS)];
                e.m_dataType = in.u8();
                e.m_numValues = in.u8();
                break;
            }
            }
        }
        // The loader leaves the memory array over a block of exactly its stored size.
        std::vector<zvUint8> block(source->m_memory.begin(), source->m_memory.begin() + source->m_memory.getSize());
        // A smaller size drops the tail of the source's bytes and a larger one appends zeros. The
        // vector owns the storage and outlives the cleanup call, which is why the array is given
        // it as user-freed memory.
        block.resize(size_t(memorySize));
        loaded.m_memory.setDataUserFree(block.data(), memorySize, memorySize);
        // All rewrites and the memory array must be in place before this call, because the layout
        // verdict read on the next line is about the object as finished here.
        zvMemoryMeshVertexBuffer_finishCtor(object, 1);
        if (!loaded.isLayoutValid())
        {
            MVB::LockedVertices locked;
            zvFuzz::require(loaded.lock(MVB::LockInput(), locked) == MVB::RESULT_FAILURE, "refused buffer locked");
            // Asks for element 0 alone, so the partial path is tested apart from the full lock.
            MVB::PartialLockInput partial;
            partial.m_numLockFlags = 1;
            partial.m_elementIndices[0] = 0;
            zvFuzz::require(loaded.partialLock(MVB::LockInput(), partial, locked) == MVB::RESULT_FAILURE,
                            "refused buffer partially locked");
        }
        else
        {
            exerciseBuffer(loaded);
        }
        zvMemoryMeshVertexBuffer_cleanup(object);
        source->removeReference();
    }

    // Builds a shape of one to four sections, copies it and its arrays into local storage,
    // rewrites up to two fields or sizes, then finishes the copy and walks whatever sections it
    // still shows.
    void runShape(zvFuzz::Input& in)
    {
        zvMeshSectionCinfo cinfo[4];
        // A section has at most nine primitives, so even a triangle list reads no more than 27 of
        // these 256 entries while the source is built.
        std::vector<zvUint32> indices(256);
        for (zvUint32& i : indices)
            i = in.u8();
        // Each index came from a single byte, so narrowing to 16 bits loses nothing and both
        // arrays hold the same values.
        std::vector<zvUint16> indices16(indices.begin(), indices.end());
        const int numSections = in.below(4) + 1;
        for (int i = 0; i < numSections; ++i)
        {
            cinfo[i].m_primitiveType = zvUint8(in.below(5));
            cinfo[i].m_numPrimitives = in.below(10);
            cinfo[i].m_indexType = zvUint8(in.below(3));
            // The pointer has to match the index width, since the cinfo carries it as untyped
            // memory. Anything other than UINT16 is given the 32-bit array.
            cinfo[i].m_indices = cinfo[i].m_indexType == zvMeshSection::INDEX_TYPE_UINT16
                                     ? static_cast<const void*>(indices16.data())
                                     : static_cast<const void*>(indices.data());
            cinfo[i].m_vertexStartIndex = in.below(100);
        }
        zvMemoryMeshShape* source = new zvMemoryMeshShape(cinfo, numSections);

        alignas(16) unsigned char object[sizeof(zvMemoryMeshShape)];
        std::memcpy(object, static_cast<void*>(source), sizeof(object));
        zvMemoryMeshShape& loaded = *reinterpret_cast<zvMemoryMeshShape*>(object);
        loaded.m_memSizeAndRefCount = 0;
        // Plain bytes of the sections: no references or bone maps are owned by them.
        std::vector<zvMemoryMeshShape::Section> sectionStorage(static_cast<size_t>(numSections));
        std::memcpy(static_cast<void*>(sectionStorage.data()), static_cast<void*>(source->m_sections.begin()),
                    sizeof(zvMemoryMeshShape::Section) * size_t(numSections));
        int size16 = source->m_indices16.getSize();
        int size32 = source->m_indices32.getSize();
        const int numRewrites = in.below(3);
        for (int r = 0; r < numRewrites; ++r)
        {
            // A section is drawn before the kind of rewrite, even for the two array-size cases
            // that do not use it. Seeds have to supply that value every time.
            zvMemoryMeshShape::Section& s = sectionStorage[size_t(in.below(numSections))];
            switch (in.below(6))
            {
            case 0:
                s.m_indexBufferOffset = zvInt32(in.u32());
                break;
            case 1:
                s.m_numPrimitives = zvInt32(in.u32());
                break;
            case 2:
                s.m_primitiveType = in.u8();
                break;
            case 3:
                s.m_indexType = in.u8();
                break;
            case 4:
                size16 = in.below(64);
                break;
            default:
                size32 = in.below(64);
                break;
            }
        }
        std::vector<zvUint16> block16(source->m_indices16.begin(), source->m_indices16.end());
        std::vector<zvUint32> block32(source->m_indices32.begin(), source->m_indices32.end());
        // The index arrays can shrink or grow independently of the sections that refer to them, to
        // between 0 and 63 entries. Added entries are zero.
        block16.resize(size_t(size16));
        block32.resize(size_t(size32));
        // Only the contents of the sections are rewritten; their number always matches the
        // storage. All three arrays borrow memory owned by the vectors above, which must stay
        // alive until cleanup.
        loaded.m_sections.setDataUserFree(sectionStorage.data(), numSections, numSections);
        loaded.m_indices16.setDataUserFree(block16.data(), size16, size16);
        loaded.m_indices32.setDataUserFree(block32.data(), size32, size32);
        zvMemoryMeshShape_finishCtor(object, 1);

        const int n = loaded.getNumSections();
        zvFuzz::require(loaded.isValid() || n == 0, "refused shape shows sections");
        zvArray<zvUint16> out16;
        zvArray<zvUint32> out32;
        for (int i = 0; i < n; ++i)
        {
            zvMeshSection s;
            loaded.lockSection(i, zvMeshShape::ACCESS_INDICES, s);
            // Adding up the indices touches every entry the locked section claims to have. Null
            // indices are skipped, and any type other than UINT16 is read as 32-bit.
            zvUint32 sum = 0;
            if (s.m_indices != ZV_NULL)
                for (int k = 0; k < s.m_numIndices; ++k)
                    sum += s.m_indexType == zvMeshSection::INDEX_TYPE_UINT16
                               ? static_cast<const zvUint16*>(s.m_indices)[k]
                               : static_cast<const zvUint32*>(s.m_indices)[k];
            (void)sum;
            // A rewritten primitive count can be any 32-bit value, and the output arrays keep
            // growing from section to section, so very long sections are locked but not appended.
            if (s.m_numIndices <= MAX_BLOCK)
            {
                zvMeshPrimitiveUtil::appendIndices16(s, out16);
                zvMeshPrimitiveUtil::appendIndices32(s, out32);
            }
            loaded.unlockSection(s);
        }
        out16.clearAndDeallocate();
        out32.clearAndDeallocate();
        // The borrowed sections hold nothing to release.
        loaded.m_sections.setDataUserFree(ZV_NULL, 0, 0);
        zvMemoryMeshShape_cleanup(object);
        // sectionStorage's elements are byte copies: drop them without running their destructors twice.
        for (zvMemoryMeshShape::Section& s : sectionStorage)
        {
            s.m_vertexBuffer = ZV_NULL;
            s.m_material = ZV_NULL;
        }
        source->removeReference();
    }

    // Combines two memory buffers behind one format, then rewrites the copied tables that tie its
    // elements to those buffers. The two buffers themselves are never rewritten and must outlive
    // the lock, because the copied infos still point at them.
    void runMultiple(zvFuzz::Input& in)
    {
        const int numVertices = in.below(8);
        VF f0;
        f0.addElement(VF::USAGE_POSITION, VF::TYPE_VECTOR4, 1);
        f0.addElement(VF::USAGE_NORMAL, VF::TYPE_FLOAT32, 3);
        VF f1;
        f1.addElement(VF::USAGE_COLOR, VF::TYPE_ARGB32, 1);
        // The first buffer may have one vertex more than the combined one, so unequal but
        // sufficient counts are covered. Braced initialisers are evaluated left to right, which
        // keeps the draw order fixed.
        zvMemoryMeshVertexBuffer* under[2] = {new zvMemoryMeshVertexBuffer(f0, numVertices + in.below(2)),
                                              new zvMemoryMeshVertexBuffer(f1, numVertices)};
        VF shown;
        // Position is shown as three floats but stored as one VECTOR4, and colour as four floats
        // but stored as ARGB32. Only the normal has the same type on both sides.
        shown.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
        shown.addElement(VF::USAGE_NORMAL, VF::TYPE_FLOAT32, 3);
        shown.addElement(VF::USAGE_COLOR, VF::TYPE_FLOAT32, 4);
        zvMultipleVertexBuffer* source = new zvMultipleVertexBuffer(shown, numVertices);
        source->addVertexBuffer(under[0]);
        source->addVertexBuffer(under[1]);
        // The calls follow the element order of the shown format: position and normal are elements
        // 0 and 1 of buffer 0, and colour is element 0 of buffer 1. completeConstruction comes
        // after all of them.
        source->addElement(0, 0);
        source->addElement(0, 1);
        source->addElement(1, 0);
        source->completeConstruction();

        alignas(16) unsigned char object[sizeof(zvMultipleVertexBuffer)];
        std::memcpy(object, static_cast<void*>(source), sizeof(object));
        zvMultipleVertexBuffer& loaded = *reinterpret_cast<zvMultipleVertexBuffer*>(object);
        loaded.m_memSizeAndRefCount = 0;
        // The tables are copied into locals so that rewrites cannot reach the source, which still
        // needs its own for its release.
        zvMultipleVertexBuffer::ElementInfo elements[3];
        zvMultipleVertexBuffer::VertexBufferInfo buffers[2];
        std::memcpy(elements, source->m_elementInfos.begin(), sizeof(elements));
        std::memcpy(static_cast<void*>(buffers), source->m_vertexBufferInfos.begin(), sizeof(buffers));
        int numElementInfos = 3;
        int numBufferInfos = 2;
        const int numRewrites = in.below(3);
        for (int r = 0; r < numRewrites; ++r)
        {
            switch (in.below(7))
            {
            case 0:
                elements[in.below(3)].m_vertexBufferIndex = in.u8();
                break;
            case 1:
                elements[in.below(3)].m_elementIndex = in.u8();
                break;
            case 2:
                loaded.m_vertexFormat.m_numElements = in.below(40) - 2;
                break;
            case 3:
                loaded.m_numVertices = in.below(12) - 2;
                break;
            case 4:
                // Both table sizes can only stay or shrink, 0 to 3 here and 0 to 2 for the
                // buffers, so they never exceed the local arrays behind them.
                numElementInfos = in.below(4);
                break;
            case 5:
                numBufferInfos = in.below(3);
                break;
            default:
                buffers[in.below(2)].m_vertexBuffer = ZV_NULL;
                break;
            }
        }
        loaded.m_elementInfos.setDataUserFree(elements, numElementInfos, numElementInfos);
        loaded.m_vertexBufferInfos.setDataUserFree(buffers, numBufferInfos, numBufferInfos);
        // Without this the copy would go on sharing the source's array storage.
        loaded.m_lockedElements.setDataUserFree(ZV_NULL, 0, 0);
        zvMultipleVertexBufferTypeInfo.finishLoadedObject(object, 1);

        MVB::LockInput input;
        input.m_lockFlags = MVB::ACCESS_READ_WRITE;
        MVB::LockedVertices locked;
        // Taken before the lock, so the check below compares against the verdict of the finish
        // call. An accepted buffer may still fail to lock; only a refused one that locks is an
        // error.
        const bool accepted = loaded.m_constructionComplete;
        if (loaded.lock(input, locked) == MVB::RESULT_SUCCESS)
        {
            zvFuzz::require(accepted, "refused multiple buffer locked");
            // Every handed-out byte of every vertex is read and written back.
            for (int i = 0; i < locked.m_numBuffers; ++i)
            {
                const MVB::LockedVertices::Buffer& b = locked.m_buffers[i];
                const int bytes = b.m_element.calculateSize();
                for (int v = 0; v < locked.m_numVertices; ++v)
                {
                    // The offset is computed in ptrdiff_t, so a large vertex number times the
                    // stride does not overflow int. The increment wraps from 255 to 0, which is
                    // harmless as the values are not looked at again.
                    zvUint8* p = static_cast<zvUint8*>(b.m_start) + std::ptrdiff_t(v) * b.m_stride;
                    for (int k = 0; k < bytes; ++k)
                        p[k] = zvUint8(p[k] + 1);
                }
            }
            loaded.unlock(locked);
        }
        // The buffers named by the copied infos are referenced by the source, so the copy lets go
        // of them before its cleanup.
        loaded.m_vertexBufferInfos.setDataUserFree(ZV_NULL, 0, 0);
        zvMultipleVertexBufferTypeInfo.cleanupLoadedObject(object);
        source->removeReference();
        under[0]->removeReference();
        under[1]->removeReference();
    }

    // Builds a shape whose bone sets, bone section and parts all agree, then rewrites copies of
    // those tables. Unlike the other runs, it requires the finished object to be valid in every
    // case, and the queries that follow depend on that.
    void runSkinned(zvFuzz::Input& in)
    {
        typedef zvStorageSkinnedMeshShape S;
        zvMeshSectionCinfo cinfo[2];
        // Two default sections are enough, as the parts below only name mesh section 0 or 1.
        zvMemoryMeshShape* mesh = new zvMemoryMeshShape(cinfo, 2);
        S* source = new S();
        const int numSets = in.below(4) + 1;
        for (int i = 0; i < numSets; ++i)
        {
            zvInt16 bones[4];
            // Zero to four bones, which is exactly what the local array can hold. Empty sets are
            // allowed.
            const int n = in.below(5);
            for (int k = 0; k < n; ++k)
                bones[k] = zvInt16(in.below(64));
            source->addBoneSet(bones, n);
        }
        // One bone section covers all the sets, starting at set 0, so each part drawn below names
        // a set that belongs to it.
        source->addBoneSection(mesh, 0, numSets);
        const int numParts = in.below(4);
        for (int i = 0; i < numParts; ++i)
        {
            zvSkinnedMeshShape::Part part;
            part.m_boneSetId = zvUint16(in.below(numSets));
            part.m_meshSectionIndex = zvUint16(in.below(2));
            source->addPart(part);
        }

        alignas(16) unsigned char object[sizeof(S)];
        std::memcpy(object, static_cast<void*>(source), sizeof(object));
        S& loaded = *reinterpret_cast<S*>(object);
        loaded.m_memSizeAndRefCount = 0;
        std::vector<zvInt16> bones(source->m_bonesBuffer.begin(), source->m_bonesBuffer.end());
        std::vector<S::BoneSet> sets(source->m_boneSets.begin(), source->m_boneSets.end());
        std::vector<S::Part> parts(source->m_parts.begin(), source->m_parts.end());
        // Held as raw bytes so that no destructor runs on the copy; whatever the section refers to
        // is released once, by the source.
        alignas(S::BoneSection) unsigned char section[sizeof(S::BoneSection)];
        std::memcpy(section, static_cast<void*>(source->m_boneSections.begin()), sizeof(section));
        S::BoneSection& bs = *reinterpret_cast<S::BoneSection*>(section);
        int numBones = int(bones.size());
        const int numRewrites = in.below(3);
        for (int r = 0; r < numRewrites; ++r)
        {
            switch (in.below(6))
            {
            case 0:
                sets[size_t(in.below(numSets))].m_boneBufferOffset = in.u16();
                break;
            case 1:
                sets[size_t(in.below(numSets))].m_numBones = in.u16();
                break;
            case 2:
                bs.m_startBoneSetId = in.u16();
                break;
            case 3:
                bs.m_numBoneSets = zvInt16(in.u16());
                break;
            case 4:
                // With no parts there is nothing to pick, and the check also avoids a draw from an
                // empty range.
                if (!parts.empty())
                    parts[size_t(in.below(int(parts.size())))].m_boneSetId = in.u16();
                break;
            default:
                // The new count runs from 0 to the current one, so it never passes the end of the
                // vector, and a second rewrite can only shorten it further. The sets may then
                // point beyond the bones that remain.
                numBones = in.below(numBones + 1);
                break;
            }
        }
        loaded.m_bonesBuffer.setDataUserFree(bones.data(), numBones, numBones);
        loaded.m_boneSets.setDataUserFree(sets.data(), numSets, numSets);
        loaded.m_parts.setDataUserFree(parts.data(), int(parts.size()), int(parts.size()));
        loaded.m_boneSections.setDataUserFree(&bs, 1, 1);
        zvStorageSkinnedMeshShapeTypeInfo.finishLoadedObject(object, 1);

        zvFuzz::require(loaded.isValid(), "finished skinned shape still points outside its arrays");
        zvArray<zvInt16> used;
        loaded.calcBoneSectionBones(0, used);
        zvArray<zvArray<zvInt16>> perSection;
        zvArray<zvInt16> mapping;
        loaded.calcBoneSectionMappings(perSection, mapping);
        // A refused shape shows no parts, so this loop does nothing for it. For an accepted one,
        // each part's set id is followed into the bone buffer.
        for (int p = 0; p < loaded.getNumParts(); ++p)
        {
            zvSkinnedMeshShape::Part part;
            loaded.getPart(p, part);
            loaded.getBoneSetBones(zvSkinnedMeshShape::BoneSetId(part.m_boneSetId), used);
        }
        // The mesh behind this section is still in use by the source, so the section is detached
        // before cleanup.
        loaded.m_boneSections.setDataUserFree(ZV_NULL, 0, 0);
        zvStorageSkinnedMeshShapeTypeInfo.cleanupLoadedObject(object);
        source->removeReference();
        mesh->removeReference();
    }

    // The low two bits of the first byte choose the run and the rest of that byte is ignored: 0x07
    // & 3 is 3 and goes to runSkinned.
    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        switch (in.u8() & 3)
        {
        case 0:
            runBuffer(in);
            break;
        case 1:
            runShape(in);
            break;
        case 2:
            runMultiple(in);
            break;
        default:
            runSkinned(in);
            break;
        }
    }

    // Each seed spells out the draws of one run in order: u16 for a below() call, u8 and u32 for
    // direct reads. A draw added, removed or moved in a run shifts everything after it, so the
    // seeds have to change with it.
    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        zvFuzz::SeedWriter buffer;
        // Position FLOAT32 x3 and a colour, 3 vertices, big-endian, no rewrites.
        buffer.u8(0).u16(1).u16(VF::USAGE_POSITION).u16(VF::TYPE_FLOAT32).u16(3).u16(0).u8(0);
        buffer.u16(VF::USAGE_COLOR).u16(VF::TYPE_ARGB32).u16(1).u16(0).u8(0).u16(3);
        // Three vertices of 12 bytes of position and 4 of colour make 48 bytes. With any other
        // number, the flag and rewrite count that follow would be read from the wrong place.
        for (int i = 0; i < 48; ++i)
            buffer.u8(zvUint8(i * 5));
        buffer.u8(1).u16(0);
        out.push_back(buffer.m_bytes);

        zvFuzz::SeedWriter rewritten = buffer;
        // Removes the two bytes of the final rewrite count of 0. The next line puts one rewrite in
        // its place, which leaves 20 of the 48 bytes, little more than one vertex.
        rewritten.m_bytes.pop_back();
        rewritten.m_bytes.pop_back();
        rewritten.u16(1).u16(REWRITE_MEMORY_SIZE).u16(20);
        out.push_back(rewritten.m_bytes);

        zvFuzz::SeedWriter shape;
        shape.u8(1);
        for (int i = 0; i < 256; ++i)
            shape.u8(zvUint8(i % 7));
        // Draws three sections, since runShape adds one. Each of the next lines gives a primitive
        // type, a primitive count, an index type and a start vertex, covering all three index
        // types.
        shape.u16(2);
        shape.u16(zvMeshSection::PRIMITIVE_TYPE_TRIANGLE_STRIP).u16(5).u16(zvMeshSection::INDEX_TYPE_UINT16).u16(4);
        shape.u16(zvMeshSection::PRIMITIVE_TYPE_TRIANGLE_LIST).u16(3).u16(zvMeshSection::INDEX_TYPE_NONE).u16(9);
        shape.u16(zvMeshSection::PRIMITIVE_TYPE_TRIANGLE_LIST).u16(2).u16(zvMeshSection::INDEX_TYPE_UINT32).u16(0);
        // One rewrite, on section 1, of kind 0: its index buffer offset becomes 0xFFFFFFF0, which
        // is -16 as a signed 32-bit value.
        shape.u16(1).u16(1).u16(0).u32(0xFFFFFFF0u);
        out.push_back(shape.m_bytes);

        // Three vertices, the first element info naming a third buffer.
        zvFuzz::SeedWriter multiple;
        multiple.u8(2).u16(3).u16(0).u16(1).u16(0).u16(0).u8(2);
        out.push_back(multiple.m_bytes);

        // Two bone sets of two bones, one part; the first set reaches past the bone buffer.
        zvFuzz::SeedWriter skinned;
        // After the selector, 1 means two sets: {5, 2} and {2, 9}, each preceded by its length of
        // 2. The last three values are one part, using bone set 0 and mesh section 1.
        skinned.u8(3).u16(1).u16(2).u16(5).u16(2).u16(2).u16(2).u16(9).u16(1).u16(0).u16(1);
        skinned.u16(1).u16(1).u16(0).u16(9);
        out.push_back(skinned.m_bytes);
    }
} // namespace

ZV_FUZZ_TARGET(meshBuffers, run, seeds);
