// Scene-data destructors release what their objects own in reverse member
// order, leave storage they do not own alone and cope with null references.

#include <Common/SceneData/Graph/zvxScene.h>
#include <Common/SceneData/Graph/zvxSceneObjects.h>
#include <Common/SceneData/Material/zvxMaterial.h>
#include <Common/SceneData/Material/zvxTexture.h>
#include <Common/SceneData/Mesh/zvxMesh.h>
#include <Common/SceneData/Mesh/zvxVertexAnimation.h>

#include <Support/zvTestAllocators.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
    /// The blocks one object owns, in member order.
    typedef std::vector<const void*> Owned;

    // Pushes one value so that the array has to allocate, then answers the start of its storage.
    // The address holds only while the array does not grow, so each array gets a single element.
    // For an array of pointers this is the array's own storage, not the object pointed to.
    template <typename T> const void* arrayBlock(zvArray<T>& array, const T& value)
    {
        array.pushBack(value);
        return array.begin();
    }

    // Answers the address of the text, which is not the start of the allocated block; the test
    // therefore searches by range and not by equal addresses.
    const void* stringBlock(zvStringPtr& s, const char* text)
    {
        s = text;
        return s.cString();
    }

    /// Fills a new object's members, one owned block each, and answers the object and the blocks.
    struct Case
    {
        const char* m_name;
        // Must push the blocks in member order, since a block's index in the list stands for its
        // member when the order of release is checked.
        std::function<zvReferencedObject*(Owned&)> m_build;
    };

    // A new member that owns memory needs its block pushed at the matching place here, or its
    // release goes unchecked.
    const Case s_cases[] = {
        {"zvxNode",
         [](Owned& owned) -> zvReferencedObject*
         {
             zvxNode* n = new zvxNode();
             owned.push_back(stringBlock(n->m_name, "node"));
             zvxNode* object = new zvxNode();
             n->m_object = object;
             // A single pointer member is tracked by the object it points to, which is freed when
             // the node drops the last reference.
             owned.push_back(object);
             zvMatrix4f identity;
             identity.setIdentity();
             owned.push_back(arrayBlock(n->m_keyFrames, identity));
             zvxNode* child = new zvxNode();
             // Only the array's storage is recorded. The child is freed too, but matches no
             // recorded block and is passed over.
             owned.push_back(arrayBlock(n->m_children, child));
             owned.push_back(arrayBlock(n->m_annotations, zvxNode::AnnotationData()));
             owned.push_back(arrayBlock(n->m_linearKeyFrameHints, 1.0f));
             owned.push_back(stringBlock(n->m_userProperties, "props"));
             return n;
         }},
        {"zvxMaterial",
         [](Owned& owned) -> zvReferencedObject*
         {
             zvxMaterial* m = new zvxMaterial();
             owned.push_back(stringBlock(m->m_name, "stone"));
             owned.push_back(arrayBlock(m->m_stages, zvxMaterial::TextureStage()));
             zvxMaterial* sub = new zvxMaterial();
             owned.push_back(arrayBlock(m->m_subMaterials, sub));
             zvxTextureFile* extra = new zvxTextureFile();
             m->m_extraData = extra;
             owned.push_back(extra);
             m->insertProperty(zvxMaterial::PROPERTY_MTL_UV_ID_STAGE0, 1);
             // Read after the insertion, because that is what makes the array allocate.
             owned.push_back(m->m_properties.begin());
             return m;
         }},
        {"zvxMeshSection",
         [](Owned& owned) -> zvReferencedObject*
         {
             zvxMeshSection* s = new zvxMeshSection();
             // Plain assignment hands the creation reference to the section, so no release follows
             // here.
             s->m_vertexBuffer = new zvxVertexBuffer();
             owned.push_back(s->m_vertexBuffer);
             owned.push_back(arrayBlock(s->m_indexBuffers, new zvxIndexBuffer()));
             s->m_material = new zvxMaterial();
             owned.push_back(s->m_material);
             // The cast lets both arguments deduce the same element type; without it the array's
             // zvReferencedObject pointer and the channel pointer would conflict and the call
             // would not compile.
             owned.push_back(
                 arrayBlock(s->m_userChannels, static_cast<zvReferencedObject*>(new zvxVertexIntDataChannel())));
             owned.push_back(arrayBlock(s->m_vertexAnimations, new zvxVertexAnimation()));
             owned.push_back(arrayBlock(s->m_linearKeyFrameHints, 0.5f));
             owned.push_back(arrayBlock(s->m_boneMatrixMap, zvMeshBoneIndexMapping()));
             return s;
         }},
        {"zvxScene",
         [](Owned& owned) -> zvReferencedObject*
         {
             zvxScene* s = new zvxScene();
             owned.push_back(stringBlock(s->m_modeller, "modeller"));
             owned.push_back(stringBlock(s->m_asset, "asset"));
             s->m_rootNode = new zvxNode();
             owned.push_back(s->m_rootNode);
             owned.push_back(arrayBlock(s->m_selectionSets, new zvxNodeSelectionSet()));
             owned.push_back(arrayBlock(s->m_cameras, new zvxCamera()));
             owned.push_back(arrayBlock(s->m_lights, new zvxLight()));
             owned.push_back(arrayBlock(s->m_meshes, new zvxMesh()));
             owned.push_back(arrayBlock(s->m_materials, new zvxMaterial()));
             owned.push_back(arrayBlock(s->m_inplaceTextures, new zvxTextureInplace()));
             owned.push_back(arrayBlock(s->m_externalTextures, new zvxTextureFile()));
             owned.push_back(arrayBlock(s->m_skinBindings, new zvxSkinBinding()));
             owned.push_back(arrayBlock(s->m_splines, new zvxSpline()));
             return s;
         }},
    };
} // namespace

TEST(zvxSceneDataDestructors, ReleaseOwnedMembersInReverseOrder)
{
    for (const Case& c : s_cases)
    {
        SCOPED_TRACE(c.m_name);
        // Installed before the object is built, so that building and release both go through the
        // recording heap.
        zvTest::ScopedRecordingHeap heap;
        Owned owned;
        zvReferencedObject* object = c.m_build(owned);
        // Drops the events from building, leaving only those of the destruction.
        heap.m_events.clear();
        // The object still has just its creation reference, so this destroys it.
        object->removeReference();

        std::vector<int> freedMembers;
        for (const zvTest::RecordingAllocator::Event& e : heap.m_events)
        {
            // Strings keep a size header in front of their text: a member's block holds its pointer.
            const char* start = static_cast<const char*>(e.m_ptr);
            // A recorded pointer belongs to the block if it lies from its start up to, but not
            // including, its end. Array storage and objects match at the start, strings further
            // in.
            const auto at = std::find_if(owned.begin(), owned.end(),
                                         [&](const void* p) {
                                             return static_cast<const char*>(p) >= start &&
                                                    static_cast<const char*>(p) < start + e.m_size;
                                         });
            // Allocations are skipped, and so are frees of blocks that were not recorded, such as
            // the object itself.
            if (!e.m_isAlloc && at != owned.end())
                freedMembers.push_back(int(at - owned.begin()));
        }
        std::vector<int> expected;
        // The node case records seven blocks, so the expected order is 6, 5, 4, 3, 2, 1, 0.
        for (int i = int(owned.size()) - 1; i >= 0; --i)
            expected.push_back(i);
        // Comparing whole lists also catches a member that is never freed or is freed twice.
        EXPECT_EQ(freedMembers, expected);
    }
}

TEST(zvxSceneDataDestructors, StorageNotOwnedAndNullReferencesAreLeftAlone)
{
    zvTest::ScopedRecordingHeap heap;
    zvxMaterial* shared = new zvxMaterial();
    {
        zvxMeshSection* section = new zvxMeshSection();
        // The section will release one reference when it dies, so it is given its own; the test's
        // keeps the material alive for the checks below.
        shared->addReference();
        section->m_material = shared;
        // Loaded arrays live in the loader's block: the destructor must not free them.
        float loaded[2] = {1.0f, 2.0f};
        section->m_linearKeyFrameHints.setDataUserFree(loaded, 2, 2);
        // Null elements must be skipped while the array's references are released, but the array's
        // own storage still has to be freed.
        section->m_indexBuffers.pushBack(ZV_NULL);
        section->m_userChannels.pushBack(ZV_NULL);
        heap.m_events.clear();
        section->removeReference();
        // Neither address may turn up in any event after the clearing: the float array was never
        // allocated from this heap, and the material is still referenced.
        for (const zvTest::RecordingAllocator::Event& e : heap.m_events)
        {
            EXPECT_NE(e.m_ptr, static_cast<void*>(loaded));
            EXPECT_NE(e.m_ptr, static_cast<void*>(shared));
        }
        EXPECT_EQ(loaded[1], 2.0f);
    }
    // Back to one: the section released its reference exactly once.
    EXPECT_EQ(shared->getReferenceCount(), 1);
    shared->removeReference();

    // Every pointer member null: nothing to release.
    delete new zvxScene();
    // Deleting directly runs the destructor without going through the reference count.
    delete new zvxNode();
    delete new zvxSkinBinding();
}
