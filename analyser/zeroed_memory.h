// Zeroed memory for the node tables. A large block is mapped in huge pages
// where the system has them: a table of a thousand nodes, whose every row a
// band network touches, then costs a few page faults instead of one a row.
#pragma once

#include <cstddef>

// Throws std::bad_alloc when there is none.
void* zeroed_memory(std::size_t bytes);
// `bytes` as it was asked for.
void release_zeroed_memory(void* memory, std::size_t bytes);
