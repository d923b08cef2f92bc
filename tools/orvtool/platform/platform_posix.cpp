// Linux: no COM runtime. The component's module is loaded by name (found beside the tool or
// through its run path) and the class factory taken from its DllGetClassObject; the module
// also exports the BSTR functions and GetErrorInfo a client needs.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "error.h"
#include "platform/platform.h"
#include "text/unicode.h"

namespace orvtool::platform {

namespace {

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using AllocStringLen = BSTR (*)(const OLECHAR*, UINT);
using StringLen = UINT (*)(BSTR);
using FreeString = void (*)(BSTR);
using GetErrorInfoFunction = HRESULT (*)(ULONG, IErrorInfo**);

// Owns one dlopen handle. Copying is deleted because two owners would close the same handle twice.
class Module {
 public:
  // RTLD_NOW resolves the module's functions at once, so an unresolved one fails the load rather
  // than a later call; RTLD_LOCAL keeps its symbols from serving modules loaded afterwards.
  // Failure does not throw here: the handle stays null, and `loaded` must be asked before
  // `function` is used.
  explicit Module(const char* name) : handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}
  ~Module() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool loaded() const { return handle_ != nullptr; }

  // The caller vouches for the signature: the symbol's address is cast to `Function` with no
  // check. The pointer may be used only while this Module lives, since closing the handle can
  // unmap the code.
  template <typename Function>
  Function function(const char* name) const {
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
      throw ToolError(std::string("the spectrum component ") + PELLIX_MODULE_NAME + " lacks " +
                      name);
    }
    return reinterpret_cast<Function>(address);
  }

 private:
  void* handle_;
};

std::string loadFailure() {
  // dlerror returns the latest failure and clears it, so this must run right after the failed
  // dlopen, before any other dl call; a second call would find no reason.
  const char* reason = dlerror();
  return std::string("cannot load the spectrum component ") + PELLIX_MODULE_NAME +
         (reason != nullptr ? std::string(": ") + reason : std::string());
}

}  // namespace

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void useBinaryStandardOutput() {}

int standardErrorColumns() {
  // Zeroed first; a terminal that does not know its size reports 0 columns, which reads as unknown
  // just like a failed ioctl.
  struct winsize size {};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

FileStatus fileStatus(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    // Kept at once, because later library calls may overwrite errno.
    const int error = errno;
    // ENOTDIR means a leading part of the path is not a folder, as in "a.csv/b" where a.csv is a
    // file, so nothing can lie there. A link whose target is gone gives ENOENT and counts as
    // missing too.
    if (error == ENOENT || error == ENOTDIR) return {FileType::kMissing, {}};
    return {FileType::kUnreachable, std::generic_category().message(error)};
  }
  if (S_ISREG(info.st_mode)) return {FileType::kRegular, {}};
  if (S_ISDIR(info.st_mode)) return {FileType::kFolder, {}};
  if (S_ISFIFO(info.st_mode)) return {FileType::kFifo, {}};
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return {FileType::kDevice, {}};
  if (S_ISSOCK(info.st_mode)) return {FileType::kSocket, {}};
  return {FileType::kOther, {}};
}

// Two hard links to one file, or a link and its target, give equal identities. An inode number is
// unique only within its device, so both are compared.
std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

std::string resolvedPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string text(resolved);
  std::free(resolved);
  return text;
}

// orvlib takes an exclusive flock on a container it opens, for reading too.
HeldFile::HeldFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  handle_ = fd;
}

HeldFile::~HeldFile() {
  if (held()) ::close(static_cast<int>(handle_));
}

void replaceFile(const std::string& from, const std::string& to) {
  // rename swaps the name atomically within one file system; across two it fails with EXDEV, hence
  // the need for both paths to share a folder.
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    throw ToolError(to + ": cannot be replaced (" + std::generic_category().message(errno) + ")");
  }
}

std::string libraryPath(const std::string& path, const char*) { return path; }

// The function pointers lead into `module`, so they live and end together with it. Objects from
// `create` run code of the module as well and must be released before the Component is destroyed.
struct Component::State {
  Module module{PELLIX_MODULE_NAME};
  GetClassObject getClassObject = nullptr;
  AllocStringLen allocStringLen = nullptr;
  StringLen stringLen = nullptr;
  FreeString freeString = nullptr;
  GetErrorInfoFunction getErrorInfo = nullptr;
};

// All five functions are looked up here, so the other methods call them without null checks. If a
// lookup throws, `state_` is already built and its destruction closes the module.
Component::Component() : state_(std::make_unique<State>()) {
  if (!state_->module.loaded()) throw ToolError(loadFailure());
  state_->getClassObject = state_->module.function<GetClassObject>("DllGetClassObject");
  state_->allocStringLen = state_->module.function<AllocStringLen>("SysAllocStringLen");
  state_->stringLen = state_->module.function<StringLen>("SysStringLen");
  state_->freeString = state_->module.function<FreeString>("SysFreeString");
  state_->getErrorInfo = state_->module.function<GetErrorInfoFunction>("GetErrorInfo");
}

// Defaulted here rather than in the header, since unique_ptr can delete a State only where that
// type is complete.
Component::~Component() = default;

// Follows the COM path by hand: the module's entry point gives a class factory, and the factory
// makes the object.
IPellixCom* Component::create() {
  IClassFactory* factory = nullptr;
  HRESULT result = state_->getClassObject(CLSID_PellixCom, IID_IClassFactory,
                                          reinterpret_cast<void**>(&factory));
  if (FAILED(result) || factory == nullptr) {
    throw ToolError("the spectrum component offers no class factory (" + text::hresultText(result) +
                    ")");
  }
  IPellixCom* object = nullptr;
  result = factory->CreateInstance(nullptr, IID_IPellixCom, reinterpret_cast<void**>(&object));
  // Released before the result is looked at, so the factory's reference is given up on success and
  // failure alike.
  factory->Release();
  if (FAILED(result) || object == nullptr) {
    throw ToolError("cannot create a spectrum object (" + text::hresultText(result) + ")");
  }
  return object;
}

// The length is passed along, so `text` needs no terminator and may contain zero characters.
BSTR Component::allocString(std::u16string_view text) const {
  return state_->allocStringLen(text.data(), static_cast<UINT>(text.size()));
}

void Component::freeString(BSTR text) const { state_->freeString(text); }

std::u16string Component::stringText(BSTR text) const {
  // A null BSTR stands for the empty string in COM. The length comes from the BSTR itself, so text
  // after an embedded zero is kept.
  return text != nullptr ? std::u16string(text, state_->stringLen(text)) : std::u16string();
}

std::u16string Component::takeErrorDescription() const {
  IErrorInfo* info = nullptr;
  // Compared with S_OK, not tested with SUCCEEDED: GetErrorInfo answers S_FALSE, a success code,
  // when there is no error object.
  if (state_->getErrorInfo(0, &info) != S_OK || info == nullptr) return {};
  BSTR description = nullptr;
  std::u16string text;
  // stringText makes a copy, so the BSTR can be freed and the error object released before the
  // text is returned.
  if (SUCCEEDED(info->GetDescription(&description))) text = stringText(description);
  freeString(description);
  info->Release();
  return text;
}

}  // namespace orvtool::platform
