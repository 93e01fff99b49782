#pragma once

// A small software rasteriser for what a viewer holds: retained and
// immediate triangles flat-shaded by face normal and colour with a depth
// buffer, then lines and wireframes on top, and the frame's texts.

#include "VdbViewerScene.h"

#include <string>

namespace zvVdbViewer
{
    /// Writes the scene as seen by its camera to file (.png, or .ppm otherwise); false when it cannot.
    bool render(const Scene& scene, int width, int height, const std::string& title, const std::string& file);
} // namespace zvVdbViewer
