// Attribute readers for the layout files (read with TinyXML): a missing
// element or attribute reads as the fallback number or as an empty text.
#pragma once
#include <tinyxml.h>

#include <string>

inline int IntAttribute(const TiXmlElement* e, const char* name, int fallback = 0) {
  int value = fallback;
  if (e) e->QueryIntAttribute(name, &value);
  return value;
}

inline std::string TextAttribute(const TiXmlElement* e, const char* name) {
  const char* value = e ? e->Attribute(name) : nullptr;
  return value ? value : "";
}
