#include "util/task/statusor.h"

#include "base/logging.h"

namespace util {
namespace internal_statusor {
namespace {

// Both records name a fixed place, so that their first words stay the
// same when this file is edited and log readers can match them.
constexpr char kRecordFile[] = "statusor.cc";
constexpr int kInvalidCtorArgLine = 15;
constexpr int kCrashLine = 21;

}  // namespace

Status HandleInvalidStatusCtorArg() {
  static const char kMessage[] =
      "An OK status is not a valid constructor argument to StatusOr<T>";
  base_logging::LogMessage(kRecordFile, kInvalidCtorArgLine,
                           base_logging::ERROR)
          .stream()
      << kMessage;
  return InternalError(kMessage);
}

void Crash(const Status& status) {
  base_logging::LogMessageFatal(kRecordFile, kCrashLine).stream()
      << "Attempting to fetch value instead of handling error "
      << status.ToString();
  // LogMessageFatal's destructor does not return.
}

}  // namespace internal_statusor
}  // namespace util
