// Names of things that are not regular files: a folder, a FIFO (POSIX), a device (Windows).
// Opening or creating a container there fails at once, with a message that says so, and
// leaves the thing as it was; nothing waits for the other end of a FIFO.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "engine/orv_file.h"
#include "orvlib.h"
#include "support/container_fixture.h"
#include "test_support/temp_folder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace container_fixture;
using test_support::TempFolder;

// The engine's message for opening (access "r" or "rw") or creating (access null) a
// container at `path`, or "done" when that succeeded.
std::string attempt(const std::string& path, const char* access) {
  std::unique_ptr<orv::DataDirectory> header(
      reinterpret_cast<orv::DataDirectory*>(headerDirectory()));
  std::unique_ptr<orv::DataDirectory> subfiles(
      reinterpret_cast<orv::DataDirectory*>(subfileDirectory()));
  orv::OrvFile container;
  try {
    if (access != nullptr) {
      container.open(path.c_str(), access);
    } else {
      container.create(path.c_str(), orv::WideString::fromCString("a"),
                       orv::WideString::fromCString("b"), orv::WideString::fromCString("c"),
                       header.get(), subfiles.get(), 1, FLAG_TVALUE_TABLE);
      header.release();  // the container's now
      subfiles.release();
    }
  } catch (const orv::OrvException& e) {
    return e.message() != nullptr ? e.message() : "<no message>";
  }
  return "done";
}

// `attempt` on a thread of its own, given at most ten seconds: past them the test fails and
// `release` makes the attempt return (a test that hangs would fail nothing).
std::string withinLimit(const std::string& path, const char* access,
                        const std::function<void()>& release) {
  auto result = std::async(std::launch::async, [&] { return attempt(path, access); });
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << path << " (" << (access != nullptr ? access : "create") << ") did not return";
    release();
  }
  return result.get();
}

const char* const kAccesses[] = {"r", "rw", nullptr};

TEST(SpecialFiles, AFolderIsNoContainer) {
  TempFolder folder;
  const std::string path = folder.path("folder.orv");
  std::filesystem::create_directory(path);
  for (const char* access : kAccesses) {
    const std::string message = attempt(path, access);
    EXPECT_NE(message, "done") << (access != nullptr ? access : "create");
#ifndef _WIN32
    EXPECT_EQ(message, "Is a directory") << (access != nullptr ? access : "create");
#endif
  }
  // Through the interface as well; the folder is left as it was, with no journal beside it.
  EXPECT_EQ(orv_open(path.c_str(), "r"), kFailedHandle);
  EXPECT_EQ(orv_open(path.c_str(), "rw"), kFailedHandle);
  // A refused create leaves its directories with the caller.
  std::unique_ptr<orv::DataDirectory> header(
      reinterpret_cast<orv::DataDirectory*>(headerDirectory()));
  std::unique_ptr<orv::DataDirectory> subfiles(
      reinterpret_cast<orv::DataDirectory*>(subfileDirectory()));
  EXPECT_EQ(orv_create(path.c_str(), "a", "b", "c", reinterpret_cast<DataDirectory*>(header.get()),
                       reinterpret_cast<DataDirectory*>(subfiles.get()), 1, FLAG_TVALUE_TABLE),
            kFailedHandle);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(std::filesystem::is_empty(path));
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

#ifndef _WIN32
// A FIFO with no writer: an open that waited for one would never return.
TEST(SpecialFiles, AFifoIsRefusedWithoutWaitingForAWriter) {
  TempFolder folder;
  const std::string path = folder.path("pipe.orv");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // Opening the other end lets an open that waits return.
  auto release = [&] {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      ::close(fd);
    }
  };
  for (const char* access : kAccesses) {
    EXPECT_EQ(withinLimit(path, access, release), "Not a regular file")
        << (access != nullptr ? access : "create");
  }
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is left as it was";
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

// A description file is read only from a regular file: a FIFO or a folder is refused at once.
TEST(SpecialFiles, TheFactoryReadsOnlyRegularFiles) {
  TempFolder folder;
  const std::string pipe = folder.path("pipe.txt");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {pipe, folder.path("")}) {
    auto result =
        std::async(std::launch::async, [&] { return orv_addToFactory(path.c_str(), "k"); });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << path << ": orv_addToFactory did not return";
      const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);  // lets a waiting open return
      result.wait();
      if (fd >= 0) ::close(fd);
      continue;
    }
    EXPECT_EQ(result.get(), -1) << path;
  }
  orv_destroyFactory();
}
#else
// A device opens at once, but holds no container, and a container written there is lost.
TEST(SpecialFiles, ADeviceIsNoContainer) {
  for (const char* access : kAccesses) {
    EXPECT_EQ(withinLimit("NUL", access, [] {}), "Not a disk file")
        << (access != nullptr ? access : "create");
  }
}
#endif

}  // namespace
