/*
 * Merges the caller's entries with the inherited environment, then starts the program through
 * posix_spawn with its standard error redirected to a file.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>

extern char** environ;

namespace {

std::string name_of(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

}  // namespace

pid_t spawn_child(const std::string& bin, const std::vector<std::string>& env,
                  const std::string& stderr_path) {
  std::vector<std::string> text;
  for (const std::string& e : env)
    if (e.find('=') != std::string::npos) text.push_back(e);
  for (char** e = environ; *e != nullptr; e++) {
    bool replaced = false;
    // An entry without '=' was not added above but still matches here, which is how a variable
    // gets removed.
    for (const std::string& o : env) replaced |= name_of(*e) == name_of(o);
    if (!replaced) text.push_back(*e);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of `text`, so it must be complete by now; a later
  // push_back could move them.
  for (std::string& s : text) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string path = bin;
  char* argv[] = {&path[0], nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()) !=
      0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}
