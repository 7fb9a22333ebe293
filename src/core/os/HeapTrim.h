#pragma once

// Gives the pages that the C library's heap holds free, in every thread's arena, back to the
// system. The C library gives back by itself only the free memory at the top of a heap, so the
// memory of many small objects that several threads made and that were freed in a burst, between
// blocks still in use, would stay with the process for its life (reused by later allocations, but
// counted in its resident size). Touching such a page again costs a fault, so it is called after a
// burst of frees, never per free.
void trimCHeap() noexcept;
