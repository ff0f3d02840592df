// Start functions whose items are not built yet: each shows its row's title
// (from the case tables) and "not built" and returns 0 without storing a
// verdict. An item's line goes in the same change that builds it.
#include "items_not_built.h"
#include "case_tables.h"
#include "test_items.h"

#define NOT_BUILT(fn)                         \
  int fn(void) {                              \
    return item_not_built(case_title_of(fn)); \
  }
