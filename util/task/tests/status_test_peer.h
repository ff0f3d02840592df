// Looks inside a util::Status to check its word and record sharing.
#ifndef UTIL_TASK_TESTS_STATUS_TEST_PEER_H_
#define UTIL_TASK_TESTS_STATUS_TEST_PEER_H_

#include <cstdint>

#include "util/task/status.h"

namespace util {

class StatusTestPeer {
 public:
  static uintptr_t Word(const Status& s) { return s.word_; }
  static bool IsRecord(const Status& s) { return Status::IsRep(s.word_); }
  static const Status::Rep* Record(const Status& s) {
    return IsRecord(s) ? Status::ToRep(s.word_) : nullptr;
  }
  // The record's reference count; 0 for OK and inline statuses.
  static uint32_t RefCount(const Status& s) {
    return IsRecord(s) ? Status::ToRep(s.word_)->ref.load() : 0;
  }
};

}  // namespace util

#endif  // UTIL_TASK_TESTS_STATUS_TEST_PEER_H_
