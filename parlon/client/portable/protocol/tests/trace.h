// Compact lines of a recorded callback trace for the engine's tests.
#ifndef PARLON_CLIENT_PORTABLE_PROTOCOL_TESTS_TRACE_H_
#define PARLON_CLIENT_PORTABLE_PROTOCOL_TESTS_TRACE_H_

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parlon/client/portable/protocol/testing/recording_processor_callback.h"

namespace parlon_client {

// One line per call: "debug <tag> <first line of text>", "error <first
// line>", "perform <key> <id> <op name> <data>", "send <short delta>" and
// the recorder's own text for the rest.
inline std::vector<std::string> Trace(const RecordingProcessorCallback& cb) {
  std::vector<std::string> lines;
  auto first_line = [](const std::string& text) {
    return text.substr(0, text.find('\n'));
  };
  for (const RecordedCall& call : cb.calls()) {
    if (call.method == "LogDebug") {
      lines.push_back("debug " + call.args[0] + " " + first_line(call.args[1]));
    } else if (call.method == "LogError") {
      lines.push_back("error " + first_line(call.args[0]));
    } else if (call.method == "PerformClientOperation") {
      lines.push_back("perform " + call.args[0] + " " + call.args[1] + " " +
                      call.client_op.client_op_name() + " " + call.args[2]);
    } else if (call.method == "SendToParlonServer") {
      lines.push_back("send " + call.delta.ShortDebugString());
    } else {
      lines.push_back(call.ToString());
    }
  }
  return lines;
}

template <typename T>
T Parse(const std::string& text) {
  T message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message))
      << text;
  return message;
}

}  // namespace parlon_client

#endif  // PARLON_CLIENT_PORTABLE_PROTOCOL_TESTS_TRACE_H_
