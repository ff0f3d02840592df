// System properties of the simulated phone: "name=value" lines in
// <root>/host/properties, and each property's serial number (how often it was
// set) as "name=serial" lines in <root>/host/properties.serials. Readers take
// a shared lock and writers an exclusive one on <root>/host/properties.lock;
// a writer replaces a file by rename, so a reader never sees half a file.
#include <cutils/properties.h>
#include <sys/system_properties.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/journal.h"
#include "platform/phone_root.h"
#include "platform/property_hooks.h"
#include "platform/root_files.h"

namespace {

using PropertyList = std::vector<std::pair<std::string, std::string>>;

class PropertyLock {
 public:
  explicit PropertyLock(int how) {
    fd_ = phone_open_regular("/host/properties.lock", O_RDWR | O_CREAT, 0644);
    if (fd_ >= 0 && flock(fd_, how) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~PropertyLock() {
    if (fd_ >= 0) close(fd_);  // closing drops the lock
  }
  PropertyLock(const PropertyLock&) = delete;
  PropertyLock& operator=(const PropertyLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

const char kPropertyFile[] = "/host/properties";
const char kSerialFile[] = "/host/properties.serials";

PropertyList read_pairs(const char* file) {
  PropertyList list;
  FILE* f = fopen(phone_path(file), "re");
  if (f == NULL) return list;
  char* line = NULL;
  size_t cap = 0;
  ssize_t len;
  while ((len = getline(&line, &cap, f)) >= 0) {
    if (len > 0 && line[len - 1] == '\n') line[--len] = '\0';
    char* eq = strchr(line, '=');
    if (line[0] == '#' || eq == NULL || eq == line) continue;
    *eq = '\0';
    list.emplace_back(line, eq + 1);
  }
  free(line);
  fclose(f);
  return list;
}

int write_pairs(const char* file, const PropertyList& list) {
  std::string text;
  for (const auto& kv : list) text += kv.first + "=" + kv.second + "\n";
  return phone_replace_file(file, text.data(), text.size(), 0644,
                            PHONE_REPLACE_KEEP_MODE);
}

const std::string* find(const PropertyList& list, const char* key) {
  for (const auto& kv : list)
    if (kv.first == key) return &kv.second;
  return nullptr;
}

bool valid_key(const char* key) {
  return key != NULL && key[0] != '\0' && strpbrk(key, "=\n") == NULL;
}

PropertyList read_properties() {
  return read_pairs(kPropertyFile);
}

// One more set of `key`: its serial goes up by one.
int bump_serial(const char* key) {
  PropertyList serials = read_pairs(kSerialFile);
  for (auto& kv : serials)
    if (kv.first == key) {
      kv.second = std::to_string(strtoul(kv.second.c_str(), NULL, 10) + 1);
      return write_pairs(kSerialFile, serials);
    }
  serials.emplace_back(key, "1");
  return write_pairs(kSerialFile, serials);
}

// Sets `key` under the exclusive lock the caller holds.
int store_locked(const char* key, const char* value) {
  PropertyList list = read_properties();
  bool found = false;
  for (auto& kv : list)
    if (kv.first == key) {
      if (strncmp(key, "ro.", 3) == 0) return -1;  // read-only once set
      kv.second = value;
      found = true;
      break;
    }
  if (!found) list.emplace_back(key, value);
  if (write_pairs(kPropertyFile, list) != 0) return -1;
  return bump_serial(key);
}

std::atomic<phone_service_hook> service_hook{nullptr};

// "<root>/host/init-rules": lines "SERVICE RULE". The one rule, "stuck",
// is a service that init takes requests for but that never changes state.
bool service_is_stuck(const char* service) {
  FILE* f = fopen(phone_path("/host/init-rules"), "re");
  if (f == NULL) return false;
  char line[256], name[128], rule[32];
  bool stuck = false;
  while (!stuck && fgets(line, sizeof line, f) != NULL)
    stuck = line[0] != '#' && sscanf(line, "%127s %31s", name, rule) == 2 &&
            strcmp(name, service) == 0 && strcmp(rule, "stuck") == 0;
  fclose(f);
  return stuck;
}

bool is_service_control(const char* key) {
  return strcmp(key, "ctl.start") == 0 || strcmp(key, "ctl.stop") == 0 ||
         strcmp(key, "ctl.restart") == 0;
}

// init's service control: record the request, let a test's hook play init,
// or report the new state at once (unless the service is stuck).
int control_service(const char* key, const char* service) {
  if (!phone_is_plain_name(service)) return -1;
  phone_journal("service", "%s %s", key, service);
  phone_service_hook hook = service_hook.load();
  if (hook != nullptr && hook(key, service) == 0) return 0;
  if (service_is_stuck(service)) return 0;
  const char* state = strcmp(key, "ctl.stop") == 0 ? "stopped" : "running";
  std::string svc_key = std::string("init.svc.") + service;
  PropertyLock lock(LOCK_EX);
  if (!lock.held()) return -1;
  return store_locked(svc_key.c_str(), state);
}

// The records __system_property_find hands out: one per name, for the life
// of the process, as the phone's property area keeps them.
const int kMaxRecords = 256;

}  // namespace

struct prop_info {
  char name[PROP_NAME_MAX];
};

namespace {

struct record_table {
  pthread_mutex_t lock;
  int count;                       // guarded by lock
  prop_info records[kMaxRecords];  // guarded by lock; never reused
};

record_table records = {PTHREAD_MUTEX_INITIALIZER, 0, {}};

const prop_info* record_of(const char* name) {
  if (strlen(name) >= PROP_NAME_MAX) return NULL;
  pthread_mutex_lock(&records.lock);
  const prop_info* found = NULL;
  for (int i = 0; i < records.count && found == NULL; i++)
    if (strcmp(records.records[i].name, name) == 0) found = &records.records[i];
  if (found == NULL && records.count < kMaxRecords) {
    prop_info* fresh = &records.records[records.count++];
    strcpy(fresh->name, name);
    found = fresh;
  }
  pthread_mutex_unlock(&records.lock);
  return found;
}

}  // namespace

int property_get(const char* key, char* value, const char* default_value) {
  const char* found = default_value != NULL ? default_value : "";
  std::string stored;
  if (valid_key(key)) {
    PropertyLock lock(LOCK_SH);
    PropertyList list = read_properties();
    // As on the phone, an empty value reads as unset.
    if (const std::string* v = find(list, key); v != nullptr && !v->empty()) {
      stored = *v;
      found = stored.c_str();
    }
  }
  size_t len = strnlen(found, PROPERTY_VALUE_MAX - 1);
  memcpy(value, found, len);
  value[len] = '\0';
  return (int)len;
}

int property_set(const char* key, const char* value) {
  if (value == NULL) value = "";
  if (!valid_key(key) || strlen(value) >= PROPERTY_VALUE_MAX ||
      strchr(value, '\n') != NULL)
    return -1;
  if (is_service_control(key)) return control_service(key, value);

  PropertyLock lock(LOCK_EX);
  if (!lock.held()) return -1;
  return store_locked(key, value);
}

const prop_info* __system_property_find(const char* name) {
  if (!valid_key(name)) return NULL;
  PropertyLock lock(LOCK_SH);
  PropertyList list = read_properties();
  if (find(list, name) == nullptr) return NULL;
  return record_of(name);
}

uint32_t __system_property_serial(const prop_info* pi) {
  if (pi == NULL) return 0;
  PropertyLock lock(LOCK_SH);
  PropertyList serials = read_pairs(kSerialFile);
  const std::string* serial = find(serials, pi->name);
  return serial != nullptr ? (uint32_t)strtoul(serial->c_str(), NULL, 10) : 0;
}

int __system_property_read(const prop_info* pi, char* name, char* value) {
  if (pi == NULL) return -1;
  if (name != NULL) strcpy(name, pi->name);
  std::string stored;
  {
    PropertyLock lock(LOCK_SH);
    PropertyList list = read_properties();
    if (const std::string* v = find(list, pi->name); v != nullptr) stored = *v;
  }
  size_t len = strnlen(stored.c_str(), PROP_VALUE_MAX - 1);
  memcpy(value, stored.c_str(), len);
  value[len] = '\0';
  return (int)len;
}

void phone_property_set_service_hook(phone_service_hook hook) {
  service_hook.store(hook);
}
