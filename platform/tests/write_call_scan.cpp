/*
 * Searches C++ text with regular expressions for calls that write to the file system, and picks
 * the sources that search applies to. Comments are stripped first, then four patterns run over
 * what remains; member calls, calls in another namespace and opens without a writing flag or mode
 * are dropped. The surviving hits carry line numbers that are looked up in the unstripped text,
 * because stripping takes the host-write marker away. Both texts must therefore number their lines
 * alike.
 */
#include "write_call_scan.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

namespace {

// Calls that change the file system whatever their arguments.
const char* const kChangingCalls =
    "creat|rename|renameat|renameat2|unlink|unlinkat|remove|rmdir|mkdir|"
    "mkdirat|symlink|symlinkat|link|linkat|chmod|fchmodat|chown|lchown|"
    "fchownat|truncate|mkfifo|mkfifoat|mknod|mknodat|bind";

// A member call (x.remove(), p->open()) or one of another namespace
// (std::remove()) is no system call; ::unlink() is.
bool is_system_call(const std::string& code, size_t pos) {
  if (pos >= 1 && code[pos - 1] == '.') return false;
  if (pos >= 2 && code[pos - 1] == '>' && code[pos - 2] == '-') return false;
  // Two colons mean the global scope only when no identifier precedes them: in `std::remove` the
  // character at pos - 3 is `d`, so the call is rejected, while `= ::open` has a space there.
  if (pos >= 2 && code[pos - 1] == ':' && code[pos - 2] == ':')
    return pos < 3 ||
           !(isalnum((unsigned char)code[pos - 3]) || code[pos - 3] == '_');
  return true;
}

// The text from `pos` to the end of the statement.
std::string statement_at(const std::string& code, size_t pos) {
  size_t end = code.find(';', pos);
  return code.substr(pos, end == std::string::npos ? end : end - pos);
}

}  // namespace

std::vector<PathLiteralHit> scan_write_calls(const std::string& source) {
  const std::string code = strip_comments(source);
  // The leading \b keeps `phone_unlink(` from matching, because the underscore before `unlink` is
  // a word character.
  static const std::regex changing("\\b(?:" + std::string(kChangingCalls) +
                                   ")\\s*\\(");
  static const std::regex opening("\\b(?:open|open64|openat|openat64)\\s*\\(");
  static const std::regex fopening("\\b(?:fopen|fopen64|freopen)\\s*\\(");
  static const std::regex stream("\\bofstream\\b");
  static const std::regex write_flag(
      "\\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND)\\b");
  static const std::regex write_mode(",\\s*\"[^\"]*[wa+][^\"]*\"\\s*\\)");

  std::vector<PathLiteralHit> hits;
  auto add = [&](const std::smatch& m, size_t pos) {
    hits.push_back({source_line_of(code, pos), m.str()});
  };
  for (const std::regex* re : {&changing, &opening, &fopening, &stream})
    for (std::sregex_iterator it(code.begin(), code.end(), *re), end; it != end;
         ++it) {
      size_t pos = (size_t)it->position();
      // ofstream skips the prefix test, which would reject the usual `std::ofstream`.
      if (re != &stream && !is_system_call(code, pos)) continue;
      std::string rest = statement_at(code, pos);
      if (re == &opening && !std::regex_search(rest, write_flag)) continue;
      if (re == &fopening && !std::regex_search(rest, write_mode)) continue;
      add(*it, pos);
    }
  // A call that says why it writes outside the root (on its line or the
  // line before) is allowed.
  std::vector<std::string> lines;
  std::stringstream in(source);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  auto says_why = [&](int line) {
    return line >= 1 && line <= (int)lines.size() &&
           lines[line - 1].find("host-write:") != std::string::npos;
  };
  hits.erase(std::remove_if(hits.begin(), hits.end(),
                            [&](const PathLiteralHit& h) {
                              return says_why(h.line) || says_why(h.line - 1);
                            }),
             hits.end());
  // Hits arrive grouped by pattern; sorting puts them back in source order.
  std::sort(hits.begin(), hits.end(),
            [](const PathLiteralHit& a, const PathLiteralHit& b) {
              return a.line < b.line;
            });
  return hits;
}

// Helper names are spelled relative to `top`, so each path is made relative before the lookup. A
// helper that moves no longer matches its entry and is listed like other sources.
std::vector<std::string> writing_sources(const std::string& top) {
  // The helpers that do the writing beneath the root.
  static const std::set<std::string> helpers = {
      "platform/src/beneath.cpp", "platform/src/root_files.cpp",
      "platform/src/replace_file.cpp", "platform/src/file_create.cpp"};
  std::vector<std::string> files;
  for (const std::string& file :
       source_files(top, {"scripts", "cmake", ".git", ".ci", "third_party"},
                    {"tests", "testing", "bench", "fuzz"}))
    if (!helpers.count(std::filesystem::relative(file, top).string()))
      files.push_back(file);
  return files;
}
