#include "engine/xml_reader.h"

#include <algorithm>

#include "engine/cfile.h"
#include "lib/base/host_files.h"

size_t XmlNestingDepth(std::string_view xml, size_t stopAbove) {
  size_t depth = 0, deepest = 0;
  auto skipPast = [&](size_t from, std::string_view end) {
    const size_t at = xml.find(end, from);
    return at == std::string_view::npos ? xml.size() : at + end.size();
  };
  size_t i = 0;
  while (i < xml.size() && deepest <= stopAbove) {
    if (xml[i] != '<') {
      ++i;
      continue;
    }
    const std::string_view rest = xml.substr(i);
    if (rest.substr(0, 4) == "<!--") {
      i = skipPast(i + 4, "-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      i = skipPast(i + 9, "]]>");
    } else if (rest.substr(0, 2) == "<?") {
      i = skipPast(i + 2, "?>");
    } else if (rest.substr(0, 2) == "<!") {
      i = skipPast(i + 2, ">");
    } else if (rest.substr(0, 2) == "</") {
      if (depth > 0) --depth;
      i = skipPast(i + 2, ">");
    } else {
      // A start tag: to its '>' outside quoted attribute values.
      size_t j = i + 1;
      char quote = 0;
      for (; j < xml.size(); ++j) {
        if (quote) {
          if (xml[j] == quote) quote = 0;
        } else if (xml[j] == '"' || xml[j] == '\'') {
          quote = xml[j];
        } else if (xml[j] == '>') {
          break;
        }
      }
      const bool selfClosing = j < xml.size() && j > i + 1 && xml[j - 1] == '/';
      if (!selfClosing) deepest = std::max(deepest, ++depth);
      i = j < xml.size() ? j + 1 : xml.size();
    }
  }
  return deepest;
}

bool ParseXmlText(TiXmlDocument& doc, std::string_view text, std::string* error, TiXmlEncoding encoding) {
  const size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);
  if (XmlNestingDepth(text, kMaxXmlDepth) > kMaxXmlDepth) {
    if (error) *error = "nested more than " + std::to_string(kMaxXmlDepth) + " levels deep";
    return false;
  }
  const std::string copy(text);  // TinyXML reads up to a terminating zero
  doc.Parse(copy.c_str(), nullptr, encoding);
  if (doc.Error()) {
    if (error) {
      *error = doc.ErrorDesc() ? doc.ErrorDesc() : "not well-formed";
      if (doc.ErrorRow() > 0) *error += " (line " + std::to_string(doc.ErrorRow()) + ")";
    }
    return false;
  }
  return true;
}

bool LoadXmlFile(TiXmlDocument& doc, const std::string& path, std::string* error, TiXmlEncoding encoding) {
  if (path.empty()) {
    if (error) *error = "no file named";
    return false;
  }
  CFile file;
  if (file.Load(path, kMaxXmlFileBytes) != 0 || !file.Buffer) {
    if (error) {
      if (FileExists(path))
        *error = "cannot be read, or larger than 16 MB";
      else if (DaDor::HostFile_Exists(path) || DaDor::HostFile_IsFolder(path))
        *error = "not a regular file";
      else
        *error = "missing";
    }
    return false;
  }
  return ParseXmlText(doc, std::string_view(reinterpret_cast<const char*>(file.Buffer), size_t(file.Size)), error,
                      encoding);
}
