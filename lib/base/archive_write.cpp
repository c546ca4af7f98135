// The packer: lays out the name, file and directory tables, compresses and
// scrambles. Children of a directory take consecutive file entries; the root
// is file entry 0 and directory record 0.
#include "lib/base/archive_write.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "lib/base/archive.h"
#include "lib/base/archive_codec.h"
#include "lib/base/archive_key.h"
#include "lib/base/file_path.h"
#include "lib/base/file_platform.h"
#include "lib/base/sjis.h"
#include "platform/fs.h"

namespace DaDor {
namespace {

// Appends the low `bytes` bytes of `value`, lowest first: Put(v, 0x1234, 2) adds 34 12. Higher
// bits are dropped, so the all-ones marker ~0 stays all ones at either field width, while a real
// value must be checked against the width before it gets here.
void Put(std::vector<uint8_t>& v, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One node of the tree with its place in the tables. Positions are kept as indices and become byte
// offsets only when the tables are written, because the record sizes depend on the version. `node`
// points into the caller's tree, which must not change during the build.
struct Flat {
  const ArchiveWriteNode* node;
  uint64_t nameOffset = 0;
  uint64_t dirIndex = 0;    // directories: index of their record
  uint64_t firstChild = 0;  // directories: entry index of their first child
  // All ones marks the root, which has no parent; it is written out as all ones too.
  uint64_t parentDir = ~uint64_t(0);
  uint64_t dataAddress = 0;
  uint64_t storedSize = 0;
  bool compressed = false;
  std::vector<uint8_t> stored;
};

}  // namespace

bool ArchiveWrite_Build(const ArchiveWriteNode& root, const ArchiveWriteOptions& o, std::vector<uint8_t>* out,
                        std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (o.version < 0 || o.version > kArchiveMaxVersion) return fail("unsupported archive version");
  if (!root.directory) return fail("the root must be a directory");
  const bool small = o.version < 6;
  const int w = small ? 4 : 8;  // field width
  // Must match what the file table loop writes: two fields, three 8-byte times, two fields, and
  // from version 2 the stored size. With 4-byte fields that is 8 + 24 + 8 = 40, or 44; with 8-byte
  // fields 16 + 24 + 16 + 8 = 64. A directory record is four fields.
  const size_t entrySize = small ? (o.version >= 2 ? 44 : 40) : 64;
  const size_t dirSize = small ? 16 : 32;
  // Headers below version 4 have no code page field, so the option is ignored there.
  const int codePage = o.version >= 4 ? o.codePage : 932;

  // Entries in breadth-first order; a directory's children are consecutive.
  std::vector<Flat> entries;
  std::vector<size_t> dirs;  // entry index of each directory record
  entries.emplace_back();
  entries[0].node = &root;
  entries[0].dirIndex = 0;
  dirs.push_back(0);
  // Holds entry indices, not pointers, since `entries` may move its elements as it grows.
  std::deque<size_t> queue{0};
  while (!queue.empty()) {
    size_t di = queue.front();
    queue.pop_front();
    const ArchiveWriteNode* d = entries[di].node;
    // Taken before any child is added, so it names the first of them. With a root holding folder a
    // and file b, these become entries 1 and 2, and the children of a start at 3. An empty
    // directory gets an index too, but its child count of 0 keeps it from being used.
    entries[di].firstChild = entries.size();
    for (const auto& c : d->children) {
      Flat f;
      f.node = &c;
      f.parentDir = entries[di].dirIndex;
      if (c.directory) {
        f.dirIndex = dirs.size();
        dirs.push_back(entries.size());
        queue.push_back(entries.size());
      }
      entries.push_back(std::move(f));
    }
  }

  // Name table.
  std::vector<uint8_t> names;
  for (auto& e : entries) {
    // The root is stored with an empty name whatever its node says.
    const std::string& n = e.node == &root ? std::string() : e.node->name;
    // Rounds up to a multiple of four with at least one byte to spare: 0 gives 4, 4 gives 8, 5
    // gives 8.
    std::vector<uint8_t> search(n.size() / 4 * 4 + 4);
    size_t words;
    Archive_MakeSearchName(n.data(), n.size(), codePage, search.data(), &words);
    if (words > 0xFFFF) return fail("name too long");
    e.nameOffset = names.size();
    // A name record is the word count, the parity, the search form and then the name as given,
    // zero-padded to the same length. Two words therefore take 4 + 8 + 8 = 20 bytes. The count has
    // only 16 bits, hence the limit above.
    Put(names, words, 2);
    Put(names, Archive_Parity(search.data(), words), 2);
    names.insert(names.end(), search.begin(), search.begin() + static_cast<long>(words * 4));
    size_t at = names.size();
    names.resize(at + words * 4, 0);
    std::memcpy(names.data() + at, n.data(), n.size());
  }

  // File data.
  uint64_t dataTotal = 0;
  for (auto& e : entries) {
    if (e.node->directory) continue;
    const auto& raw = e.node->data;
    e.stored = raw;
    // Before version 2 an entry has no stored-size field, so a reader could not be told that the
    // data is packed.
    if (o.compress && o.version >= 2) {
      auto packed = Archive_Compress(raw.data(), raw.size());
      // An empty file stays raw unless `compressAlways` is set, as nothing is smaller than 0
      // bytes.
      if (o.compressAlways || packed.size() < raw.size()) {
        e.stored = std::move(packed);
        e.compressed = true;
      }
    }
    e.storedSize = e.stored.size();
    // Relative to the start of the data area. The loop that appends the data must go through the
    // entries in this same order, or the addresses point at the wrong files.
    e.dataAddress = dataTotal;
    dataTotal += e.storedSize;
  }

  // File table and directory table.
  std::vector<uint8_t> files, dirTable;
  for (auto& e : entries) {
    const ArchiveWriteNode& n = *e.node;
    Put(files, e.nameOffset, w);
    Put(files, n.directory ? kArchiveAttrDirectory : 0x20, w);
    Put(files, n.createTime, 8);
    Put(files, n.accessTime, 8);
    Put(files, n.writeTime, 8);
    if (n.directory) {
      // For a directory the address field holds the byte offset of its record in the directory
      // table, and the size is 0.
      Put(files, e.dirIndex * dirSize, w);
      Put(files, 0, w);
    } else {
      Put(files, e.dataAddress, w);
      Put(files, n.data.size(), w);
    }
    // All ones means the data is stored raw; directories carry it as well.
    if (o.version >= 2) Put(files, (!n.directory && e.compressed) ? e.storedSize : ~uint64_t(0), w);
  }
  for (size_t di = 0; di < dirs.size(); ++di) {
    const Flat& d = entries[dirs[di]];
    // The links are byte offsets into the tables: in version 6, entry 3 is written as 3 * 64 =
    // 192.
    Put(dirTable, dirs[di] * entrySize, w);
    Put(dirTable, d.parentDir == ~uint64_t(0) ? ~uint64_t(0) : d.parentDir * dirSize, w);
    Put(dirTable, d.node->children.size(), w);
    Put(dirTable, d.firstChild * entrySize, w);
  }

  // The fixed part is 2 + 2 + 4 bytes, followed by four fields and, from version 4, the code page:
  // 8 + 16 = 24, 8 + 20 = 28, or 8 + 40 = 48 with 8-byte fields.
  const size_t headerSize = o.version == 6 ? 48 : o.version >= 4 ? 28 : 24;
  const uint64_t blockSize = names.size() + files.size() + dirTable.size();
  const uint64_t dataStart = headerSize;
  const uint64_t blockOffset = dataStart + dataTotal;
  if (blockSize > 0xFFFFFFFFu) return fail("tables too large");
  if (small && blockOffset + blockSize > 0xFFFFFFFFu) return fail("archive too large for this version");
  // The check above counts packed bytes, so a file that shrinks well could pass it with an
  // original size too big for its 4-byte field.
  for (const auto& e : entries)
    if (small && !e.node->directory && e.node->data.size() > 0xFFFFFFFEu)
      return fail("file too large for this version");

  std::vector<uint8_t>& img = *out;
  // `out` is first touched here, so the failures above leave the caller's buffer as it was.
  img.clear();
  img.reserve(blockOffset + blockSize);
  Put(img, kArchiveMagic, 2);
  Put(img, static_cast<uint64_t>(o.version), 2);
  Put(img, blockSize, 4);
  Put(img, dataStart, w);
  Put(img, blockOffset, w);
  // The table offsets count from the start of the block; the name table is at 0 and needs no
  // field.
  Put(img, names.size(), w);
  Put(img, names.size() + files.size(), w);
  if (o.version >= 4) Put(img, static_cast<uint64_t>(codePage), w);
  if (img.size() != headerSize) return fail("internal header size error");

  uint8_t key[kArchiveKeySize];
  switch (o.keyMode) {
    case ArchiveKeyMode::KeyString: Archive_DeriveKey(o.keyString.empty() ? nullptr : o.keyString.c_str(), key); break;
    case ArchiveKeyMode::NoKey: Archive_DeriveKey(nullptr, key); break;
    case ArchiveKeyMode::Fallback: std::memcpy(key, kArchiveFallbackKey, sizeof key); break;
  }
  // Works in place, so it has to wait until every header field is written.
  Archive_DecodeBytes(img.data(), headerSize, key, 0);

  for (auto& e : entries) {
    if (e.node->directory) continue;
    size_t at = img.size();
    img.insert(img.end(), e.stored.begin(), e.stored.end());
    // From version 5 the key position starts at the file's original size, wherever the data lies:
    // 1000 bytes packed to 600 start at 1000. Older versions use the absolute offset in the image.
    uint64_t keyPos = o.version >= 5 ? e.node->data.size() : at;
    Archive_DecodeBytes(img.data() + at, e.stored.size(), key, keyPos);
  }
  size_t blockAt = img.size();
  img.insert(img.end(), names.begin(), names.end());
  img.insert(img.end(), files.begin(), files.end());
  img.insert(img.end(), dirTable.begin(), dirTable.end());
  // The three tables are scrambled as one run, so the key position goes on across their borders.
  Archive_DecodeBytes(img.data() + blockAt, blockSize, key, o.version >= 5 ? 0 : blockAt);
  return true;
}

namespace {

// The folder being packed, resolved, and where left-out entries are named.
struct ScanBounds {
  std::string root;
  std::vector<std::string>* skipped = nullptr;
};

// True when `path` resolves to the packed folder or a place inside it.
bool InsideRoot(const ScanBounds& b, const std::string& path) {
  // A path that cannot be resolved, such as a dangling link, counts as outside and is left out.
  auto real = platform::resolvedNativePath(path);
  if (!real) return false;
  // The slash test stops a sibling with the same beginning: for the root /a/pack, /a/pack/x passes
  // but /a/pack2 does not.
  return *real == b.root || (real->size() > b.root.size() && real->compare(0, b.root.size(), b.root) == 0 &&
                             (*real)[b.root.size()] == '/');
}

bool Scan(const ScanBounds& bounds, const std::string& folder, int codePage, ArchiveWriteNode* node, int depth,
          std::string* error) {
  // Also ends the descent when a link leads back to a parent folder within the root, which
  // InsideRoot accepts. The packed folder itself is depth 0.
  if (depth > 64) {
    if (error) *error = "folders nested too deeply: " + folder;
    return false;
  }
  auto list = platform::listDirectory(folder);
  // Sorted by byte value, so the entry order does not depend on how the platform lists the folder.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& d : list) {
    if (d.name == "." || d.name == "..") continue;
    std::string path = folder + "/" + d.name;
    if (!InsideRoot(bounds, path)) {
      if (bounds.skipped) bounds.skipped->push_back(path);
      continue;
    }
    ArchiveWriteNode c;
    if (codePage == 932) {
      c.name = d.name;
    } else {
      std::u16string wide = File_SjisToUtf16(d.name);
      c.name = codePage == 65001 ? File_Utf16ToUtf8(wide) : d.name;
    }
    c.directory = d.stat.isDirectory;
    c.createTime = File_UnixToFileTime(d.stat.createTime);
    c.accessTime = File_UnixToFileTime(d.stat.accessTime);
    c.writeTime = File_UnixToFileTime(d.stat.writeTime);
    if (c.directory) {
      // One failure ends the whole scan. The root then keeps the siblings gathered so far, so the
      // tree is usable only after a true result.
      if (!Scan(bounds, path, codePage, &c, depth + 1, error)) return false;
    } else {
      auto data = platform::readWholeFile(path);
      if (!data) {
        if (error) *error = "cannot read " + path;
        return false;
      }
      c.data = std::move(*data);
    }
    node->children.push_back(std::move(c));
  }
  return true;
}

}  // namespace

bool ArchiveWrite_ScanFolder(const std::string& folderSjis, int codePage, ArchiveWriteNode* root, std::string* error,
                             std::vector<std::string>* skipped) {
  *root = ArchiveWriteNode{};
  root->directory = true;
  platform::FileStat st = platform::statPath(folderSjis);
  if (!st.exists || !st.isDirectory) {
    if (error) *error = "not a folder: " + folderSjis;
    return false;
  }
  ScanBounds bounds;
  bounds.skipped = skipped;
  // Resolved by the same call as each entry in InsideRoot, so the two paths can be compared as
  // text.
  auto real = platform::resolvedNativePath(folderSjis);
  if (!real) {
    if (error) *error = "cannot resolve the folder: " + folderSjis;
    return false;
  }
  bounds.root = *real;
  return Scan(bounds, folderSjis, codePage, root, 0, error);
}

void ArchiveWrite_AddFile(ArchiveWriteNode* root, const std::string& path, const std::vector<uint8_t>& data,
                          int codePage) {
  auto findSeparator = [&](size_t from) -> size_t {
    for (size_t i = from; i < path.size(); ++i) {
      auto c = static_cast<unsigned char>(path[i]);
      if (c == '\\' || c == '/') return i;
      // Steps over the trail byte: in 0x83 0x5C the second byte belongs to the character. A lead
      // byte at the very end just ends the loop.
      if (CodePage_IsLeadByte(codePage, c)) ++i;
    }
    return std::string::npos;
  };
  ArchiveWriteNode* node = root;
  size_t start = 0;
  while (true) {
    size_t sep = findSeparator(start);
    // For a\b.txt the first round takes "a" and goes on at index 2; the second finds no separator
    // and adds "b.txt" as the file.
    std::string part = path.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
    if (sep == std::string::npos) {
      // Existing files are not looked up, so adding the same path twice gives two children of that
      // name.
      ArchiveWriteNode f;
      f.name = part;
      f.data = data;
      node->children.push_back(std::move(f));
      return;
    }
    ArchiveWriteNode* next = nullptr;
    for (auto& c : node->children)
      if (c.directory && c.name == part) next = &c;
    if (!next) {
      ArchiveWriteNode d;
      d.name = part;
      d.directory = true;
      node->children.push_back(std::move(d));
      // Taken after the push_back, which may move the siblings and leave earlier pointers to them
      // dangling.
      next = &node->children.back();
    }
    node = next;
    start = sep + 1;
  }
}

}  // namespace DaDor
