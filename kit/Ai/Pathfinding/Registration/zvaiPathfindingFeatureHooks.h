#pragma once

// The AI world's and the generation inputs' product-feature hooks: a program's
// feature initialisation calls each once at start-up; they link the library in
// and do nothing else.

void zvaiNavMeshGenerationInputFeatureHookA();
void zvaiNavMeshGenerationInputFeatureHookB();
void zvaiNavMeshGenerationInputFeatureHookC();
void zvaiWorldFeatureHook();
