// Loading the test modules.
#include "module_loader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <new>

#include "platform/phone_root.h"

// Finds the test modules in the vendor folder, loads them and routes commands to the handlers they
// register. brimvola_modules_load lists the folder, opens each file and lets its register function
// fill in a command number and handler, which are appended to the list. brimvola_modules_call
// later walks that list in the same order. A file that fails to load is passed over, so one bad
// module does not stop the others.
#define BRIM_LOG_TAG BRIM_TAG_MODULES
#include "brim_log.h"

brimvola_module_list brimvola_modules;

namespace {

bool is_regular_file(DIR* dir, const struct dirent* de) {
  // Some file systems do not report a type in the listing, so only then is the file examined.
  // Links are not followed, which leaves symbolic links out in both cases.
  if (de->d_type != DT_UNKNOWN) return de->d_type == DT_REG;
  struct stat st;
  return fstatat(dirfd(dir), de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

// Loads one module file and appends its registration to `list`.
void load_module(brimvola_module_list* list, const std::string& path) {
  const char* host = phone_path(path.c_str());
  if (access(host, R_OK) != 0) return;  // unreadable: skipped silently
  void* handle = dlopen(host, RTLD_LAZY);
  if (handle == NULL) {
    BLOGE("%s dlopen fail! %s \n", path.c_str(), dlerror());
    return;
  }
  auto reg = (brimvola_register_func)dlsym(handle, BRIMVOLA_REGISTER_SYMBOL);
  if (reg == NULL) {
    const char* error = dlerror();
    std::string why = error != NULL ? error : "";  // dlclose frees it
    dlclose(handle);
    BLOGE("%s dlsym fail! %s\n", path.c_str(), why.c_str());
    return;
  }
  // The record starts empty, so a register function that sets no handler leaves a node with a null
  // func, which brimvola_modules_call skips.
  struct brimvola_callback record = {0, NULL};
  reg(&record);
  // A module stays loaded for the life of the program, node or not.
  if (get_brimvola_modules(list, record.id, record.func) == NULL)
    BLOGE("%s malloc fail...", path.c_str());
}

}  // namespace

int readFileList(const char* dir, std::vector<std::string>* names) {
  DIR* d = opendir(phone_path(dir));
  if (d == NULL) {
    BLOGE("Open dir error...");
    return -1;
  }
  int count = 0;
  struct dirent* de;
  while ((de = readdir(d)) != NULL) {
    if (!is_regular_file(d, de)) continue;
    BLOGD("d_name:%s/%s", dir, de->d_name);
    names->push_back(de->d_name);
    count++;
  }
  closedir(d);
  return count;
}

int brimvola_modules_load(brimvola_module_list* list) {
  list->nodes.clear();
  std::vector<std::string> names;
  int count = readFileList(BRIMVOLA_MODULE_DIR, &names);
  BLOGD("file num: %d", count);
  // When the folder did not open, names is still empty, so nothing is loaded and the result is
  // still 0.
  for (const std::string& name : names) {
    std::string path = std::string(BRIMVOLA_MODULE_DIR) + "/" + name;
    BLOGD("find lib path: %s", path.c_str());
    load_module(list, path);
  }
  return 0;
}

brimvola_module* get_brimvola_modules(brimvola_module_list* list, int id,
                                      brimvola_func func) {
  try {
    list->nodes.push_back({id, func});
  } catch (const std::bad_alloc&) {
    return NULL;
  }
  // The pointer leads into the vector, so a later append may move the nodes and invalidate it.
  return &list->nodes.back();
}

int brimvola_modules_call(const brimvola_module_list* list, int cmd,
                          unsigned char* req, int len, unsigned char* rsp,
                          int rsp_size, int* count) {
  // With nodes for 7, 21 and 7, command 7 calls the first and third on the same buffers, returns 2
  // and leaves the third's result in count. When nothing matches, count is not written, so callers
  // must check the return value first.
  int called = 0;
  for (const brimvola_module& m : list->nodes) {
    BLOGD("tavrin_callback cmd %x", m.id);
    if (m.id != cmd || m.func == NULL) continue;
    *count = m.func(req, len, rsp, rsp_size);
    called++;
  }
  return called;
}
