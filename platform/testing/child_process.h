// Starting a program under test as a child process: this process's
// environment with some variables set or removed, standard error into a
// file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Spawns `bin` (no arguments). Each entry of `env` is "NAME=value" (set)
// or "NAME" (removed); every other variable is inherited. Standard error
// goes to the host file `stderr_path`. Returns the pid, or -1.
pid_t spawn_child(const std::string& bin, const std::vector<std::string>& env,
                  const std::string& stderr_path);
