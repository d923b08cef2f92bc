// SaveFile on Linux, where a file has more around it than Windows shows: symbolic links,
// modes and owners, folders that another user may not write, other processes saving the same
// file, a save killed part way.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "access/spectrum_document.h"
#include "base/failure.h"
#include "spc/output_file.h"
#include "support/expect_failure.h"
#include "test_support/temp_folder.h"

namespace pellix {
namespace {

constexpr uid_t kNobody = 65534;

// A document of one spectrum of `points` points whose values all derive from `seed`, and the
// bytes that saving it makes.
struct Content {
  explicit Content(double seed, int32_t points = 3) {
    std::vector<double> x, y;
    for (int32_t i = 0; i < points; ++i) {
      x.push_back(1.0 + i);
      y.push_back(seed + i);
    }
    document.setSpectrumData(1, points, x.data(), y.data(), "", "", 0);
    test_support::TempFolder scratch;
    document.saveFile(scratch.path("bytes.spc"));
    bytes = test_support::readBytes(scratch.path("bytes.spc"));
  }
  SpectrumDocument document;
  std::vector<uint8_t> bytes;
};

struct stat statusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

std::string linkText(const std::string& path) {
  std::vector<char> text(4096);
  const ssize_t length = readlink(path.c_str(), text.data(), text.size());
  return length < 0 ? std::string() : std::string(text.data(), static_cast<size_t>(length));
}

// Runs `body` in a child process and answers its exit status; -1 when it did not exit.
int inChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    int status = 3;
    try {
      status = body();
    } catch (...) {
      status = 4;
    }
    _exit(status);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Whether this process may create a file in `folder`: root may whatever the mode says.
bool canCreateIn(const std::string& folder) {
  const std::string probe = folder + "/probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// Becomes the user nobody, with no other groups, as root may.
bool becomeNobody() {
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// 0 saved, 1 failed with "Unable to open file", 2 anything else.
int save(SpectrumDocument& document, const std::string& path) {
  try {
    document.saveFile(path);
    return 0;
  } catch (const Failure& failure) {
    return std::string(failure.message()) == message::kUnableToOpenFile ? 1 : 2;
  }
}

class SavePosixTest : public ::testing::Test {
 protected:
  test_support::TempFolder folder;
  Content content{7.0};
};

// Through a symbolic link the file it leads to is written, in its own folder, and the link
// stays the link it was.
TEST_F(SavePosixTest, SymbolicLinksLeadToTheFileAndStayLinks) {
  std::filesystem::create_directory(folder.path("sub"));
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::string file;                                        // what is written
  };
  const Case cases[] = {
      {"a link beside the file", {{"link.spc", "real.spc"}}, "real.spc"},
      {"an absolute link", {{"link.spc", folder.path("real.spc")}}, "real.spc"},
      {"a link into another folder", {{"link.spc", "sub/real.spc"}}, "sub/real.spc"},
      {"a link out of a folder", {{"sub/link.spc", "../real.spc"}}, "real.spc"},
      {"a chain of links",
       {{"link.spc", "sub/middle.spc"}, {"sub/middle.spc", "../real.spc"}},
       "real.spc"},
      {"a link to no file yet", {{"link.spc", "sub/new.spc"}}, "sub/new.spc"},
  };
  for (const Case& c : cases) {
    const std::string real = folder.path(c.file);
    const bool exists = c.file != "sub/new.spc";
    if (exists) {
      folder.write(c.file, {1, 2, 3});
      ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    }
    for (const auto& [name, target] : c.links)
      std::filesystem::create_symlink(target, folder.path(name));
    content.document.saveFile(folder.path(c.links.front().first));
    EXPECT_EQ(test_support::readBytes(real), content.bytes) << c.name;
    if (exists) {
      EXPECT_EQ(statusOf(real).st_mode & 07777, 0640u) << c.name;
    }
    for (const auto& [name, target] : c.links) {
      EXPECT_TRUE(S_ISLNK(statusOf(folder.path(name)).st_mode)) << c.name << ": " << name;
      EXPECT_EQ(linkText(folder.path(name)), target) << c.name << ": " << name;
    }
    // Nothing but the links and the file, in either folder.
    std::vector<std::string> expected;
    for (const auto& link : c.links) expected.push_back(link.first);
    expected.push_back(c.file);
    std::vector<std::string> found;
    const std::filesystem::path base = std::filesystem::path(folder.path("sub")).parent_path();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
      if (entry.is_symlink() || !entry.is_directory())
        found.push_back(entry.path().lexically_relative(base).string());
    }
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected) << c.name;
    for (const std::string& name : found) std::filesystem::remove(folder.path(name));
  }
}

TEST_F(SavePosixTest, TheFileKeepsItsMode) {
  for (const mode_t mode : {0604u, 0600u, 0660u, 0755u, 0444u, 02664u}) {
    const std::string path = folder.write("moded.spc", {1});
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    const int outcome = save(content.document, path);
    if ((mode & 0200) == 0 && geteuid() != 0) {
      // A file its owner may not write is not replaced.
      EXPECT_EQ(outcome, 1) << std::oct << mode;
      EXPECT_EQ(test_support::readBytes(path), std::vector<uint8_t>{1}) << std::oct << mode;
    } else {
      EXPECT_EQ(outcome, 0) << std::oct << mode;
      EXPECT_EQ(test_support::readBytes(path), content.bytes) << std::oct << mode;
    }
    EXPECT_EQ(statusOf(path).st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"moded.spc"}) << std::oct << mode;
    std::filesystem::remove(path);
  }
  // A new file is made as any other: the process's umask decides.
  const mode_t mask = umask(022);
  umask(mask);
  content.document.saveFile(folder.path("new.spc"));
  EXPECT_EQ(statusOf(folder.path("new.spc")).st_mode & 0777, 0666u & ~mask);
}

// The owner and group stay where this process may set them: as root, any; otherwise a group
// of its own.
TEST_F(SavePosixTest, TheFileKeepsItsOwnerAndGroup) {
  const std::string path = folder.write("owned.spc", {1});
  uid_t owner = geteuid();
  gid_t group = getegid();
  if (geteuid() == 0) {
    owner = kNobody;
    group = kNobody;
  } else {
    std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)));
    groups.resize(static_cast<size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
    const auto other =
        std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != getegid(); });
    if (other == groups.end())
      GTEST_SKIP() << "this user belongs to one group alone: no other group to keep";
    group = *other;
  }
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  content.document.saveFile(path);
  EXPECT_EQ(test_support::readBytes(path), content.bytes);
  const struct stat status = statusOf(path);
  EXPECT_EQ(status.st_uid, owner);
  EXPECT_EQ(status.st_gid, group);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
}

// Saves by a user other than the file's owner, who may write the file but not everything
// around it: in a folder it may not write, and in a sticky folder that lets only a file's
// owner replace it, the file is written in place and keeps its owner and mode. Another's
// file that can be replaced becomes the saver's, its group's permissions no more than the
// others'. Root runs the saves as nobody; another user runs those it can set up.
TEST_F(SavePosixTest, SavesOfAnotherUsersFile) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    bool inPlace;
    mode_t savedMode;
    bool needsRoot;  // the file must belong to another user
  };
  const Case cases[] = {
      {"a folder it may not write", 0555, 0606, true, 0606, false},
      {"a sticky folder", 01777, 0666, true, 0666, true},
      {"a folder open to all", 0777, 0646, false, 0666, true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) {
      std::cout << "skipped as this user cannot give a file to another: " << c.name << "\n";
      continue;
    }
    test_support::TempFolder outer;
    const std::string place = outer.path("place");
    std::filesystem::create_directory(place);
    const std::string path = outer.write("place/shared.spc", {4, 5, 6});
    ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(place.c_str(), c.folderMode), 0);
    ASSERT_EQ(chmod(outer.path("").c_str(), 0755), 0);
    const struct stat before = statusOf(path);
    const int outcome = inChild([&] {
      if (root && !becomeNobody()) return 10;
      // Whether the folder really refuses this process, as the save finds out.
      if (c.folderMode == 0555 && canCreateIn(place)) return 11;
      return save(content.document, path);
    });
    ASSERT_EQ(chmod(place.c_str(), 0755), 0);
    if (outcome == 10) GTEST_SKIP() << "cannot become the user nobody";
    if (outcome == 11) GTEST_SKIP() << "this process may create files in a folder of mode 0555";
    EXPECT_EQ(outcome, 0) << c.name;
    EXPECT_EQ(test_support::readBytes(path), content.bytes) << c.name;
    const struct stat after = statusOf(path);
    EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace) << c.name;
    EXPECT_EQ(after.st_uid, c.inPlace || !root ? before.st_uid : kNobody) << c.name;
    EXPECT_EQ(after.st_mode & 07777, c.savedMode) << c.name;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(place))
      names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"shared.spc"}) << c.name;
  }
}

// Two processes save one path at once, each its own content, from staggered starts. Each
// save's answer tells the truth: what is left is the content of a save that succeeded (the
// later one), or when neither did the old file; never that of a save that failed; and no
// temporary file is left.
TEST_F(SavePosixTest, TwoProcessesSavingOnePath) {
  struct Case {
    const char* name;
    bool hardLinked;  // both save in place
  };
  const Case cases[] = {{"replacing the file", false}, {"in place, a hard-linked file", true}};
  constexpr int kTrials = 120;
  const std::vector<uint8_t> original(2000, 0x11);
  Content savers[2] = {Content(100.0, 20000), Content(200.0, 20000)};
  for (const Case& c : cases) {
    const std::string path = folder.write("race.spc", original);
    std::vector<std::string> names{"race.spc"};
    if (c.hardLinked) {
      std::filesystem::create_hard_link(path, folder.path("twin.spc"));
      names.push_back("twin.spc");
    }
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delay(0, 1500);
    int bothSaved = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
      {
        // Rewritten in place, so that a hard link stays one.
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(original.data(), 1, original.size(), file), original.size());
        std::fclose(file);
        std::filesystem::resize_file(path, original.size());
      }
      pid_t children[2];
      for (int i = 0; i < 2; ++i) {
        const int wait = delay(random);
        children[i] = fork();
        if (children[i] == 0) {
          usleep(static_cast<useconds_t>(wait));
          _exit(save(savers[i].document, path));
        }
        ASSERT_GT(children[i], 0);
      }
      int outcome[2];
      for (int i = 0; i < 2; ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
        ASSERT_TRUE(WIFEXITED(status));
        outcome[i] = WEXITSTATUS(status);
        ASSERT_LE(outcome[i], 1) << c.name << ", trial " << trial;
      }
      const std::vector<uint8_t> left = test_support::readBytes(path);
      const bool first = left == savers[0].bytes, second = left == savers[1].bytes;
      ASSERT_TRUE(first || second || left == original)
          << c.name << ", trial " << trial << ": torn content";
      if (first || second) {
        ASSERT_EQ(outcome[first ? 0 : 1], 0)
            << c.name << ", trial " << trial << ": a failed save's content";
      }
      if (left == original) {
        ASSERT_EQ(outcome[0] + outcome[1], 2)
            << c.name << ", trial " << trial << ": a saved content is gone";
      }
      if (c.hardLinked) {
        ASSERT_EQ(test_support::readBytes(folder.path("twin.spc")), left)
            << c.name << ", trial " << trial;
      }
      ASSERT_EQ(folder.names(), names) << c.name << ", trial " << trial;
      bothSaved += outcome[0] == 0 && outcome[1] == 0;
    }
    std::cout << c.name << ": both saves succeeded in " << bothSaved << " of " << kTrials
              << " trials\n";
    for (const std::string& name : names) std::filesystem::remove(folder.path(name));
  }
}

// A process killed part way through a save leaves the old file and one temporary file that
// is recognisably this library's; the next save of the file removes it.
TEST_F(SavePosixTest, AKilledSaveLeavesATemporaryTheNextSaveRemoves) {
  const std::vector<uint8_t> original(3000, 0x42);
  const std::string path = folder.write("killed.spc", original);
  const pid_t child = fork();
  if (child == 0) {
    // Dies at the first write that reaches the file, half of the content written.
    auto killer = [](std::unique_ptr<spc::OutputFile> real) -> std::unique_ptr<spc::OutputFile> {
      struct Killer final : spc::OutputFile {
        explicit Killer(std::unique_ptr<spc::OutputFile> file) : real(std::move(file)) {}
        bool write(const void* bytes, size_t count) override {
          real->write(bytes, count / 2);
          real->flush();
          kill(getpid(), SIGKILL);
          return false;
        }
        bool flush() override { return real->flush(); }
        bool close() override { return real->close(); }
        std::unique_ptr<spc::OutputFile> real;
      };
      return std::make_unique<Killer>(std::move(real));
    };
    SpectrumDocument dying(killer);
    std::vector<double> values(5000, 1.5);
    dying.setSpectrumData(1, 5000, values.data(), values.data(), "", "", 0);
    save(dying, path);
    _exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  EXPECT_EQ(test_support::readBytes(path), original);
  const std::vector<std::string> names = folder.names();
  ASSERT_EQ(names.size(), 2u);
  const std::optional<spc::TemporaryName> left =
      spc::parseTemporaryFileName("killed.spc", names[0]);
  ASSERT_TRUE(left.has_value()) << names[0];
  EXPECT_EQ(left->process, static_cast<uint32_t>(child));
  EXPECT_EQ(left->machine, spc::machineTag());
  EXPECT_GT(test_support::readBytes(folder.path(names[0])).size(), 0u);

  content.document.saveFile(path);
  EXPECT_EQ(test_support::readBytes(path), content.bytes);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"killed.spc"});
}

// What the save cannot write: a FIFO of that name is neither opened (no hang) nor replaced.
TEST_F(SavePosixTest, AFifoIsNotReplaced) {
  const std::string path = folder.path("pipe.spc");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  EXPECT_EQ(save(content.document, path), 1);
  EXPECT_TRUE(S_ISFIFO(statusOf(path).st_mode));
  EXPECT_EQ(folder.names(), std::vector<std::string>{"pipe.spc"});
}

}  // namespace
}  // namespace pellix
