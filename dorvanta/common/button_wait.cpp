#include "button_wait.h"

#include "common_log.h"
#include "graphics.h"
#include "key_queue.h"
#include "text_ui.h"

namespace {

struct key_rule {
  int key;
  int result;
  const char* handle_log;  // ui_handle_button's text
  const char* wait_log;    // ui_wait_button's text
};

const key_rule kRules[] = {
    {KEY_VIR_PASS, BUTTON_PASS, "%s: mmitest vir pass solved\n",
     "%s: mmitest VIR_PASS solved\n"},
    {KEY_CODE_VOLUMEDOWN, BUTTON_PASS, "%s: mmitest keyVD solved\n",
     "%s: mmitest KEY_VOLUMEDOWN solved\n"},
    {KEY_VIR_FAIL, BUTTON_FAIL, "%s: mmitest key vir fail solved\n",
     "%s: mmitest VIR_FAIL solved\n"},
    {KEY_CODE_POWER, BUTTON_FAIL, "%s: mmitest keyP solved\n",
     "%s: mmitest KEY_POWER solved\n"},
    {KEY_VIR_NEXT_PAGE, BUTTON_MIDDLE, "%s: mmitest key vir next page solved\n",
     "%s: mmitest VIR_NEXT_PAGE solved\n"},
    {KEY_CODE_VOLUMEUP, BUTTON_VOLUP, "%s: mmitest keyVU solved\n",
     "%s: mmitest KEY_VOLUMEUP solved\n"},
    {KEY_CODE_BACK, BUTTON_NEUTRAL, "%s: mmitest keybk solved\n",
     "%s: mmitest KEY_BACK solved\n"},
};

// ui_wait_button (raw) looks at the left label only: a screen without a
// middle or right button still ends on 107, 115 or 106.
bool ignored(int key, bool raw, const char* left, const char* middle,
             const char* right) {
  if (pass_disabled.load() &&
      (key == KEY_VIR_PASS || key == KEY_CODE_VOLUMEDOWN))
    return true;
  if (left == nullptr && key == KEY_VIR_PASS) return true;
  if (raw) return false;
  if (middle == nullptr &&
      (key == KEY_VIR_NEXT_PAGE || key == KEY_CODE_VOLUMEUP))
    return true;
  if (right == nullptr && key == KEY_VIR_FAIL) return true;
  return false;
}

// The shared wait; returns the deciding rule.
// `again`: the buttons are on screen already and the keys queued since the
// last wait belong to this one.
const key_rule* wait_for_rule(const char* fn, bool raw, bool again,
                              const char* left, const char* middle,
                              const char* right) {
  if (!again) {
    if (left != nullptr || middle != nullptr || right != nullptr) {
      // Under the drawing lock: a camera preview draws its frames beside.
      ui_draw_lock();
      ui_show_button(pass_disabled.load() ? nullptr : left, middle, right);
      gr_flip();
      ui_draw_unlock();
    }
    ui_clear_key_queue();
  }
  LOGD_AS(fn, "mmitest waite key\n");
  for (;;) {
    int key = ui_wait_key();
    if (key == KEY_WAIT_TIMEOUT) continue;
    LOGD_AS(fn, "mmitest key=%d\n", key);
    if (ignored(key, raw, left, middle, right)) continue;
    for (const key_rule& rule : kRules) {
      if (rule.key == key) {
        LOGD(raw ? rule.wait_log : rule.handle_log, fn);
        pass_disabled.store(0);
        return &rule;
      }
    }
  }
}

}  // namespace

int ui_handle_button(const char* left, const char* middle, const char* right) {
  return wait_for_rule(__func__, false, false, left, middle, right)->result;
}

int ui_handle_button_again(const char* left, const char* middle,
                           const char* right) {
  return wait_for_rule("ui_handle_button", false, true, left, middle, right)
      ->result;
}

int ui_wait_button(const char* left, const char* middle, const char* right) {
  return wait_for_rule(__func__, true, false, left, middle, right)->key;
}
