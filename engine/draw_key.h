// What a frame would show, described before it is drawn. The frame loop
// gathers the description of every object (pictures by their content,
// places, sizes, alphas, text glyphs) and leaves the draw and the present
// out while it equals the description of the frame it drew last. Values are
// kept as they are (floats by their bits), never hashed: two descriptions
// are equal only when every value is.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class DrawKey {
 public:
  void Clear() { words_.clear(); }
  void Add(int64_t value) { words_.push_back(static_cast<uint64_t>(value)); }
  void AddFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    words_.push_back(bits);
  }
  // An identity that stays the same while the thing lives (a kind, an
  // object); never a stand-in for contents that can change.
  void AddTag(const void* tag) { words_.push_back(reinterpret_cast<uintptr_t>(tag)); }
  // The bytes of a text, its length first.
  void AddText(const std::string& text) {
    words_.push_back(text.size());
    for (size_t at = 0; at < text.size(); at += 8) {
      uint64_t word = 0;
      std::memcpy(&word, text.data() + at, std::min<size_t>(8, text.size() - at));
      words_.push_back(word);
    }
  }
  size_t Size() const { return words_.size(); }
  bool operator==(const DrawKey& other) const { return words_ == other.words_; }
  void swap(DrawKey& other) noexcept { words_.swap(other.words_); }

 private:
  std::vector<uint64_t> words_;
};

// A fresh serial for a picture whose contents were made or changed: a
// description that names a picture by its serial changes whenever the
// picture does, even when its handle is used again.
uint64_t NextContentSerial();
