// The engineering channel: prefix routing of commands to the modules.
#include "eng_channel.h"

#include <errno.h>
#include <string.h>

#include "at_channel.h"
#include "common/common_log.h"

namespace {

// Routes text commands to engineering modules by comparing prefixes. chnl_init fills both lists
// through eng_modules_load, and the routing functions then walk them without a lock, so loading
// must finish before they run. A command goes to a module's handler and its answer comes back
// through chnl_at_send; a callback module instead receives a record through which it can fetch
// sendATCmd. The heads start out pointing at themselves, so a walk before loading finds nothing.
struct eng_list_heads s_heads = {{&s_heads.modules, &s_heads.modules},
                                 {&s_heads.callbacks, &s_heads.callbacks}};

// The buffer a module writes its answer into: the module interface carries
// no length, so the module gets room far beyond any reply and the caller
// gets at most what fits its own buffer.
const size_t kModuleResponseSize = 4096;

bool is_prefix(const char* prefix, const char* text) {
  size_t n = strlen(prefix);
  return strncmp(prefix, text, n) == 0;
}

struct eng_modules* find_command_module(const char* command) {
  struct list_head* pos;
  list_for_each(pos, &s_heads.modules) {
    struct eng_modules* m = list_entry(pos, struct eng_modules, node);
    // An empty at_cmd would match every command, because comparing zero characters gives equality.
    // Load order decides between overlapping prefixes: with "AT+X" loaded before "AT+XY", the
    // command "AT+XY=1" goes to "AT+X".
    if (m->callback.at_cmd[0] != '\0' && is_prefix(m->callback.at_cmd, command))
      return m;
  }
  return NULL;
}

}  // namespace

int chnl_init(void) {
  return eng_modules_load(&s_heads, ENG_MODULE_DIR) < 0 ? -1 : 0;
}

struct eng_list_heads* chnl_get_call_list_head(void) {
  return &s_heads;
}

int chnl_send(CHNL_TYPE type, char* command, int length, char* response,
              int response_len) {
  switch (type) {
    case CHNL_AT:
      return chnl_at_send(command, length, response, response_len);
    case CHNL_DIAG:
      return 0;
    default:
      LOGE_FAIL("chnl_send failed");
      return -1;
  }
}

int chnl_at_send(char* command, int length, char* response, int response_len) {
  (void)length;
  if (command == NULL) return 0;
  struct eng_modules* m = find_command_module(command);
  // The result is 0 here as well, so the return value does not tell a caller whether a module
  // served the command.
  if (m == NULL) return 0;
  // These two texts begin with the program's log tag, then the function.
  LOGD("%s: %s: Dymic CMD=%s finded\n\n", "FACTORY", __func__,
       m->callback.at_cmd);
  if (m->callback.eng_linuxcmd_func == NULL) {
    LOGE("%s: %s: Dymic eng_linuxcmd_func == NULL\n" FAIL_SUFFIX "\n",
         "FACTORY", __func__, FAIL_ARGS);
    return 0;
  }
  // One buffer per thread keeps 4 KiB off the stack and stops threads from mixing answers;
  // clearing it removes the previous answer.
  static thread_local char answer[kModuleResponseSize];
  memset(answer, 0, sizeof(answer));
  m->callback.eng_linuxcmd_func(command, answer);
  answer[sizeof(answer) - 1] = '\0';
  if (response != NULL && response_len > 0) {
    // With response_len 8, a 10-character answer is cut to 7 characters plus the terminator.
    size_t n = strnlen(answer, (size_t)response_len - 1);
    memcpy(response, answer, n);
    response[n] = '\0';
  }
  return 0;
}

int chnl_callback(char* desc) {
  if (desc == NULL) return -1;
  struct list_head* pos;
  int index = 0;
  list_for_each(pos, &s_heads.callbacks) {
    struct eng_callback_modules* m =
        list_entry(pos, struct eng_callback_modules, node);
    index++;
    if (m->callback.desc[0] == '\0' || !is_prefix(m->callback.desc, desc))
      continue;
    LOGD("%s: callback function desc=[%s] found\n", __func__, m->callback.desc);
    if (m->callback.register_fw_function == NULL) {
      LOGE_FAIL("error, callback function is NULL, %d", index);
      continue;
    }
    // This record lives only until the module returns. At load time the same function was given
    // eng_callback_test instead, which merely collects its description.
    struct eng_callback_register record = {chnl_select_callback};
    m->callback.register_fw_function(&record);
    break;
  }
  return 0;
}

int chnl_select_callback(char* desc, void** out) {
  // The test runs the other way round here: "send at" is accepted, while any text longer than
  // ENG_DESC_SEND_AT is refused.
  if (desc == NULL || out == NULL || !is_prefix(desc, ENG_DESC_SEND_AT))
    return -1;
  *out = (void*)&sendATCmd;
  LOGD("%s: module_desc= %s\n", __func__, desc);
  return 0;
}

int chnl_is_support(char* command) {
  if (command == NULL) return 0;
  if (struct eng_modules* m = find_command_module(command)) {
    LOGD("%s: %s found, supported\n", __func__, m->callback.at_cmd);
    return 1;
  }
  struct list_head* pos;
  // A match found here gives 1 even though chnl_at_send searches only the command modules.
  list_for_each(pos, &s_heads.callbacks) {
    struct eng_callback_modules* m =
        list_entry(pos, struct eng_callback_modules, node);
    if (m->callback.desc[0] != '\0' && is_prefix(m->callback.desc, command)) {
      LOGD("%s: callback function desc=[%s] found, supported\n", __func__,
           m->callback.desc);
      return 1;
    }
  }
  return 0;
}
