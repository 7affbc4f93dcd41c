// Failing one system call of an install run on purpose. The install engine is linked statically
// into the test program, so every system function it calls is reached through the program's own
// import table; the slots of the functions below are replaced by wrappers that count the calls
// made on one thread (the run's) and fail the Nth call of one function when armed, returning the
// function's documented failure value with a plausible error. Every other call, and every call
// on another thread, goes straight on to the real function. The shipped program has none of it.
//
// The wrappers allocate nothing and keep no thread-local state (MinGW's emulated thread-local
// storage allocates): the counting thread is one global, set by the run's own thread routine.
#pragma once

#include <windows.h>

namespace fault {

// What a hooked function is for the sweep's checks.
enum HookTraits : unsigned {
    kPlain = 0,
    kAllocation = 1,  // its failure is a failed allocation (the worker may end the run for it)
    kCrt = 4,         // a C runtime function: the error goes to errno, not to the thread's last error
};

struct Hook {
    const char* dll;  // as the import table names it, compared without case
    const char* name;
    void* wrapper;
    INT_PTR failValue;  // the documented failure result, as bits of the return type
    DWORD error;        // the last error (or errno) the failing call leaves
    unsigned traits;
    // Filled by Install: the function the slots held, null when the program does not import it.
    void* real;
    int slots;
    // Calls on the counting thread since the last ResetCounts, and how many of them had been
    // made when the primer failed (see Prime).
    LONG calls;
    LONG callsAtPrimer;
};

// The table, in the order of the sweep's report.
Hook* Hooks();
int HookCount();

// Replaces the import slots of every function in the table that the program imports. Returns
// the number of functions hooked. Restore puts the real functions back.
int Install();
void Restore();

// The thread whose calls count (0: none). Set by the run's thread routine before the run starts
// and cleared when it returns.
void SetCountingThread(DWORD threadId);

// Zeroes every call count and disarms.
void ResetCounts();

// The next counted run fails the Nth call (1-based) of hook index; -1 disarms.
void Arm(int index, LONG nth);

// The next counted runs also fail the Nth call of hook index first (-1: none), whatever is
// armed: a failure that leads the run onto a path the clean run never takes (the log's writes).
// The counts at that moment are kept in callsAtPrimer. ResetCounts leaves the primer alone.
void Prime(int index, LONG nth);

// Whether the armed call was reached and failed; whether the primer's was.
bool Fired();
bool PrimerFired();

// The armed hook and call, and the primer's, for reports from a crash handler (no allocation):
// name or null.
const char* ArmedName();
LONG ArmedCall();
const char* PrimerName();
LONG PrimerCall();

}  // namespace fault
