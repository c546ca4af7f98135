// A fresh folder for one test: made under $TMPDIR (or /tmp) when the object
// is built, removed with everything in it when the object goes.
#pragma once
#include <string>
#include <vector>

namespace zorbe_test {

class TempDir {
 public:
  // The folder is named "<prefix>_XXXXXX"; path() is empty when it could not
  // be made.
  explicit TempDir(const std::string& prefix = "zorbe");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  // Without a separator at the end.
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted, without "." and "..".
  std::vector<std::string> List() const;
  // Replaces the named file with the bytes; false when it cannot be written.
  bool Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

}  // namespace zorbe_test
