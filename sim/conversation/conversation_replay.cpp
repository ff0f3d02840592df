// conversation-replay SCRIPT: feeds a conversation processor the steps of
// a script and prints every callback it makes, one line each.
//
// A script is a list of steps; each starts with a line "> COMMAND ARGS" and
// takes the protobuf text-format lines that follow, up to the next step, as
// its message. Lines starting with "#" are comments.
//
//   > server                 a ConversationDelta from the server
//   > user [new]             a ClientInteraction from the user
//   > result KEY ID          a ClientInteraction answering interaction ID
//   > answer OPNAME          from now on, answer every client operation
//                            OPNAME with this ClientInteraction (after the
//                            step that started it)
//   > initialized true|false what the JavaScript runner reports
//   > js-init [ERROR...]     the runner finished loading (or failed)
//   > js-result [ID]         a JwnResult, handed over Base64-encoded, for
//                            execution ID (by default the last run's)
//   > js-error TEXT...       the last run failed with TEXT
//   > cancel                 the user cancels the conversation
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/text_format.h>

#include <absl/strings/escaping.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "parlon/api/core_types/ui/jwn_result.pb.h"
#include "parlon/client/portable/protocol/processor.h"

namespace {

using parlon::api::ClientInteraction;
using parlon::api::ConversationDelta;

// Prints each call and queues the scripted answers to client operations.
class PrintingCallback : public parlon_client::ProcessorCallback {
 public:
  struct Answer {
    std::string key;
    int id;
    ClientInteraction result;
  };

  void PerformClientOperation(const std::string& key, int id,
                              const parlon::api::ClientOp& op, const char* data,
                              unsigned size) const override {
    Print("performClientOperation(" + key + ", " + std::to_string(id) + ", {" +
          op.ShortDebugString() + "}, \"" +
          std::string(data == nullptr ? "" : data, size) + "\")");
    auto answer = answers_.find(op.client_op_name());
    if (answer != answers_.end()) {
      queue_.push_back(Answer{key, id, answer->second});
    }
  }
  void SendToParlonServer(const ConversationDelta& delta) const override {
    Print("sendToParlonServer({" + delta.ShortDebugString() + "})");
  }
  void LogError(const std::string& text) const override {
    Print("logError(" + text + ")");
  }
  void LogDebug(const std::string& tag,
                const std::string& text) const override {
    Print("logDebug(" + tag + ", " + text + ")");
  }
  void OnDeltaProcessed(const std::string& event_id) const override {
    Print("onDeltaProcessed(" + event_id + ")");
  }
  void OnDeltaReceived(const std::string& event_id) const override {
    Print("onDeltaReceived(" + event_id + ")");
  }
  bool IsInitialized() const override {
    Print(std::string("isInitialized() = ") +
          (initialized_ ? "true" : "false"));
    return initialized_;
  }
  void Initialize(const std::string& script) const override {
    Print("initialize(\"" + script + "\")");
  }
  void Run(const std::string& id, const std::string& script) const override {
    Print("run(" + id + ", " + script + ")");
    last_run_id_ = id;
  }
  const std::string& last_run_id() const { return last_run_id_; }

  void set_initialized(bool initialized) { initialized_ = initialized; }
  void AddAnswer(const std::string& op_name, const ClientInteraction& result) {
    answers_[op_name] = result;
  }
  bool NextAnswer(Answer* answer) {
    if (queue_.empty()) return false;
    *answer = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }

 private:
  // Multi-line texts are indented under their call.
  static void Print(const std::string& line) {
    std::string out;
    for (char c : line) {
      out += c;
      if (c == '\n') out += "    ";
    }
    std::cout << out << "\n";
  }

  bool initialized_ = false;
  mutable std::string last_run_id_;
  std::map<std::string, ClientInteraction> answers_;
  mutable std::deque<Answer> queue_;
};

struct Step {
  int line;
  std::vector<std::string> words;
  std::string body;
};

bool ReadSteps(std::istream& in, std::vector<Step>* steps) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("#", 0) == 0) continue;
    if (line.rfind(">", 0) == 0) {
      Step step;
      step.line = number;
      std::istringstream words(line.substr(1));
      std::string word;
      while (words >> word) step.words.push_back(word);
      if (step.words.empty()) {
        std::cerr << "line " << number << ": empty step\n";
        return false;
      }
      steps->push_back(std::move(step));
    } else if (!steps->empty()) {
      steps->back().body += line + "\n";
    } else if (line.find_first_not_of(" \t") != std::string::npos) {
      std::cerr << "line " << number << ": text before the first step\n";
      return false;
    }
  }
  return true;
}

template <typename T>
bool ParseBody(const Step& step, T* message) {
  if (google::protobuf::TextFormat::ParseFromString(step.body, message)) {
    return true;
  }
  std::cerr << "line " << step.line << ": bad " << T::descriptor()->name()
            << " text\n";
  return false;
}

std::string Rest(const Step& step, size_t from) {
  std::string text;
  for (size_t i = from; i < step.words.size(); ++i) {
    if (i > from) text += " ";
    text += step.words[i];
  }
  return text;
}

bool RunStep(const Step& step, parlon_client::Processor* processor,
             PrintingCallback* cb) {
  const std::string& command = step.words[0];
  const size_t args = step.words.size() - 1;
  std::cout << "== " << Rest(step, 0) << "\n";
  if (command == "server" && args == 0) {
    ConversationDelta delta;
    if (!ParseBody(step, &delta)) return false;
    processor->ProcessDeltaFromParlon(delta, *cb);
  } else if (command == "user" && args <= 1) {
    ClientInteraction ci;
    if (!ParseBody(step, &ci)) return false;
    processor->ProcessInteractionFromUser(
        ci, args == 1 && step.words[1] == "new", *cb);
  } else if (command == "result" && args == 2) {
    ClientInteraction ci;
    if (!ParseBody(step, &ci)) return false;
    processor->ProcessInteractionFromUser(
        step.words[1], std::atoi(step.words[2].c_str()), ci, *cb);
  } else if (command == "answer" && args == 1) {
    ClientInteraction ci;
    if (!ParseBody(step, &ci)) return false;
    cb->AddAnswer(step.words[1], ci);
  } else if (command == "initialized" && args == 1) {
    cb->set_initialized(step.words[1] == "true");
  } else if (command == "js-init") {
    processor->OnInitializationDone(Rest(step, 1), *cb);
  } else if (command == "js-result" && args <= 1) {
    parlon::api::core_types::JwnResult result;
    if (!ParseBody(step, &result)) return false;
    processor->OnJavascriptResult(
        args == 1 ? step.words[1] : cb->last_run_id(),
        absl::Base64Escape(result.SerializeAsString()), "", *cb);
  } else if (command == "js-error" && args >= 1) {
    processor->OnJavascriptResult(cb->last_run_id(), "", Rest(step, 1), *cb);
  } else if (command == "cancel" && args == 0) {
    processor->CancelConversation(*cb);
  } else {
    std::cerr << "line " << step.line << ": unknown step \"" << Rest(step, 0)
              << "\"\n";
    return false;
  }
  // Scripted answers to the operations this step started, oldest first.
  PrintingCallback::Answer answer;
  while (cb->NextAnswer(&answer)) {
    std::cout << "== answer " << answer.key << " " << answer.id << "\n";
    processor->ProcessInteractionFromUser(answer.key, answer.id, answer.result,
                                          *cb);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: conversation-replay SCRIPT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  // The scripts use the schema's deprecated fields freely: no warnings.
  google::protobuf::SetLogHandler(nullptr);
  std::vector<Step> steps;
  if (!ReadSteps(in, &steps)) return 2;
  parlon_client::Processor processor;
  PrintingCallback cb;
  for (const Step& step : steps) {
    if (!RunStep(step, &processor, &cb)) return 1;
  }
  return 0;
}
