#pragma once

// The calling thread's worker index: 0 on the master thread (and on any
// thread that never set it), 1 and up on thread-pool workers. Indexes the
// per-thread tables of the job and task queues and of kit code that keeps
// per-thread data.

inline constinit thread_local int zvWorkerIndex = 0;
