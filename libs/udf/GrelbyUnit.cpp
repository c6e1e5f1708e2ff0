// Grelby: the mark-level function that the database server loads as an
// external function (see README.md for the declaration).

#include <cstdint>

#define GRELBY_EXPORT extern "C" __attribute__((visibility("default")))

// Both arguments come by reference, the result goes by value. Level 1 turns a
// positive mark into the coarser level (Mark + 1) div 2; any other level, and
// a mark of 0 or below, leaves the mark as it is.
GRELBY_EXPORT std::int32_t MarkLevel(const std::int32_t* mark, const std::int32_t* level)
{
    // Declared with NULL arguments the server passes null pointers for SQL
    // NULL; a null must not take the server down.
    if (!mark)
        return 0;
    if (!level || *level != 1 || *mark <= 0)
        return *mark;
    // In 64 bits: the largest mark must not overflow on its way to the level.
    return static_cast<std::int32_t>((static_cast<std::int64_t>(*mark) + 1) / 2);
}
