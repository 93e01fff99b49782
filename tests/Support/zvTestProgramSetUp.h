#pragma once

// A program-wide start-up step that the shared fixture runs once its memory
// system and error handler are in place, before the first test. A helper
// linked into the program sets it (see Support/Components).

namespace zvTest
{
    typedef void (*ProgramSetUp)();
    void setProgramSetUp(ProgramSetUp setUp);
} // namespace zvTest
