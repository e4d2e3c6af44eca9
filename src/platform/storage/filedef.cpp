/*
 * Finds a field or key of a FileDef by name, ignoring letter case, by scanning in declaration
 * order.
 */
#include "platform/storage/filedef.h"

#include <strings.h>

namespace tarnuvo::storage {

int FileDef::field_index(const std::string& name) const {
  // The first match wins, so of two names that differ only in case, the earlier one is found.
  for (size_t i = 0; i < fields.size(); ++i)
    if (strcasecmp(fields[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

int FileDef::key_index(const std::string& name) const {
  for (size_t i = 0; i < keys.size(); ++i)
    if (strcasecmp(keys[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace tarnuvo::storage
