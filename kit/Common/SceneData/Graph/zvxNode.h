#pragma once

// A node of an exported scene: its transform relative to its parent at each
// key frame, the object it carries and its children.

#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/SceneData/Attributes/zvxAttributeGroup.h>

class zvxNode : public zvxAttributeHolder
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxNode)

    struct AnnotationData
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvxNode::AnnotationData)
        AnnotationData() {}
        explicit AnnotationData(zvFinishFlag) {}

        zvFloat32 m_time = 0.0f;
        zvStringPtr m_description;
    };

    zvxNode() {}
    explicit zvxNode(zvFinishFlag f) : zvxAttributeHolder(f) {}
    zvxNode(const zvxNode&) = delete;
    zvxNode& operator=(const zvxNode&) = delete;
    ~zvxNode() override;

    /// Nodes below this one.
    int countDescendants() const;
    /// The first direct child of that name.
    zvxNode* findChild(const char* name) const;
    /// The first match below this node, depth first, a node's children before its later siblings' subtrees.
    zvxNode* findDescendant(const char* name) const;
    /// Appends the nodes from this one down to the target; on failure the path is as it was.
    zvResult appendPathTo(const zvxNode* target, zvArray<const zvxNode*>& path) const;
    /// A counted reference to the object when this node or one below holds it, else null.
    zvReferencedObject* findObject(const zvReferencedObject* object) const;
    void replaceObject(zvReferencedObject* oldObject, zvReferencedObject* newObject);

    zvStringPtr m_name;
    zvReferencedObject* m_object = ZV_NULL;
    zvArray<zvMatrix4f> m_keyFrames;
    zvArray<zvxNode*> m_children;
    zvArray<AnnotationData> m_annotations;
    zvArray<zvFloat32> m_linearKeyFrameHints;
    zvStringPtr m_userProperties;
    bool m_selected = false;
    bool m_bone = false;
};
