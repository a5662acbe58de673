// The counting operator new and delete behind AllocationMeter. Blocks come from malloc; their
// usable size is what is counted, taken again when they are freed.
#include "support/allocation_meter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Bytes held by every live block from Allocate, counted by malloc_usable_size, so the count can
// exceed the sizes asked for.
std::atomic<size_t> heldBytes{0};
std::atomic<size_t> peakBytes{0};
// baseBytes is heldBytes when the newest meter started; limitBytes SIZE_MAX means no limit, the
// value the destructor puts back.
std::atomic<size_t> baseBytes{0};
std::atomic<size_t> limitBytes{SIZE_MAX};
std::atomic<bool> refused{false};

void* Allocate(size_t size)
{
    // A zero-byte request still gets its own block, as operator new requires, and is treated as
    // one byte.
    if (size == 0) {
        size = 1;
    }
    size_t held = heldBytes.load();
    size_t base = baseBytes.load();
    size_t aboveBase = held > base ? held - base : 0; // blocks older than the meter may have gone
    // The limit covers the bytes above the base plus this request: with base 1000, held 1400 and
    // limit 500, a 100-byte request passes (500 is not above 500) and a 101-byte one is refused.
    if (limitBytes.load() != SIZE_MAX && aboveBase + size > limitBytes.load()) {
        refused = true;
        return nullptr;
    }
    void* block = std::malloc(size);
    if (block == nullptr) {
        return nullptr;
    }
    // fetch_add returns the old count, so adding the size again gives the new total;
    // compare_exchange_weak reloads peak when it fails, so the loop ends once peak is at least
    // that total.
    held = heldBytes.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    size_t peak = peakBytes.load();
    while (held > peak && !peakBytes.compare_exchange_weak(peak, held)) {
    }
    return block;
}

void Release(void* block)
{
    if (block != nullptr) {
        // Takes back the same usable size that Allocate added for this block.
        heldBytes.fetch_sub(malloc_usable_size(block));
        std::free(block);
    }
}

} // namespace

AllocationMeter::AllocationMeter(size_t limit)
{
    // Peak restarts at the current count, so PeakBytes reads zero until something allocates beyond
    // it.
    baseBytes = heldBytes.load();
    peakBytes = heldBytes.load();
    refused = false;
    limitBytes = limit;
}

AllocationMeter::~AllocationMeter()
{
    limitBytes = SIZE_MAX;
}

size_t AllocationMeter::PeakBytes() const
{
    return peakBytes.load() - baseBytes.load();
}

bool AllocationMeter::Refused() const
{
    return refused.load();
}

// The throwing forms raise std::bad_alloc on a refusal or a malloc failure; the nothrow forms
// return null instead.
void* operator new(size_t size)
{
    void* block = Allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

// Every delete form, sized or not, frees through Release, which reads the usable size from the
// block itself.
void operator delete(void* block) noexcept
{
    Release(block);
}

void operator delete[](void* block) noexcept
{
    Release(block);
}

void operator delete(void* block, size_t) noexcept
{
    Release(block);
}

void operator delete[](void* block, size_t) noexcept
{
    Release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    Release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    Release(block);
}
