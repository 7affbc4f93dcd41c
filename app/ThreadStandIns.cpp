// The few POSIX thread calls that the C++ runtime itself makes (one-time initialisation, the
// locks around its exception tables and function-local statics, the per-thread exception
// state), answered with the system's own primitives. The installer's threads are the
// system's; without these the runtime would link a whole POSIX thread library for them.
// Linked into the shipped program only, beside the library stand-ins: a library member that
// defines any of these would fail the link as a duplicate.
#include <windows.h>
#include <errno.h>
#include <pthread.h>

namespace {

// A mutex or condition word holds either one of the library's static initialisers (small
// negative values) or the address of the system object made at its first use.
bool IsInitialiser(intptr_t word) { return word < 0 && word >= -3; }

CRITICAL_SECTION* NewSection() {
    auto* section = static_cast<CRITICAL_SECTION*>(HeapAlloc(GetProcessHeap(), 0, sizeof(CRITICAL_SECTION)));
    if (section) InitializeCriticalSection(section);
    return section;
}

// The section behind a mutex word, made on first use; two threads racing keep the first.
CRITICAL_SECTION* SectionOf(pthread_mutex_t* m) {
    intptr_t word = *reinterpret_cast<volatile intptr_t*>(m);
    if (!IsInitialiser(word)) return reinterpret_cast<CRITICAL_SECTION*>(word);
    CRITICAL_SECTION* made = NewSection();
    if (!made) return nullptr;
    void* before = InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(m), made,
                                                     reinterpret_cast<void*>(word));
    if (before == reinterpret_cast<void*>(word)) return made;
    DeleteCriticalSection(made);
    HeapFree(GetProcessHeap(), 0, made);
    return static_cast<CRITICAL_SECTION*>(before);
}

CONDITION_VARIABLE* ConditionOf(pthread_cond_t* c) {
    intptr_t word = *reinterpret_cast<volatile intptr_t*>(c);
    if (!IsInitialiser(word)) return reinterpret_cast<CONDITION_VARIABLE*>(word);
    auto* made = static_cast<CONDITION_VARIABLE*>(HeapAlloc(GetProcessHeap(), 0, sizeof(CONDITION_VARIABLE)));
    if (!made) return nullptr;
    InitializeConditionVariable(made);
    void* before = InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(c), made,
                                                     reinterpret_cast<void*>(word));
    if (before == reinterpret_cast<void*>(word)) return made;
    HeapFree(GetProcessHeap(), 0, made);
    return static_cast<CONDITION_VARIABLE*>(before);
}

// Per-thread values live in fibre-local slots, whose callback runs at thread exit as the
// POSIX destructor must. The callback learns only the value, so each key has its own.
const unsigned kKeySlots = 8;
void (*g_destructors[kKeySlots])(void*);
DWORD g_slots[kKeySlots];
volatile LONG g_keysMade = 0;

template <unsigned N>
void NTAPI RunDestructor(void* value) {
    if (value && g_destructors[N]) g_destructors[N](value);
}

const PFLS_CALLBACK_FUNCTION kCallbacks[kKeySlots] = {
    RunDestructor<0>, RunDestructor<1>, RunDestructor<2>, RunDestructor<3>,
    RunDestructor<4>, RunDestructor<5>, RunDestructor<6>, RunDestructor<7>};

}  // namespace

extern "C" {

int pthread_once(pthread_once_t* once, void (*init)(void)) {
    // 0: not started, 1: running, 2: done.
    volatile LONG* state = reinterpret_cast<volatile LONG*>(once);
    if (InterlockedCompareExchange(state, 2, 2) == 2) return 0;
    if (InterlockedCompareExchange(state, 1, 0) == 0) {
        init();
        InterlockedExchange(state, 2);
        return 0;
    }
    while (InterlockedCompareExchange(state, 2, 2) != 2) Sleep(1);
    return 0;
}

int pthread_mutex_init(pthread_mutex_t* m, const pthread_mutexattr_t*) {
    // Sections are recursive, which serves the normal and the recursive kind alike.
    CRITICAL_SECTION* section = NewSection();
    if (!section) return ENOMEM;
    *m = reinterpret_cast<intptr_t>(section);
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* m) {
    if (!IsInitialiser(*m)) {
        CRITICAL_SECTION* section = reinterpret_cast<CRITICAL_SECTION*>(*m);
        DeleteCriticalSection(section);
        HeapFree(GetProcessHeap(), 0, section);
    }
    *m = PTHREAD_MUTEX_INITIALIZER;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* m) {
    CRITICAL_SECTION* section = SectionOf(m);
    if (!section) return ENOMEM;
    EnterCriticalSection(section);
    return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* m) {
    if (IsInitialiser(*m)) return EPERM;
    LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(*m));
    return 0;
}

int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    CONDITION_VARIABLE* condition = ConditionOf(c);
    if (!condition || IsInitialiser(*m)) return EINVAL;
    return SleepConditionVariableCS(condition, reinterpret_cast<CRITICAL_SECTION*>(*m), INFINITE)
               ? 0
               : EINVAL;
}

int pthread_cond_broadcast(pthread_cond_t* c) {
    // Nobody can wait on a condition that was never made.
    if (IsInitialiser(*c)) return 0;
    WakeAllConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(*c));
    return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    LONG index = InterlockedIncrement(&g_keysMade) - 1;
    if (index >= static_cast<LONG>(kKeySlots)) return EAGAIN;
    g_destructors[index] = destructor;
    DWORD slot = FlsAlloc(kCallbacks[index]);
    if (slot == FLS_OUT_OF_INDEXES) return EAGAIN;
    g_slots[index] = slot;
    *key = static_cast<pthread_key_t>(index);
    return 0;
}

void* pthread_getspecific(pthread_key_t key) {
    // Read between a failed system call and its GetLastError, when an exception is thrown.
    DWORD lastError = GetLastError();
    void* value = key < kKeySlots ? FlsGetValue(g_slots[key]) : nullptr;
    SetLastError(lastError);
    return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
    if (key >= kKeySlots) return EINVAL;
    return FlsSetValue(g_slots[key], const_cast<void*>(value)) ? 0 : ENOMEM;
}

}  // extern "C"
