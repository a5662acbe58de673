// Measures the memory a piece of code holds: the test binary's operator new and delete count the
// bytes of every live block, and a meter started around a call records the highest count above
// where it started. A meter with a limit also refuses (std::bad_alloc) any block that would take
// the count past it, as a machine without that much memory would.
#pragma once

#include <cstddef>
#include <cstdint>

class AllocationMeter {
public:
    explicit AllocationMeter(size_t limitBytes = SIZE_MAX);
    ~AllocationMeter();
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;

    // The most bytes held at once since the meter started, beyond what was held before it.
    size_t PeakBytes() const;
    // Whether a block was refused for the limit.
    bool Refused() const;
};
