/*
 * Releases what scenes, skin bindings and selection sets hold, and answers lookups on the node
 * tree. The lookups start at m_rootNode and hand over to the recursive zvxNode methods.
 * computeNodeWorldTransform builds on findPathToNode: it collects the chain of nodes from the root
 * and multiplies their key frames.
 */
#include <Common/SceneData/Graph/zvxScene.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/SceneData/Graph/zvxSceneObjects.h>
#include <Common/SceneData/Material/zvxMaterial.h>
#include <Common/SceneData/Material/zvxTexture.h>
#include <Common/SceneData/Mesh/zvxMesh.h>

zvxSkinBinding::~zvxSkinBinding()
{
    m_bindPose.clearAndDeallocate();
    m_nodeNames.clearAndDeallocate();
    zvxSetReference(m_mesh, static_cast<zvxMesh*>(ZV_NULL));
}

zvxNodeSelectionSet::~zvxNodeSelectionSet()
{
    m_name = static_cast<const char*>(ZV_NULL);
    zvxReleaseAll(m_selectedNodes);
}

zvxScene::~zvxScene()
{
    zvxReleaseAll(m_splines);
    zvxReleaseAll(m_skinBindings);
    zvxReleaseAll(m_externalTextures);
    zvxReleaseAll(m_inplaceTextures);
    zvxReleaseAll(m_materials);
    zvxReleaseAll(m_meshes);
    zvxReleaseAll(m_lights);
    zvxReleaseAll(m_cameras);
    zvxReleaseAll(m_selectionSets);
    zvxSetReference(m_rootNode, static_cast<zvxNode*>(ZV_NULL));
    m_asset = static_cast<const char*>(ZV_NULL);
    m_modeller = static_cast<const char*>(ZV_NULL);
}

zvxNode* zvxScene::findNode(const char* name) const
{
    if (name == ZV_NULL || m_rootNode == ZV_NULL)
        return ZV_NULL;
    // The root is tested here because findDescendant looks only below the node it is called on.
    if (zvxNamesMatch(m_rootNode->m_name.cString(), name))
        return m_rootNode;
    return m_rootNode->findDescendant(name);
}

zvResult zvxScene::findPathToNode(const zvxNode* node, zvArray<const zvxNode*>& path) const
{
    if (m_rootNode == ZV_NULL)
        return ZV_FAILURE;
    return m_rootNode->appendPathTo(node, path);
}

zvResult zvxScene::computeNodeWorldTransform(const zvxNode* node, zvMatrix4f& worldOut, int key) const
{
    zvInplaceArray<const zvxNode*, 32> path;
    // A node outside this scene's tree fails here, and worldOut keeps its old value.
    if (node == ZV_NULL || findPathToNode(node, path) != ZV_SUCCESS)
        return ZV_FAILURE;
    zvMatrix4f world;
    world.setIdentity();
    for (int i = 0; i < path.getSize(); ++i)
    {
        const zvArray<zvMatrix4f>& keys = path[i]->m_keyFrames;
        if (keys.isEmpty())
            continue;
        // With three key frames, key 7 takes index 2 and key -1 takes index 0.
        const int k = key < 0 ? 0 : (key < keys.getSize() ? key : keys.getSize() - 1);
        zvMatrix4f product;
        // The path runs from the root down, so the accumulated parent matrix stays on the left.
        // The result goes to a separate matrix because world is also an input.
        product.setMul(world, keys[k]);
        world = product;
    }
    worldOut = world;
    return ZV_SUCCESS;
}
