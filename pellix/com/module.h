#pragma once

// The module's lock count behind DllCanUnloadNow: live objects plus LockServer locks. It is
// the only state shared between threads, so it alone is atomic.
namespace pellix::com {

void lockModule() noexcept;
void unlockModule() noexcept;

}  // namespace pellix::com
