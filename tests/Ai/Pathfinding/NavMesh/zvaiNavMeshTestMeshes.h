#pragma once

// Small meshes for the nav-mesh tests come from the shared AI meshes.

#include "../../../Support/Ai/zvaiTestMeshes.h"
