/*
 * Carves blocks out of one buffer supplied by the caller, in 8-byte units, and each block starts
 * with a one-unit header holding its size and, while the block is free, the unit number of the
 * next free block. The free blocks form a circular list in address order, headed by g_clHeap.base,
 * which sits outside the buffer at index CL_HEAP_BASE. cl_malloc searches from the roving freep
 * and cuts the request from the tail of the first block large enough. cl_free walks to the block's
 * place in that order and merges it with any free neighbour it touches. ClSetHeap must run before
 * any allocation, and bad pointers or a broken list end the process through Fatal.
 */
#include "lakechart/cl_heap.h"

#include <stdint.h>

#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "lakechart/cl_heap_internal.h"

// Starts with no buffer, freep unset and a head that links to itself.
ClHeapState g_clHeap = {{CL_HEAP_BASE, 0}, CL_HEAP_NULL, nullptr, 0, nullptr, nullptr, 0, 0};

namespace {

ClHeapState& s = g_clHeap;
const char kSource[] = "ClMalloc";
// Headers, links and sizes are all counted in these units.
constexpr unsigned kUnit = sizeof(ClHeapUnit);
static_assert(kUnit == 8);

// Misuse and corruption end the process through the unit's reset; running
// short of memory does not.
[[noreturn]] void Fatal(U32 line, const char* text, bool dump)
{
    // The free list is dumped only where the list itself may be damaged, before the reset.
    if (dump)
        ClDumpFreeList();
    ERROR_error(kSource, line, text);
    U_RESET_vReset(FALSE, FALSE);
}

ClHeapUnit& At(uint32_t i)
{
    // The head lives in the state rather than in the buffer, so CL_HEAP_BASE must never be used as
    // an index into heap.
    return i == CL_HEAP_BASE ? s.base : s.heap[i];
}

// A link read from the list: the head or a unit inside the buffer.
uint32_t Link(uint32_t i)
{
    // CL_HEAP_NULL may never appear as a link, and every other link must be the head or a unit
    // inside the buffer.
    if (i == CL_HEAP_NULL)
        Fatal(610, "null ptr in free list", true);
    if (i != CL_HEAP_BASE && i >= s.heapSize)
        Fatal(633, "invalid ptr free list", true);
    return i;
}

void EmptyList(void)
{
    // A list with no free blocks: the head links to itself and the search starts there.
    s.base.next = CL_HEAP_BASE;
    s.base.size = 0;
    s.freep = CL_HEAP_BASE;
}

const void* Address(uint32_t i)
{
    return i == CL_HEAP_BASE ? (const void*)&s.base : (const void*)(s.heap + i);
}

} // namespace

int ClSetHeap(void* buffer, unsigned bytes)
{
    // A second call while a heap is set is refused, so ClReleaseHeap must come first.
    if (buffer == nullptr || bytes < 2 * kUnit || s.heap != nullptr)
        return 0;
    s.heap = (ClHeapUnit*)buffer;
    s.heapStart = (const unsigned char*)buffer;
    s.heapEnd = s.heapStart + bytes;
    // Trailing bytes short of a unit go unused: 1001 bytes give 125 units.
    s.heapSize = bytes / kUnit;
    // The whole buffer becomes one block with its header at unit 0, and cl_free is given the
    // address one unit past it.
    s.heap[0].size = s.heapSize;
    s.heap[0].next = CL_HEAP_NULL;
    // Counted as handed out so that giving it to the list balances.
    s.unNumAllocUnits = s.heapSize;
    cl_free(s.heap + 1);
    s.unNumAllocUnits = 0;
    return 1;
}

int ClReleaseHeap(void** buffer)
{
    if (buffer != nullptr)
        *buffer = s.heap;
    // Blocks handed out earlier keep their bytes but leave the books, and cl_malloc and cl_free
    // end the process until a heap is set again.
    s.heap = nullptr;
    s.heapStart = s.heapEnd = nullptr;
    s.heapSize = 0;
    s.unNumAllocUnits = 0;
    EmptyList();
    return 1;
}

unsigned ClFreeMemorySize(void)
{
    if (s.heap == nullptr || s.heapSize <= s.unNumAllocUnits)
        return 0;
    // For 1000 bytes with nothing allocated this gives (125 - 0 - 1) x 8 = 992.
    return (s.heapSize - s.unNumAllocUnits - 1) * kUnit;
}

int cl_chkmalloc(unsigned bytes)
{
    // This uses the same unit count as cl_malloc, and the 64-bit sum keeps sizes near UINT_MAX
    // from wrapping.
    return ((uint64_t)bytes + 7) / kUnit + 1 <= s.heapSize;
}

void* sbm_malloc(unsigned bytes)
{
    return cl_malloc(bytes);
}

void* cl_malloc(unsigned bytes)
{
    if (s.heap == nullptr)
        Fatal(574, "Heap ptr is NULL", false);
    if (bytes == 0)
        bytes = 1;
    // The contents are rounded up to whole units, plus one header, so 20 bytes give 3 + 1 = 4
    // units.
    const uint64_t units = ((uint64_t)bytes + 7) / kUnit + 1;
    if (units > s.heapSize)
        return nullptr;
    if (s.freep == CL_HEAP_NULL)
        EmptyList();

    uint32_t prev = s.freep;
    // The search begins just past freep, where the last allocation or free left off.
    uint32_t p = Link(At(prev).next);
    // A sound list is at most one lap of heapSize / 2 blocks and the head;
    // a longer walk means the links form a loop that misses the start.
    for (uint64_t steps = 0;; steps++) {
        if (steps > s.heapSize + 1)
            Fatal(661, "wrapped around free list", true);
        ClHeapUnit& b = At(p);
        // The head has size 0 and never fits, because every request is at least 2 units.
        if (b.size >= units) {
            if (b.size == units) {
                At(prev).next = b.next;
            } else {
                // A larger block keeps its header and its links and the request is cut from its
                // top: a 10-unit block at 40 asked for 4 units becomes 6 units at 40, and the new
                // block's header is at 46.
                b.size -= (uint32_t)units;
                const uint64_t tail = (uint64_t)p + b.size;
                if (tail + units > s.heapSize)
                    Fatal(633, "invalid ptr free list", true);
                p = (uint32_t)tail;
                s.heap[p].size = (uint32_t)units;
            }
            // The next search resumes at the block before the one used.
            s.freep = prev;
            s.unNumAllocUnits += (uint32_t)units;
            if (s.unNumAllocUnits > s.ulMaxUnitsAllocated)
                s.ulMaxUnitsAllocated = s.unNumAllocUnits;
            return s.heap + p + 1;
        }
        if (p == s.freep)
            return nullptr; // a full lap without a fit: the heap is short
        prev = p;
        p = Link(b.next);
    }
}

void cl_free(void* ptr)
{
    if (s.heap == nullptr)
        Fatal(700, "Heap ptr is NULL", false);
    if (ptr == nullptr)
        return;
    const unsigned char* a = (const unsigned char*)ptr;
    // The pointer must lie past the first unit, inside the buffer, and on a unit boundary counted
    // from its start.
    if (a < s.heapStart + kUnit || a >= s.heapStart + (size_t)s.heapSize * kUnit ||
        (size_t)(a - s.heapStart) % kUnit != 0)
        Fatal(712, "ptr outside heap", false);
    const uint32_t bp = (uint32_t)((a - s.heapStart) / kUnit) - 1;
    ClHeapUnit& b = s.heap[bp];
    if (s.freep == CL_HEAP_NULL)
        EmptyList();

    uint32_t q = s.freep;
    // This looks for q such that the freed block lies between q and its successor in address
    // order.
    for (uint64_t steps = 0;; steps++) {
        if (steps > s.heapSize + 1)
            Fatal(661, "wrapped around free list", true);
        if (q == bp)
            return; // already free
        const uint32_t qn = Link(At(q).next);
        if (q < bp && bp < qn)
            break;
        // The head's index is above every unit, so the order wraps there, and the block then lies
        // past the last free block or before the first one.
        if (q >= qn && (bp > q || bp < qn))
            break;
        q = qn;
    }
    // Inside the free block before it: freed before and merged since.
    if (q != CL_HEAP_BASE && q < bp && (uint64_t)q + At(q).size > bp)
        return;
    // A size that runs past the buffer, or exceeds the units outstanding, counts as corruption.
    if (b.size == 0 || (uint64_t)bp + b.size > s.heapSize || b.size > s.unNumAllocUnits)
        Fatal(716, "invalid block size", true);

    s.unNumAllocUnits -= b.size;
    const uint32_t qn = At(q).next;
    // The block merges with the free block just above when they touch, and the head's index never
    // equals an end address.
    if ((uint64_t)bp + b.size == qn) {
        b.size += s.heap[qn].size;
        b.next = s.heap[qn].next;
    } else {
        b.next = qn;
    }
    s.freep = q;
    // It then merges into q when q ends where the block begins, so no two touching free blocks
    // remain.
    if (q != CL_HEAP_BASE && (uint64_t)q + At(q).size == bp) {
        At(q).size += b.size;
        At(q).next = b.next;
    } else {
        At(q).next = bp;
    }
}

void ClDumpFreeList(void)
{
    // Logging continues after this, with every size shown as 0.
    if (s.heap == nullptr)
        log_me("Heap does not exist.");
    log_me("Header Size: %ld", (long)kUnit);
    log_me("Heap Size: %ld units\t%ld bytes", (long)s.heapSize, (long)s.heapSize * (long)kUnit);
    log_me("Heap Start: %p", (const void*)s.heapStart);
    log_me("Heap End: %p", s.heapSize == 0 ? (const void*)s.heapStart
                                           : (const void*)(s.heapStart + (size_t)s.heapSize * kUnit - 1));
    const uint32_t start = s.freep == CL_HEAP_NULL ? CL_HEAP_BASE : s.freep;
    log_me("cl_malloc Search Start:\t%p", Address(At(start).next));
    log_me("cl_malloc Search End:\t%p", Address(start));
    log_me("Free List\n----------\n");
    long index = 1;
    uint32_t p = s.base.next;
    // The step bound ends a walk whose links loop without returning to the head.
    for (uint64_t steps = 0; p != CL_HEAP_BASE && steps <= s.heapSize; steps++, index++) {
        if (p == CL_HEAP_NULL) {
            log_me("Free list pointer is NULL");
            break;
        }
        if (s.heap == nullptr || p >= s.heapSize) {
            log_me("Free list pointer is INVALID - %p", Address(p));
            break;
        }
        const ClHeapUnit& b = s.heap[p];
        const unsigned char* first = (const unsigned char*)(s.heap + p);
        log_me("Index:%ld \tStart:%p \tLast:%ld \tsize:%ld \tbytes:%ld \tNext:%p", index, (const void*)first,
               (long)(intptr_t)(first + (size_t)b.size * kUnit - 1), (long)b.size, (long)b.size * (long)kUnit,
               Address(b.next));
        p = b.next;
    }
    L_CLOCK_Sleep(2000);
}
