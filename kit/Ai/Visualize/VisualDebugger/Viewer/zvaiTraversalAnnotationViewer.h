#pragma once

// "AI - Traversal Annotations": the annotations of every library the context
// holds as retained geometry, one entry per annotation under its library's
// base id plus its index:
// climb-up and vault intervals as thin capsules, duck-under gaps as wire
// quadrilaterals. Jumps and drop-downs are not drawn yet.

#include <Ai/Visualize/VisualDebugger/zvaiViewerBase.h>

class zvaiTraversalAnnotationViewer : public zvaiViewerBase, public zvaiWorld::Listener
{
public:
    ZVAI_DECLARE_VIEWER(zvaiTraversalAnnotationViewer);

    static constexpr zvUint32 CLIMB_UP_COLOR = 0xFFFF1493u;
    static constexpr zvUint32 VAULT_COLOR = 0xFF6495EDu;
    static constexpr zvUint32 DUCK_UNDER_COLOR = 0xFFADFF2Fu;
    static constexpr float CAPSULE_RADIUS = 0.04f;
    static constexpr int CAPSULE_SIDES = 12;

    explicit zvaiTraversalAnnotationViewer(const zvArrayBase<zvProcessContext*>& contexts);
    ~zvaiTraversalAnnotationViewer() override;

    /// The worlds, then every library of the context.
    void init() override;
    void worldAddedCallback(zvaiWorld* world) override { world->addListener(this); }
    void worldRemovedCallback(zvaiWorld* world) override { world->removeListener(this); }
    void annotationLibraryAddedCallback(zvaiTraversalAnnotationLibrary* library) override { showLibrary(library); }
    void annotationLibraryRemovedCallback(zvaiTraversalAnnotationLibrary* library) override { hideLibrary(library); }
    /// Draws nothing: the annotations are retained.
    void stepCallback(zvaiWorld* world, zvUlong behaviors) override;

    void showLibrary(const zvaiTraversalAnnotationLibrary* library);
    void hideLibrary(const zvaiTraversalAnnotationLibrary* library);
    void showAnnotation(const zvaiTraversalAnnotationLibrary* library, int index);

    /// A shown library and the first id of its range: annotation i is drawn under base + i, so that two
    /// libraries never replace each other's entries in a client that keys geometry by id alone.
    struct LibraryIds
    {
        const zvaiTraversalAnnotationLibrary* m_library;
        zvDisplayId m_baseId;
    };
    zvArray<LibraryIds> m_libraries;
    /// Libraries shown since construction: each showing's range is new.
    zvUint32 m_numShown;

private:
    int findLibrary(const zvaiTraversalAnnotationLibrary* library) const;
};
