// Phone runs add nothing.
#include "host_run.h"

void host_run_install(void) {}
