// Storing verdicts and reading and writing the two result files.
#include "result_store.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "case_tables.h"
#include "common/common_log.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"

uint8_t pcba_phone;
result_store_state g_result_store = {{}, {}, PTHREAD_MUTEX_INITIALIZER};

namespace {

uint8_t* selected_array(void) {
  return pcba_phone ? g_result_store.pcba_result : g_result_store.phone_result;
}

// Opens a result file read-write. Only a regular file will do: a FIFO or a
// device in its place is refused at once instead of hanging the program.
int open_result_file(const char* path) {
  return phone_open_regular(path, O_RDWR, 0);
}

// Reads one result file's bytes into `out`, which is only touched after a
// full read. Returns the bytes read, or -1 when the first read failed; a
// file that ends early leaves errno ENODATA, not a stale value.
ssize_t read_whole(int fd, uint8_t* out) {
  uint8_t tmp[RESULT_FILE_SIZE];
  ssize_t len = 0;
  while (len < RESULT_FILE_SIZE) {
    ssize_t n = read(fd, tmp + len, sizeof(tmp) - (size_t)len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENODATA;
      return len > 0 ? len : n;
    }
    len += n;
  }
  result_file_take(tmp, len, out);
  return len;
}

}  // namespace

int result_file_take(const uint8_t* bytes, ssize_t len, uint8_t* out) {
  if (len != RESULT_FILE_SIZE) return -1;
  memcpy(out, bytes, RESULT_FILE_SIZE);
  return 0;
}

void save_result(uint8_t id, uint8_t r) {
  if (r != 1 && r != 2) return;
  // Record 63's result byte is the verdict byte.
  if (id >= RESULT_RECORDS - 1) {
    LOGE("%s: no record for id %d\n", __func__, id);
    return;
  }
  pthread_mutex_lock(&g_result_store.mutex);
  selected_array()[4 * id + 3] = r;
  if (is_spot_test_id(id)) g_result_store.pcba_result[4 * id + 3] = r;
  pthread_mutex_unlock(&g_result_store.mutex);
}

void result_compute_verdict(uint8_t* records) {
  int counted = 0, passed = 0;
  for (int i = 0; i < RESULT_RECORDS - 1; i++) {
    const uint8_t* rec = records + 4 * i;
    if (rec[2] != 1 || is_spot_test_id(rec[1])) continue;
    counted++;
    if (rec[3] == 1) passed++;
    if (rec[3] == 2) {
      records[RESULT_VERDICT_BYTE] = 2;
      return;
    }
  }
  if (passed == counted) records[RESULT_VERDICT_BYTE] = 1;
}

int write_bin(const char* path) {
  // The file must exist (nothing is created here) and be a regular file.
  int fd = open_result_file(path);
  if (fd < 0) {
    LOGE_FAIL("mmitest open %s failed.", path);
    return -1;
  }
  close(fd);
  int ret = 0;
  pthread_mutex_lock(&g_result_store.mutex);
  uint8_t* array = selected_array();
  result_compute_verdict(array);
  // The whole record replaces the old one in one step, synced to storage:
  // power lost or the program killed at any moment leaves the old record
  // or the new one, never a part. The file keeps its mode and owner.
  if (phone_replace_file(path, array, RESULT_FILE_SIZE, RESULT_FILE_MODE,
                         PHONE_REPLACE_DURABLE | PHONE_REPLACE_KEEP_MODE) !=
      0) {
    LOGE_FAIL("write %s failed,len = %d", path, -1);
    ret = -1;
  } else {
    LOGD("%s: %s pcba_phone = %d,len = %d\n", __func__, path, pcba_phone,
         RESULT_FILE_SIZE);
  }
  pthread_mutex_unlock(&g_result_store.mutex);
  return ret;
}

void write_both_bins(void) {
  uint8_t saved = pcba_phone;
  pcba_phone = 0;
  write_bin(PHONE_RESULT_FILE);
  pcba_phone = 1;
  write_bin(PCBA_RESULT_FILE);
  pcba_phone = saved;
}

void read_bin(void) {
  int fd = open_result_file(PHONE_RESULT_FILE);
  if (fd < 0) {
    LOGE_FAIL("mmitest open %s failed", PHONE_RESULT_FILE);
    return;
  }
  pthread_mutex_lock(&g_result_store.mutex);
  ssize_t len = read_whole(fd, g_result_store.phone_result);
  if (len != RESULT_FILE_SIZE) {
    LOGE_FAIL("read %s failed,len = %d", PHONE_RESULT_FILE, (int)len);
  } else {
    int pfd = open_result_file(PCBA_RESULT_FILE);
    if (pfd < 0) {
      LOGE_FAIL("mmitest open %s failed", PCBA_RESULT_FILE);
    } else {
      len = read_whole(pfd, g_result_store.pcba_result);
      if (len != RESULT_FILE_SIZE)
        LOGE_FAIL("read %s failed, len = %d", PCBA_RESULT_FILE, (int)len);
      close(pfd);
    }
  }
  pthread_mutex_unlock(&g_result_store.mutex);
  close(fd);
}

void result_file_initial(uint8_t kind, uint8_t* out) {
  for (int i = 0; i < RESULT_RECORDS; i++) {
    out[4 * i] = kind;
    out[4 * i + 1] = (uint8_t)i;
    out[4 * i + 2] = test_case_support((unsigned)i);
    out[4 * i + 3] = 0;
  }
  if (kind == 1) out[2] = 0;
}

int result_file_create(const char* path, uint8_t kind) {
  if (access(phone_path(path), F_OK) == 0) return 0;
  // The PCBA file and the whole-phone file log their failures in words
  // of their own, under the name of the start-up step that creates them.
  const char* create_fail =
      kind == 1 ? "%s: mmitest,create %s failed." FAIL_SUFFIX "\n"
                : "%s: mmitest create %s failed." FAIL_SUFFIX "\n";
  const char* write_fail =
      kind == 1 ? "%s: mmitest %s write_len = %d." FAIL_SUFFIX "\n"
                : "%s: mmitest write %s failed! write_len = %d." FAIL_SUFFIX
                  "\n";
  uint8_t bytes[RESULT_FILE_SIZE];
  result_file_initial(kind, bytes);
  // Made whole in one step (see write_bin): a kill during the creation
  // leaves no file, never an empty or short one.
  int rc = phone_replace_file(path, bytes, sizeof(bytes), RESULT_FILE_MODE,
                              PHONE_REPLACE_DURABLE);
  if (rc == -1)
    LOGE(create_fail, "test_result_mkdir", path, FAIL_ARGS);
  else if (rc != 0)
    LOGE(write_fail, "test_result_mkdir", path, -1, FAIL_ARGS);
  return rc == 0 ? 0 : -1;
}

void result_store_reset(void) {
  pthread_mutex_lock(&g_result_store.mutex);
  memset(g_result_store.phone_result, 0, sizeof(g_result_store.phone_result));
  memset(g_result_store.pcba_result, 0, sizeof(g_result_store.pcba_result));
  pthread_mutex_unlock(&g_result_store.mutex);
  pcba_phone = 0;
}
