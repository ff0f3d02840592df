// Recording what ui_show_text is given (row, colour, text), for tests that
// check what a screen says. One recorder at a time.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/text_ui.h"

struct shown_text {
  int row;
  int color;
  std::string text;
};

class TextRecord {
 public:
  TextRecord() {
    clear();
    ui_set_text_observer(&TextRecord::on_text);
  }
  ~TextRecord() { ui_set_text_observer(nullptr); }
  TextRecord(const TextRecord&) = delete;
  TextRecord& operator=(const TextRecord&) = delete;

  std::vector<shown_text> texts() const {
    std::lock_guard<std::mutex> lock(mutex());
    return record();
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex());
    record().clear();
  }
  // The texts alone, in order.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const shown_text& t : texts()) out.push_back(t.text);
    return out;
  }
  // The first text shown at `row` ("" when none).
  shown_text at_row(int row) const {
    for (const shown_text& t : texts())
      if (t.row == row) return t;
    return {row, -2, ""};
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<shown_text>& record() {
    static std::vector<shown_text> r;
    return r;
  }
  static void on_text(int row, int, int color, const char* text) {
    std::lock_guard<std::mutex> lock(mutex());
    record().push_back({row, color, text});
  }
};
