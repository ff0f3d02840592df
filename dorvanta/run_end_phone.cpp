// On the phone a reboot request that returns has failed: the menu goes on.
#include "run_end.h"

void run_end_install(void) {}
