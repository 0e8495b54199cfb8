// The heap's module state, for the tests' probes.
#pragma once
#include <stdint.h>

// One unit: a block header, or 8 bytes of a block's contents. Links are unit
// numbers from the buffer's start, so the header stays 8 bytes on every host.
struct ClHeapUnit {
    uint32_t next; // next free block; meaningful only while the block is free
    uint32_t size; // units, header included
};

constexpr uint32_t CL_HEAP_BASE = 0xFFFFFFFFu; // the list head outside the buffer
constexpr uint32_t CL_HEAP_NULL = 0xFFFFFFFEu; // no link (never valid on the list)

struct ClHeapState {
    ClHeapUnit base;             // heads the free list; size 0
    uint32_t freep;              // roving start of the search; CL_HEAP_NULL until first use
    ClHeapUnit* heap;            // the buffer, null while no heap is set
    uint32_t heapSize;           // buffer length in whole units
    const unsigned char* heapStart;
    const unsigned char* heapEnd; // just past the buffer
    uint32_t unNumAllocUnits;    // units handed out, headers included
    uint32_t ulMaxUnitsAllocated;
};

extern ClHeapState g_clHeap;
