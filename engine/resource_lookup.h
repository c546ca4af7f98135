// Which real file a picture or sound name means. Names are given relative to
// the data folder (they begin with DataPath); a newer copy in the update
// folder wins over the data folder, and the cache folder is the last
// resort. In each place a second form is tried: ".jpg" for a ".png"
// picture, ".opus" for an ".ogg" sound. Only the leading data-folder part
// and the final extension of a name are ever replaced.
#pragma once
#include <string>

class CNetworkFileCache {
 public:
  virtual ~CNetworkFileCache() = default;

  // The file to load for a picture name.
  std::string ResolveImage(const std::string& name) const;
  // The file to load for a sound name.
  std::string ResolveSound(const std::string& name) const;

  std::string Unused;
};

// The name with its leading `prefix` (any letter case) replaced; the name
// unchanged when it does not begin with it or the prefix is empty.
std::string ReplaceLeadingPath(const std::string& name, const std::string& prefix, const std::string& replacement);
// The name with its final extension `from` (any letter case) replaced by
// `to`; the name unchanged when it does not end in it.
std::string ReplaceFinalExtension(const std::string& name, const std::string& from, const std::string& to);
