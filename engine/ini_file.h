// A small ini-style text file: sections in order of appearance, each a map
// from key to value ordered byte-wise. Names and values are Shift-JIS byte
// strings compared exactly (case-sensitive, no trimming). Lines end with LF
// or CR LF: one CR before the LF is part of the line end, any more are the
// line's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CIniFile {
 public:
  struct Section {
    std::string name;
    std::map<std::string, std::string> values;
  };

  // The largest settings file read; a longer one is rejected unread.
  static constexpr uint64_t kMaxFileBytes = 1 << 20;
  enum class LoadStatus {
    Ok,
    Missing,     // no such file
    Unreadable,  // it exists but cannot be read (permissions, not a file)
    Rejected,    // too large, or not text (a zero byte)
  };
  // Remembers the path and reads the file; the sections are replaced only
  // when it is Ok. `reason` gets the system's text of a failure.
  LoadStatus LoadFile(const std::string& path, std::string* reason = nullptr);
  // LoadFile(path) == Ok.
  bool Load(const std::string& path);
  // Writes the remembered path crash-safely. False (the system's text in
  // `reason`) when it cannot be written; the old file is then left as it was.
  bool Save(std::string* reason = nullptr) const;

  // Replaces the contents with the sections and keys of `text`.
  void Parse(const std::string& text);
  // The file image: "//- zorbe config", an empty line, then each section as
  // "[name]", its "key=value" lines in key order and an empty line. A value
  // ending in a CR is written with one more before the LF: whatever Parse
  // read, it reads back the same from the text Format wrote.
  std::string Format() const;

  // Lookups take the first section of the name that holds the key; the
  // member is left unchanged when the key is absent.
  bool GetInt(const std::string& section, const std::string& key, int32_t& member) const;
  bool GetBool(const std::string& section, const std::string& key, bool& member) const;
  // Copies at most size - 1 bytes and terminates (size 0: nothing).
  bool GetString(const std::string& section, const std::string& key, char* buffer, size_t size) const;
  const std::string* Find(const std::string& section, const std::string& key) const;

  // Writes go to the first section of the name; a new section is appended
  // when there is none.
  bool SetInt(const std::string& section, const std::string& key, int32_t value);
  bool SetBool(const std::string& section, const std::string& key, bool value);
  void SetString(const std::string& section, const std::string& key, const std::string& text);

  const std::string& path() const { return path_; }
  const std::vector<Section>& sections() const { return sections_; }

  // The platform's decimal conversion: optional blanks and sign, then the
  // leading digits (0 when none), clamped to the int32 range.
  static int32_t ParseInt(const std::string& text);

 private:
  std::string path_;
  std::vector<Section> sections_;
};
