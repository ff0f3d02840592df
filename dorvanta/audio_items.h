// The audio items' sound-path commands and workers: the modem loop
// commands, the loopback tests' modem variants, the receiver's playback
// workers and the headset workers.
#pragma once

#define AUDIO_LOOP_CMD_SIZE 89
#define AUDIO_LOOP_MAX_VOLUME 9
#define HEADSET_STATE_NODE "/sys/class/switch/h2w/state"
#define HEADSET_KEY_DEVICE "headset-keyboard"
#define RECEIVER_SAMPLE "/system/media/engtest_sample.pcm"

// "AT+ZQVLOOP=en,mode,vol,type,format,delay" on modem channel 0 (volume
// at most 9). Returns 0.
int at_cmd_audio_loop(int en, int mode, int vol, int type, int format,
                      int delay);
// "AT+ZQVLOOP=4,,,,,,out,in" on modem channel 0. Returns 0.
int at_cmd_change_outindevice(int outdevice, int indevice);

// The loopback tests through modem commands; each returns its verdict.
int mainloopback_start(void);
int assisloopback_start(void);

// Receiver playback through the engineering channel or the audio pipe,
// until the receiver test posts its semaphore.
void* receiver_thread(void* arg);
void* receiver_thread_default(void* arg);

// Headset workers: through the engineering channel, or by the jack node or
// the jack and key input devices.
void* headset_check_thread(void* arg);
void* headset_check_thread_default(void* arg);
void check_headset_by_node(void);
void check_headset_by_event(void);
