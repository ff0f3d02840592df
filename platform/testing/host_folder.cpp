/*
 * Sets up a folder with one known file and later compares it with that starting state, adding a
 * piece of text for each difference found.
 */
#include "host_folder.h"

#include "temp_folder.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

HostFolder::HostFolder() : dir_(make_temp_folder("host-folder")) {
  std::ofstream(file()) << "host";
  // A new file's mode depends on the umask, so it is set outright to match what changes() expects.
  chmod(file().c_str(), 0644);
}

HostFolder::~HostFolder() {
  remove_tree(dir_);
}

std::string HostFolder::changes() const {
  std::string what;
  std::ifstream in(file(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (text.str() != "host")
    what += "host-file now holds '" + text.str() + "'; ";
  struct stat st;
  // lstat looks at the entry itself, so a link put in the file's place is reported even if its
  // target reads "host".
  if (lstat(file().c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_mode & 07777) != 0644)
    what += "host-file changed its kind or mode; ";
  if (DIR* d = opendir(dir_.c_str())) {
    while (struct dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 &&
          strcmp(e->d_name, "host-file") != 0)
        what += std::string("new entry ") + e->d_name + "; ";
    closedir(d);
  }
  return what;
}
