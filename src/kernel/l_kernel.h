// The kernel's start: the program's tables of tasks, queues, object counts
// and names come in here, then every object is made from them.
#pragma once
#include "kernel/l_types.h"

typedef void (*TASK_ENTRY)(void);

typedef struct tag_TASK_PARAM {
    U16 TParamStackSize;
    PRIORITY TParamPriority;
    TASK_ENTRY TParamStartFunction;
} TASK_PARAM;

typedef struct tag_QUEUE_PARAM {
    U32 QParamWidth;
    U32 QParamDepth;
} QUEUE_PARAM;

// Objects are numbered from 1 up to their count; the name tables are indexed
// by number, with "" at 0. The thread that starts the kernel counts as the
// task after the last one, so the task names run to ntasks + 1.
typedef struct tag_L_KERNEL_CONFIG {
    U32 ntasks;
    const TASK_PARAM* tasks; // ntasks rows
    U32 nsemas;
    U32 nmboxes;
    U32 nres;
    U32 nqueues;
    const QUEUE_PARAM* queues; // nqueues rows
    U32 ntmrs;                 // timer pool
    U32 nmaps;                 // memory maps of the table (none yet)
    U32 dnmaps;                // memory maps made at run time
    const char* const* str_tasks;
    const char* const* str_semaphores;
    const char* const* str_mailboxes;
    const char* const* str_mutexes;
    const char* const* str_queues;
} L_KERNEL_CONFIG;

// Gives the kernel its tables: once, before the first kernel call (logging
// included); the tables must outlive the process.
void L_KERNEL_vInstall(const L_KERNEL_CONFIG* config);
// Creates every kernel object of the installed tables, in order.
void L_KERNEL_vInit(void);
// The installed tables; all counts 0 before L_KERNEL_vInstall.
const L_KERNEL_CONFIG* L_KERNEL_pConfig(void);

const char* get_task_name(S32 n);
const char* get_semaphore_name(S32 n);
const char* get_mailbox_name(S32 n);
const char* get_mutex_name(S32 n);
const char* get_queue_name(S32 n);
const char* get_memory_name(S32 n);

// Kernel-internal: each module sizes its object records from the tables.
void TASK_vInstall(const L_KERNEL_CONFIG* config);
void SEMA_vInstall(U32 count);
void MBOX_vInstall(U32 count);
void MUTEX_vInstall(U32 count);
void QUEUE_vInstall(U32 count);
void TIMER_vInstall(U32 count);
void MEM_vInstall(U32 count);
