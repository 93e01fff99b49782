/*
 * Runs the per-class hooks that turn loaded bytes into usable objects and clean them up again,
 * together with the related type information. One table drives the finishing check for all listed
 * classes: a block is filled with a byte pattern, finished in place and compared with the pattern.
 * The remaining tests place objects in blocks they own, so cleanup may release members but not the
 * block. The last two cover default values and the size checks of plain records.
 */
#include <Common/SceneData/Attributes/zvxAttributeGroup.h>
#include <Common/SceneData/Material/zvxMaterialShader.h>
#include <Common/SceneData/Mesh/zvxBlobMeshShape.h>
#include <Common/SceneData/Mesh/zvxVertexAnimation.h>
#include <Common/SceneData/Mesh/zvxIndexBuffer.h>
#include <Common/SceneData/Mesh/zvxVertexBuffer.h>
#include <Common/SceneData/Reflection/zvxSceneDataClassRecords.h>

#include "zvxSceneDataTestSupport.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
    // The alias gives the shared fixture this file's name, which TEST_F uses as the suite name.
    typedef zvxTest::RegisteredModule zvxSceneDataHooksTest;
    // Ties a class's type information to its finishing and table functions, so that one loop can
    // check them against each other.
    struct Hooks
    {
        const zvTypeInfo* info;
        void (*finish)(void*, int);
        const void* (*vtable)();
    };

// Pastes the class name into three symbol names, so a class can be listed only if all three exist
// under that naming.
#define ZVX_HOOK_ROW(NAME)                                                                                             \
    Hooks                                                                                                              \
    {                                                                                                                  \
        &NAME##TypeInfo, NAME##_finishCtor, NAME##_getVtable                                                           \
    }
    // A class with an embedded object that has its own table needs special treatment in the
    // finishing test, as zvxVertexAnimation has.
    const Hooks s_referenced[] = {
        ZVX_HOOK_ROW(zvxVertexBuffer),
        ZVX_HOOK_ROW(zvxEnum),
        ZVX_HOOK_ROW(zvxSparselyAnimatedEnum),
        ZVX_HOOK_ROW(zvxSparselyAnimatedString),
        ZVX_HOOK_ROW(zvxSparselyAnimatedInt),
        ZVX_HOOK_ROW(zvxSparselyAnimatedBool),
        ZVX_HOOK_ROW(zvxIndexBuffer),
        ZVX_HOOK_ROW(zvxAttributeHolder),
        ZVX_HOOK_ROW(zvxAnimatedVector),
        ZVX_HOOK_ROW(zvxAnimatedQuaternion),
        ZVX_HOOK_ROW(zvxAnimatedMatrix),
        ZVX_HOOK_ROW(zvxAnimatedFloat),
        ZVX_HOOK_ROW(zvxVertexAnimation),
        ZVX_HOOK_ROW(zvxSpline),
        ZVX_HOOK_ROW(zvxNode),
        ZVX_HOOK_ROW(zvxMaterial),
        ZVX_HOOK_ROW(zvxVertexVectorDataChannel),
        ZVX_HOOK_ROW(zvxVertexSelectionChannel),
        ZVX_HOOK_ROW(zvxVertexIntDataChannel),
        ZVX_HOOK_ROW(zvxVertexFloatDataChannel),
        ZVX_HOOK_ROW(zvxTriangleSelectionChannel),
        ZVX_HOOK_ROW(zvxTextureInplace),
        ZVX_HOOK_ROW(zvxTextureFile),
        ZVX_HOOK_ROW(zvxSkinBinding),
        ZVX_HOOK_ROW(zvxScene),
        ZVX_HOOK_ROW(zvxNodeSelectionSet),
        ZVX_HOOK_ROW(zvxMeshUserChannelInfo),
        ZVX_HOOK_ROW(zvxMesh),
        ZVX_HOOK_ROW(zvxMeshSection),
        ZVX_HOOK_ROW(zvxLight),
        ZVX_HOOK_ROW(zvxEdgeSelectionChannel),
        ZVX_HOOK_ROW(zvxCamera),
        ZVX_HOOK_ROW(zvxEnvironment),
    };
#undef ZVX_HOOK_ROW
} // namespace

TEST_F(zvxSceneDataHooksTest, FinishingKeepsEveryLoadedWordButTheTable)
{
    for (const Hooks& h : s_referenced)
    {
        SCOPED_TRACE(h.info->getTypeName());
        // A null object must be accepted and ignored.
        h.finish(nullptr, 1);
        const int size = h.info->getSize();
        std::vector<unsigned char> loaded(size_t(size) + 16);
        // Neighbouring bytes differ (0x5A, 0x5B, 0x58 and so on), so a word that is cleared, reset
        // to a default or shifted shows up in the comparison.
        for (size_t i = 0; i < loaded.size(); ++i)
            loaded[i] = static_cast<unsigned char>(0x5A ^ i);
        zvTest::ZeroedBlock a{size_t(size)};
        zvTest::ZeroedBlock b{size_t(size)};
        std::memcpy(a.get(), loaded.data(), size_t(size));
        std::memcpy(b.get(), loaded.data(), size_t(size));
        zvTest::MessageCapture quiet;
        // Both values of the second argument are tried on identical blocks and must leave
        // identical bytes.
        h.finish(a.get(), 0);
        h.finish(b.get(), 1);
        EXPECT_EQ(std::memcmp(a.get(), b.get(), size_t(size)), 0);
        // Past the object's own table only an embedded object's table may change: the vertex animation's buffer.
        const size_t inner = h.info == &zvxVertexAnimationTypeInfo ? offsetof(zvxVertexAnimation, m_vertData) : 0;
        const char* got = static_cast<char*>(a.get());
        if (inner == 0)
        {
            // The first eight bytes hold the table pointer and are expected to change; everything
            // after them must still be the pattern.
            EXPECT_EQ(std::memcmp(got + 8, loaded.data() + 8, size_t(size) - 8), 0);
        }
        else
        {
            // Checks the stretch between the two tables, then the rest after the embedded one,
            // leaving out eight bytes at each.
            EXPECT_EQ(std::memcmp(got + 8, loaded.data() + 8, inner - 8), 0);
            EXPECT_EQ(std::memcmp(got + inner + 8, loaded.data() + inner + 8, size_t(size) - inner - 8), 0);
        }
        const void* table;
        // Copies the pointer out of the raw bytes, since the block was never constructed as an
        // object.
        std::memcpy(&table, a.get(), sizeof(table));
        EXPECT_EQ(table, h.vtable());
        // The type information and the hook must name the same table.
        EXPECT_EQ(h.info->getVtable(), h.vtable());
    }
}

TEST_F(zvxSceneDataHooksTest, AFinishedVertexAnimationHasBothItsTables)
{
    // Starts from zeros instead of a pattern, so the embedded buffer can be asked for its vertex
    // count after finishing and must answer 0.
    zvTest::ZeroedBlock block{sizeof(zvxVertexAnimation)};
    zvxVertexAnimation_finishCtor(block.get(), 1);
    const zvxVertexAnimation* a = static_cast<const zvxVertexAnimation*>(block.get());
    const void* inner;
    // The table pointer is the first word of the embedded buffer, so its address is also the
    // address to read from.
    std::memcpy(&inner, static_cast<const void*>(&a->m_vertData), sizeof(inner));
    EXPECT_EQ(inner, zvxVertexBuffer_getVtable());
    EXPECT_EQ(a->m_vertData.getVertexCount(), 0);
}

TEST_F(zvxSceneDataHooksTest, NamesOfNestedRecords)
{
    EXPECT_STREQ(zvxMeshUserChannelInfoTypeInfo.getTypeName(), "zvxMeshUserChannelInfo");
    // The type name runs the outer and inner names together, while the raw scoped name keeps the
    // separator and starts with an exclamation mark.
    EXPECT_STREQ(zvxMeshUserChannelInfoTypeInfo.getScopedNameRaw(), "!zvxMesh::UserChannelInfo");
    EXPECT_STREQ(zvxVertexDescriptionElementDeclTypeInfo.getTypeName(), "zvxVertexDescriptionElementDecl");
    EXPECT_STREQ(zvxVertexDescriptionElementDeclTypeInfo.getScopedNameRaw(), "!zvxVertexDescription::ElementDecl");
    EXPECT_STREQ(zvxEnumItemTypeInfo.getScopedNameRaw(), "!zvxEnum::Item");
    // A plain record has no virtual functions and therefore no table to offer.
    EXPECT_EQ(zvxEnumItemTypeInfo.getVtable(), nullptr);
    EXPECT_EQ(zvxAnimatedFloat().getReflectedClass(), &zvxAnimatedFloatClass);
    EXPECT_EQ(zvxAnimatedVector().getReflectedClass(), nullptr);
}

TEST_F(zvxSceneDataHooksTest, CleanupReleasesWhatTheObjectOwnsAndKeepsItsStorage)
{
    // Objects placed in a loader's block: cleanup releases their members, the block stays the loader's.
    zvTest::ZeroedBlock block(sizeof(zvxSparselyAnimatedEnum));
    // Built in place, so the object must end through its cleanup hook and never through delete,
    // which would try to free the block.
    zvxSparselyAnimatedEnum* e = new (block.get()) zvxSparselyAnimatedEnum();
    zvxEnum* names = new zvxEnum();
    // One reference for the test and one for the object; cleanup must give back only the latter.
    names->addReference();
    e->m_enum = names;
    e->m_ints.pushBack(1);
    // The object's life ends here; only the block and what others still reference may be used
    // afterwards.
    zvxSparselyAnimatedEnum_cleanup(e);
    EXPECT_EQ(names->getReferenceCount(), 1);
    names->removeReference();

    // Storage that lies in loaded data is not freed by the destructor.
    zvInt32 loaded[2] = {1, 2};
    zvTest::ZeroedBlock block2(sizeof(zvxSparselyAnimatedInt));
    zvxSparselyAnimatedInt* i = new (block2.get()) zvxSparselyAnimatedInt();
    i->m_ints.setDataUserFree(loaded, 2, 2);
    zvxSparselyAnimatedInt_cleanup(i);
    EXPECT_EQ(loaded[1], 2);
}

TEST_F(zvxSceneDataHooksTest, BlobShapesOfferNoSectionsAndDefaultsAreSharable)
{
    zvxBlobMeshShape shape;
    // A count of -1 goes with a lockSection that does nothing: the 42 written beforehand survives
    // both calls.
    EXPECT_EQ(shape.getNumSections(), -1);
    zvMeshSection section;
    section.m_numIndices = 42;
    shape.lockSection(0, zvMeshShape::ACCESS_INDICES, section);
    shape.unlockSection(section);
    EXPECT_EQ(section.m_numIndices, 42);
    shape.setName("blob");
    const char* own = shape.getName();
    // Passes the shape its own text. The pointer must stay the same, since freeing the old text
    // before copying would read freed memory.
    shape.setName(own);
    EXPECT_EQ(shape.getName(), own);
    EXPECT_STREQ(shape.getName(), "blob");
    EXPECT_EQ(shape.getReflectedClass(), &zvxBlobMeshShapeClass);

    zvxMaterialShaderSet set;
    EXPECT_EQ(set.m_memSizeAndRefCount, 0xFFFF0001u);
    EXPECT_EQ(set.m_shaders.getSize(), 0);
    zvAlignSceneToNodeOptions options;
    EXPECT_EQ(options.m_memSizeAndRefCount, 0xFFFF0001u);
    // One check covers three flags, as the expression is false only if each of them is.
    EXPECT_FALSE(options.m_invert || options.m_transformPositionX || options.m_transformSkew);
    EXPECT_EQ(options.m_keyframe, 0);
    EXPECT_EQ(options.m_nodeName.cString(), nullptr);

    zvTest::ZeroedBlock block{sizeof(zvxBlobMeshShape)};
    zvxBlobMeshShape_finishCtor(block.get(), 1);
    const void* inner;
    // The embedded blob must get its own table as well, not just the shape around it.
    std::memcpy(&inner, static_cast<const void*>(&static_cast<zvxBlobMeshShape*>(block.get())->m_blob), sizeof(inner));
    EXPECT_EQ(inner, zvxBlob_getVtable());
}

TEST_F(zvxSceneDataHooksTest, PlainRecordsCheckTheSizeTheyAreFreedAndPlacedWith)
{
    typedef zvxVertexDescription::ElementDecl Decl;
    Decl* decl = new Decl();
    ASSERT_NE(decl, nullptr);
    // Ends the object without freeing its storage, so that operator delete can be called by hand
    // with a size of the test's choosing.
    decl->~Decl();
    zvTest::MessageCapture capture;
    // A wrong size is reported once and the record's own size is freed, which the checking heap accepts.
    Decl::operator delete(decl, sizeof(Decl) + 8);
    EXPECT_EQ(capture.countId(0x6C787B7F), 1);

    // Forgets the report about the freed size before the placement check starts.
    capture.clear();
    // Room for two records, so the four extra bytes asked for below still lie inside the block.
    zvTest::ZeroedBlock block{2 * sizeof(zvxAttribute)};
    // A wrong size is reported, yet placement still answers the address it was given.
    EXPECT_EQ(zvxAttribute::operator new(sizeof(zvxAttribute) + 4, block.get()), block.get());
    EXPECT_EQ(capture.countId(0x77BB90A1), 1);
}
