// The FM receiver "/dev/fm" and its audio route, for command 13. The
// frequencies are in 100 kHz units (875..1080 is 87.5..108.0 MHz). Every
// call returns 0 on success, -1 or the device's error otherwise.
#pragma once

#define FM_FREQ_MIN 875
#define FM_FREQ_MAX 1080
// A station counts in the scan when its strength value is below this.
#define FM_SCAN_STRENGTH_LIMIT 106
// Seeks one scan may make: the 100 kHz channels of the band.
#define FM_SCAN_MAX_SEEKS (FM_FREQ_MAX - FM_FREQ_MIN + 1)
// The audio-pipe texts of the FM commands go out as blocks of this size.
#define FM_AUDIO_BLOCK 100

// Opens the device (an open descriptor is reused), checks `freq`, powers
// the receiver up on it and routes the test stream.
int Radio_Open(int freq);
// Tunes to `freq` and routes the receiver to the loudspeaker.
int Radio_Play(int freq);
// Tunes to `freq` only.
int Radio_Tune(int freq);
// Seeks upward from *freq; on success *freq is the station found.
int Radio_Seek(int* freq);
// Routes the receiver off, powers it down and closes the device.
int Radio_Close(void);
// The device's status record: its status byte, frequency and strength.
int Radio_CheckStatus(int* status, int* freq, int* strength);
// The signal strength.
int Radio_GetRssi(int* value);
// Scans upward from *freq (0: nothing is scanned) for the first station
// whose strength is below FM_SCAN_STRENGTH_LIMIT: *status 0 and 0 when
// found, *status 1 and -1 when not. *freq and *strength are the last
// station seen. At most FM_SCAN_MAX_SEEKS seeks; the scan stops when a
// seek does not move up. A seek that fails switches the receiver off.
int Radio_Seek_Channels(int* status, int* freq, int* strength);
// Open on 87.5 MHz, scan, play the station found and close: the play's
// result (*status 0). Otherwise *status 1 and -1.
int Radio_SKD_Test(int* status, int* freq, int* strength);

// The receiver's descriptor, -1 when closed (tests).
int fm_radio_fd(void);
// Closes the descriptor without talking to the receiver (tests).
void fm_radio_reset(void);
