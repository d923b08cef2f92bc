// Failed reads and writes: reported as failures, with nothing counted that is not in the
// file, nothing written before lost, and never a value that was not read whole passed off
// as data. A close that failed can be repeated once the fault is gone.
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/orv_file.h"
#include "orvlib.h"
#include "support/container_fixture.h"
#include "support/expect_failure.h"
#include "support/faulty_file.h"
#include "support/memory_file.h"
#include "test_support/temp_folder.h"

namespace {

using namespace container_fixture;
using namespace orv::test;

::OrvFile* handle(orv::OrvFile* container) { return reinterpret_cast<::OrvFile*>(container); }

class Faults : public ::testing::Test {
 protected:
  // A container whose file may write `budget` more bytes.
  std::unique_ptr<orv::OrvFile> create(int64_t budget) {
    plan->writeBudget = budget;
    auto container = std::make_unique<orv::OrvFile>(faultyFiles(plan));
    container->create(path.c_str(), orv::WideString::fromCString("a"),
                      orv::WideString::fromCString("b"), orv::WideString::fromCString("c"),
                      reinterpret_cast<orv::DataDirectory*>(headerDirectory()),
                      reinterpret_cast<orv::DataDirectory*>(subfileDirectory()), 4,
                      FLAG_TVALUE_TABLE | FLAG_SUBFILE_CHECKSUM);
    return container;
  }

  TempFolder folder;
  std::string path = folder.path("faulty.orv");
  std::shared_ptr<FaultPlan> plan = std::make_shared<FaultPlan>();
};

// Room for what close writes is held as the container grows: on a full disk the append that
// does not fit fails, counting nothing, and close still writes everything before it.
TEST_F(Faults, AFullDiskFailsTheAppendThatDoesNotFitNotTheClose) {
  auto container = create(FaultPlan::kUnlimited);
  ::OrvFile* file = handle(container.get());
  fillSpectrum(file, 1.0f);
  ASSERT_EQ(orv_writeSubfile(file, 0, 1.0), 0);
  plan->writeBudget = 0;
  int appended = 1;
  while (appended < 100000 && orv_writeSubfile(file, appended, appended + 1.0) == 0) ++appended;
  ASSERT_LT(appended, 100000) << "the disk never filled";
  EXPECT_EQ(orv_getNumberOfSubfiles(file), appended);
  EXPECT_EQ(orv_getCurrentIndex(file), appended - 1);
  EXPECT_TRUE(throwsWith<orv::IOException>([&] { container->writeSubfile(appended, 2.0); },
                                           "IOException --> No space left on device"));
  ASSERT_NO_THROW(container->close()) << "close needs no more of the disk";

  OrvFile* reopened = orv_open(path.c_str(), "r");
  ASSERT_NE(reopened, kFailedHandle);
  EXPECT_EQ(orv_getNumberOfSubfiles(reopened), appended);
  EXPECT_EQ(orv_readSubfile(reopened, appended - 1), appended);
  EXPECT_EQ(spectrumValue(reopened, 15), 16.0f);
  orv_close(reopened);
}

// Reopened on a full disk, a container cannot start its journal: the first change fails,
// and a close with nothing changed writes nothing and succeeds.
TEST_F(Faults, AReopenedContainerOnAFullDiskKeepsWhatItHas) {
  {
    auto container = create(FaultPlan::kUnlimited);
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(orv_writeSubfile(handle(container.get()), i, i), 0);
    container->close();
  }
  const std::vector<uint8_t> closed = test_support::readBytes(path);
  plan->writeBudget = 0;
  plan->writes = 0;
  auto container = std::make_unique<orv::OrvFile>(faultyFiles(plan));
  container->open(path.c_str(), "rw");
  ::OrvFile* file = handle(container.get());
  EXPECT_EQ(orv_writeSubfile(file, 1500, 1500.0), -1);
  EXPECT_EQ(orv_getNumberOfSubfiles(file), 1500);
  ASSERT_NO_THROW(container->close());
  EXPECT_EQ(test_support::readBytes(path), closed);
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

// A close that fails at any of its writes leaves the container open with nothing lost; the
// next close can finish the work.
TEST_F(Faults, AFailedCloseKeepsTheContainerOpenUntilItCanBeWritten) {
  auto container = create(FaultPlan::kUnlimited);
  for (int i = 0; i < 3; ++i) {
    fillSpectrum(handle(container.get()), static_cast<float>(i));
    ASSERT_EQ(orv_writeSubfile(handle(container.get()), i, i + 0.5), 0);
  }
  ::OrvFile* file = handle(container.get());
  int failures = 0;
  for (;; ++failures) {
    ASSERT_LT(failures, 20) << "close never succeeded";
    plan->failWriteIn(failures + 1);
    if (orv_close(file) == 0) break;
    EXPECT_EQ(orv_getNumberOfSubfiles(file), 3) << "still open, nothing lost";
    EXPECT_EQ(orv_readSubfile(file, 2), 2.5);
  }
  EXPECT_GE(failures, 3) << "close writes the table, the directory region and the header";
  container.release();  // closed through the handle

  file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_getNumberOfSubfiles(file), 3);
  EXPECT_EQ(orv_getTValue(file, 1), 1.5);
  EXPECT_EQ(orv_readSubfile(file, 2), 2.5);
  EXPECT_EQ(spectrumValue(file, 15), 17.0f);
  orv_close(file);
}

TEST_F(Faults, ACloseWithNothingChangedWritesNothing) {
  {
    auto container = create(FaultPlan::kUnlimited);
    ASSERT_EQ(orv_writeSubfile(handle(container.get()), 0, 1.0), 0);
    container->close();
  }
  const std::vector<uint8_t> closed = test_support::readBytes(path);
  plan->writes = 0;
  auto container = std::make_unique<orv::OrvFile>(faultyFiles(plan));
  container->open(path.c_str(), "rw");
  ::OrvFile* file = handle(container.get());
  EXPECT_EQ(orv_readSubfile(file, 0), 1.0);
  EXPECT_EQ(orv_getIndex(file, 1.0), 0);
  ASSERT_NO_THROW(container->close());
  EXPECT_EQ(plan->writes, 0);
  EXPECT_EQ(test_support::readBytes(path), closed);
}

TEST_F(Faults, ACreateThatCannotMakeItsFileLeavesTheDirectoriesWithTheCaller) {
  DataDirectory* header = headerDirectory();
  DataDirectory* subfiles = subfileDirectory();
  const std::string unreachable = folder.path("no/such/folder/x.orv");
  EXPECT_EQ(orv_create(unreachable.c_str(), "a", "b", "c", header, subfiles, 1, FLAG_TVALUE_TABLE),
            kFailedHandle);
  OrvFile* file = orv_create(path.c_str(), "a", "b", "c", header, subfiles, 1, FLAG_TVALUE_TABLE);
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_close(file), 0);
}

TEST_F(Faults, AFailedOpenCarriesTheSystemsText) {
  orv::OrvFile container;
  try {
    container.open(folder.path("missing.orv").c_str(), "r");
    FAIL() << "a missing file opened";
  } catch (const orv::IOException& e) {
    const std::string text = e.message();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("IOException", 0), std::string::npos)
        << "the system's text, without prefix";
  }
  EXPECT_TRUE(
      throwsWith<orv::IOException>([&] { container.flags(); }, "IOException --> File not opened"));
}

// ---- Every write path and every read under every kind of fault, one call at a time ----

// Subfile t holds the spectrum 100 t, 100 t + 1, ... and, when variable, a label of t % 3
// characters. Records of 400 KB take several pieces to write and to move.
struct Layout {
  const char* what;
  int flags;
  bool variable;
  int points;
};
const Layout kLayouts[] = {
    {"fixed, table and checksums", FLAG_TVALUE_TABLE | FLAG_SUBFILE_CHECKSUM, false, 16},
    {"fixed, tValues in records", FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_MAGIC, false, 16},
    {"variable, size fields", FLAG_SUBFILE_TVALUE | FLAG_SUBFILE_SIZE | FLAG_SUBFILE_CHECKSUM, true,
     16},
    {"variable, offset column", FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE, true, 16},
    {"fixed, records of 400 KB", FLAG_TVALUE_TABLE | FLAG_SUBFILE_CHECKSUM, false, 100000},
};

enum class Fault { kFailWrite, kShortWrite, kFullDisk, kFailRead, kShortRead };
struct FaultKind {
  Fault fault;
  const char* what;
};
const FaultKind kFaults[] = {
    {Fault::kFailWrite, "failed write"}, {Fault::kShortWrite, "short write"},
    {Fault::kFullDisk, "full disk"},     {Fault::kFailRead, "failed read"},
    {Fault::kShortRead, "short read"},
};

constexpr const char* kName = "sweep.orv";
constexpr int kSubfiles = 6;

class Sweep : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override { reset(); }
  void reset() {
    disk = MemoryDisk();
    plan = std::make_shared<FaultPlan>();
  }

  DataDirectory* subfiles() const {
    return subfileDirectory(GetParam().variable, GetParam().points);
  }

  void fill(::OrvFile* file, int t) const {
    DataBlock* block = orv_getSubfileDataBlock(file);
    if (GetParam().variable) {
      ASSERT_EQ(orv_writeAsciiString(block, "Label",
                                     std::string(static_cast<size_t>(t % 3), 'L').c_str()),
                0);
    }
    std::vector<float> values(static_cast<size_t>(GetParam().points));
    for (size_t k = 0; k < values.size(); ++k)
      values[k] = static_cast<float>(100 * t) + static_cast<float>(k);
    ASSERT_EQ(orv_writeParam(block, "Spectrum", 0, values.data(), GetParam().points), 0);
  }

  // Whether the subfile block holds subfile t, whole.
  ::testing::AssertionResult holds(::OrvFile* file, int t) const {
    DataBlock* block = orv_getSubfileDataBlock(file);
    std::vector<float> values(static_cast<size_t>(GetParam().points));
    if (orv_readParam(block, "Spectrum", 0, values.data(), GetParam().points) != 0) {
      return ::testing::AssertionFailure() << "no spectrum";
    }
    for (size_t k = 0; k < values.size(); ++k) {
      if (values[k] != static_cast<float>(100 * t) + static_cast<float>(k)) {
        return ::testing::AssertionFailure()
               << "subfile " << t << " has " << values[k] << " at " << k;
      }
    }
    if (GetParam().variable && orv_readAsciiString(block, "Label", nullptr, 0) != t % 3) {
      return ::testing::AssertionFailure() << "subfile " << t << " has another label";
    }
    return ::testing::AssertionSuccess();
  }

  // A read-write container holding subfiles 0 to 5, whose file follows the plan.
  ::OrvFile* make() {
    auto* container = new orv::OrvFile(faultyFiles(plan, disk.fileSystem()));
    container->create(kName, orv::WideString::fromCString("a"), orv::WideString::fromCString("b"),
                      orv::WideString::fromCString("c"),
                      reinterpret_cast<orv::DataDirectory*>(headerDirectory()),
                      reinterpret_cast<orv::DataDirectory*>(subfiles()), 4, GetParam().flags);
    ::OrvFile* file = handle(container);
    for (int t = 0; t < kSubfiles; ++t) {
      fill(file, t);
      EXPECT_EQ(orv_writeSubfile(file, t, t), 0);
    }
    return file;
  }

  // The tValues of the subfiles in the file, each checked against its content.
  std::vector<int> contents() {
    orv::OrvFile container(disk.fileSystem());
    container.open(kName, "r");
    ::OrvFile* file = handle(&container);
    std::vector<int> result;
    for (int i = 0; i < orv_getNumberOfSubfiles(file); ++i) {
      const double t = orv_readSubfile(file, i);
      EXPECT_TRUE(holds(file, static_cast<int>(t))) << "subfile " << i;
      result.push_back(static_cast<int>(t));
    }
    return result;
  }

  // Arms the nth fault of its kind from now: the nth call, or for a full disk the nth of
  // eight steps through the bytes the operation writes.
  void arm(Fault fault, int n, int64_t bytesWritten) {
    switch (fault) {
      case Fault::kFailWrite:
        plan->failWriteIn(n);
        break;
      case Fault::kShortWrite:
        plan->shortWriteIn(n);
        break;
      case Fault::kFailRead:
        plan->failReadIn(n);
        break;
      case Fault::kShortRead:
        plan->shortReadIn(n);
        break;
      case Fault::kFullDisk:
        plan->writeBudget = (n - 1) * std::max<int64_t>(1, bytesWritten / 8);
        break;
    }
  }

  MemoryDisk disk;
  std::shared_ptr<FaultPlan> plan;
};

struct WritePath {
  const char* what;
  std::function<int(::OrvFile*)> run;
  bool repeat;  // a failed call is made again once the fault is gone
  std::vector<int> expected;
};

// A failure of any write path reaches the caller as -1; once the fault is gone (and a failed
// append, rewrite or close has been repeated) the container closes and holds exactly what it
// would have held without the fault, or before the call when the call changed nothing.
TEST_P(Sweep, EveryWritePathLosesNothingToAFault) {
  const WritePath paths[] = {
      {"append",
       [&](::OrvFile* f) {
         fill(f, 6);
         return orv_writeSubfile(f, 6, 6.0);
       },
       true,
       {0, 1, 2, 3, 4, 5, 6}},
      // Subfile 8 has the label length of subfile 2.
      {"rewrite",
       [&](::OrvFile* f) {
         fill(f, 8);
         return orv_writeSubfile(f, 2, 8.0);
       },
       true,
       {0, 1, 8, 3, 4, 5}},
      {"close", [](::OrvFile* f) { return orv_close(f); }, true, {0, 1, 2, 3, 4, 5}},
      {"delete", [](::OrvFile* f) { return orv_deleteSubfiles(f, 1, 1); }, false, {0, 2, 3, 4, 5}},
      {"keep", [](::OrvFile* f) { return orv_keepSubfiles(f, 1, 3); }, false, {1, 2, 3}},
  };
  for (const WritePath& path : paths) {
    // How much the path writes without a fault.
    reset();
    ::OrvFile* file = make();
    const int64_t before = plan->written;
    ASSERT_EQ(path.run(file), 0) << path.what;
    const int64_t bytesWritten = plan->written - before;
    if (path.what != std::string("close")) {
      ASSERT_EQ(orv_close(file), 0);
    }

    for (const FaultKind& kind : kFaults) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(path.what) + ", " + kind.what + " " + std::to_string(n));
        reset();
        file = make();
        arm(kind.fault, n, bytesWritten);
        int status = path.run(file);
        const bool struck = plan->faults > 0;
        plan->clearFaults();
        if (!struck) {
          EXPECT_EQ(status, 0);
        } else if (kind.fault != Fault::kShortRead) {
          // A move takes a short read as a smaller piece; anything else refuses it.
          EXPECT_EQ(status, -1);
        }
        std::vector<int> expected = path.expected;
        if (status != 0 && path.repeat) status = path.run(file);
        // A range that could not be found (reading record headers) is not removed; once found,
        // it is removed even if moving the records behind it fails.
        if (status != 0 && !path.repeat && orv_getNumberOfSubfiles(file) == kSubfiles) {
          expected = {0, 1, 2, 3, 4, 5};
        }
        const bool closed = path.what == std::string("close") && status == 0;
        if (!closed) {
          ASSERT_EQ(orv_close(file), 0);
        }
        EXPECT_EQ(contents(), expected);
        if (!struck || n == 100) break;
      }
    }
  }
}

// Under any failed or short read, every answer is either the right one or the failure value,
// and the fault shows in at least one of them.
TEST_P(Sweep, AReadThatFailsOrFallsShortNeverPassesForData) {
  ASSERT_EQ(orv_close(make()), 0);
  for (Fault fault : {Fault::kFailRead, Fault::kShortRead}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE((fault == Fault::kFailRead ? "failed read " : "short read ") +
                   std::to_string(n));
      plan->clearFaults();
      plan->faults = 0;
      arm(fault, n, 0);
      orv::OrvFile container(faultyFiles(plan, disk.fileSystem()));
      bool failed = false;
      try {
        container.open(kName, "r");
      } catch (const orv::OrvException&) {
        failed = true;
      }
      if (!failed) {
        ::OrvFile* file = handle(&container);
        EXPECT_EQ(orv_getNumberOfSubfiles(file), kSubfiles);
        for (int i = 0; i < kSubfiles; ++i) {
          const double t = orv_readSubfile(file, i);
          if (t == -DBL_MAX) {
            failed = true;
          } else {
            EXPECT_EQ(t, i);
            EXPECT_TRUE(holds(file, i));
          }
          const double stored = orv_getTValue(file, i);
          failed = failed || stored == -DBL_MAX;
          EXPECT_TRUE(stored == i || stored == -DBL_MAX) << stored;
          const int nearest = orv_getIndex(file, i + 0.25);
          failed = failed || nearest == -1;
          EXPECT_TRUE(nearest == i || nearest == -1) << nearest;
        }
      }
      const bool struck = plan->faults > 0;
      EXPECT_EQ(failed, struck);
      if (!struck || n == 100) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, Sweep, ::testing::ValuesIn(kLayouts),
                         [](const auto& param) { return "layout" + std::to_string(param.index); });

}  // namespace
