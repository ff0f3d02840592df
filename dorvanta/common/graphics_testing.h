// For tests only: puts the graphics core back into its start-up state (no
// back end, no surface, rotation not read, white, touch flag clear), so one
// test process can run several start-ups. The back end in use is not exited.
#pragma once

void gr_testing_reset(void);
