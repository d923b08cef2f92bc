#pragma once
// What orvtool needs of the operating system: whether stderr is a terminal, the text of
// command-line paths, and the spectrum component reached through COM. One source file per
// platform implements it (platform_posix.cpp, platform_windows.cpp); the build picks the file.
#include <memory>
#include <string>
#include <string_view>

#include "pellix/pellix.h"

namespace orvtool::platform {

// True when the standard error stream is a terminal (where a progress bar can be drawn).
bool standardErrorIsTerminal();

// A path as given on the command line (UTF-8 on Linux, the ANSI code page on Windows) in
// UTF-16, as the component takes it.
std::u16string pathToUtf16(const std::string& path);

// The spectrum component and the runtime functions a client of it needs. Loading it (on
// Linux the module through its own DllGetClassObject, on Windows COM activation inside an
// apartment) throws ToolError with what went wrong.
class Component {
 public:
  Component();
  ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // A new PellixCom object; the caller holds its one reference.
  IPellixCom* create();

  BSTR allocString(std::u16string_view text) const;
  void freeString(BSTR text) const;
  std::u16string stringText(BSTR text) const;
  // The description of the calling thread's error information, taken (and so cleared);
  // empty when there is none.
  std::u16string takeErrorDescription() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvtool::platform
