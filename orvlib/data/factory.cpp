/*
 * Holds parsed directories in insertion order and searches them front to back, so a later one
 * under a repeated key stays owned but hidden.
 */
#include "data/factory.h"

#include "base/exceptions.h"
#include "data/description_file.h"

namespace orv {

Factory& Factory::instance() {
  static Factory factory;
  return factory;
}

void Factory::add(const char* fileName, const char* key) {
  if (key == nullptr) throw IllegalArgumentException("key");
  // Parsed before the list is touched, so a failure leaves the registry as it was.
  auto directory = readDescriptionFile(fileName);
  entries_.emplace_back(key, std::move(directory));
}

DataDirectory* Factory::find(const char* key) const {
  if (key == nullptr) throw IllegalArgumentException("key");
  for (const auto& [registered, directory] : entries_) {
    if (registered == key) return directory.get();
  }
  return nullptr;
}

void Factory::destroy() { entries_.clear(); }

}  // namespace orv
