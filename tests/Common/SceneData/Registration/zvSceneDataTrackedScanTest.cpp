// A tracker scan of a scene built under a default tracker follows the scene's
// pointers through the scene-data layouts and finds a layout for every
// scene-data type it meets.

#include <Common/Base/Memory/Allocator/Malloc/zvMallocAllocator.h>
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTracker.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerScanSnapshot.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshotUtil.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/SceneData/Environment/zvxEnvironment.h>
#include <Common/SceneData/Graph/zvxScene.h>
#include <Common/SceneData/Graph/zvxSceneObjects.h>
#include <Common/SceneData/Material/zvxMaterial.h>
#include <Common/SceneData/Material/zvxMaterialShader.h>
#include <Common/SceneData/Material/zvxTexture.h>
#include <Common/SceneData/Mesh/zvxBlobMeshShape.h>
#include <Common/SceneData/Mesh/zvxMesh.h>
#include <Common/SceneData/Mesh/zvxVertexAnimation.h>

#include "zvSceneDataRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
    // The returned reference points into the array's own storage, so it holds until the next
    // append to that same array. Callers finish with one element before appending another.
    template <typename T> T& appendDefault(zvArray<T>& array)
    {
        array.pushBack(T());
        return array.back();
    }

    // Stores the raw pointer without adding a reference, so the slot takes over the one that new
    // gave the object. An object that goes into a second place needs its own addReference, as the
    // texture, material, mesh and arm get below.
    template <typename T> T* attach(zvArray<T*>& slots, T* object)
    {
        slots.pushBack(object);
        return object;
    }

    /// A scene using every scene-data class with a layout, owned through the scene's references.
    zvxScene* buildScene()
    {
        // The caller receives the creation reference of the scene, and releasing it is meant to
        // take down the whole graph. Each object below is therefore either handed over once or
        // given one extra reference for each further holder.
        zvxScene* scene = new zvxScene();
        scene->m_modeller = "modeller";
        scene->m_rootNode = new zvxNode();
        scene->m_rootNode->m_name = "Root";
        zvxNode* arm = attach(scene->m_rootNode->m_children, new zvxNode());
        arm->m_name = "Arm";
        appendDefault(arm->m_annotations).m_description = "note";

        // This reference stays good through the loop below because no second group is appended to
        // the arm; only the attribute array inside the group grows.
        zvxAttributeGroup& group = appendDefault(arm->m_attributeGroups);
        group.m_name = "render";
        zvxSparselyAnimatedEnum* choice = new zvxSparselyAnimatedEnum();
        choice->m_enum = new zvxEnum();
        appendDefault(choice->m_enum->m_items).m_name = "first";
        choice->m_ints.pushBack(0);
        choice->m_times.pushBack(0.0f);
        zvxAnimatedFloat* radius = new zvxAnimatedFloat();
        radius->m_floats.pushBack(0.5f);
        zvxSparselyAnimatedString* label = new zvxSparselyAnimatedString();
        label->m_strings.pushBack(zvStringPtr("label"));
        label->m_times.pushBack(0.0f);
        // One value of each animated or sparsely animated class, so that the scan meets all seven
        // types. Some hold keys and others are left empty. Held by their common base, they can go
        // through one loop.
        zvReferencedObject* values[] = {choice,
                                        radius,
                                        label,
                                        new zvxAnimatedVector(),
                                        new zvxAnimatedMatrix(),
                                        new zvxAnimatedQuaternion(),
                                        new zvxSparselyAnimatedBool()};
        for (zvReferencedObject* value : values)
        {
            zvxAttribute& a = appendDefault(group.m_attributes);
            a.m_name = "value";
            // Plain assignment adds no reference: the attribute takes the creation reference of
            // the value.
            a.m_value = value;
        }

        zvxMaterial* material = attach(scene->m_materials, new zvxMaterial());
        material->m_name = "stone";
        zvxTextureFile* file = attach(scene->m_externalTextures, new zvxTextureFile());
        file->m_filename = "stone.tga";
        // The file is held twice, by the scene's external texture list and by the material stage.
        // Without this second reference the two holders would release one reference between them.
        file->addReference();
        appendDefault(material->m_stages).m_texture = file;
        material->insertProperty(zvxMaterial::PROPERTY_MTL_UV_ID_STAGE0, 1);
        zvxMaterialShaderSet* shaders = new zvxMaterialShaderSet();
        zvxMaterialShader* shader = attach(shaders->m_shaders, new zvxMaterialShader());
        shader->m_name = "lit";
        shader->m_data.pushBack(1);
        // The material takes over the only reference to the shader set, which in turn holds the
        // shader through its slot.
        material->m_extraData = shaders;
        zvxTextureInplace* inplace = attach(scene->m_inplaceTextures, new zvxTextureInplace());
        inplace->m_data.pushBack(7);

        zvxMesh* mesh = attach(scene->m_meshes, new zvxMesh());
        zvxMeshSection* section = attach(mesh->m_sections, new zvxMeshSection());
        section->m_vertexBuffer = new zvxVertexBuffer();
        // One four-float position declaration, used for both the section's vertex buffer and the
        // vertex animation, so the two have the same layout.
        zvxVertexDescription format;
        zvxVertexDescription::ElementDecl& position = appendDefault(format.m_decls);
        position.m_type = zvxVertexDescription::ZVX_DT_FLOAT;
        position.m_usage = zvxVertexDescription::ZVX_DU_POSITION;
        position.m_numElements = 4;
        position.m_channelID = "position";
        section->m_vertexBuffer->setVertexCountAndFormat(3, format);
        zvxIndexBuffer* indices = attach(section->m_indexBuffers, new zvxIndexBuffer());
        indices->m_indexType = zvxIndexBuffer::INDEX_TYPE_TRI_LIST;
        // Indices 0, 1 and 2 address the three vertices set above and form one list triangle.
        for (zvUint16 i = 0; i < 3; ++i)
            indices->m_indices16.pushBack(i);
        // Second holder of the material: the scene's material list has the first reference, the
        // section gets this one.
        material->addReference();
        section->m_material = material;
        zvxVertexFloatDataChannel* weights = new zvxVertexFloatDataChannel();
        weights->m_perVertexFloats.pushBack(1.0f);
        section->m_userChannels.pushBack(weights);
        zvxVertexAnimation* animation = attach(section->m_vertexAnimations, new zvxVertexAnimation());
        // The vertex data is a member by value, not a separate object, so it is formatted in place
        // and has no reference of its own.
        animation->m_vertData.setVertexCountAndFormat(3, format);
        animation->m_vertexIndexMap.pushBack(0);
        mesh->m_userChannelInfos.pushBack(new zvxMesh::UserChannelInfo());
        mesh->m_userChannelInfos[0]->m_name = "weights";
        // The mesh ends with three references, for the scene's mesh list, the arm's object pointer
        // and the skin binding further down.
        mesh->addReference();
        arm->m_object = mesh;

        zvxSkinBinding* skin = attach(scene->m_skinBindings, new zvxSkinBinding());
        mesh->addReference();
        skin->m_mesh = mesh;
        skin->m_nodeNames.pushBack(zvStringPtr("Arm"));
        attach(scene->m_lights, new zvxLight());
        attach(scene->m_cameras, new zvxCamera());
        appendDefault(attach(scene->m_splines, new zvxSpline())->m_controlPoints);
        zvxNodeSelectionSet* selection = attach(scene->m_selectionSets, new zvxNodeSelectionSet());
        selection->m_name = "picked";
        // The arm is already owned as a child of the root, so the selection set needs a reference
        // of its own.
        arm->addReference();
        selection->m_selectedNodes.pushBack(arm);
        return scene;
    }
} // namespace

// Builds the objects with the tracker installed, takes a snapshot while they are alive, and looks
// up blocks by address and by type name. Two pointer paths are checked, scene to root node and arm
// to mesh. The messages captured meanwhile are then searched for scene-data types whose layout was
// missing.
TEST(zvSceneDataTrackedScan, ScanFollowsTheSceneThroughItsLayouts)
{
    zvModuleRegistration::registerModule();
    zvDefaultMemoryTracker* tracker = new zvDefaultMemoryTracker(zvMallocAllocator::s_defaultMallocAllocator);
    // Installed before the first scene object is made, because the snapshot can look up a block
    // only if the tracker saw its allocation.
    zvMemoryTracker::setInstance(tracker);
    // Starts before the snapshot so that whatever the scan reports about layouts is still at hand
    // for the last check.
    zvTest::MessageCapture capture;
    // The findings are kept in plain variables outside the scope, so they can be checked after the
    // scan, the objects and the tracker are gone.
    bool rootReferenced = false;
    bool meshReferenced = false;
    int numEnvironments = 0;
    {
        zvxScene* scene = buildScene();
        zvxEnvironment* environment = new zvxEnvironment();
        ASSERT_EQ(environment->setValue("asset", "scene"), ZV_SUCCESS);
        // The blob shape, the options and the environment are not reachable from the scene. They
        // are made separately so that the scan meets their types as well.
        zvxBlobMeshShape* blobShape = new zvxBlobMeshShape();
        blobShape->m_blob.m_data.pushBack(3);
        zvAlignSceneToNodeOptions* options = new zvAlignSceneToNodeOptions();
        options->m_nodeName = "Root";

        zvTrackerScanSnapshot* scan = zvTrackerSnapshotUtil::createSnapshot();
        ASSERT_NE(scan, nullptr);
        const zvTrackerScanSnapshot::Block* sceneBlock = scan->getBlock(scene);
        const zvTrackerScanSnapshot::Block* rootBlock = scan->getBlock(scene->m_rootNode);
        ASSERT_NE(sceneBlock, nullptr);
        ASSERT_NE(rootBlock, nullptr);
        // The index is negative when the first block holds no reference to the second, so zero
        // already counts as found.
        rootReferenced = scan->findReferenceIndex(sceneBlock, rootBlock) >= 0;
        // The arm holds the mesh through its object pointer.
        const zvTrackerScanSnapshot::Block* armBlock = scan->getBlock(scene->m_rootNode->m_children[0]);
        const zvTrackerScanSnapshot::Block* meshBlock = scan->getBlock(scene->m_meshes[0]);
        ASSERT_NE(armBlock, nullptr);
        ASSERT_NE(meshBlock, nullptr);
        meshReferenced = scan->findReferenceIndex(armBlock, meshBlock) >= 0;
        zvArray<const zvTrackerScanSnapshot::Block*> found;
        scan->findBlocksOfType("zvxEnvironment", found);
        numEnvironments = found.getSize();
        // The entries point at blocks of the scan, so the array is emptied before the scan is
        // released.
        found.clearAndDeallocate();
        scan->removeReference();

        // Everything built under the tracker is released while it is still installed, so the
        // tracker that saw the allocations also sees the frees.
        options->removeReference();
        blobShape->removeReference();
        environment->removeReference();
        scene->removeReference();
    }
    // The global instance is cleared before the delete, so it does not point at a destroyed
    // tracker.
    zvMemoryTracker::setInstance(ZV_NULL);
    delete tracker;

    EXPECT_TRUE(rootReferenced);
    EXPECT_TRUE(meshReferenced);
    EXPECT_EQ(numEnvironments, 1);
    const std::set<std::string> listed = zvTest::goldenLayoutNames(zvSceneDataRecordsGolden);
    // Guards the next check: with an empty or wrong list of names no missing layout could be
    // matched, and the test would pass without proving anything.
    ASSERT_TRUE(listed.count("zvxScene") && listed.count("zvxMeshSection"));
    zvTest::expectNoMissingLayoutOf(capture.lines(), listed);
}
