// The audio commands' loop, routes and state (commands 10 and 11 drive the
// audio HAL's test paths through its control pipe).
#pragma once

#define AUDIO_CAPTURE_FILE "/data/local/media/aploopback.pcm"
#define AUDIO_CAPTURE_SIZE 1600  // one capture, served in four pieces
#define AUDIO_PIECE_SIZE 400
#define AUDIO_IN_CMD_SIZE 256    // command 10's texts
#define AUDIO_OUT_CMD_SIZE 1024  // command 11's texts, the loop's

// The output device of index 0, 1, 2 (speaker 2, earpiece 1, wired
// headphone 8); 0 for any other index.
unsigned int audio_out_route(int index);
// The input device of index 0, 1, 2 (built-in 0x80000004, headset
// 0x80000010, back microphone 0x80000080); 0 for any other index.
unsigned int audio_in_route(int index);

// Starts the microphone-to-speaker loop; 0.
int testAudioLoop(int mic, int spk);
// Ends it; 0.
int testAudioLoopStop(void);

// The judged microphone loop's last verdict (2 at start).
int audio_verdict(void);

// Back to the start: capture file closed, capture empty, verdict 2 (tests).
void audio_cmd_reset(void);
