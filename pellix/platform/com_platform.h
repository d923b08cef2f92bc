#pragma once
// What the COM shell needs of the system besides the COM runtime itself. One source file
// per platform implements it: on Windows with the system's services, on Linux with our
// in-process stand-ins (there, header and log text are Windows-1252 and paths UTF-8).
#include <optional>
#include <string>
#include <string_view>

#include "pellix/com_base.h"

namespace pellix::com::platform {

using OleString = std::basic_string<OLECHAR>;

// Which code page 8-bit text of the interface is in.
enum class TextKind {
  header,  // header fields: the calling thread's ANSI code page
  path,    // file paths: the process ANSI code page
  log,     // the log block's text: the process ANSI code page
};

// A BSTR as 8-bit text; a null BSTR is the empty text. In header and log text a character
// the code page lacks becomes the system's nearest one; in a path it becomes '?' (on Linux a
// path that is no name is the empty one), so that it reaches no file rather than another.
std::string narrow(BSTR text, TextKind kind);
// 8-bit text as a new BSTR, owned by the caller. Throws std::bad_alloc when none can be made.
BSTR widen(std::string_view text, TextKind kind);
// A BSTR path as the 8-bit name of its file; none when no name is exactly that path, so that
// it reaches no file rather than another. On Windows narrow's path (a character the code page
// lacks becomes '?'); on Linux the name's bytes: UTF-8, with a byte that starts no character
// given as U+DC80..U+DCFF, as clients give the names they read (unicode::fileNameToUtf16).
std::optional<std::string> pathName(BSTR text);

// The full path of the module that holds this code.
OleString modulePath();
// The registration script carried by the module.
std::string registrationScript();

// Whom a registration serves: every user (the classes under HKEY_CLASSES_ROOT, which takes
// administrator rights on Windows) or the calling user alone (the classes under
// HKEY_CURRENT_USER\Software\Classes, which takes none). Both hold the same keys by the same
// names.
enum class RegistrationScope { machine, user };

// Values of the scope's classes; an empty name is the key's default value. Creating a value
// creates its key and the keys above it; deleting a tree that does not exist succeeds.
HRESULT setRegistryValue(RegistrationScope scope, const OleString& key, const OleString& name,
                         const OleString& data);
HRESULT deleteRegistryTree(RegistrationScope scope, const OleString& key);

// The type library carried by the module at `modulePath`, in the scope's classes.
HRESULT registerTypeLibrary(RegistrationScope scope, const OleString& modulePath);
HRESULT unregisterTypeLibrary(RegistrationScope scope, const OleString& modulePath);

}  // namespace pellix::com::platform
