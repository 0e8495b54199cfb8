// Resources: numbered, owner-recording, nestable mutexes.
#pragma once
#include "kernel/l_types.h"

void MUTEX_Init(void);
// Each lock gives 0 (taken) or -lsMUTEX_NESTED (the caller's own hold, taken
// again: it needs its own unlock). LockWait waits as long as it takes and
// refuses only an invalid number (a task being stopped ends in it); Lock
// refuses a held resource at once and LockTime once its time is up, with
// -lsMUTEX_BUSY: their callers check.
ERC L_MUTEX_LockWait(MUTEX m);
ERC L_MUTEX_Lock(MUTEX m);
ERC L_MUTEX_LockTime(MUTEX m, TICKS t);
ERC L_MUTEX_Unlock(MUTEX m);
TASK L_MUTEX_GetOwnerTaskID(MUTEX m);
// Threads now waiting for the resource (0 for an invalid one).
U32 L_MUTEX_u32Waiters(MUTEX m);
void L_MUTEX_Debug(void);

// Holds resource R for a scope. A nested lock counts as taken and needs its
// own unlock; a lock that was not taken is not given back.
template <MUTEX R> class L_MUTEX_Scope {
public:
    L_MUTEX_Scope() : m_erc(L_MUTEX_LockWait(R)) {}
    ~L_MUTEX_Scope()
    {
        if (m_erc == 0 || m_erc == -lsMUTEX_NESTED)
            L_MUTEX_Unlock(R);
    }
    L_MUTEX_Scope(const L_MUTEX_Scope&) = delete;
    L_MUTEX_Scope& operator=(const L_MUTEX_Scope&) = delete;

private:
    ERC m_erc;
};
