// The trusted application's heap: malloc with a test seam, and wiping of
// buffers that held key material.
#pragma once

#include <stddef.h>

// malloc(size), or NULL when out of memory (or when a test asked for it).
void* prod_malloc(size_t size);
void prod_free(void* p);

// Overwrites `len` bytes at `p` in a way the compiler cannot drop.
void prod_wipe(void* p, size_t len);

// Test seam: the `n`-th allocation from now fails (1 = the next one);
// 0 switches failing off.
void prod_alloc_fail_nth(int n);
