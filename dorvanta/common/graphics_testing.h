// For tests only: puts the graphics core back into its start-up state (no
// back end, no surface, rotation not read, white, touch flag clear), so one
// test process can run several start-ups. The back end in use is not exited.
#pragma once

void gr_testing_reset(void);

#include <stddef.h>

// Switches the glyph cache on or off (off: every glyph is rendered on every
// draw), emptying it either way; and the bytes of bitmaps it holds.
void freetype_testing_cache(bool on);
size_t freetype_testing_cache_bytes(void);
