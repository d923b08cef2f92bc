// Distinct containers from distinct threads at the same time: each thread creates, fills,
// closes, reopens and reads its own container, through the C interface, with directories of
// its own or with the factory's, which all threads share; and factory lookups from many
// threads at once. Run under ThreadSanitizer (scripts/sanitize.sh), it shows the library
// shares no written state between them.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "orvlib.h"
#include "support/container_fixture.h"
#include "test_support/temp_folder.h"

namespace {

using namespace container_fixture;
using test_support::TempFolder;

constexpr int kThreads = 8;
constexpr int kSubfiles = 40;

// Subfile i of thread k: tValue i, label of i % 5 characters, spectrum 1000 k + i + j.
float value(int thread, int subfile, int j) {
  return static_cast<float>(1000 * thread + subfile + j);
}

// What went wrong in one thread, or nothing. The directories are those of the fixture.
std::string roundTrip(const std::string& path, int thread, DataDirectory* header,
                      DataDirectory* subfiles) {
  OrvFile* file =
      orv_create(path.c_str(), "Bench", "Threads", "One container per thread", header, subfiles, 4,
                 FLAG_TVALUE_TABLE | FLAG_SUBFILE_SIZE | FLAG_SUBFILE_CHECKSUM);
  if (file == kFailedHandle) return "create failed";
  const double gain = thread;
  if (orv_writeParam(orv_getHeaderDataBlock(file), "Gain", 0, &gain, 1) != 0)
    return "Gain not written";
  for (int i = 0; i < kSubfiles; ++i) {
    DataBlock* block = orv_getSubfileDataBlock(file);
    if (orv_writeAsciiString(block, "Label",
                             std::string(static_cast<size_t>(i % 5), 'L').c_str()) != 0) {
      return "label not written";
    }
    float spectrum[16];
    for (int j = 0; j < 16; ++j) spectrum[j] = value(thread, i, j);
    if (orv_writeParam(block, "Spectrum", 0, spectrum, 16) != 0) return "spectrum not written";
    if (orv_writeSubfile(file, i, i) != 0) return "subfile " + std::to_string(i) + " not written";
  }
  if (orv_close(file) != 0) return "close failed";

  file = orv_open(path.c_str(), "r");
  if (file == kFailedHandle) return "reopening failed";
  std::string failure;
  double storedGain = -1;
  orv_readParam(orv_getHeaderDataBlock(file), "Gain", 0, &storedGain, 1);
  if (storedGain != gain) failure = "Gain reads back as " + std::to_string(storedGain);
  if (orv_getNumberOfSubfiles(file) != kSubfiles) failure = "subfiles missing";
  for (int i = kSubfiles - 1; failure.empty() && i >= 0; --i) {
    if (orv_readSubfile(file, i) != i) {
      failure = "subfile " + std::to_string(i) + " not read";
      break;
    }
    DataBlock* block = orv_getSubfileDataBlock(file);
    float spectrum[16] = {};
    orv_readParam(block, "Spectrum", 0, spectrum, 16);
    for (int j = 0; j < 16; ++j) {
      if (spectrum[j] != value(thread, i, j))
        failure = "subfile " + std::to_string(i) + " holds another spectrum";
    }
    if (orv_readAsciiString(block, "Label", nullptr, 0) != i % 5)
      failure = "subfile " + std::to_string(i) + " label";
    if (orv_getIndex(file, i + 0.2) != i) failure = "getIndex " + std::to_string(i);
  }
  if (orv_close(file) != 0) failure = "closing the read-only container failed";
  return failure;
}

// Runs `work(k)` on kThreads threads that start together; the failures they report.
std::vector<std::string> onThreads(const std::function<std::string(int)>& work) {
  std::vector<std::string> failures(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) {
    threads.emplace_back([&, k] {
      start.arrive_and_wait();
      failures[static_cast<size_t>(k)] = work(k);
    });
  }
  for (std::thread& t : threads) t.join();
  return failures;
}

TEST(Threads, EachThreadCreatesFillsAndReadsItsOwnContainer) {
  TempFolder folder;
  const auto failures = onThreads([&](int k) {
    return roundTrip(folder.path("thread" + std::to_string(k) + ".orv"), k, headerDirectory(),
                     subfileDirectory(true));
  });
  for (int k = 0; k < kThreads; ++k)
    EXPECT_EQ(failures[static_cast<size_t>(k)], "") << "thread " << k;
}

// The fixture's directories as description files, registered in the factory while it lives.
class FactoryDirectories {
 public:
  FactoryDirectories() {
    add("DataDescriptor \"Gain\" 1 0\r\n\"Gain\" \"dB\" TYPE_DOUBLE 1 0 0\r\n", "header");
    add("DataDescriptor \"Label\" 1 0\r\n\"Label\" \"none\" TYPE_ASCII_STRING 0 0 0\r\n"
        "DataDescriptor \"Spectrum\" 2 0\r\n\"I\" \"counts\" TYPE_FLOAT 1 0 0\r\n"
        "\"x\" \"nm\" NO_TYPE 16 400 900\r\n",
        "subfiles");
  }
  ~FactoryDirectories() { orv_destroyFactory(); }
  FactoryDirectories(const FactoryDirectories&) = delete;
  FactoryDirectories& operator=(const FactoryDirectories&) = delete;

  std::string file(const std::string& name) const { return folder_.path(name); }

 private:
  void add(const std::string& text, const char* key) {
    const std::string path = folder_.path(std::string(key) + ".txt");
    test_support::writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(orv_addToFactory(path.c_str(), key), 0) << key;
  }

  TempFolder folder_;
};

// One pair of factory directories lays out every thread's container at once.
TEST(Threads, ContainersOnDistinctThreadsShareFactoryDirectories) {
  const FactoryDirectories factory;
  const auto failures = onThreads([&](int k) {
    DataDirectory* header = orv_factory("header");
    DataDirectory* subfiles = orv_factory("subfiles");
    if (header == nullptr || subfiles == nullptr) return std::string("not in the factory");
    return roundTrip(factory.file("factory" + std::to_string(k) + ".orv"), k, header, subfiles);
  });
  for (int k = 0; k < kThreads; ++k)
    EXPECT_EQ(failures[static_cast<size_t>(k)], "") << "thread " << k;
}

// Lookups alone may run on any number of threads at once.
TEST(Threads, LookupsRunOnManyThreadsAtOnce) {
  const FactoryDirectories factory;
  DataDirectory* const header = orv_factory("header");
  DataDirectory* const subfiles = orv_factory("subfiles");
  ASSERT_NE(header, nullptr);
  ASSERT_NE(subfiles, nullptr);
  const auto failures = onThreads([&](int) {
    for (int i = 0; i < 2000; ++i) {
      if (orv_factory("header") != header || orv_factory("subfiles") != subfiles)
        return std::string("another directory");
      if (orv_factory("none") != nullptr) return std::string("a key never registered");
      if (orv_getDataDescriptorFromDD(subfiles, "Spectrum") == nullptr)
        return std::string("no descriptor");
    }
    return std::string();
  });
  for (int k = 0; k < kThreads; ++k)
    EXPECT_EQ(failures[static_cast<size_t>(k)], "") << "thread " << k;
}

}  // namespace
