#pragma once

// Navora's reading of the process command line, apart from the application
// so that the fuzz entries read lines through the same code.

/// Whether the command line holds the token "-streaming" (exact,
/// case-sensitive; tokens are separated by spaces). Null reads as empty.
bool parseStreamingSwitch(const char* commandLine);
