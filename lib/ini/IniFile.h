// Profile (INI) files: our own engine, the same code on Windows and natively.
//
// Reads follow the profile reading rules: section and key names match
// without regard to case, blanks around names and values are dropped, one
// pair of double or single quotes that encloses the whole value is removed,
// and a value reads as at most 2047 characters. Writes replace a value where its key stands, add a
// missing key at the end of its section and a missing section at the end of
// the file, and leave every other line exactly as it was.
//
// The file is read once, when first needed, and changes are kept in memory
// until UpdateFile, which puts the whole new text in place in one step.
// Changes that never reach UpdateFile are dropped with the object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace ini {

using plat::AnsiString;

// Where a value that a read returned came from.
enum class ValueSource {
  File,        // the key's value in the file
  Missing,     // no such key (or section, or file): the default
  Empty,       // an integer key with an empty value: the default
  NotANumber,  // an integer key whose value breaks the integer rule: the default
  OutOfRange,  // a well-formed number outside 32 bits: the default
};

class IniFile {
 public:
  // ReadWrite: writes check at once that the file can be written and throw
  // when not; UpdateFile puts the changes on disk.
  // Preview: writes change only the text in memory and UpdateFile writes
  // nothing, so that a caller can see what a load would make of a file it
  // must not touch.
  enum class Access { ReadWrite, Preview };

  IniFile(plat::FileSystem& files, AnsiString fileName);
  IniFile(plat::FileSystem& files, AnsiString fileName, Access access);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const AnsiString& FileName() const { return fileName_; }

  AnsiString ReadString(const AnsiString& section, const AnsiString& key,
                        const AnsiString& def);
  std::int32_t ReadInteger(const AnsiString& section, const AnsiString& key,
                           std::int32_t def);
  bool ReadBool(const AnsiString& section, const AnsiString& key, bool def);
  // The same reads, also saying where the result came from.
  AnsiString ReadString(const AnsiString& section, const AnsiString& key,
                        const AnsiString& def, ValueSource* source);
  std::int32_t ReadInteger(const AnsiString& section, const AnsiString& key,
                           std::int32_t def, ValueSource* source);
  bool ReadBool(const AnsiString& section, const AnsiString& key, bool def,
                ValueSource* source);

  // Each write throws Exception("Unable to write to <file name>") when the
  // file cannot be written; the first write already finds out, so a file
  // that cannot be written is left untouched. A value is one line: it ends
  // at its first line break.
  void WriteString(const AnsiString& section, const AnsiString& key,
                   const AnsiString& value);
  void WriteInteger(const AnsiString& section, const AnsiString& key,
                    std::int32_t value);
  void WriteBool(const AnsiString& section, const AnsiString& key, bool value);
  // Removes the section: every header of that name, as the reads match it,
  // with all the lines up to the next header, its comments and blank lines
  // included. Every other line stays byte for byte, the byte order mark of
  // the file too. Throws as the writes do; a missing section changes
  // nothing.
  void EraseSection(const AnsiString& section);

  // Puts every change on disk; throws as the writes do. A file whose text
  // did not change is not written again.
  void UpdateFile();

  // The names of the sections, in the order of the file, each once (as
  // its first header spells it).
  std::vector<AnsiString> SectionNames();

  // The whole text as it stands in memory, with every write applied.
  std::string Text();
  // True when that text differs from the file as it was read.
  bool Changed();

 private:
  struct Doc;
  plat::FileSystem& files_;
  AnsiString fileName_;
  Access access_ = Access::ReadWrite;
  std::unique_ptr<Doc> doc_;

  Doc& Loaded();
  void CheckWritable(Doc& doc);
};

// The value of a key as the reading rules give it from the raw text after
// '=': blanks dropped, one pair of enclosing quotes removed, at most 2047
// characters. A pair encloses the value only when no further quote of its
// kind stands between the two.
std::string CleanValue(const std::string& raw);
// The text to store so that the value reads back unchanged: the value
// itself, or the value inside a pair of quotes when it would otherwise lose
// blanks or quotes of its own at the next read. (A value enclosed in one
// kind of quote that also holds the other kind has no such form; it is
// stored as it is.)
std::string StoredValue(const std::string& value);
// The integer rule: decimal with an optional sign, or hexadecimal after
// "$", "x", "X", "0x" or "0X" up to 0xFFFFFFFF as a 32-bit two's
// complement. Nothing for a value that breaks the rule (or is empty).
std::optional<std::int32_t> ParseInteger(const std::string& value);

// The integer rule with the reason a value breaks it.
struct IntegerRead {
  std::optional<std::int32_t> value;
  ValueSource why = ValueSource::File;  // Empty, NotANumber or OutOfRange without a value
};
IntegerRead ReadIntegerValue(const std::string& value);

constexpr std::size_t kMaxValueLength = 2047;

}  // namespace ini
