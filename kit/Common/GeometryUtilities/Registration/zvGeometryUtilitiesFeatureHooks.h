#pragma once

// The mesh utilities' product-feature hooks: the program's feature
// initialisation calls each once at start-up; they link the library in and do
// nothing else.

void zvGeometryUtilities1FeatureHook();
void zvGeometryUtilities2FeatureHook();
void zvGeometryUtilities3FeatureHook();
void zvGeometryUtilities4FeatureHook();
void zvGeometryUtilities5FeatureHook();
