// The charging test's readers and writers of the power-supply nodes
// (case 16); the start function is in test_items.h.
#pragma once

#define CHARGE_HEALTH_NODE "/sys/class/power_supply/battery/health"
#define CHARGE_USB_ONLINE_NODE "/sys/class/power_supply/usb/online"
#define CHARGE_AC_ONLINE_NODE "/sys/class/power_supply/ac/online"
#define CHARGE_BATVOL_NODE "/sys/class/power_supply/battery/real_time_voltage"
#define CHARGE_CHRVOL_NODE "/sys/class/power_supply/battery/charger_voltage"
#define CHARGE_CURRENT_NODE "/sys/class/power_supply/battery/real_time_current"
#define CHARGE_FGU_NODE "/sys/class/power_supply/zelqfgu/fgu_current"
#define CHARGE_STOP_NODE "/sys/class/power_supply/battery/stop_charge"

// Battery and charger voltage in volts (a node that does not open: 0).
float charge_get_batvol(void);
float charge_get_chrvol(void);
// The current node's text (at most size - 1 bytes, terminated; "" when it
// does not open). Returns the bytes read or -1.
int charge_get_chrcur(char* buf, int size);
// 1 when that charger is online.
int charge_get_usbin(void);
int charge_get_acin(void);
// The fuel gauge's battery current in mA (negative while discharging).
int battery_current(void);
// "0" and its NUL into the stop node (charging on), "1" and its NUL (off).
void enable_charge(void);
void disable_charge(void);

// The worker.
void* charge_thread(void*);
