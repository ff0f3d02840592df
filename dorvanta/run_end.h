// How a run of the program ends. On the phone it never does: the root loop
// runs until a reboot takes the process down. The host's reboot stand-in
// records the request and returns, so a host run ends its root loop there.
#pragma once

// Installs what ends the run (host: a returned reboot request stops the
// root loop; phone: nothing).
void run_end_install(void);
