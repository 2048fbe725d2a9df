#pragma once
// The pauses between requests to search engines and pages. Kept free of Qt so
// that the routines of the research engines pause the same way as the
// section forms' workers.
#include <functional>

// Random(n): 0 .. n-1, as the pauses use it; thread-safe.
int Random(int range);
// A worker's pause. Tests replace the sleep (SetPauseHandler) so that workers
// run at full speed, and can look at the pauses asked for.
void WorkerPause(int ms);
void SetPauseHandler(std::function<void(int ms)> handler);
