// The command runner: on the host, commands are recorded, never executed.
#include "platform/command_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "platform/journal.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"

namespace {

std::atomic<phone_command_handler> g_handler{nullptr};

enum { NO_ANSWER = -2 };

std::string unescape(const char* s) {
  std::string out;
  for (; *s != '\0'; s++) {
    if (s[0] == '\\' && s[1] == 'n') {
      out += '\n';
      s++;
    } else if (s[0] == '\\' && s[1] == 't') {
      out += '\t';
      s++;
    } else if (s[0] == '\\' && s[1] == '\\') {
      out += '\\';
      s++;
    } else {
      out += *s;
    }
  }
  return out;
}

void copy_out(const std::string& text, char* out, size_t outlen) {
  if (out == NULL || outlen == 0) return;
  size_t n = text.size() < outlen - 1 ? text.size() : outlen - 1;
  memcpy(out, text.data(), n);
  out[n] = '\0';
}

// "<root>/host/command-results": lines "EXIT<TAB>COMMAND[<TAB>OUTPUT]".
// COMMAND matches exactly, or as a prefix when it ends in "*". OUTPUT may hold
// \n, \t and \\ escapes. The first matching line answers.
int scripted_result(const char* command, char* out, size_t outlen) {
  FILE* f = fopen(phone_path("/host/command-results"), "re");
  if (f == NULL) return NO_ANSWER;
  int status = NO_ANSWER;
  char* line = NULL;
  size_t cap = 0;
  ssize_t len;
  while (status == NO_ANSWER && (len = getline(&line, &cap, f)) >= 0) {
    if (len > 0 && line[len - 1] == '\n') line[--len] = '\0';
    char* tab = strchr(line, '\t');
    if (line[0] == '#' || tab == NULL) continue;
    *tab = '\0';
    char* pattern = tab + 1;
    char* output = strchr(pattern, '\t');
    if (output != NULL) *output++ = '\0';
    size_t plen = strlen(pattern);
    bool match = plen > 0 && pattern[plen - 1] == '*'
                     ? strncmp(command, pattern, plen - 1) == 0
                     : strcmp(command, pattern) == 0;
    if (!match) continue;
    status = atoi(line) << 8;
    copy_out(output != NULL ? unescape(output) : std::string(), out, outlen);
  }
  free(line);
  fclose(f);
  return status;
}

// Carries out `echo VALUE > /node` (or >>) under the root when the node's
// folder exists there, as the shell would on the phone. Returns the wait
// status of that write, or NO_ANSWER for any other command.
int node_write(const char* command) {
  if (strncmp(command, "echo ", 5) != 0) return NO_ANSWER;
  const char* redirect = strchr(command, '>');
  if (redirect == NULL) return NO_ANSWER;
  bool append = redirect[1] == '>';
  const char* target = redirect + (append ? 2 : 1);
  while (*target == ' ') target++;
  std::string node(target);
  while (!node.empty() && node.back() == ' ') node.pop_back();
  if (node.empty() || node[0] != '/' ||
      node.find_first_of(" ;|&<>$`\"'") != std::string::npos ||
      node.find("/../") != std::string::npos)
    return NO_ANSWER;

  std::string value(command + 5, redirect);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') &&
      value.back() == value[0])
    value = value.substr(1, value.size() - 2);
  value += '\n';

  std::string path = phone_path(node.c_str());
  std::string folder = path.substr(0, path.rfind('/'));
  struct stat st;
  if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return NO_ANSWER;
  int fd = phone_open_regular(
      path.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
  if (fd < 0) return 1 << 8;
  bool ok = write(fd, value.data(), value.size()) == (ssize_t)value.size();
  close(fd);
  return ok ? 0 : 1 << 8;
}

int run(const char* command, char* out, size_t outlen) {
  copy_out(std::string(), out, outlen);
  phone_journal("command", "%s", command);
  if (phone_command_handler handler = g_handler.load()) {
    int status = handler(command, out, outlen);
    if (status != NO_ANSWER) return status;
  }
  int status = scripted_result(command, out, outlen);
  if (status != NO_ANSWER) return status;
  status = node_write(command);
  return status != NO_ANSWER ? status : 0;
}

// "<root>/host/module-results": lines "OP<TAB>WHAT<TAB>ERRNO[<TAB>TIMES]",
// OP "load" (WHAT the module file's path) or "unload" (WHAT the module's
// name). The first matching line makes the call fail with ERRNO; with TIMES
// only the first TIMES such calls of this process fail (counted per root
// and line). Returns the errno to fail with, or 0.
int module_result(const char* op, const char* what) {
  static std::mutex lock;
  static std::map<std::string, int> used;  // guarded by lock
  FILE* f = fopen(phone_path("/host/module-results"), "re");
  if (f == NULL) return 0;
  int err = 0;
  char* line = NULL;
  size_t cap = 0;
  ssize_t len;
  while (err == 0 && (len = getline(&line, &cap, f)) >= 0) {
    if (len > 0 && line[len - 1] == '\n') line[--len] = '\0';
    const std::string key = std::string(phone_root()) + "\n" + line;
    char* fields[4] = {line, NULL, NULL, NULL};
    for (int i = 1; i < 4; i++) {
      char* tab = strchr(fields[i - 1], '\t');
      if (tab == NULL) break;
      *tab = '\0';
      fields[i] = tab + 1;
    }
    if (line[0] == '#' || fields[2] == NULL || strcmp(fields[0], op) != 0 ||
        strcmp(fields[1], what) != 0)
      continue;
    std::lock_guard<std::mutex> hold(lock);
    if (fields[3] != NULL && used[key] >= atoi(fields[3])) continue;
    used[key]++;
    err = atoi(fields[2]);
  }
  free(line);
  fclose(f);
  return err;
}

}  // namespace

void phone_command_set_handler(phone_command_handler handler) {
  g_handler.store(handler);
}

int phone_system(const char* command) {
  // system(NULL) asks whether a shell exists; the host has none to offer.
  if (command == NULL) return 0;
  return run(command, NULL, 0);
}

int phone_popen_read(const char* command, char* out, size_t outlen) {
  if (command == NULL || out == NULL || outlen == 0) {
    errno = EINVAL;
    return -1;
  }
  return run(command, out, outlen);
}

int phone_kill(pid_t pid, int sig) {
  phone_journal("signal", "%d %d", (int)pid, sig);
  return 0;
}

int phone_load_module(const char* path, const char* params) {
  phone_journal("module-load", "%s %s", path, params != NULL ? params : "");
  if (int err = module_result("load", path)) {
    errno = err;
    return -1;
  }
  return 0;
}

int phone_unload_module(const char* name, unsigned flags) {
  phone_journal("module-unload", "%s %u", name, flags);
  if (int err = module_result("unload", name)) {
    errno = err;
    return -1;
  }
  return 0;
}

int phone_mount(const char* source, const char* target, const char* fstype,
                unsigned long flags, const char* data) {
  phone_journal("mount", "%s %s %s %lu %s", source != NULL ? source : "",
                target, fstype != NULL ? fstype : "", flags,
                data != NULL ? data : "");
  return 0;
}

int phone_umount(const char* target, int flags) {
  phone_journal("umount", "%s %d", target, flags);
  return 0;
}
