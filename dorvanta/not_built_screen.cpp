#include "items_not_built.h"

#include "common/factory_log.h"

int item_not_built(const char *title)
{
    FLOGI("%s: %s is not built\n", __func__, title);
    return 0;
}
