// The lake-chart library's own heap: a next-fit allocator in 8-byte units
// over one buffer the caller hands in, with a circular, address-ordered free
// list and coalescing on free. The library takes no other memory.
#pragma once
#include <stddef.h>

// Installs the heap; 0 (nothing changed) for a null buffer, fewer than 16
// bytes, or while a heap is set.
int ClSetHeap(void* buffer, unsigned bytes);
// Hands the buffer back through *buffer and forgets every allocation. 1.
int ClReleaseHeap(void** buffer);
// Bytes not handed out, less one header; ignores fragmentation.
unsigned ClFreeMemorySize(void);
// The heap's layout through the log, then a pause of 2 s so that it reaches
// the sink before a reset.
void ClDumpFreeList(void);

// A block of at least bytes bytes (0 counts as 1), 8-byte aligned if the
// buffer is; null when no free block is large enough.
void* cl_malloc(unsigned bytes);
// The same, under the name the track-line geometry uses.
void* sbm_malloc(unsigned bytes);
// Gives a block back; null is ignored, a block already free is left alone.
void cl_free(void* p);
// 1 when a request of bytes could fit the heap at all (its total size).
int cl_chkmalloc(unsigned bytes);
