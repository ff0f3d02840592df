// The screen of a row whose item is not built yet.
#pragma once

// Shows `title` and a "not built" line, waits for one key (time-outs do not
// count) and returns 0. Stores nothing: such a row never gives a verdict.
int item_not_built(const char* title);
