// The touch-panel checks. The test thread (TouchPanel_thread or tp_thread)
// runs beside the main thread, which waits for keys; it stops when the
// running flag is cleared and is joined before the reply, so the points are
// read only after the join. The flags and the verdict byte are atomics.
#include "touch_panel.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "brim_log.h"
#include "devices/device_seam.h"
#include "key_input.h"
#include "key_queue.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"
#include "platform/wait_time.h"
#include "screen.h"
#include "text_ui.h"
#include "verdicts.h"

namespace {

const char kTpNameFile[] = "/sys/touchscreen/input_name";
const char kInputDir[] = "/dev/input";
const char kTitle[] = "- \xE8\xA7\xA6\xE6\x91\xB8\xE5\xB1\x8F";  // 触摸屏
const int kCells = 32;

struct tp_point {
  int x, y;
};

// The corners run round the cell in order, so draw_cell_outline can join each to the next.
struct tp_cell {
  tp_point corner[4];  // top left, top right, bottom right, bottom left
  bool marked;
};

// Shared by both checks and their threads; each check resets what it uses before starting its
// thread.
struct tp_state {
  std::atomic<int> judged;   // the verdict of this check is final
  std::atomic<int> running;  // the test thread goes on
  std::atomic<unsigned char> verdict;
  // Point check, read by the main thread after the join.
  tp_point p1, p2;
  // Counts accepted positions that differ from the one before; the point check ends at 2.
  int count;
  // Grid test.
  int width, height, rect_w, rect_h;
  tp_cell cells[kCells];
  // Marked cells, including the four that start marked, so it runs from 4 to kCells.
  int rect_cnt;
  // The last position handled by tp_thread; (0, 0) stands for none yet.
  tp_point last;
  int cur_x, cur_y;
};

tp_state s_tp;

// Writes the verdict unless this check's verdict is already final.
void set_verdict_once(unsigned char v) {
  if (!s_tp.judged.load()) s_tp.verdict.store(v);
}

// Test threads write only s_tp.verdict; the checks copy it into skd themselves, after the join
// where there is a thread.
void publish_verdict() {
  skd.skd_tp_r = s_tp.verdict.load();
}

// Maps a raw axis value to pixels: 2048 of 4096 on a 1080 wide screen gives 540, and 4096 gives
// 1080 itself. The long long product cannot overflow int, and a zero maximum gives 0 instead of a
// division by zero.
int scale(int v, int screen, int maximum) {
  return maximum == 0 ? 0 : (int)((long long)v * screen / maximum);
}

// On failure `out` keeps its old value, so callers must look at the result first.
bool axis_max(int fd, int code, int* out) {
  struct input_absinfo info;
  memset(&info, 0, sizeof info);
  if (phone_dev_ioctl(fd, EVIOCGABS(code), &info) < 0) return false;
  *out = info.maximum;
  return true;
}

// Waits up to 1 s for an event; 1 with one read into `ev`, 0 otherwise.
int read_event(int fd, const char* who, struct input_event* ev) {
  struct pollfd p = {fd, POLLIN, 0};
  // The bounded wait brings the thread back to its loop test, so a cleared running flag is noticed
  // within about a second and the join does not hang.
  int rc = phone_dev_poll(&p, 1, 1000);
  if (rc < 0) {
    BLOGE("mmitest [%s]: error from select (%d): %s", who, errno,
          strerror(errno));
    return 0;
  }
  if (rc == 0) {
    BLOGD("mmitest [%s]: timeout, %d", who, rc);
    return 0;
  }
  ssize_t n = phone_dev_read(fd, ev, sizeof *ev);
  // The cast keeps the comparison signed: a read error of -1 would otherwise turn into a huge
  // unsigned number and pass as a full event.
  if (n < (ssize_t)sizeof *ev) {
    BLOGE("mmitest [%s]: read event too small %d", who, (int)n);
    // A hung-up device would otherwise be polled without a pause.
    if (n == 0) usleep(1000);
    return 0;
  }
  return 1;
}

// The verdict byte is the index into the table: 0 green, 1 red, 2 white. It reads skd, so
// publish_verdict has to run first.
void result_screen() {
  static const struct {
    int r, g, b;
    const char* text;
  } kResults[] = {
      {0, 255, 0,
       "\xE6\xB5\x8B\xE8\xAF\x95\xE6\x88\x90\xE5\x8A\x9F!"},  // 测试成功!
      {255, 0, 0,
       "\xE6\xB5\x8B\xE8\xAF\x95\xE5\xA4\xB1\xE8\xB4\xA5!"},  // 测试失败!
      {255, 255, 255, "\xE6\x9C\xAA\xE6\xB5\x8B"},            // 未测
  };
  unsigned v = skd.skd_tp_r;
  if (v < 3) {
    gr_color((unsigned char)kResults[v].r, (unsigned char)kResults[v].g,
             (unsigned char)kResults[v].b, 255);
    brim::ui_show_text(3, 0, kResults[v].text);
  }
  brim::gr_flip();
}

// The monotonic clock keeps a deadline from moving when the wall clock is set; passed() must read
// the same clock.
void now_plus(struct timespec* t, long ms) {
  clock_gettime(CLOCK_MONOTONIC, t);
  key_queue_add_ms(t, ms);
}

bool passed(const struct timespec* deadline) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Nanoseconds count only when the seconds are equal: for a deadline of 10 s 500 ns, 11 s 0 ns
  // has passed and 10 s 499 ns has not.
  return now.tv_sec > deadline->tv_sec ||
         (now.tv_sec == deadline->tv_sec && now.tv_nsec >= deadline->tv_nsec);
}

// Pairs X and Y events into screen points and keeps the latest two in p1 and p2. It ends by itself
// after two different positions, or when TouchPanel_Point clears the running flag.
void* TouchPanel_thread(void*) {
  bool x_seen = false, y_seen = false;
  int fd = find_input_dev();
  if (fd < 0) {
    BLOGE("brimvola [%s]: open tp dev fail", __func__);
    // The verdict goes in before judged is set, because set_verdict_once ignores everything after
    // that.
    set_verdict_once(VERDICT_FAIL);
    s_tp.judged.store(1);
    // Releases the key loop in TouchPanel_Point at once instead of letting it run to the deadline.
    s_tp.running.store(0);
    return nullptr;
  }
  s_tp.p1 = s_tp.p2 = {-1, -1};
  s_tp.count = 0;
  int max_x = 0, max_y = 0;
  if (!axis_max(fd, ABS_MT_POSITION_X, &max_x) ||
      !axis_max(fd, ABS_MT_POSITION_Y, &max_y)) {
    BLOGE("mmitest can not get absinfo");
    set_verdict_once(VERDICT_FAIL);
    s_tp.judged.store(1);
    s_tp.running.store(0);
    phone_dev_close(fd);
    return nullptr;
  }
  BLOGD("tp_width=%d,h=%d", max_x, max_y);
  int w = gr_fb_width(), h = gr_fb_height();
  int x = 0, y = 0;
  while (s_tp.running.load()) {
    struct input_event ev;
    if (!read_event(fd, __func__, &ev)) continue;
    if (ev.type != EV_ABS) continue;
    if (ev.code == ABS_MT_POSITION_Y) {
      y = scale(ev.value, h, max_y);
      y_seen = true;
    } else if (ev.code == ABS_MT_POSITION_X) {
      x = scale(ev.value, w, max_x);
      x_seen = true;
    }
    // A point needs a fresh value of both axes; otherwise the first one could pair a real X with
    // the initial Y of 0.
    if (!(x_seen && y_seen)) continue;
    x_seen = y_seen = false;
    if (x > w || y > h) continue;
    // A negative p2.x means no point yet. Touching (100, 200) and then (300, 400) first sets p2
    // with count 1, then moves (100, 200) to p1, stores (300, 400) in p2 and makes count 2.
    if (s_tp.p2.x < 0) {
      s_tp.p2 = {x, y};
      s_tp.count = 1;
      BLOGD("last x=0x%X,y=0x%X", x, y);
    } else if (x != s_tp.p2.x || y != s_tp.p2.y) {
      s_tp.p1 = s_tp.p2;
      s_tp.p2 = {x, y};
      s_tp.count++;
      BLOGD("cur x=0x%X,y=0x%X", x, y);
    }
    // Two positions are all the reply can hold; clearing the flag also ends the main thread's key
    // loop.
    if (s_tp.count > 1) {
      s_tp.running.store(0);
      break;
    }
  }
  BLOGD("TouchPanel_thread exit");
  phone_dev_close(fd);
  return nullptr;
}

void draw_cell_outline(const tp_cell& c) {
  for (int i = 0; i < 4; i++) {
    const tp_point& a = c.corner[i];
    // The modulo joins corner 3 back to corner 0 and closes the outline.
    const tp_point& b = c.corner[(i + 1) % 4];
    brim::ui_draw_line_mid(a.x, a.y, b.x, b.y);
  }
}

// Draws the finger's trace and passes each new position to area_rectangle_check. It never clears
// the running flag itself, so even a full grid or a missing device leaves testTpStart waiting for
// a key or its deadline.
void* tp_thread(void*) {
  int fd = find_input_dev();
  if (fd < 0) {
    BLOGE("brimvola [%s]: open tp dev fail", __func__);
    set_verdict_once(VERDICT_FAIL);
    s_tp.judged.store(1);
    return nullptr;
  }
  s_tp.last = {0, 0};
  int max_x = 0, max_y = 0;
  if (!axis_max(fd, ABS_MT_POSITION_X, &max_x) ||
      !axis_max(fd, ABS_MT_POSITION_Y, &max_y)) {
    BLOGE("mmitest can not get absinfo");
    set_verdict_once(VERDICT_FAIL);
    s_tp.judged.store(1);
  }
  while (s_tp.running.load()) {
    struct input_event ev;
    if (!read_event(fd, __func__, &ev)) continue;
    if (ev.type == EV_ABS && ev.code == ABS_MT_POSITION_X) {
      s_tp.cur_x = scale(ev.value, s_tp.width, max_x);
      BLOGD("mmitesthhlX:%d", s_tp.cur_x);
    } else if (ev.type == EV_ABS && ev.code == ABS_MT_POSITION_Y) {
      s_tp.cur_y = scale(ev.value, s_tp.height, max_y);
      BLOGD("mmitesthhlY:%d", s_tp.cur_y);
      // A Y event completes a position, using the most recent X; an X event alone only updates
      // cur_x.
      int x = s_tp.cur_x, y = s_tp.cur_y;
      if (x == s_tp.last.x && y == s_tp.last.y) continue;
      brim::ui_set_color(0);
      // Without an earlier position there is nothing to join, so the first touch draws no line
      // from the screen's corner.
      if (s_tp.last.x != 0 && s_tp.last.y != 0)
        brim::ui_draw_line_mid(s_tp.last.x, s_tp.last.y, x, y);
      // Runs before the flip, so the trace and a newly marked cell's outline appear together.
      area_rectangle_check(x, y);
      brim::gr_flip();
      BLOGD("mmitesthhl %d-%d", x, y);
      s_tp.last = {x, y};
    } else if (ev.type == EV_SYN && ev.code == SYN_REPORT) {
      BLOGD("mmitest SYN_RP:%d", ev.value);
    } else if (ev.type == EV_SYN && ev.code == SYN_MT_REPORT) {
      BLOGD("mmitest SYN_MT_RP:%d", ev.value);
    }
  }
  phone_dev_close(fd);
  return nullptr;
}

// Starts `fn` as the check's thread; false when it cannot start.
bool start_thread(pthread_t* t, void* (*fn)(void*)) {
  if (pthread_create(t, nullptr, fn, nullptr) != 0) {
    BLOGE("pthread_create failed");
    // No thread will ever clear the flag, so it is cleared here and TouchPanel_Point does not sit
    // out its wait.
    s_tp.running.store(0);
    return false;
  }
  return true;
}

}  // namespace

// Compares the name of each device under /dev/input with the wanted one and returns the first
// match still open; the caller owns that descriptor and closes it with phone_dev_close.
int find_input_dev(void) {
  char want[65] = "";
  int nfd = phone_open_regular(kTpNameFile, O_RDONLY | O_CLOEXEC, 0);
  // Reads at most 64 of the 65 bytes, which leaves room for the terminator written at want[n].
  ssize_t n = nfd < 0 ? -1 : read(nfd, want, sizeof want - 1);
  // Saved before close(), which may overwrite errno.
  int err = errno;
  if (nfd >= 0) close(nfd);
  if (n < 0) {
    BLOGE("open '%s' \terror :%s", kTpNameFile, strerror(err));
    return -1;
  }
  want[n] = '\0';
  // Sysfs attributes end in a line end, device names do not.
  while (n > 0 && (want[n - 1] == '\n' || want[n - 1] == '\r')) want[--n] = 0;
  DIR* dir = opendir(phone_path(kInputDir));
  if (dir == nullptr) return -1;
  int found = -1;
  while (struct dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    char path[300];
    // An entry name has at most 255 bytes, so directory, slash, name and terminator need 267 of
    // the 300.
    snprintf(path, sizeof path, "%s/%s", kInputDir, e->d_name);
    int fd = phone_dev_open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char name[128] = "";
    if (phone_dev_ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0)
      name[0] = '\0';
    name[sizeof name - 1] = '\0';
    BLOGD("TP-=-name is %s", name);
    if (strcmp(name, want) == 0) {
      BLOGD("name right tp_name = %s", name);
      found = fd;
      // Leaves before the close below, which is for devices that do not match.
      break;
    }
    phone_dev_close(fd);
  }
  closedir(dir);
  return found;
}

int TouchPanel_Id(void) {
  if (!s_tp.judged.load()) s_tp.verdict.store(VERDICT_FAIL);
  s_tp.judged.store(0);
  int fd = find_input_dev();
  if (fd < 0) {
    BLOGE("brimvola [%s]: open tp dev fail", __func__);
    publish_verdict();
    return -1;
  }
  int max_x = 0;
  if (!axis_max(fd, ABS_MT_POSITION_X, &max_x)) {
    BLOGE("mmitest can not get absinfo");
    phone_dev_close(fd);
    publish_verdict();
    return 0;
  }
  phone_dev_close(fd);
  set_verdict_once(max_x > 0 ? VERDICT_PASS : VERDICT_FAIL);
  s_tp.judged.store(1);
  publish_verdict();
  result_screen();
  return skd.skd_tp_r;
}

// The test thread collects points while this one polls for keys; two points, a key, the deadline
// or a thread that gives up ends the loop.
int TouchPanel_Point(unsigned char* rsp, int rsp_size) {
  struct timespec end;
  now_plus(&end, phone_wait_ms(5000));
  brim::ui_fill_locked();
  ui_fill_screen(0, 0, 255);
  brim::gr_flip();
  brim::ui_show_title(kTitle);
  brim::gr_flip();
  s_tp.judged.store(0);
  s_tp.verdict.store(VERDICT_FAIL);
  // Must be reset here too: if the thread finds no device, p2.x stays negative and the reply is
  // the verdict byte, not points of an earlier run.
  s_tp.p1 = s_tp.p2 = {-1, -1};
  s_tp.count = 0;
  BLOGD("fb width=%d,h=%d", gr_fb_width(), gr_fb_height());

  // The queue is emptied before the thread starts, so that no key pressed
  // once the check runs is thrown away.
  ui_clear_key_queue();
  // Set before the thread starts, or its loop would end at the first test.
  s_tp.running.store(1);
  pthread_t t;
  bool started = start_thread(&t, TouchPanel_thread);
  int key = -1;
  while (s_tp.running.load() && !passed(&end)) {
    key = ui_read_key();
    if (key >= 0) break;
    usleep(6000);
  }
  s_tp.running.store(0);
  // `t` holds a thread only if the start succeeded.
  if (started) pthread_join(t, nullptr);
  BLOGD("key=0x%X", key);

  if (!s_tp.judged.load()) {
    // A verdict key outranks the touches: volume up gives retry even after two points. Without
    // one, a single touch is enough to pass.
    int v = verdict_of_key(key);
    s_tp.verdict.store(v >= 0 ? (unsigned char)v
                              : (s_tp.count > 0 ? VERDICT_PASS : VERDICT_FAIL));
  }
  s_tp.judged.store(1);
  publish_verdict();

  int count = 1;
  if (rsp_size >= 8 && s_tp.p2.x >= 0) {
    // The earlier point first, then the later one.
    const tp_point* pts[2] = {&s_tp.p1, &s_tp.p2};
    count = 0;
    for (const tp_point* p : pts) {
      // After a single touch p1 is still -1 and is skipped, leaving 4 bytes.
      if (p->x < 0) continue;
      // High byte first: x = 300 is sent as 0x01, 0x2C.
      rsp[count++] = (unsigned char)(p->x >> 8);
      rsp[count++] = (unsigned char)p->x;
      rsp[count++] = (unsigned char)(p->y >> 8);
      rsp[count++] = (unsigned char)p->y;
    }
  } else if (rsp_size >= 1) {
    rsp[0] = skd.skd_tp_r;
  }
  result_screen();
  return count;
}

int testTpStart(void) {
  s_tp.verdict.store(VERDICT_FAIL);
  s_tp.judged.store(0);
  struct timespec deadline;
  now_plus(&deadline, phone_wait_ms(20000));
  gr_tp_flag(1);
  brim::ui_fill_locked();
  // Fills the sizes and cells that tp_thread scales and marks with, so it has to come before the
  // thread starts.
  area_rectangle_init();

  ui_clear_key_queue();
  s_tp.running.store(1);
  pthread_t t;
  bool started = start_thread(&t, tp_thread);
  int key = ui_wait_key(&deadline);
  s_tp.running.store(0);
  if (started) pthread_join(t, nullptr);

  // Matters only while the grid is incomplete: then key 114 passes, and another key or the
  // deadline (-1) fails. A full grid has already fixed a pass.
  set_verdict_once(key == 114 ? VERDICT_PASS : VERDICT_FAIL);
  s_tp.judged.store(1);
  publish_verdict();

  ui_fill_screen(0, 0, 255);
  brim::gr_flip();
  brim::ui_show_title(kTitle);
  result_screen();
  BLOGD("[%s]--test result is %d", __func__, skd.skd_tp_r);
  gr_tp_flag(0);
  return key;
}

// Divides the screen into 5 columns and 11 rows and uses the border cells only. At 1080 x 1920 a
// cell is 216 x 174, and the rows end at 1914 because the division drops the remainder.
void area_rectangle_init(void) {
  s_tp.width = gr_fb_width();
  s_tp.height = gr_fb_height();
  s_tp.rect_w = s_tp.width / 5;
  s_tp.rect_h = s_tp.height / 11;
  int W = s_tp.width, H = s_tp.height, w = s_tp.rect_w, h = s_tp.rect_h;
  BLOGD("width=%d, height=%d", W, H);
  BLOGD("rect_w=%d, rect_h=%d", w, h);
  brim::ui_set_color(2);
  // Left and right columns: their verticals and row separators.
  const int columns[2][2] = {{0, w}, {W - w, W - 1}};
  for (const auto& c : columns) {
    brim::ui_draw_line_mid(c[0], 0, c[0], 11 * h);
    brim::ui_draw_line_mid(c[1], 0, c[1], 11 * h);
    for (int i = 1; i <= 11; i++)
      brim::ui_draw_line_mid(c[0], h * i, c[1], h * i);
  }
  // Top and bottom rows: their horizontals and column separators.
  brim::ui_draw_line_mid(w, 0, W - w, 0);
  brim::ui_draw_line_mid(0, h, W, h);
  brim::ui_draw_line_mid(0, 10 * h, W, 10 * h);
  brim::ui_draw_line_mid(0, 11 * h, W, 11 * h);
  for (int i = 1; i < 5; i++) {
    brim::ui_draw_line_mid(w * i, 0, w * i, h);
    brim::ui_draw_line_mid(w * i, 10 * h, w * i, 11 * h);
  }
  for (int i = 0; i < 11; i++) {
    s_tp.cells[i] = {
        {{0, h * i}, {w, h * i}, {w, h * (i + 1)}, {0, h * (i + 1)}}, false};
    s_tp.cells[11 + i] = {{{W - w, h * i},
                           {W - 1, h * i},
                           {W - 1, h * (i + 1)},
                           {W - w, h * (i + 1)}},
                          false};
  }
  for (int i = 0; i < 5; i++) {
    s_tp.cells[22 + i] = {
        {{w * i, 0}, {w * (i + 1), 0}, {w * (i + 1), h}, {w * i, h}}, false};
    s_tp.cells[27 + i] = {{{w * i, 10 * h},
                           {w * (i + 1), 10 * h},
                           {w * (i + 1), 11 * h},
                           {w * i, 11 * h}},
                          false};
  }
  // The corners overlap the columns: they start marked.
  s_tp.cells[22].marked = s_tp.cells[26].marked = true;
  s_tp.cells[27].marked = s_tp.cells[31].marked = true;
  // Matches the four marks just set, so 28 cells are left to touch.
  s_tp.rect_cnt = 4;
  brim::gr_flip();
}

// Tests the side columns first, so a touch in a corner counts for the column's cell. At 1080 x
// 1920, (500, 100) lies in neither column; 500 / 216 is 2 and y is within the top row, giving cell
// 24.
void area_rectangle_check(int x, int y) {
  int W = s_tp.width, w = s_tp.rect_w, h = s_tp.rect_h;
  // A screen under 5 pixels wide or 11 high gives a zero cell size, which would be divided by
  // below.
  if (w <= 0 || h <= 0) return;
  int cell = -1;
  if (x >= 0 && x <= w) {
    int i = y / h;
    // The sign test is needed because a small negative y also divides to 0; y = 11 * h gives row
    // 11 and is refused.
    if (y >= 0 && i <= 10) cell = i;
  } else if (x >= W - w && x < W) {
    int i = y / h;
    if (y >= 0 && i <= 10) cell = 11 + i;
  } else {
    int c = x / w;
    if (x >= 0 && c <= 4) {
      if (y >= 0 && y <= h)
        cell = 22 + c;
      else if (y >= 10 * h && y <= 11 * h)
        cell = 27 + c;
    }
  }
  // Each cell counts once, so rect_cnt cannot pass kCells.
  if (cell < 0 || s_tp.cells[cell].marked) return;
  s_tp.cells[cell].marked = true;
  brim::ui_set_color(4);
  draw_cell_outline(s_tp.cells[cell]);
  s_tp.rect_cnt++;
  BLOGD("rect_cnt=%d", s_tp.rect_cnt);
  if (s_tp.rect_cnt == kCells) {
    set_verdict_once(VERDICT_PASS);
    s_tp.judged.store(1);
  }
}

int tp_grid_count(void) {
  return s_tp.rect_cnt;
}
// An index outside the grid reads as unmarked.
int tp_grid_marked(int cell) {
  return cell >= 0 && cell < kCells && s_tp.cells[cell].marked;
}
