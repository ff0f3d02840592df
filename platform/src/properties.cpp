// System properties of the simulated phone: "name=value" lines in
// <root>/host/properties. Readers take a shared lock and writers an exclusive
// one on <root>/host/properties.lock; a writer replaces the file by rename,
// so a reader never sees half a file.
#include <cutils/properties.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/journal.h"
#include "platform/phone_root.h"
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

PropertyList read_properties() {
  PropertyList list;
  FILE* f = fopen(phone_path("/host/properties"), "re");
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

int write_properties(const PropertyList& list) {
  std::string text;
  for (const auto& kv : list) text += kv.first + "=" + kv.second + "\n";
  return phone_replace_file("/host/properties", text.data(), text.size(), 0644,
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

// init's service control: record the request and report the new state.
int control_service(const char* key, const char* service, PropertyList& list) {
  if (!phone_is_plain_name(service)) return -1;
  const char* state = strcmp(key, "ctl.stop") == 0 ? "stopped" : "running";
  phone_journal("service", "%s %s", key, service);
  if (service_is_stuck(service)) return 0;
  std::string svc_key = std::string("init.svc.") + service;
  for (auto& kv : list)
    if (kv.first == svc_key) {
      kv.second = state;
      return write_properties(list);
    }
  list.emplace_back(svc_key, state);
  return write_properties(list);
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

  PropertyLock lock(LOCK_EX);
  if (!lock.held()) return -1;
  PropertyList list = read_properties();

  if (strcmp(key, "ctl.start") == 0 || strcmp(key, "ctl.stop") == 0 ||
      strcmp(key, "ctl.restart") == 0)
    return control_service(key, value, list);

  for (auto& kv : list)
    if (kv.first == key) {
      if (strncmp(key, "ro.", 3) == 0) return -1;  // read-only once set
      kv.second = value;
      return write_properties(list);
    }
  list.emplace_back(key, value);
  return write_properties(list);
}
