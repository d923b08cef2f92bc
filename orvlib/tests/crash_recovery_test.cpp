// A writer that dies at any write: every write from the nth on fails, as if the process had
// ended there, and the container is abandoned. The next open must then find the state after
// some prefix of the calls, never short of the last close, and with every call that
// returned success. Swept over every write of each scenario and record layout.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/data_directory.h"
#include "engine/orv_file.h"
#include "orvlib.h"
#include "support/container_fixture.h"
#include "support/faulty_file.h"
#include "support/memory_file.h"

namespace {

using namespace container_fixture;
using namespace orv::test;

constexpr const char* kName = "crash.orv";

struct Layout {
  const char* name;
  int flags;
  bool variable;
};
const Layout kLayouts[] = {
    {"fixed size, tValue table", FLAG_TVALUE_TABLE, false},
    {"all record fields", 0x3F, false},
    {"variable size, both columns", FLAG_VARIABLE_SIZE | FLAG_TVALUE_TABLE | FLAG_INDEX_TABLE,
     true},
};

// What a reader sees of one subfile: its tValue and the spectrum's first value, which says
// which write it came from.
struct Subfile {
  double tValue;
  float content;
  bool operator==(const Subfile&) const = default;
};
struct State {
  bool opens = true;
  double gain = 0.0;
  std::vector<Subfile> subfiles;
  bool operator==(const State&) const = default;
};

// One call of a scenario: what it does to a container, and to the model of its state. A
// call that changes only memory (the header block) reaches the file with the next one that
// writes.
struct Step {
  std::function<int(::OrvFile*, bool variable)> call;
  std::function<void(State&)> model;
  bool writes = true;
};

Step append(double tValue, float content) {
  return {[=](::OrvFile* file, bool variable) {
            DataBlock* block = orv_getSubfileDataBlock(file);
            if (variable)
              orv_writeAsciiString(block, "Label",
                                   std::string(static_cast<size_t>(content) % 5, 'L').c_str());
            fillSpectrum(file, content);
            return orv_writeSubfile(file, orv_getNumberOfSubfiles(file), tValue);
          },
          [=](State& s) {
            s.subfiles.push_back({tValue, content});
          }};
}
// Rewrites keep a record's size: the same label, other values.
Step rewrite(int index, double tValue, float content) {
  return {[=](::OrvFile* file, bool) {
            if (orv_readSubfile(file, index) == -DBL_MAX) return -1;
            fillSpectrum(file, content);
            return orv_writeSubfile(file, index, tValue);
          },
          [=](State& s) {
            s.subfiles[static_cast<size_t>(index)] = {tValue, content};
          }};
}
Step remove(bool keep, int first, int last) {
  return {[=](::OrvFile* file, bool) {
            return keep ? orv_keepSubfiles(file, first, last)
                        : orv_deleteSubfiles(file, first, last);
          },
          [=](State& s) {
            auto& v = s.subfiles;
            if (keep) {
              v = std::vector<Subfile>(v.begin() + first, v.begin() + last + 1);
            } else {
              v.erase(v.begin() + first, v.begin() + last + 1);
            }
          }};
}
Step setGain(double gain) {
  return {[=](::OrvFile* file, bool) {
            return orv_writeParam(orv_getHeaderDataBlock(file), "Gain", 0, &gain, 1);
          },
          [=](State& s) { s.gain = gain; }, false};
}
Step closeIt() {
  return {[](::OrvFile* file, bool) { return orv_close(file); }, [](State&) {}};
}

struct Scenario {
  const char* name;
  int committed;  // subfiles of a closed container it starts from; -1: it creates one
  std::vector<Step> steps;
};

std::vector<Scenario> scenarios() {
  std::vector<Step> appends;
  for (int i = 0; i < 4; ++i) appends.push_back(append(10.0 + i, 1000.0f + static_cast<float>(i)));
  auto with = [](std::vector<Step> steps, std::vector<Step> more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  return {
      {"create and append", -1, with(appends, {closeIt()})},
      {"append", 6, with(appends, {closeIt()})},
      {"rewrite",
       6,
       {rewrite(1, 1.5, 500.0f), append(10.0, 900.0f), rewrite(6, 10.5, 901.0f), closeIt()}},
      {"delete", 6, {remove(false, 1, 3), append(10.0, 900.0f), closeIt()}},
      {"keep", 6, {remove(true, 2, 4), append(10.0, 900.0f), closeIt()}},
      {"header block", 6, {setGain(2.5), append(10.0, 900.0f), setGain(3.5), closeIt()}},
  };
}

::OrvFile* handle(orv::OrvFile* container) { return reinterpret_cast<::OrvFile*>(container); }

std::unique_ptr<orv::OrvFile> createContainer(std::shared_ptr<orv::platform::FileSystem> files,
                                              const Layout& layout) {
  auto container = std::make_unique<orv::OrvFile>(std::move(files));
  std::unique_ptr<orv::DataDirectory> header(
      reinterpret_cast<orv::DataDirectory*>(headerDirectory()));
  std::unique_ptr<orv::DataDirectory> subfiles(
      reinterpret_cast<orv::DataDirectory*>(subfileDirectory(layout.variable)));
  // A failed create leaves the directories with the caller; a created container owns them.
  container->create(kName, orv::WideString::fromCString("a"), orv::WideString::fromCString("b"),
                    orv::WideString::fromCString("c"), header.get(), subfiles.get(), 4,
                    layout.flags);
  (void)header.release();
  (void)subfiles.release();
  return container;
}

// The closed container a scenario starts from: subfile i at tValue i with content 100 i.
State prepare(const MemoryDisk& disk, const Layout& layout, int committed) {
  State state;
  auto container = createContainer(disk.fileSystem(), layout);
  for (int i = 0; i < committed; ++i) {
    EXPECT_EQ(
        append(i, 100.0f * static_cast<float>(i)).call(handle(container.get()), layout.variable),
        0);
    state.subfiles.push_back({static_cast<double>(i), 100.0f * static_cast<float>(i)});
  }
  container->close();
  return state;
}

State read(const MemoryDisk& disk) {
  State state;
  auto container = std::make_unique<orv::OrvFile>(disk.fileSystem());
  try {
    container->open(kName, "rw");
  } catch (const orv::OrvException&) {
    state.opens = false;
    return state;
  }
  ::OrvFile* file = handle(container.get());
  orv_readParam(orv_getHeaderDataBlock(file), "Gain", 0, &state.gain, 1);
  for (int i = 0; i < orv_getNumberOfSubfiles(file); ++i) {
    const double t = orv_readSubfile(file, i);
    state.subfiles.push_back({t, t == -DBL_MAX ? -1.0f : spectrumValue(file, 0)});
  }
  container->close();
  return state;
}

struct Outcome {
  int64_t writes = 0;  // writes the whole scenario made
  int reported = 0;    // steps that returned success before the crash
  int written = 0;     // steps up to the last one reported that writes the file
};

// Runs the scenario with every write from `crashAt` on failing (0: none), then abandons it.
Outcome run(const MemoryDisk& disk, const Layout& layout, const Scenario& scenario,
            int64_t crashAt) {
  auto plan = std::make_shared<FaultPlan>();
  Outcome outcome;
  std::unique_ptr<orv::OrvFile> container;
  try {
    plan->failWritesFrom = crashAt;
    if (scenario.committed < 0) {
      container = createContainer(faultyFiles(plan, disk.fileSystem()), layout);
    } else {
      container = std::make_unique<orv::OrvFile>(faultyFiles(plan, disk.fileSystem()));
      container->open(kName, "rw");
    }
  } catch (const orv::OrvException&) {
    return outcome;
  }
  bool alive = true;
  for (size_t k = 0; k < scenario.steps.size() && alive; ++k) {
    const bool isClose = k + 1 == scenario.steps.size();
    if (scenario.steps[k].call(handle(container.get()), layout.variable) != 0) break;
    outcome.reported = static_cast<int>(k) + 1;
    if (scenario.steps[k].writes) outcome.written = outcome.reported;
    if (isClose) {
      container.release();  // closed through its handle, which deleted it
      alive = false;
    }
  }
  if (alive) {
    // The process ends here: nothing more reaches the files, and the container is dropped.
    plan->failWritesFrom = 1;
    container.reset();
  }
  outcome.writes = plan->writes;
  return outcome;
}

class CrashAtEveryWrite : public ::testing::TestWithParam<std::tuple<Layout, Scenario>> {};

TEST_P(CrashAtEveryWrite, RecoversAPrefixWithEverythingReported) {
  const auto& [layout, scenario] = GetParam();
  MemoryDisk clean;
  State start = scenario.committed >= 0 ? prepare(clean, layout, scenario.committed) : State{};
  const Outcome whole = run(clean, layout, scenario, 0);
  ASSERT_EQ(whole.reported, static_cast<int>(scenario.steps.size()))
      << "the scenario runs to its end";

  // The model after each prefix of the steps.
  std::vector<State> prefixes = {start};
  for (const Step& step : scenario.steps) {
    State next = prefixes.back();
    step.model(next);
    prefixes.push_back(next);
  }
  EXPECT_EQ(read(clean), prefixes.back());

  for (int64_t crashAt = 1; crashAt <= whole.writes + 1; ++crashAt) {
    MemoryDisk disk;
    if (scenario.committed >= 0) prepare(disk, layout, scenario.committed);
    const Outcome outcome = run(disk, layout, scenario, crashAt);
    const State found = read(disk);
    const std::string where = "crash at write " + std::to_string(crashAt) + " of " +
                              std::to_string(whole.writes) + ", " +
                              std::to_string(outcome.reported) + " steps reported";
    if (!found.opens) {
      // Only a create that never returned leaves nothing to open.
      EXPECT_TRUE(scenario.committed < 0 && outcome.reported == 0) << where;
      continue;
    }
    // Every reported step that writes is there, with what came before it; the step under way
    // may be.
    bool prefix = false;
    for (auto p = static_cast<size_t>(outcome.written);
         p <= static_cast<size_t>(outcome.reported) + 1; ++p) {
      prefix = prefix || (p < prefixes.size() && found == prefixes[p]);
    }
    EXPECT_TRUE(prefix) << where << ": " << found.subfiles.size() << " subfiles, gain "
                        << found.gain;
    EXPECT_EQ(read(disk), found) << where << ": recovered once, read the same again";
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, CrashAtEveryWrite,
                         ::testing::Combine(::testing::ValuesIn(kLayouts),
                                            ::testing::ValuesIn(scenarios())),
                         [](const auto& param) {
                           std::string name = std::string(std::get<0>(param.param).name) + " " +
                                              std::get<1>(param.param).name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
