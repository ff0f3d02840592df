// The MAC address files: the data file the radio daemons read, the factory
// copy of the production line, and a random address when neither has one.
#include "phone_mac.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "common/common_log.h"
#include "platform/file_create.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"

namespace {

uint32_t (*g_seed_source)(void) = nullptr;

int mac_is_zero(const uint8_t* mac) {
  for (int i = 0; i < 6; i++)
    if (mac[i] != 0) return 0;
  return 1;
}

int file_exists(const char* path) {
  return access(phone_path(path), F_OK) == 0;
}

const char* folder_of(const char* path) {
  return strcmp(path, BT_MAC_FILE) == 0 ? BT_MAC_FOLDER : WIFI_MAC_FOLDER;
}

// Makes sure `folder` exists; 0, or -1 (logged).
int ensure_folder(const char* folder) {
  struct stat st;
  if (stat(phone_path(folder), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  // The missing folders from the top down ("/data/misc" may be missing too).
  char part[64];
  for (const char* p = strchr(folder + 1, '/'); p != nullptr;
       p = strchr(p + 1, '/')) {
    size_t n = (size_t)(p - folder);
    if (n >= sizeof(part)) break;
    memcpy(part, folder, n);
    part[n] = '\0';
    if (stat(phone_path(part), &st) == 0) continue;
    if (phone_mkdir_mode(part, MAC_FOLDER_MODE) != 0) {
      LOGE("%s: mkdir %s failed.\n", "write_mac_to_file", folder);
      return -1;
    }
  }
  return 0;
}

// Replaces the file's contents; 0 or -1.
int write_text(const char* path, const char* text, size_t len) {
  int fd = phone_create_file(path, O_WRONLY | O_TRUNC, MAC_FILE_MODE);
  if (fd < 0) return -1;
  ssize_t n = write(fd, text, len);
  close(fd);
  // Readable by the daemons, written by the owner only (no shell chmod).
  phone_chmod(path, MAC_FILE_MODE);
  return n == (ssize_t)len ? 0 : -1;
}

}  // namespace

uint32_t get_seed(void) {
  uint32_t seed;
  if (g_seed_source != nullptr) {
    seed = g_seed_source();
  } else {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    seed = (uint32_t)tv.tv_sec * 1000000u + (uint32_t)tv.tv_usec;
  }
  LOGD("%s: generate seed: %lu\n", __func__, (unsigned long)seed);
  return seed;
}

void mac_set_seed_source(uint32_t (*source)(void)) {
  g_seed_source = source;
}

void create_random_mac(uint8_t* mac) {
  LOGD("%s: generate random mac\n", __func__);
  srand(get_seed());
  for (int i = 0; i < 6; i++) mac[i] = (uint8_t)rand();
  mac[0] = MAC_MAKER_PREFIX_0;
  mac[1] = MAC_MAKER_PREFIX_1;
  mac[2] = MAC_MAKER_PREFIX_2;
}

void mac_to_text(const uint8_t* mac, char* out, size_t outlen) {
  snprintf(out, outlen, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
           mac[3], mac[4], mac[5]);
}

void read_mac_from_file(const char* path, uint8_t* mac) {
  FILE* f = fopen(phone_path(path), "re");
  if (f == nullptr) return;
  char line[100] = {0};
  unsigned v[6];
  int ok = fgets(line, sizeof(line), f) != nullptr &&
           sscanf(line, "%02x:%02x:%02x:%02x:%02x:%02x", &v[0], &v[1], &v[2],
                  &v[3], &v[4], &v[5]) == 6;
  fclose(f);
  if (!ok) {
    memset(mac, 0, 6);
    return;
  }
  for (int i = 0; i < 6; i++) mac[i] = (uint8_t)v[i];
  char text[MAC_TEXT_SIZE];
  mac_to_text(mac, text, sizeof(text));
  LOGD("%s: mac from configuration file %s: %s\n", __func__, path, text);
}

int write_mac_to_file(const char* path, const uint8_t* mac) {
  if (ensure_folder(folder_of(path)) < 0) return -1;
  char text[MAC_TEXT_SIZE];
  mac_to_text(mac, text, sizeof(text));
  if (write_text(path, text, strlen(text)) < 0) {
    LOGE_FAIL("write %s failed", path);
    return -1;
  }
  LOGD("%s: write mac to configuration file: %s\n", __func__, text);
  return 0;
}

void force_replace_file(const char* dst, const char* src) {
  FILE* in = fopen(phone_path(src), "re");
  if (in == nullptr) return;
  char line[100] = {0};
  if (fgets(line, sizeof(line), in) == nullptr) line[0] = '\0';
  fclose(in);
  const char* folder =
      strcmp(src, BT_MAC_FACTORY_FILE) == 0 ? BT_MAC_FOLDER : WIFI_MAC_FOLDER;
  if (ensure_folder(folder) < 0) return;
  if (write_text(dst, line, strlen(line)) < 0) {
    LOGE_FAIL("force_replace_config_file open fail.");
    return;
  }
  LOGD("%s: force_replace_config_file: %s\n", __func__, line);
}

namespace {

// One place an address may come from, in the order a radio checks them.
struct mac_source {
  const char* path;
  const char* exists_log;  // logged when the file exists
  int factory;             // a factory copy: copied over the data file
};

// The first source with a non-zero address gives it; otherwise a random
// address is written to `data`.
void generate_mac(const char* fn, const mac_source (&order)[2],
                  const char* data, const char* factory, uint8_t* mac) {
  memset(mac, 0, 6);
  for (const mac_source& source : order) {
    if (!file_exists(source.path)) continue;
    LOGD("%s: %s\n", fn, source.exists_log);
    read_mac_from_file(source.path, mac);
    if (mac_is_zero(mac)) continue;
    if (source.factory) force_replace_file(data, factory);
    return;
  }
  create_random_mac(mac);
  write_mac_to_file(data, mac);
}

}  // namespace

void generate_bt_mac(uint8_t* mac) {
  static const mac_source kOrder[2] = {
      {BT_MAC_FILE, "bt configuration file exists", 0},
      {BT_MAC_FACTORY_FILE, "bt factory configuration file exists", 1},
  };
  generate_mac(__func__, kOrder, BT_MAC_FILE, BT_MAC_FACTORY_FILE, mac);
}

void generate_wifi_mac(uint8_t* mac) {
  static const mac_source kOrder[2] = {
      {WIFI_MAC_FACTORY_FILE, "wifi factory configuration file exists", 1},
      {WIFI_MAC_FILE, "wifi configuration file exists", 0},
  };
  generate_mac(__func__, kOrder, WIFI_MAC_FILE, WIFI_MAC_FACTORY_FILE, mac);
}
