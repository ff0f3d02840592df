// Resolution beneath the phone root (see beneath.h).
#include "beneath.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "platform/phone_root.h"
#include "platform/root_files.h"

namespace {

enum { kMaxLinks = 40, kBusyRetries = 8 };

std::atomic<int> g_walk_only{0};
std::atomic<int> g_no_openat2{0};  // the kernel answered ENOSYS once

// A descriptor of the root, opened for each resolution: a test may remove
// its scratch root and make another one under the same name.
int open_root(void) {
  const char* root = phone_root();
  if (root[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  return open(root, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      int saved = errno;
      close(fd_);
      errno = saved;
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

long try_openat2(int dirfd, const char* rel, int flags, mode_t mode) {
  struct open_how how;
  memset(&how, 0, sizeof(how));
  how.flags = (unsigned long long)(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  int tries = 0;
  do {  // EAGAIN: a rename raced with a ".." step; the kernel asks to retry
    fd = syscall(SYS_openat2, dirfd, rel, &how, sizeof(how));
  } while (fd < 0 && errno == EAGAIN && ++tries < kBusyRetries);
  return fd;
}

void push_components(std::deque<std::string>* todo, const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    todo->push_front(*it);
}

// A link's absolute target that names a place under the root on the host
// stays inside: `rel` gets it relative to the root. Any other absolute
// target leaves the root.
bool absolute_inside(const char* target, std::string* rel) {
  const char* root = phone_root();
  size_t n = strlen(root);
  if (n == 0 || strncmp(target, root, n) != 0 ||
      (target[n] != '/' && target[n] != '\0'))
    return false;
  *rel = target + n;
  return true;
}

// Follows the last component when it is a link, as open(2) would.
bool follows_last(int flags) {
  if (flags & O_NOFOLLOW) return false;
  return !((flags & O_CREAT) && (flags & O_EXCL));
}

// The walk: one component at a time from the root, each folder opened
// O_PATH | O_NOFOLLOW; links are read and their targets walked in their
// place (an absolute one only when it names a place under the root, walked
// from the root); ".." pops a folder and may not pop the root.
int walk_open(int rootfd, const char* rel, int flags, mode_t mode) {
  std::vector<int> dirs;
  dirs.push_back(fcntl(rootfd, F_DUPFD_CLOEXEC, 0));
  if (dirs.back() < 0) return -1;
  std::deque<std::string> todo;
  push_components(&todo, rel);
  int links = 0, result = -1, err = 0;
  bool open_folder = todo.empty();  // "." or "": the root itself
  while (!todo.empty()) {
    std::string comp = todo.front();
    todo.pop_front();
    bool last = todo.empty();
    if (comp == "." || comp == "..") {
      if (comp == "..") {
        if (dirs.size() == 1) {
          err = EXDEV;
          break;
        }
        close(dirs.back());
        dirs.pop_back();
      }
      open_folder = last;
      continue;
    }
    int top = dirs.back();
    struct stat st;
    bool is_link = fstatat(top, comp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISLNK(st.st_mode);
    if (is_link && (!last || follows_last(flags))) {
      char target[PATH_MAX];
      ssize_t n = readlinkat(top, comp.c_str(), target, sizeof(target) - 1);
      if (n < 0) {
        err = errno;
        break;
      }
      target[n] = '\0';
      std::string inside = target;
      if (++links > kMaxLinks ||
          (target[0] == '/' && !absolute_inside(target, &inside))) {
        err = links > kMaxLinks ? ELOOP : EXDEV;
        break;
      }
      if (target[0] == '/')
        while (dirs.size() > 1) {
          close(dirs.back());
          dirs.pop_back();
        }
      push_components(&todo, inside);
      open_folder = todo.empty();
      continue;
    }
    if (last) {
      result = openat(top, comp.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
      err = errno;
      if (result < 0 && err == ELOOP && follows_last(flags) &&
          ++links <= kMaxLinks) {
        todo.push_front(comp);  // became a link since the look: again
        continue;
      }
      break;
    }
    int next = openat(top, comp.c_str(),
                      O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      err = errno;
      break;
    }
    dirs.push_back(next);
  }
  if (open_folder && err == 0) {
    result = openat(dirs.back(), ".", flags | O_CLOEXEC, mode);
    err = errno;
  }
  for (int fd : dirs) close(fd);
  if (result < 0) errno = err;
  return result;
}

int open_rel(const char* rel, int flags, mode_t mode) {
  Fd root(open_root());
  if (root.get() < 0) return -1;
  if (!g_walk_only.load() && !g_no_openat2.load()) {
    long fd = try_openat2(root.get(), rel, flags, mode);
    if (fd >= 0) return (int)fd;
    // openat2 refuses every absolute link, the walk only those that lead
    // out (EXDEV); EPERM may be a filter that forbids the call: the walk
    // then gives the real answer.
    if (errno != ENOSYS && errno != EPERM && errno != EXDEV) return -1;
    if (errno == ENOSYS) g_no_openat2.store(1);
  }
  return walk_open(root.get(), rel, flags, mode);
}

// Splits `rel` into its folder ("." when none) and last name, dropping
// trailing slashes. A last name of "." or ".." names no entry: EINVAL.
int split(const std::string& rel, std::string* dir, std::string* name) {
  std::string r = rel;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  size_t slash = r.rfind('/');
  *dir = slash == std::string::npos ? "." : r.substr(0, slash);
  if (dir->empty()) *dir = ".";
  *name = slash == std::string::npos ? r : r.substr(slash + 1);
  if (name->empty() || *name == "." || *name == "..") {
    errno = EINVAL;
    return -1;
  }
  return 0;
}

}  // namespace

int beneath_relative(const char* path, char* out, size_t outlen) {
  if (path == NULL) {
    errno = EFAULT;
    return -1;
  }
  const char* root = phone_root();
  size_t root_len = strlen(root);
  if (root_len == 0) {
    errno = ENOENT;
    return -1;
  }
  char mapped[PATH_MAX];
  if (phone_path_r(path, mapped, sizeof(mapped)) != 0) return -1;
  const char* rel = mapped;
  if (mapped[0] == '/') {  // every absolute path maps under the root
    rel = mapped + root_len;
    while (*rel == '/') rel++;
  }
  int n = snprintf(out, outlen, "%s", rel[0] != '\0' ? rel : ".");
  if (n < 0 || (size_t)n >= outlen) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

int beneath_open(const char* path, int flags, mode_t mode) {
  char rel[PATH_MAX];
  if (beneath_relative(path, rel, sizeof(rel)) != 0) return -1;
  return open_rel(rel, flags, mode);
}

int beneath_parent(const char* path, int follow, int dir_flags, char* name,
                   size_t namelen) {
  char start[PATH_MAX];
  if (beneath_relative(path, start, sizeof(start)) != 0) return -1;
  std::string rel = start;
  for (int links = 0;; links++) {
    std::string dir, last;
    if (split(rel, &dir, &last) != 0) return -1;
    if (last.size() >= namelen) {
      errno = ENAMETOOLONG;
      return -1;
    }
    int dirfd = open_rel(dir.c_str(), dir_flags | O_DIRECTORY, 0);
    if (dirfd < 0) return -1;
    struct stat st;
    char target[PATH_MAX];
    ssize_t n = -1;
    if (follow && fstatat(dirfd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      n = readlinkat(dirfd, last.c_str(), target, sizeof(target) - 1);
    if (n < 0) {
      memcpy(name, last.c_str(), last.size() + 1);
      return dirfd;
    }
    close(dirfd);
    target[n] = '\0';
    std::string inside;
    if (links >= kMaxLinks ||
        (target[0] == '/' && !absolute_inside(target, &inside))) {
      errno = links >= kMaxLinks ? ELOOP : EXDEV;
      return -1;
    }
    rel = target[0] == '/' ? "." + inside : dir + "/" + target;
  }
}

void phone_beneath_use_walk(int on) {
  g_walk_only.store(on);
}
