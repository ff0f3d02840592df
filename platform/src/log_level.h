// The programs' log level on the host, from the simulated phone.
#pragma once

// Reads the property "log.tag" (V, D, I, W, E, F or S, or the word that
// starts with that letter, as on the phone) and makes it liblog's minimum
// priority; without it liblog keeps its own (I). Called by phone_root_init.
void phone_log_level_init(void);
