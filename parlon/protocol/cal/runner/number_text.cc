#include "parlon/protocol/cal/runner/number_text.h"

#include <locale.h>
#include <stdlib.h>

#include "base/logging.h"

namespace parlon {

namespace {

// Created once and never freed: it is shared by every thread.
locale_t CLocale() {
  static const locale_t c_locale =
      CHECK_NOTNULL(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0)));
  return c_locale;
}

}  // namespace

int64_t LeadingInteger(const std::string& text) {
  // strtoll_l clamps out-of-range numbers to the int64 bounds.
  return strtoll_l(text.c_str(), nullptr, 10, CLocale());
}

double LeadingDouble(const std::string& text) {
  return strtod_l(text.c_str(), nullptr, CLocale());
}

}  // namespace parlon
