#pragma once

// The root record of an exported scene: the node tree and the lists of the
// scene's cameras, lights, meshes, materials, textures, skins and splines.

#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/SceneData/Graph/zvxNode.h>

class zvxNodeSelectionSet;
class zvxCamera;
class zvxLight;
class zvxMesh;
class zvxMaterial;
class zvxTextureInplace;
class zvxTextureFile;
class zvxSkinBinding;
class zvxSpline;

class zvxScene : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxScene)

    zvxScene() { m_appliedTransform.setIdentity(); }
    explicit zvxScene(zvFinishFlag) {}
    zvxScene(const zvxScene&) = delete;
    zvxScene& operator=(const zvxScene&) = delete;
    ~zvxScene() override;

    zvxNode* findNode(const char* name) const;
    zvResult findPathToNode(const zvxNode* node, zvArray<const zvxNode*>& path) const;
    /// The product of the key frames from the root down to the node. Key k of each node, its last one
    /// when it has fewer, key 0 for a negative k; a node without key frames contributes the identity.
    zvResult computeNodeWorldTransform(const zvxNode* node, zvMatrix4f& worldOut, int key) const;

    zvStringPtr m_modeller;
    zvStringPtr m_asset;
    zvFloat32 m_sceneLength = 0.0f;
    zvUint32 m_numFrames = 0;
    zvxNode* m_rootNode = ZV_NULL;
    zvArray<zvxNodeSelectionSet*> m_selectionSets;
    zvArray<zvxCamera*> m_cameras;
    zvArray<zvxLight*> m_lights;
    zvArray<zvxMesh*> m_meshes;
    zvArray<zvxMaterial*> m_materials;
    zvArray<zvxTextureInplace*> m_inplaceTextures;
    zvArray<zvxTextureFile*> m_externalTextures;
    zvArray<zvxSkinBinding*> m_skinBindings;
    zvArray<zvxSpline*> m_splines;
    zvMatrix3f m_appliedTransform;
};
