// Reads '|'-separated test tables (one case a line, '#' comments) and makes
// messages by full type name through the generated factory.
#ifndef PARLON_API_TESTS_CONFORMANCE_TABLE_ROWS_H_
#define PARLON_API_TESTS_CONFORMANCE_TABLE_ROWS_H_

#include <google/protobuf/message.h>

#include <memory>
#include <string>
#include <vector>

namespace conformance {

struct TableRow {
  int line = 0;
  std::vector<std::string> cells;  // trimmed
};

// Rows of the table at `path`; an unreadable file gives no rows.
std::vector<TableRow> ReadTableRows(const std::string& path);

// Splits on spaces.
std::vector<std::string> Words(const std::string& text);

// A new, empty instance of the named generated message type, or null when
// the generated pool does not know the name.
std::unique_ptr<google::protobuf::Message> NewMessageOfType(
    const std::string& full_name);

}  // namespace conformance

#endif  // PARLON_API_TESTS_CONFORMANCE_TABLE_ROWS_H_
