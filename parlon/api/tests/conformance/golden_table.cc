/*
 * Reads the golden schema's text table into a GoldenSchema. LoadGoldenSchema strips comments,
 * splits each line into words and passes them to a Reader, which picks a handler by the first
 * word. The order of rows carries meaning: rows belong to the latest file row, fields attach to
 * the current message and values to the current enum. A bad row does not stop the load; it adds an
 * entry to the schema's errors, so a caller has to look there before relying on the content.
 */
#include "golden_table.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace conformance {
namespace {

std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string word;
  while (in >> word) out.push_back(word);
  return out;
}

// The whole text must be a decimal number: "-3" is accepted, while "12x" and the empty string are
// refused and leave *value as it was.
bool ToInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0') return false;
  *value = static_cast<int>(v);
  return true;
}

// "LO-HI" with LO possibly negative.
bool ToRange(const std::string& text, int* lo, int* hi) {
  // The search starts at index 1 so that a leading minus is not taken for the separator: "-5--1"
  // splits at index 2 into -5 and -1. Equal bounds pass, and "5-3" is refused.
  size_t dash = text.find('-', 1);
  if (dash == std::string::npos) return false;
  return ToInt(text.substr(0, dash), lo) && ToInt(text.substr(dash + 1), hi) &&
         *lo <= *hi;
}

// "a.b.C" gives "a.b"; a name without a dot gives the empty string.
std::string ParentOf(const std::string& full_name) {
  size_t dot = full_name.rfind('.');
  return dot == std::string::npos ? "" : full_name.substr(0, dot);
}

// Attributes after the positional words: flag or key=value.
struct Attributes {
  std::map<std::string, std::string> values;
  // Get returns an empty string for a missing key, a bare flag and "key=" alike, so presence has
  // to be asked through Has.
  bool Has(const std::string& key) const { return values.count(key) != 0; }
  std::string Get(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? "" : it->second;
  }
};

Attributes ReadAttributes(const std::vector<std::string>& words, size_t from) {
  Attributes a;
  for (size_t i = from; i < words.size(); ++i) {
    // The first '=' splits the word, so "default=a=b" has the value "a=b". When a key is repeated,
    // the last one wins.
    size_t eq = words[i].find('=');
    if (eq == std::string::npos)
      a.values[words[i]] = "";
    else
      a.values[words[i].substr(0, eq)] = words[i].substr(eq + 1);
  }
  return a;
}

// Fills the schema it points to, which must outlive it, and remembers the current message and enum
// by name between rows. A handler that returns through Error stores nothing for that row; one that
// calls Error and carries on still stores what it has read.
class Reader {
 public:
  explicit Reader(GoldenSchema* schema) : schema_(schema) {}

  void Row(const std::vector<std::string>& w, int line) {
    // Set before dispatch, because Error puts this number into its text. The words must not be
    // empty, which the loader ensures by skipping blank lines.
    line_ = line;
    const std::string& kind = w[0];
    if (kind == "file") return File(w);
    if (kind == "import") return Import(w);
    if (kind == "message") return Message(w);
    if (kind == "field") return Field(w);
    if (kind == "enum") return Enum(w);
    if (kind == "value") return Value(w);
    if (kind == "values") return Values(w);
    if (kind == "sparse") return Sparse(w);
    if (kind == "extension") return Extension(w);
    if (kind == "census") return Census(w);
    Error("unknown row kind " + kind);
  }

 private:
  void Error(const std::string& what) {
    schema_->errors.push_back("line " + std::to_string(line_) + ": " + what);
  }

  // The pointer goes into a vector, so it must not be kept past the next file row, which may move
  // the elements.
  GoldenFile* CurrentFile() {
    if (schema_->files.empty()) {
      Error("row before any file row");
      return nullptr;
    }
    return &schema_->files.back();
  }

  void File(const std::vector<std::string>& w) {
    if (w.size() < 2) return Error("file needs a path");
    GoldenFile f;
    f.path = w[1];
    f.line = line_;
    Attributes a = ReadAttributes(w, 2);
    f.package = a.Get("package");
    f.imports_unordered = a.Get("imports") == "unordered";
    f.no_defaults = a.Has("nodefaults");
    if (f.package.empty()) Error("file without package");
    schema_->files.push_back(f);
    // Forgetting both names makes a stray field or value row after a file row an error, instead of
    // attaching it to the previous file's types.
    message_.clear();
    enum_.clear();
  }

  void Import(const std::vector<std::string>& w) {
    GoldenFile* f = CurrentFile();
    // Before any file row, CurrentFile has already reported, so such a row leaves two errors.
    if (!f || w.size() != 2) return Error("import needs one path");
    f->imports.push_back(w[1]);
  }

  void Message(const std::vector<std::string>& w) {
    GoldenFile* f = CurrentFile();
    if (!f || w.size() < 2) return Error("message needs a name");
    GoldenMessage m;
    m.full_name = w[1];
    m.file = f->path;
    m.line = line_;
    std::string parent = ParentOf(m.full_name);
    // A parent counts as a message only if its row was already read, so outer messages must come
    // before nested ones. In package p, "p.A.B" without an earlier "p.A" row is reported as
    // outside the package.
    if (schema_->messages.count(parent))
      m.parent = parent;
    else if (parent != f->package)
      Error("message outside its file's package");
    m.map_entry = ReadAttributes(w, 2).Has("map_entry");
    if (schema_->messages.count(m.full_name)) Error("duplicate message");
    schema_->messages[m.full_name] = m;
    f->messages.push_back(m.full_name);
    message_ = m.full_name;
    enum_.clear();
  }

  void Field(const std::vector<std::string>& w) {
    if (message_.empty()) return Error("field outside a message");
    if (w.size() < 5) return Error("field needs name number label type");
    GoldenField fd;
    fd.name = w[1];
    fd.line = line_;
    if (!ToInt(w[2], &fd.number)) Error("bad field number");
    fd.label = w[3];
    fd.type = w[4];
    Attributes a = ReadAttributes(w, 5);
    // The flag is kept apart from the text because "default=" declares an empty default, which the
    // text alone could not tell from none.
    fd.has_default = a.Has("default");
    fd.default_value = a.Get("default");
    fd.declared = a.Has("declared");
    fd.no_default = a.Has("nodefault");
    fd.oneof = a.Get("oneof");
    fd.packed = a.Has("packed");
    fd.deprecated = a.Has("deprecated");
    if (fd.declared && !fd.has_default) Error("declared without default");
    // message_ is set right after its map entry is stored, so this lookup finds an existing
    // message and does not create one.
    schema_->messages[message_].fields.push_back(fd);
  }

  void Enum(const std::vector<std::string>& w) {
    GoldenFile* f = CurrentFile();
    if (!f || w.size() < 2) return Error("enum needs a name");
    GoldenEnum e;
    e.full_name = w[1];
    e.file = f->path;
    e.line = line_;
    std::string parent = ParentOf(e.full_name);
    if (schema_->messages.count(parent))
      e.parent = parent;
    else if (parent != f->package)
      Error("enum outside its file's package");
    Attributes a = ReadAttributes(w, 2);
    std::string order = a.Get("order");
    // "other" sets both flags and "free" just the first, so code that tests order_free covers both
    // cases.
    e.order_free = order == "free" || order == "other";
    e.order_other = order == "other";
    e.first = a.Get("first");
    e.twin = a.Get("twin");
    if (e.order_free && e.first.empty() && e.twin.empty())
      Error("free-order enum needs first=");
    if (schema_->enums.count(e.full_name)) Error("duplicate enum");
    schema_->enums[e.full_name] = e;
    f->enums.push_back(e.full_name);
    // message_ is left alone, so field rows after a nested enum still attach to the enclosing
    // message. A message row, in contrast, ends the current enum.
    enum_ = e.full_name;
  }

  GoldenEnum* CurrentEnum() {
    if (enum_.empty()) {
      Error("value outside an enum");
      return nullptr;
    }
    return &schema_->enums[enum_];
  }

  void Value(const std::vector<std::string>& w) {
    GoldenEnum* e = CurrentEnum();
    if (!e || w.size() != 3) return Error("value needs name and number");
    GoldenEnumValue v;
    v.name = w[1];
    if (!ToInt(w[2], &v.number)) Error("bad value number");
    e->values.push_back(v);
  }

  void Values(const std::vector<std::string>& w) {
    GoldenEnum* e = CurrentEnum();
    int lo = 0, hi = 0;
    if (!e || w.size() != 3 || w[1] != kChosen || !ToRange(w[2], &lo, &hi))
      return Error("values needs * LO-HI");
    // The range is expanded into single values that all carry kChosen as their name: 3-5 adds 3, 4
    // and 5.
    for (int n = lo; n <= hi; ++n) e->values.push_back({kChosen, n});
  }

  void Sparse(const std::vector<std::string>& w) {
    GoldenEnum* e = CurrentEnum();
    GoldenSparseBlock b;
    if (!e || w.size() != 4 || w[1] != kChosen || !ToRange(w[2], &b.lo, &b.hi))
      return Error("sparse needs * LO-HI count=N");
    // A missing count reads as an empty string, which ToInt refuses, so it ends in the same error
    // as count=1. Unlike a values row, the block stays a range with a count and is not expanded.
    if (!ToInt(ReadAttributes(w, 3).Get("count"), &b.count) || b.count < 2)
      return Error("sparse needs count=N, N >= 2");
    e->sparse.push_back(b);
  }

  void Extension(const std::vector<std::string>& w) {
    GoldenFile* f = CurrentFile();
    // Beyond the four positional words at least one attribute is required, since the extendee is
    // given as one.
    if (!f || w.size() < 6)
      return Error("extension needs name number label type");
    GoldenExtension x;
    x.full_name = w[1];
    x.file = f->path;
    x.line = line_;
    // With kChosen in place of a number, x.number keeps its initial value and no error is raised.
    if (w[2] != kChosen && !ToInt(w[2], &x.number))
      Error("bad extension number");
    x.label = w[3];
    x.type = w[4];
    Attributes a = ReadAttributes(w, 5);
    x.extendee = a.Get("extendee");
    x.has_default = a.Has("default");
    x.default_value = a.Get("default");
    x.deprecated = a.Has("deprecated");
    if (a.Has("index") && !ToInt(a.Get("index"), &x.index)) Error("bad index");
    if (x.extendee.empty()) Error("extension without extendee");
    f->extensions.push_back(x);
    // An extension row ends the current message and enum, so field or value rows directly after it
    // are reported.
    message_.clear();
    enum_.clear();
  }

  void Census(const std::vector<std::string>& w) {
    int n = 0;
    if (w.size() != 3 || !ToInt(w[2], &n))
      return Error("census needs OPTIONS N");
    // A second census row for the same name replaces the first count.
    schema_->census[w[1]] = n;
  }

  GoldenSchema* schema_;
  int line_ = 0;
  std::string message_;  // message that field rows attach to
  std::string enum_;     // enum that value rows attach to
};

}  // namespace

GoldenSchema LoadGoldenSchema(const std::string& path) {
  GoldenSchema schema;
  std::ifstream in(path);
  if (!in) {
    // A file that cannot be opened gives a schema with this one error and no content.
    schema.errors.push_back("cannot open " + path);
    return schema;
  }
  Reader reader(&schema);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the numbers in errors match the file.
    ++number;
    size_t hash = line.find('#');
    // A '#' starts a comment only at the start of a word (first=#0 is data).
    if (hash != std::string::npos && (hash == 0 || line[hash - 1] == ' '))
      line = line.substr(0, hash);
    std::vector<std::string> words = Tokens(line);
    if (!words.empty()) reader.Row(words, number);
  }
  return schema;
}

const GoldenSchema& Golden() {
  // Loaded on the first call and shared afterwards. The object is never deleted, so references to
  // it stay valid while other statics are destroyed at exit.
  static const GoldenSchema* schema = new GoldenSchema(
      LoadGoldenSchema(CONFORMANCE_DATA_DIR "/golden_schema.txt"));
  return *schema;
}

void SplitType(const std::string& type, std::string* kind, std::string* name) {
  // "enum:p.E" gives "enum" and "p.E"; text without a colon, such as "int32", gives "scalar" and
  // the text itself.
  size_t colon = type.find(':');
  if (colon == std::string::npos) {
    *kind = "scalar";
    *name = type;
  } else {
    *kind = type.substr(0, colon);
    *name = type.substr(colon + 1);
  }
}

}  // namespace conformance
