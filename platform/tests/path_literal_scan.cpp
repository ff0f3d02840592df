/*
 * Finds file calls that take an absolute path literal by running regular expressions over the
 * text, and lists the source files to run them on. A scan first blanks the comments, then collects
 * the names bound to such literals, and builds its patterns from both. Blanking keeps the length
 * and the line breaks, so a match position in the blanked copy still gives the right line of the
 * source.
 */
#include "path_literal_scan.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

namespace {

// Calls whose first or second argument is a path.
const char* const kFileCalls =
    "open|open64|openat|openat64|creat|fopen|fopen64|freopen|opendir|scandir|"
    "stat|stat64|lstat|lstat64|fstatat|statfs|statvfs|access|faccessat|"
    "euidaccess|"
    "mkdir|mkdirat|rmdir|unlink|unlinkat|remove|rename|renameat|link|symlink|"
    "readlink|realpath|truncate|chmod|fchmodat|chown|lchown|fchownat|utime|"
    "utimes|"
    "mkfifo|mknod|chdir|nftw|ftw|glob|inotify_add_watch|dlopen|load_file|fs_"
    "mkdirs";

// Names bound to an absolute path literal in this file: #define NAME "/..."
// or a constant NAME = "/..." / NAME[] = "/...".
std::set<std::string> path_constants(const std::string& code) {
  static const std::regex def(R"re(#\s*define\s+(\w+)\s+"/)re");
  // The brackets are optional, so `kDev[] = "/dev/x"` and `kDev = "/dev/x"` both bind kDev. The
  // match ends at the first slash: the rest of the value plays no part.
  static const std::regex constant(
      R"re(\b(\w+)\s*(?:\[\s*\w*\s*\])?\s*=\s*"/)re");
  std::set<std::string> names;
  for (const std::regex* re : {&def, &constant})
    for (std::sregex_iterator it(code.begin(), code.end(), *re), end; it != end;
         ++it)
      names.insert((*it)[1]);
  return names;
}

}  // namespace

// Walks the text once with a small state machine and overwrites comment characters in a copy.
// Tracking strings and character constants keeps a `//` inside quotes from being taken for a
// comment.
std::string strip_comments(const std::string& s) {
  std::string out = s;
  enum { CODE, LINE, BLOCK, STR, CHR } state = CODE;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i], n = i + 1 < s.size() ? s[i + 1] : '\0';
    switch (state) {
      case CODE:
        if (c == '/' && n == '/')
          state = LINE, out[i] = ' ';
        else if (c == '/' && n == '*')
          state = BLOCK, out[i] = ' ';
        else if (c == '"')
          state = STR;
        else if (c == '\'')
          state = CHR;
        break;
      case LINE:
        if (c == '\n')
          state = CODE;
        else
          out[i] = ' ';
        break;
      case BLOCK:
        if (c == '*' && n == '/') {
          out[i] = out[i + 1] = ' ';
          // Steps over the closing slash, which in CODE could pair with a following `/` or `*` and
          // open a comment that is not there.
          i++;
          state = CODE;
        } else if (c != '\n')
          out[i] = ' ';
        break;
      case STR:
      case CHR:
        // The escaped character is skipped, so `\"` does not end the string.
        if (c == '\\')
          i++;
        else if ((state == STR && c == '"') || (state == CHR && c == '\''))
          state = CODE;
        break;
    }
  }
  return out;
}

int source_line_of(const std::string& code, size_t pos) {
  return 1 + (int)std::count(code.begin(), code.begin() + (long)pos, '\n');
}

std::vector<PathLiteralHit> scan_path_literals(const std::string& source) {
  const std::string code = strip_comments(source);
  // Grows into an alternation such as `"/|PCBA_FILE\b`. The `\b` keeps PCBA_FILE from matching
  // inside PCBA_FILE2, and names made of `\w` need no escaping.
  std::string path_arg = "\"/";
  for (const std::string& name : path_constants(code))
    path_arg += "|" + name + "\\b";
  // A path argument, first or after one argument without nested calls.
  const std::string arg = "(?:" + path_arg + ")";
  // The skipped first argument may hold no quote or parenthesis. So `openat(dirfd, "/x"` matches,
  // while `open(phone_path("/x")` does not. The leading `\b` keeps `mkdir` from matching inside a
  // longer name.
  const std::regex call("\\b(?:" + std::string(kFileCalls) +
                        ")\\s*\\(\\s*(?:[^,()\"]*,\\s*)?" + arg);
  // The variable name is optional, which covers both `ifstream in("/x")` and `ifstream("/x")`.
  const std::regex stream("\\b(?:i|o)?fstream\\b(?:\\s+\\w+)?\\s*[({]\\s*" +
                          arg);
  const std::regex stream_open("\\.open\\s*\\(\\s*" + arg);

  std::vector<PathLiteralHit> hits;
  for (const std::regex* re : {&call, &stream, &stream_open})
    for (std::sregex_iterator it(code.begin(), code.end(), *re), end; it != end;
         ++it)
      hits.push_back({source_line_of(code, (size_t)it->position()), it->str()});
  // Hits come grouped by pattern; sorting puts them in source order. Hits on the same line may end
  // up in either order.
  std::sort(hits.begin(), hits.end(),
            [](const PathLiteralHit& a, const PathLiteralHit& b) {
              return a.line < b.line;
            });
  return hits;
}

std::vector<std::string> source_files(
    const std::string& top, const std::set<std::string>& skipped_top,
    const std::set<std::string>& skipped_any) {
  namespace fs = std::filesystem;
  static const std::set<std::string> extensions = {".c", ".cc", ".cpp", ".cxx",
                                                   ".h", ".hh", ".hpp"};
  std::vector<std::string> files;
  fs::recursive_directory_iterator it(top), end;
  for (; it != end; ++it) {
    const fs::path& p = it->path();
    std::string name = p.filename().string();
    if (it->is_directory()) {
      bool top_level = it.depth() == 0;
      // `rfind(..., 0) == 0` is a prefix test, so `build-x` directly under `top` is left out, but
      // `src/build` is not.
      if ((top_level &&
           (skipped_top.count(name) || name.rfind("build", 0) == 0)) ||
          skipped_any.count(name))
        it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && extensions.count(p.extension().string()))
      files.push_back(p.string());
  }
  // Folder iteration has no fixed order; sorting makes reports repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> product_sources(const std::string& top) {
  return source_files(top,
                      {"platform", "sim", "scripts", "cmake", ".git", ".ci"},
                      {"tests", "testing", "bench"});
}
