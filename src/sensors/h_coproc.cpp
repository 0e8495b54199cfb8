/*
 * Sets up the ADC inputs and the shared non-cached block, then publishes three ADC readings as
 * data items, at most every 500 ms. A refresh runs the installed coprocessor reset script as a
 * child process and waits for it. The remaining coprocessor calls do nothing and return -1 or
 * FALSE.
 */
#include "sensors/h_coproc.h"

#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_tick.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_utils.h"
#include "platform/dd_adc.h"
#include "platform/h_mmu.h"
#include "platform/p_ids.h"
#include "platform/p_options.h"

extern char** environ;

U8* gpu8NonCachedDataBlock = nullptr;

namespace {

constexpr U32 NON_CACHED_BLOCK_SIZE = 267191;
constexpr U32 ADC_READ_INTERVAL_MS = 500;
constexpr U32 ADC_ITEM_TIMEOUT = 4000;

BOOLEAN s_bHaveRead = FALSE;
U32 s_u32LastReadTime = 0;
U16 s_au16Samples[DD_ADC_NUM_INPUTS] = {0, 0, 0};

} // namespace

void H_COPROC_vInitialize(void)
{
    ERC e = L_MUTEX_LockWait(RES_COPROC_INIT);
    // Allocated only once, however often initialization runs.
    if (gpu8NonCachedDataBlock == nullptr)
        gpu8NonCachedDataBlock = (U8*)H_MMU_pu32AllocateNonCachedArea(NON_CACHED_BLOCK_SIZE);
    for (U8 i = 0; i < DD_ADC_NUM_INPUTS; i++)
        DD_ADC_bOpen(i);
    // All inputs are opened first; any input that stayed closed switches ADC reading off through
    // opt_noadc.
    for (U8 i = 0; i < DD_ADC_NUM_INPUTS; i++) {
        if (!DD_ADC_bIsOpen(i)) {
            log_me("%s(): Could not open adc input dev files, disabling adc input\n", __func__);
            opt_noadc = TRUE;
        }
    }
    // Unlocks only when the lock was taken or was already held, so a failed lock is never
    // released.
    if (e == 0 || e == -lsMUTEX_NESTED)
        L_MUTEX_Unlock(RES_COPROC_INIT);
}

void H_COPROC_vReadAdcInputs(void)
{
    const U32 now = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    if (opt_noadc)
        return;
    // The first call always reads; later calls wait until 500 ms have passed since the last read.
    if (s_bHaveRead && H_TICK_u32ElapsedTime(s_u32LastReadTime, now) < ADC_READ_INTERVAL_MS)
        return;
    for (U8 i = 0; i < DD_ADC_NUM_INPUTS; i++)
        DD_ADC_bRead(i, &s_au16Samples[i]); // a failed read keeps the last sample
    // Samples are published times 16, e.g. 0x0ABC as 0xABC0. AD05, AD02 and AD00 take samples 0, 2
    // and 1.
    H_DATABASE_bUpdateEverythingU32(FCID_AD05, (U32)s_au16Samples[0] << 4, P_NORMAL, D_UNKNOWN, nullptr,
                                    ADC_ITEM_TIMEOUT);
    H_DATABASE_bUpdateEverythingU32(FCID_AD02, (U32)s_au16Samples[2] << 4, P_NORMAL, D_UNKNOWN, nullptr,
                                    ADC_ITEM_TIMEOUT);
    H_DATABASE_bUpdateEverythingU32(FCID_AD00, (U32)s_au16Samples[1] << 4, P_NORMAL, D_UNKNOWN, nullptr,
                                    ADC_ITEM_TIMEOUT);
    s_u32LastReadTime = now;
    s_bHaveRead = TRUE;
}

void H_COPROC_vRefresh(void)
{
    // Only the installed script, by its fixed path and without a shell; one
    // that others may rewrite is not run.
    const std::string script = std::string(L_UTILS_cpGetPathnamePtr()) + "/sbin/cortexMx-reset.sh";
    struct stat st;
    // A missing script, a non-regular file, or one writable by group or others ends the call with
    // the same message as a finished run.
    if (stat(script.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        printf("Done executing\n");
        fflush(stdout);
        return;
    }
    char* const argv[] = {const_cast<char*>(script.c_str()), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        // Only a resource shortage gets its own message; other spawn failures print the usual
        // completion line.
        if (rc == EAGAIN || rc == ENOMEM)
            printf("[%d]%s: vfork error\n", __LINE__, __func__);
        else
            printf("Done executing\n");
        fflush(stdout);
        return;
    }
    int status;
    // Waits again when a signal interrupts; the exit status is not examined.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void H_COPROC_vSimulate(const BOOLEAN)
{
}

S32 H_COPROC_s32Transfer(U8*, const U32, const COPROC_DATA_DIRECTION)
{
    return -1;
}

BOOLEAN H_COPROC_bCoprocessorReady(void)
{
    return FALSE;
}
