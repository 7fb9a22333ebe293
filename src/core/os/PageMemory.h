#pragma once

#include <cstddef>

// Memory taken from the system by whole pages, outside the heap, and given
// straight back to it when freed.

// A region of bytes at an address that is a multiple of alignment (bytes a
// multiple of the page size, alignment a power of two no smaller than a
// page); null when the system has no room. With largePages the system is
// asked to back the region with large pages where it can, which makes the
// first touch of its memory far cheaper per byte.
void* mapAlignedPages(std::size_t bytes, std::size_t alignment, bool largePages);
// Makes the pages of a part of a mapped region present and writable now, in
// one call, in place of a fault on the first touch of each page (advice only:
// a system without it leaves the pages to fault in as usual). region and
// bytes are multiples of the page size.
void makePagesPresent(void* region, std::size_t bytes);
// Tells the system that the contents of a part of a mapped region are no
// longer needed: it may take the pages back when it runs short of memory,
// and until it does, touching them again costs no fault (a page it took
// comes back cleared). False when the system has no such advice; the region
// is then left as it was. region and bytes are multiples of the page size.
bool freePagesLazily(void* region, std::size_t bytes);
// Asks the system to back the whole large pages (2 MB) inside any part of
// memory, heap blocks included, with large pages where it can: the first
// touch of a large block then costs one fault per 2 MB, not one per 4 KB.
// Advice only; the memory works the same without it.
void adviseLargePages(void* memory, std::size_t bytes);
// Gives back a whole region from mapAlignedPages; bytes is its size.
void unmapPages(void* region, std::size_t bytes);
