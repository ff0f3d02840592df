/*
 * Holds the non-template part of the comparison CHECKs: it assembles the failure text piece by
 * piece in one stream, and its int overloads return null before any text is built when the
 * comparison holds.
 */
#include "base/check_op.h"

namespace base {

CheckOpMessageBuilder::CheckOpMessageBuilder(const char* exprtext) {
  stream_ << exprtext << " (";
}

std::ostream* CheckOpMessageBuilder::ForVar2() {
  stream_ << " vs. ";
  return &stream_;
}

std::string* CheckOpMessageBuilder::NewString() {
  stream_ << ")";
  return new std::string(stream_.str());
}

}  // namespace base

namespace base_logging {

std::string* Check_LTImpl(int v1, int v2, const char* exprtext) {
  if (v1 < v2) return nullptr;
  return MakeCheckOpString(v1, v2, exprtext);
}

std::string* Check_LTImpl(int v1, unsigned int v2, const char* exprtext) {
  if (internal::SafeLess(v1, v2)) return nullptr;
  return MakeCheckOpString(v1, v2, exprtext);
}

std::string* Check_LEImpl(int v1, int v2, const char* exprtext) {
  if (v1 <= v2) return nullptr;
  return MakeCheckOpString(v1, v2, exprtext);
}

std::string* Check_LEImpl(int v1, unsigned int v2, const char* exprtext) {
  // Tests v1 <= v2 as "not v2 < v1": for 7 and 6u, 6 < 7 is true, so the failure text is built.
  if (!internal::SafeLess(v2, v1)) return nullptr;
  return MakeCheckOpString(v1, v2, exprtext);
}

}  // namespace base_logging
