// Start-up of the auto-test server: the phone is taken over for testing,
// the command table filled, the devices and test modules opened; then the
// connection loop serves the engineering daemon for the life of the
// program.
#pragma once

#define STARTUP_SERVICE_SETTLE_MS 100
#define STARTUP_SERVER_STOP_GAP_MS 200
#define STARTUP_LCD_LEVEL 50

// Start-up in the program's order; 0.
int test_Init(void);

// Releases the wake lock; 0.
int test_Deinit(void);

// test_Init, the backlight, then the connection loop for ever; -1 only when
// start-up fails.
int brimvola_main(void);
