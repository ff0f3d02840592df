// Collects every disagreement of one check so that a failing test shows all
// of them at once instead of stopping at the first.
#ifndef PARLON_API_TESTS_CONFORMANCE_MISMATCH_LIST_H_
#define PARLON_API_TESTS_CONFORMANCE_MISMATCH_LIST_H_

#include <ostream>
#include <string>
#include <vector>

namespace conformance {

class MismatchList {
 public:
  // Records that `where` disagrees: `what`, and the table line if known.
  void Add(const std::string& where, const std::string& what, int line = 0) {
    std::string text = where + ": " + what;
    if (line > 0) text += " (golden line " + std::to_string(line) + ")";
    items_.push_back(text);
  }
  bool empty() const { return items_.empty(); }
  const std::vector<std::string>& items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

inline std::ostream& operator<<(std::ostream& out, const MismatchList& list) {
  for (const std::string& item : list.items()) out << "\n  " << item;
  return out;
}

}  // namespace conformance

#endif  // PARLON_API_TESTS_CONFORMANCE_MISMATCH_LIST_H_
