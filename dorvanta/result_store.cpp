// Storing verdicts and reading and writing the two result files.
#include "result_store.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "case_tables.h"
#include "common/common_log.h"
#include "platform/file_create.h"
#include "platform/phone_root.h"

uint8_t pcba_phone;
uint8_t phone_result[RESULT_FILE_SIZE];
uint8_t pcba_result[RESULT_FILE_SIZE];
pthread_mutex_t result_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

uint8_t* selected_array(void) {
  return pcba_phone ? pcba_result : phone_result;
}

// Reads one result file's bytes and takes them into `out`; 0 or -1.
int read_whole(int fd, const char* path, uint8_t* out, const char* fail_fmt) {
  uint8_t bytes[RESULT_FILE_SIZE];
  ssize_t len = read(fd, bytes, sizeof(bytes));
  return result_file_take(path, bytes, len, out, fail_fmt);
}

}  // namespace

int result_file_take(const char* path, const uint8_t* bytes, ssize_t len,
                     uint8_t* out, const char* fail_fmt) {
  if (len != RESULT_FILE_SIZE) {
    LOGE(fail_fmt, "read_bin", path, (int)len, errno, strerror(errno),
         __LINE__);
    return -1;
  }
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
  pthread_mutex_lock(&result_mutex);
  selected_array()[4 * id + 3] = r;
  if (is_spot_test_id(id)) pcba_result[4 * id + 3] = r;
  pthread_mutex_unlock(&result_mutex);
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
  int fd = open(phone_path(path), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    LOGE("%s: mmitest open %s failed.[%d][%s][%d]\n", __func__, path, errno,
         strerror(errno), __LINE__);
    return -1;
  }
  int ret = 0;
  pthread_mutex_lock(&result_mutex);
  uint8_t* array = selected_array();
  result_compute_verdict(array);
  ssize_t len = write(fd, array, RESULT_FILE_SIZE);
  if (len != RESULT_FILE_SIZE) {
    LOGE("%s: write %s failed,len = %d[%d][%s][%d]\n", __func__, path, (int)len,
         errno, strerror(errno), __LINE__);
    ret = -1;
  } else {
    // Flush this file to storage before the operator moves on.
    fsync(fd);
    LOGD("%s: %s pcba_phone = %d,len = %d\n", __func__, path, pcba_phone,
         (int)len);
  }
  pthread_mutex_unlock(&result_mutex);
  close(fd);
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
  int fd = open(phone_path(PHONE_RESULT_FILE), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    LOGE("%s: mmitest open %s failed[%d][%s][%d]\n", __func__,
         PHONE_RESULT_FILE, errno, strerror(errno), __LINE__);
    return;
  }
  pthread_mutex_lock(&result_mutex);
  if (read_whole(fd, PHONE_RESULT_FILE, phone_result,
                 "%s: read %s failed,len = %d[%d][%s][%d]\n") == 0) {
    int pfd = open(phone_path(PCBA_RESULT_FILE), O_RDWR | O_CLOEXEC);
    if (pfd < 0) {
      LOGE("%s: mmitest open %s failed[%d][%s][%d]\n", __func__,
           PCBA_RESULT_FILE, errno, strerror(errno), __LINE__);
    } else {
      read_whole(pfd, PCBA_RESULT_FILE, pcba_result,
                 "%s: read %s failed, len = %d[%d][%s][%d]\n");
      close(pfd);
    }
  }
  pthread_mutex_unlock(&result_mutex);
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
  // of their own.
  const char* create_fail = kind == 1
                                ? "%s: mmitest,create %s failed.[%d][%s][%d]\n"
                                : "%s: mmitest create %s failed.[%d][%s][%d]\n";
  const char* write_fail =
      kind == 1 ? "%s: mmitest %s write_len = %d.[%d][%s][%d]\n"
                : "%s: mmitest write %s failed! write_len = %d.[%d][%s][%d]\n";
  int fd = phone_create_file(path, O_RDWR | O_EXCL, RESULT_FILE_MODE);
  if (fd < 0) {
    LOGE(create_fail, "test_result_mkdir", path, errno, strerror(errno),
         __LINE__);
    return -1;
  }
  uint8_t bytes[RESULT_FILE_SIZE];
  result_file_initial(kind, bytes);
  ssize_t len = write(fd, bytes, sizeof(bytes));
  if (len != RESULT_FILE_SIZE) {
    LOGE(write_fail, "test_result_mkdir", path, (int)len, errno,
         strerror(errno), __LINE__);
    close(fd);
    unlink(phone_path(path));
    return -1;
  }
  fsync(fd);
  close(fd);
  return 0;
}

void result_store_reset(void) {
  pthread_mutex_lock(&result_mutex);
  memset(phone_result, 0, sizeof(phone_result));
  memset(pcba_result, 0, sizeof(pcba_result));
  pthread_mutex_unlock(&result_mutex);
}
