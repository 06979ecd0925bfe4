// The profile file engine. The file is held as its lines, grouped by
// section, each line with its own line ending, so that writing it back
// reproduces every line that no write touched byte for byte.
#include "lib/ini/IniFile.h"
#include "lib/codepage/CodePage.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ini {
namespace {

const char kNewLine[] = "\r\n";  // lines that the engine adds
const char kBom[] = "\xEF\xBB\xBF";
constexpr std::size_t kBomSize = sizeof kBom - 1;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// Names are compared as the system compares them for our purposes: ASCII
// letters without regard to case, every other byte as it is.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A value, key or section name is one line; whatever follows a line break
// in it would turn into lines of its own.
std::string_view OneLine(std::string_view s) {
  const auto cut = s.find_first_of("\r\n");
  return cut == std::string_view::npos ? s : s.substr(0, cut);
}

enum class Kind { Blank, Comment, Header, Key, Other };

struct Classified {
  Kind kind = Kind::Other;
  std::string_view name;  // section or key name, trimmed
  std::size_t equals = 0; // position of '=' in a key line
};

Classified Classify(std::string_view text) {
  Classified c;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i == text.size()) {
    c.kind = Kind::Blank;
    return c;
  }
  if (text[i] == ';') {
    c.kind = Kind::Comment;
    return c;
  }
  if (text[i] == '[') {
    std::string_view rest = text.substr(i + 1);
    const auto close = rest.find(']');
    if (close != std::string_view::npos) rest = rest.substr(0, close);
    c.kind = Kind::Header;
    c.name = Trim(rest);
    return c;
  }
  const auto eq = text.find('=', i);
  if (eq == std::string_view::npos) return c;  // Kind::Other
  c.kind = Kind::Key;
  c.name = Trim(text.substr(i, eq - i));
  c.equals = eq;
  return c;
}

// One line of the file. What kind of line it is, and where a key's name and
// its '=' stand, is worked out once: a write changes only what follows the
// '=', which changes neither.
struct Line {
  std::string text;  // without its line ending
  std::string eol;   // "\r\n", "\n", "\r", or "" for a last line without one
  Kind kind = Kind::Other;
  std::size_t nameAt = 0, nameSize = 0;  // a key's name within text
  std::size_t equals = 0;

  Line(std::string t, std::string e, std::size_t skip = 0) : text(std::move(t)), eol(std::move(e)) {
    const std::string_view view(text);
    const Classified c = Classify(view.substr(skip));
    kind = c.kind;
    if (kind == Kind::Key) {
      nameAt = static_cast<std::size_t>(c.name.data() - view.data());
      nameSize = c.name.size();
      equals = c.equals + skip;
    }
  }
  std::string_view KeyName() const { return std::string_view(text).substr(nameAt, nameSize); }
};

struct Section {
  bool hasHeader = false;  // false only for the lines before the first header
  std::vector<Line> lines; // the header line first, when there is one

  // Index of the first line that holds the key, or 0 (the header) when none.
  std::size_t Find(std::string_view key) const {
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].kind == Kind::Key && SameName(lines[i].KeyName(), key)) return i;
    }
    return 0;
  }

  // Where a new key goes: after the section's last line that is neither
  // blank nor a comment, so that blank lines and comments which lead into
  // the next section stay in front of it.
  std::size_t InsertAfter() const {
    for (std::size_t i = lines.size(); i-- > 1;) {
      const Kind k = lines[i].kind;
      if (k != Kind::Blank && k != Kind::Comment) return i;
    }
    return 0;
  }
};

}  // namespace

struct IniFile::Doc {
  std::string original;     // the bytes as read; empty for a missing file
  bool unreadable = false;  // there is a file, but it could not be read
  bool probed = false;
  bool writable = false;
  bool modified = false;    // some write changed or added a line
  std::vector<Section> sections;  // sections[0] holds the lines before the first header
  std::unordered_map<std::string, std::size_t> index;  // lower-case name -> first section

  void Parse(const std::string& bytes) {
    sections.assign(1, Section{});
    // A UTF-8 byte order mark is kept but does not hide a first section.
    const std::size_t bom = bytes.compare(0, kBomSize, kBom) == 0 ? kBomSize : 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      std::size_t end = pos;
      while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
      std::size_t next = end;
      if (next < bytes.size()) {
        next += (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n') ? 2 : 1;
      }
      const std::size_t skip = pos == 0 ? bom : 0;
      Line line(bytes.substr(pos, end - pos), bytes.substr(end, next - end), skip);
      if (line.kind == Kind::Header) {
        Section s;
        s.hasHeader = true;
        s.lines.push_back(std::move(line));
        sections.push_back(std::move(s));
      } else {
        sections.back().lines.push_back(std::move(line));
      }
      pos = next;
    }
    Reindex();
  }

  // The name that a section's header gives, past the byte order mark.
  static std::string_view HeaderName(const Section& s) {
    std::string_view header = s.lines.front().text;
    if (header.compare(0, kBomSize, kBom) == 0) header.remove_prefix(kBomSize);
    return Classify(header).name;
  }

  void Reindex() {
    index.clear();
    for (std::size_t i = 1; i < sections.size(); ++i)
      index.emplace(LowerCase(HeaderName(sections[i])), i);  // the first one wins
  }

  // Returns true when a section was there.
  bool Erase(std::string_view name) {
    // The byte order mark stands on the file's first line; when that line
    // goes, the mark stays in front of the first line that is left.
    const bool bomFirst = sections[0].lines.empty() && sections.size() > 1 &&
                          sections[1].lines.front().text.compare(0, kBomSize, kBom) == 0;
    const auto gone = std::remove_if(sections.begin() + 1, sections.end(),
                                     [&](const Section& s) { return SameName(HeaderName(s), name); });
    if (gone == sections.end()) return false;
    sections.erase(gone, sections.end());
    if (bomFirst && (sections.size() == 1 || sections[1].lines.front().text.compare(0, kBomSize, kBom) != 0)) {
      if (sections.size() == 1) {
        sections[0].lines.emplace_back(kBom, "");
      } else {
        Line& first = sections[1].lines.front();
        first = Line(kBom + first.text, first.eol, kBomSize);
      }
    }
    Reindex();
    return true;
  }

  Section* FindSection(std::string_view name) {
    const auto it = index.find(LowerCase(name));
    return it == index.end() ? nullptr : &sections[it->second];
  }

  const std::string* RawValue(std::string_view section, std::string_view key, std::size_t* at) {
    Section* s = FindSection(section);
    if (!s) return nullptr;
    const std::size_t i = s->Find(key);
    if (i == 0) return nullptr;
    *at = s->lines[i].equals + 1;
    return &s->lines[i].text;
  }

  std::optional<std::string> Value(std::string_view section, std::string_view key) {
    std::size_t at = 0;
    const std::string* text = RawValue(Trim(section), Trim(key), &at);
    if (!text) return std::nullopt;
    return ini::CleanValue(text->substr(at));
  }

  // The last line of the file must end before a line can follow it.
  void EndLastLine() {
    for (auto s = sections.rbegin(); s != sections.rend(); ++s) {
      if (!s->lines.empty()) {
        if (s->lines.back().eol.empty()) s->lines.back().eol = kNewLine;
        return;
      }
    }
  }

  void Set(std::string_view sectionName, std::string_view key, std::string_view value) {
    Section* s = FindSection(sectionName);
    if (!s) {
      EndLastLine();
      Section added;
      added.hasHeader = true;
      added.lines.emplace_back("[" + std::string(sectionName) + "]", kNewLine);
      index.emplace(LowerCase(sectionName), sections.size());
      sections.push_back(std::move(added));
      s = &sections.back();
    }
    const std::size_t i = s->Find(key);
    if (i != 0) {
      // Replaced where it stands; the name as the user spelled it and the
      // blanks around '=' stay.
      std::string& text = s->lines[i].text;
      std::size_t keep = s->lines[i].equals + 1;
      while (keep < text.size() && IsBlank(text[keep])) ++keep;
      if (text.compare(keep, std::string::npos, value.data(), value.size()) == 0) return;
      text.replace(keep, std::string::npos, value.data(), value.size());
    } else {
      const std::size_t after = s->InsertAfter();
      Line& prev = s->lines[after];
      if (prev.eol.empty()) prev.eol = kNewLine;
      std::string text(key);
      text += '=';
      text.append(value.data(), value.size());
      s->lines.emplace(s->lines.begin() + static_cast<std::ptrdiff_t>(after) + 1, std::move(text),
                       kNewLine);
    }
    modified = true;
  }

  std::string Serialize() const {
    std::string out;
    out.reserve(original.size() + 1024);
    for (const Section& s : sections) {
      for (const Line& l : s.lines) {
        out += l.text;
        out += l.eol;
      }
    }
    return out;
  }
};

IniFile::IniFile(plat::FileSystem& files, AnsiString fileName)
    : IniFile(files, std::move(fileName), Access::ReadWrite) {}

IniFile::IniFile(plat::FileSystem& files, AnsiString fileName, Access access)
    : files_(files), fileName_(std::move(fileName)), access_(access) {}

IniFile::~IniFile() = default;

IniFile::Doc& IniFile::Loaded() {
  if (!doc_) {
    doc_ = std::make_unique<Doc>();
    std::optional<std::string> bytes = files_.ReadAll(fileName_);
    if (bytes) {
      doc_->original = std::move(*bytes);
      doc_->Parse(doc_->original);
    } else {
      doc_->sections.assign(1, Section{});
      // A file that is there but cannot be read must not be replaced by
      // one made of defaults.
      doc_->unreadable = files_.Exists(fileName_);
    }
  }
  return *doc_;
}

void IniFile::CheckWritable(Doc& doc) {
  if (access_ == Access::Preview) return;
  if (!doc.probed) {
    doc.probed = true;
    doc.writable = !doc.unreadable && files_.CanReplace(fileName_);
  }
  if (!doc.writable) throw plat::Exception("Unable to write to " + codepage::Utf8ToCp1251(fileName_));
}

AnsiString IniFile::ReadString(const AnsiString& section, const AnsiString& key,
                               const AnsiString& def, ValueSource* source) {
  std::optional<std::string> v = Loaded().Value(section, key);
  if (source) *source = v ? ValueSource::File : ValueSource::Missing;
  return v ? std::move(*v) : def;
}

std::int32_t IniFile::ReadInteger(const AnsiString& section, const AnsiString& key,
                                  std::int32_t def, ValueSource* source) {
  const std::optional<std::string> v = Loaded().Value(section, key);
  if (!v) {
    if (source) *source = ValueSource::Missing;
    return def;
  }
  const ini::IntegerRead r = ini::ReadIntegerValue(*v);
  if (source) *source = r.why;
  return r.value ? *r.value : def;
}

bool IniFile::ReadBool(const AnsiString& section, const AnsiString& key, bool def,
                       ValueSource* source) {
  return ReadInteger(section, key, def ? 1 : 0, source) != 0;
}

AnsiString IniFile::ReadString(const AnsiString& section, const AnsiString& key,
                               const AnsiString& def) {
  return ReadString(section, key, def, nullptr);
}

std::int32_t IniFile::ReadInteger(const AnsiString& section, const AnsiString& key,
                                  std::int32_t def) {
  return ReadInteger(section, key, def, nullptr);
}

bool IniFile::ReadBool(const AnsiString& section, const AnsiString& key, bool def) {
  return ReadBool(section, key, def, nullptr);
}

void IniFile::WriteString(const AnsiString& section, const AnsiString& key,
                          const AnsiString& value) {
  Doc& doc = Loaded();
  CheckWritable(doc);
  doc.Set(Trim(OneLine(section)), Trim(OneLine(key)), ini::StoredValue(std::string(OneLine(value))));
}

void IniFile::WriteInteger(const AnsiString& section, const AnsiString& key,
                           std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const AnsiString& section, const AnsiString& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::EraseSection(const AnsiString& section) {
  Doc& doc = Loaded();
  CheckWritable(doc);
  if (doc.Erase(Trim(OneLine(section)))) doc.modified = true;
}

void IniFile::UpdateFile() {
  if (!doc_ || !doc_->modified || access_ == Access::Preview) return;
  std::string text = doc_->Serialize();
  if (text != doc_->original) {
    try {
      files_.ReplaceAtomically(fileName_, text);
    } catch (const std::exception&) {
      throw plat::Exception("Unable to write to " + codepage::Utf8ToCp1251(fileName_));
    }
    doc_->original = std::move(text);
  }
  doc_->modified = false;
}

std::vector<AnsiString> IniFile::SectionNames() {
  Doc& doc = Loaded();
  std::vector<AnsiString> names;
  for (std::size_t i = 1; i < doc.sections.size(); ++i) {
    const std::string_view name = Doc::HeaderName(doc.sections[i]);
    const auto first = doc.index.find(LowerCase(name));
    if (first != doc.index.end() && first->second == i) names.emplace_back(name);
  }
  return names;
}

std::string IniFile::Text() { return Loaded().Serialize(); }

bool IniFile::Changed() {
  Doc& doc = Loaded();
  return doc.modified && doc.Serialize() != doc.original;
}

}  // namespace ini
