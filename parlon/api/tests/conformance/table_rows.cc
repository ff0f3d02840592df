/*
 * Turns a text table into rows of trimmed cells and builds protobuf messages from a type name
 * known only at run time. ReadTableRows skips blank and comment lines but still counts them, so a
 * row's number matches the file. Words then splits a single cell into its parts.
 */
#include "table_rows.h"

#include <google/protobuf/descriptor.h>

#include <fstream>
#include <sstream>

namespace conformance {
namespace {

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

}  // namespace

std::vector<TableRow> ReadTableRows(const std::string& path) {
  std::vector<TableRow> rows;
  std::ifstream in(path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    TableRow row;
    row.line = number;
    size_t start = 0;
    while (true) {
      size_t bar = t.find('|', start);
      // Empty cells are kept so columns hold their positions: "a||b" gives "a", "" and "b".
      row.cells.push_back(Trim(t.substr(
          start, bar == std::string::npos ? std::string::npos : bar - start)));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

std::unique_ptr<google::protobuf::Message> NewMessageOfType(
    const std::string& full_name) {
  const google::protobuf::Descriptor* d =
      google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
          full_name);
  if (!d) return nullptr;
  const google::protobuf::Message* prototype =
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(d);
  // New() hands over ownership, so the prototype itself stays shared and unchanged.
  if (!prototype) return nullptr;
  return std::unique_ptr<google::protobuf::Message>(prototype->New());
}

}  // namespace conformance
