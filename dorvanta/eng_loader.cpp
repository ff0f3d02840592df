// Loads the engineering modules of the module folder and collects what they
// register.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/common_log.h"
#include "eng_channel.h"
#include "platform/phone_root.h"

namespace {

// Fills the channel's two lists from the shared libraries in a folder. eng_modules_load passes
// regular files and links to load_one, which resolves the path, checks the file and opens it;
// register_module then calls the exported entry points and turns what they report into list nodes.
// A description travels through s_pending_desc, written by eng_callback_test while the module runs
// and collected right afterwards, so loads must not overlap. Libraries that registered stay open
// because the nodes point into their code.
const size_t kPathSize = 255;
const size_t kPendingDescSize = 100;

// The description a module gave through eng_callback_test while its
// register_fw_function ran (loading is single-threaded).
char s_pending_desc[kPendingDescSize];

// A module file or folder must be owned by root (or by this program's own
// user, which is how a host run installs them) and writable by nobody else:
// anything else could have been planted by another user.
bool trusted_owner_and_mode(const struct stat& st) {
  if (st.st_uid != 0 && st.st_uid != geteuid()) return false;
  // Mode 0755 passes, since 0755 & 022 is 0; mode 0775 leaves 020 and is refused.
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The path to load for the folder entry `name`: the entry itself, or a
// link's target (a relative target counts from the folder). 0 or -1.
int module_path(const char* dir, const char* name, bool is_link, char* out) {
  int n = snprintf(out, kPathSize, "%s/%s", dir, name);
  // snprintf returns the length it needed, so 254 characters fit and 255 would have been cut.
  if (n < 0 || (size_t)n >= kPathSize) return -1;
  LOGD_AS("eng_modules_load", "find lib path: %s\n", out);
  if (!is_link) return 0;
  char target[kPathSize];
  ssize_t len = readlink(phone_path(out), target, sizeof(target) - 1);
  // readlink neither terminates the text nor reports a cut, so a result that fills all 254 bytes
  // is refused as possibly incomplete.
  if (len < 0 || (size_t)len >= sizeof(target) - 1) {
    LOGE_FAIL_AS("eng_modules_load", "ERROR! Fail to readlink!\n");
    return -1;
  }
  target[len] = '\0';
  LOGD_AS("eng_modules_load", "%s readsize:%d lnk_path:%s\n", out, (int)len,
          target);
  // In folder "/vendor/lib/npidevice", the target "../a.so" becomes
  // "/vendor/lib/npidevice/../a.so". Only one link is read here; stat and dlopen follow further
  // ones.
  if (target[0] == '/')
    n = snprintf(out, kPathSize, "%s", target);
  else
    n = snprintf(out, kPathSize, "%s/%s", dir, target);
  return (n < 0 || (size_t)n >= kPathSize) ? -1 : 0;
}

void log_record(const struct eng_callback* c, int index) {
  LOGD_AS("eng_modules_load", "%d:type:%d subtype:%d data_cmd:%d at_cmd:%s\n",
          index, c->type, c->subtype, (int)c->diag_ap_cmd, c->at_cmd);
}

// Appends a command node for `rec`; false when it cannot be made.
bool add_command(struct eng_list_heads* heads, const struct eng_callback& rec) {
  struct eng_modules* m = get_eng_modules(rec, -1);
  if (m == NULL) {
    LOGE_FAIL_AS("eng_modules_load", "modules is NULL");
    return false;
  }
  list_add_tail(&m->node, &heads->modules);
  return true;
}

int count_callbacks(struct eng_list_heads* heads) {
  int n = 0;
  struct list_head* pos;
  list_for_each(pos, &heads->callbacks) n++;
  return n;
}

// Runs the module's entry points; true when it exported any of them.
bool register_module(struct eng_list_heads* heads, void* handle) {
  auto reg = (eng_register_this_module_fn)dlsym(handle, ENG_SYM_REGISTER);
  auto reg_ext =
      (eng_register_this_module_ext_fn)dlsym(handle, ENG_SYM_REGISTER_EXT);
  auto reg_fw = (eng_register_fw_fn)dlsym(handle, ENG_SYM_REGISTER_FW);
  // False lets load_one unload the library. Once an entry point has run the result must be true,
  // since nodes may hold pointers into its code.
  if (reg == NULL && reg_ext == NULL && reg_fw == NULL) return false;

  if (reg != NULL) {
    struct eng_callback rec;
    memset(&rec, 0, sizeof(rec));
    reg(&rec);
    log_record(&rec, 0);
    if (!add_command(heads, rec))
      return true;  // the library's other entry points are not looked at
  }
  if (reg_ext != NULL) {
    // Being static, the array is shared by successive modules and must be cleared so that one
    // module's records do not show up in the next.
    static struct eng_callback recs[ENG_MODULE_EXT_MAX];
    memset(recs, 0, sizeof(recs));
    int num = 0;
    reg_ext(recs, &num);
    LOGD_AS("eng_modules_load", "register_num:%d\n", num);
    // A reported 40 becomes 32; zero or a negative number adds nothing.
    if (num > ENG_MODULE_EXT_MAX) num = ENG_MODULE_EXT_MAX;
    for (int i = 0; i < num; i++) {
      // Must come before log_record, which prints at_cmd as a string.
      recs[i].at_cmd[ENG_AT_CMD_SIZE - 1] = '\0';
      log_record(&recs[i], i);
      add_command(heads, recs[i]);
    }
  }
  if (reg_fw != NULL) {
    struct eng_callback_register record = {eng_callback_test};
    // A module that never calls back thus gets an empty description, which chnl_callback skips.
    memset(s_pending_desc, 0, sizeof(s_pending_desc));
    reg_fw(&record);
    LOGD_AS("eng_modules_load",
            "found register_fw_function,desc=%s, register_cb_num=%d\n",
            s_pending_desc, count_callbacks(heads));
    struct eng_callback_func cb;
    memset(&cb, 0, sizeof(cb));
    // The node keeps the description; only then is the pending one cleared.
    memcpy(cb.desc, s_pending_desc, sizeof(s_pending_desc));
    // chnl_callback calls this function again later, with a different record.
    cb.register_fw_function = reg_fw;
    memset(s_pending_desc, 0, sizeof(s_pending_desc));
    struct eng_callback_modules* m = get_eng_callbacks(cb, -1);
    if (m == NULL)
      LOGE_FAIL_AS("eng_modules_load", "modules is NULL");
    else
      list_add_tail(&m->node, &heads->callbacks);
  }
  return true;
}

void load_one(struct eng_list_heads* heads, const char* dir, const char* name,
              bool is_link) {
  char path[kPathSize];
  if (!phone_is_plain_name(name)) return;
  if (module_path(dir, name, is_link, path) < 0) return;
  const char* host_path = phone_path(path);
  struct stat st;
  // stat follows links, so the type, owner and mode checks below apply to the file finally
  // reached.
  if (access(host_path, R_OK) != 0 || stat(host_path, &st) != 0) {
    LOGE_FAIL_AS("eng_modules_load", "%s is not allow to read!", path);
    return;
  }
  if (!S_ISREG(st.st_mode) || !trusted_owner_and_mode(st)) {
    LOGE_AS("eng_modules_load", "%s is not allow to read!" FAIL_SUFFIX "\n",
            path, FAIL_ARGS_OF(EPERM));
    return;
  }
  // dlopen runs the library's constructors, so every check on the file has to come before it. The
  // handle is not stored after a successful registration.
  void* handle = dlopen(host_path, RTLD_LAZY);
  if (handle == NULL) {
    LOGE_AS("eng_modules_load", "%s dlopen fail! %s\n", path, dlerror());
    return;
  }
  if (!register_module(heads, handle)) {
    // dlerror is read before dlclose, which could replace the message.
    LOGE_AS("eng_modules_load", "%s dlsym fail! %s\n", path, dlerror());
    dlclose(handle);
  }
}

}  // namespace

int eng_callback_test(char* desc, void** out) {
  (void)out;
  if (desc == NULL) {
    LOGE_FAIL("module_desc is NULL");
    return -1;
  }
  // strncpy adds no terminator when desc has 99 or more characters, hence the next line.
  strncpy(s_pending_desc, desc, sizeof(s_pending_desc) - 1);
  s_pending_desc[sizeof(s_pending_desc) - 1] = '\0';
  LOGD("%s: module_desc= %s\n", __func__, s_pending_desc);
  return 0;
}

struct eng_modules* get_eng_modules(struct eng_callback p, int type) {
  if (type != -1 && type != p.type) {
    LOGE_FAIL("%s, type = %d, p.type= %d", p.at_cmd, type, p.type);
    return NULL;
  }
  struct eng_modules* m = (struct eng_modules*)calloc(1, sizeof(*m));
  if (m == NULL) {
    LOGE_FAIL("%s malloc fail...", p.at_cmd);
    return NULL;
  }
  m->callback = p;
  // The plain structure copy brings along whatever follows the text in at_cmd. Clearing and
  // copying again keeps at most 31 characters and guarantees a terminator.
  memset(m->callback.at_cmd, 0, sizeof(m->callback.at_cmd));
  strncpy(m->callback.at_cmd, p.at_cmd, sizeof(m->callback.at_cmd) - 1);
  return m;
}

struct eng_callback_modules* get_eng_callbacks(struct eng_callback_func p,
                                               int type) {
  (void)type;
  struct eng_callback_modules* m =
      (struct eng_callback_modules*)calloc(1, sizeof(*m));
  if (m == NULL) {
    LOGE_FAIL("%s malloc fail...", p.desc);
    return NULL;
  }
  // The calloc above supplies the terminator when the copy fills 127 bytes.
  strncpy(m->callback.desc, p.desc, sizeof(m->callback.desc) - 1);
  m->callback.register_fw_function = p.register_fw_function;
  return m;
}

void eng_modules_forget(struct eng_list_heads* heads) {
  // The NULL test covers zero-filled heads that were never initialised. Each pass unlinks the
  // first node before freeing it, so the list stays whole throughout.
  while (heads->modules.next != NULL && !list_empty(&heads->modules)) {
    struct list_head* n = heads->modules.next;
    n->prev->next = n->next;
    n->next->prev = n->prev;
    free(list_entry(n, struct eng_modules, node));
  }
  while (heads->callbacks.next != NULL && !list_empty(&heads->callbacks)) {
    struct list_head* n = heads->callbacks.next;
    n->prev->next = n->next;
    n->next->prev = n->prev;
    free(list_entry(n, struct eng_callback_modules, node));
  }
  INIT_LIST_HEAD(&heads->modules);
  INIT_LIST_HEAD(&heads->callbacks);
}

int eng_modules_load(struct eng_list_heads* heads, const char* dir) {
  LOGD("%s: load so and register test module...\n", __func__);
  // This resets the heads without freeing nodes; call eng_modules_forget first when reloading the
  // same heads.
  INIT_LIST_HEAD(&heads->modules);
  INIT_LIST_HEAD(&heads->callbacks);
  const char* host_dir = phone_path(dir);
  struct stat st;
  DIR* d = NULL;
  if (stat(host_dir, &st) == 0 && S_ISDIR(st.st_mode) &&
      trusted_owner_and_mode(st))
    d = opendir(host_dir);
  else
    errno = stat(host_dir, &st) == 0 ? EPERM : errno;
  if (d == NULL) {
    LOGE_FAIL("Open %s error...%s", dir, strerror(errno));
    // A phone without the folder still starts normally, with both lists empty.
    return 0;
  }
  struct dirent* e;
  // readdir promises no sorting, yet its order becomes the list order and so decides which of two
  // overlapping prefixes wins.
  while ((e = readdir(d)) != NULL) {
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      // Some file systems leave the entry type to a stat of the entry.
      char entry[kPathSize];
      struct stat est;
      int n = snprintf(entry, sizeof(entry), "%s/%s", dir, e->d_name);
      // lstat is needed because stat would report a link as its target, and module_path would then
      // not resolve it. An overlong or unreadable entry stays DT_UNKNOWN and is skipped.
      if (n > 0 && (size_t)n < sizeof(entry) &&
          lstat(phone_path(entry), &est) == 0)
        type = S_ISREG(est.st_mode)   ? DT_REG
               : S_ISLNK(est.st_mode) ? DT_LNK
                                      : DT_UNKNOWN;
    }
    if (type == DT_REG || type == DT_LNK)
      load_one(heads, dir, e->d_name, type == DT_LNK);
  }
  closedir(d);
  return 0;
}
