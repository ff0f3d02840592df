// The Bluetooth and Wi-Fi MAC address files of the identity page: read,
// generate (random, with a fixed maker prefix) and write.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define BT_MAC_FILE "/data/misc/bluedroid/btmac.txt"
#define BT_MAC_FACTORY_FILE "/productinfo/btmac.txt"
#define BT_MAC_FOLDER "/data/misc/bluedroid/"
#define WIFI_MAC_FILE "/data/misc/wifi/wifimac.txt"
#define WIFI_MAC_FACTORY_FILE "/productinfo/wifimac.txt"
#define WIFI_MAC_FOLDER "/data/misc/wifi/"

// Readable by the radio daemons, written only by the owner.
#define MAC_FILE_MODE 0644
#define MAC_FOLDER_MODE 0755

// The maker prefix of random addresses (the first three bytes).
#define MAC_MAKER_PREFIX_0 0x40
#define MAC_MAKER_PREFIX_1 0x45
#define MAC_MAKER_PREFIX_2 0xda

// "%02x:%02x:%02x:%02x:%02x:%02x" (18 bytes with the terminator).
#define MAC_TEXT_SIZE 18

// Seconds x 1,000,000 + microseconds of the current time, wrapping in 32
// bits; a test's seed source when one is set.
uint32_t get_seed(void);
// Sets the seed source (NULL: the clock again), so a test can predict the
// random address.
void mac_set_seed_source(uint32_t (*source)(void));

void create_random_mac(uint8_t* mac);
// Six hex numbers in the MAC format fill mac; anything else zeroes it; a
// missing file leaves it unchanged.
void read_mac_from_file(const char* path, uint8_t* mac);
// Writes the address text (no line end) after making sure the folder
// exists; 0, or -1 when nothing could be written.
int write_mac_to_file(const char* path, const uint8_t* mac);
// Copies the first line (up to 99 bytes) of src over dst.
void force_replace_file(const char* dst, const char* src);

void generate_bt_mac(uint8_t* mac);
void generate_wifi_mac(uint8_t* mac);

// The address text of mac into out (at least MAC_TEXT_SIZE bytes).
void mac_to_text(const uint8_t* mac, char* out, size_t outlen);
