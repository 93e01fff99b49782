#pragma once

// The AI module moved into its own library (zvEngineAi); this name stays for its callers.

#include <Orvex/vZentovAi/vZentovAi.h>
