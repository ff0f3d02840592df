// The battery's and the charger's sysfs nodes.
#pragma once

#define BAT_TEMP_TEXT 5  // the temperature text's buffer: 4 characters + NUL

// Reads the temperature's 4 characters (tenths of a degree) into `text`
// (BAT_TEMP_TEXT bytes, zeroed first); 0, or -1 when the node does not open.
int batGetTempureValue(char* text);
// Charging on (on != 0) or off through the stop-charge node, then 300 ms
// for the charger to settle: 0, -1 on a write error, or the failed open's
// result.
int batEnableCharger(int on);
// 20 samples of the charge current, 25 ms apart: 0 when they sum to 1020
// or more (51 on average), else -1 (also when the node does not open).
int batGetRealTimeCurrent(void);
// One reading of the fuel gauge's current: 0 when it is 1 or more, else -1.
int batGetFGUCurrent(void);
// 0 when either current says the battery charges, else -1.
int batStatus(void);
