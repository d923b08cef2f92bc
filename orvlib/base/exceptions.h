#pragma once

#include <string>
#include <utility>

namespace orv {

// The library's failures. Each carries one fixed 8-bit message, built from a class prefix
// and a text naming the argument, operation or state; the exported functions turn any of
// them into their failure value, so messages serve diagnosis inside the library only.
class OrvException {
 public:
  OrvException() = default;  // no message
  explicit OrvException(std::string text) : message_(std::move(text)), hasMessage_(true) {}

  // The message, or null when the exception carries none.
  const char* message() const { return hasMessage_ ? message_.c_str() : nullptr; }

 protected:
  OrvException(const char* prefix, const char* text) : message_(prefix), hasMessage_(true) {
    message_ += text;
  }

 private:
  std::string message_;
  bool hasMessage_ = false;
};

class IllegalArgumentException : public OrvException {
 public:
  // The prefix is spelled as every stored message has it.
  explicit IllegalArgumentException(const char* text)
      : OrvException("IlegalArgumentException --> ", text) {}
};

class IOException : public OrvException {
 public:
  explicit IOException(const char* text) : OrvException("IOException --> ", text) {}
  // The operating system's own message for an error, kept without prefix. The platform
  // layer makes these from its error codes (platform::systemError).
  static IOException fromSystemText(std::string systemText) {
    return IOException(std::move(systemText));
  }

 private:
  explicit IOException(std::string systemText) : OrvException(std::move(systemText)) {}
};

class IndexOutOfBoundsException : public OrvException {
 public:
  explicit IndexOutOfBoundsException(const char* text)
      : OrvException("IndexOutOfBoundsException --> ", text) {}
};

class NullPointerException : public OrvException {
 public:
  explicit NullPointerException(const char* text)
      : OrvException("NullPointerException --> ", text) {}
};

}  // namespace orv
