/*
 * Appends a string to a bounded buffer, cutting off whatever would overflow it.
 */
#include "backends/display_backend.h"

#include <cstdio>
#include <cstring>

void AppendBounded(char* text, size_t size, const char* piece)
{
    const size_t used = std::strlen(text);
    // Stops when only the terminator fits, so size - used never wraps around.
    if (used + 1 >= size) {
        return;
    }
    std::snprintf(text + used, size - used, "%s", piece);
}
