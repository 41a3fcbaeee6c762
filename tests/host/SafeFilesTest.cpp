#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "host/SafeFiles.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

namespace zx81::test {
namespace {

namespace fs = std::filesystem;

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SafeFilesTest : public ::testing::Test {
 protected:
  // An open that blocked would hang the test: the alarm ends it instead.
  SafeFilesTest() { alarm(20); }
  ~SafeFilesTest() override { alarm(0); }

  ReadOutcome read(const FileLocation& where) {
    buffer.fill(0);
    return readRegularFile(where, buffer.data(), buffer.size());
  }
  FileOutcome replace(const FileLocation& where, const std::string& text) {
    return replaceRegularFile(where, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  FileLocation user(const std::string& name) { return FileLocation::userPath(dir.file(name)); }
  FileLocation inside(const std::string& relative) {
    return FileLocation::inside(dir.path().string(), relative);
  }

  TempDir dir;
  std::array<uint8_t, 64> buffer{};
};

TEST_F(SafeFilesTest, ReadsARegularFileUpToTheCapacityAndGivesItsSize) {
  writeText(dir.file("a.bin"), std::string(100, 'x'));
  const ReadOutcome r = read(user("a.bin"));
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(r.bytes, 64u);
  EXPECT_EQ(r.fileSize, 100u);
  EXPECT_EQ(buffer[63], 'x');
}

TEST_F(SafeFilesTest, AMissingFileIsMissing) {
  const ReadOutcome r = read(user("none"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.missing());
  EXPECT_EQ(r.reason, std::strerror(ENOENT));
}

// Nothing but a regular file is read, and the refusal comes at once: a named pipe without
// a writer would otherwise block the open for ever.
struct NotRegularCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // returns the path
  const char* kind;
};

void PrintTo(const NotRegularCase& c, std::ostream* out) { *out << c.name; }

class NotRegularTest : public SafeFilesTest, public ::testing::WithParamInterface<NotRegularCase> {};

TEST_P(NotRegularTest, IsRefusedForReadingAndAsATargetAndLeftAlone) {
  const std::string path = GetParam().make(dir);
  const fs::file_type type = fs::symlink_status(path).type();
  const ReadOutcome r = read(FileLocation::userPath(path));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.missing());
  EXPECT_NE(r.reason.find(GetParam().kind), std::string::npos) << r.reason;

  if (path.rfind(dir.path().string(), 0) != 0) return;  // a system device is never a target
  const FileOutcome w = replace(FileLocation::userPath(path), "new");
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.reason.find(GetParam().kind), std::string::npos) << w.reason;
  EXPECT_EQ(fs::symlink_status(path).type(), type);
  EXPECT_EQ(namesIn(dir.path()).size(), 1u) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotRegularTest,
    ::testing::Values(
        NotRegularCase{"NamedPipe",
                       [](const TempDir& d) {
                         makeFifo(d.file("pipe.P"));
                         return d.file("pipe.P");
                       },
                       "named pipe"},
        NotRegularCase{"Directory",
                       [](const TempDir& d) {
                         fs::create_directory(d.file("dir.P"));
                         return d.file("dir.P");
                       },
                       "directory"},
        NotRegularCase{"CharacterDevice", [](const TempDir&) { return std::string("/dev/null"); },
                       "character device"}),
    [](const ::testing::TestParamInfo<NotRegularCase>& info) { return std::string(info.param.name); });

TEST_F(SafeFilesTest, TheUsersOwnPathFollowsLinksButATargetLinkIsNotReplaced) {
  TempDir elsewhere;
  writeText(elsewhere.file("real.P"), "real");
  fs::create_directory_symlink(elsewhere.path(), dir.file("linked"));
  fs::create_symlink(elsewhere.file("real.P"), dir.file("link.P"));

  const ReadOutcome viaDirectory = read(user("linked/real.P"));
  ASSERT_TRUE(viaDirectory.ok) << viaDirectory.reason;
  EXPECT_EQ(viaDirectory.bytes, 4u);
  EXPECT_TRUE(read(user("link.P")).ok);

  EXPECT_TRUE(replace(user("linked/new.P"), "new").ok);
  EXPECT_EQ(readText(elsewhere.file("new.P")), "new");
  const FileOutcome overLink = replace(user("link.P"), "new");
  EXPECT_FALSE(overLink.ok);
  EXPECT_NE(overLink.reason.find("symbolic link"), std::string::npos) << overLink.reason;
  EXPECT_EQ(readText(elsewhere.file("real.P")), "real");
}

// Inside the start directory no link is followed at all, and ".." is refused.
TEST_F(SafeFilesTest, AConfinedPathFollowsNoLinkAndDoesNotClimb) {
  TempDir elsewhere;
  writeText(elsewhere.file("X.P"), "outside");
  fs::create_directory_symlink(elsewhere.path(), dir.file("SUB"));
  fs::create_symlink(elsewhere.file("X.P"), dir.file("L.P"));
  fs::create_directory(dir.file("REAL"));
  writeText(dir.file("REAL/Y.P"), "inside");

  const ReadOutcome inner = read(inside("REAL/Y.P"));
  ASSERT_TRUE(inner.ok) << inner.reason;
  EXPECT_EQ(inner.bytes, 6u);

  for (const char* path : {"SUB/X.P", "L.P", "../X.P", "REAL/../../X.P", "/etc/passwd"}) {
    SCOPED_TRACE(path);
    const ReadOutcome r = read(inside(path));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.missing());
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_FALSE(replace(inside(path), "new").ok);
  }
  EXPECT_NE(read(inside("SUB/X.P")).reason.find("SUB is a symbolic link"), std::string::npos);
  EXPECT_EQ(namesIn(elsewhere.path()), std::vector<std::string>{"X.P"});
  EXPECT_EQ(readText(elsewhere.file("X.P")), "outside");

  EXPECT_TRUE(replace(inside("REAL/Z.P"), "z").ok);
  EXPECT_EQ(readText(dir.file("REAL/Z.P")), "z");
  EXPECT_TRUE(read(inside("NOPE/Z.P")).missing());
}

TEST_F(SafeFilesTest, ReplacingLeavesOnlyTheNewFileAndKeepsThePermissionBits) {
  writeText(dir.file("keep.P"), "old");
  fs::permissions(dir.file("keep.P"), fs::perms(0640));
  ASSERT_TRUE(replace(user("keep.P"), "new contents").ok);
  EXPECT_EQ(readText(dir.file("keep.P")), "new contents");
  EXPECT_EQ(permissionsOf(dir.file("keep.P")), fs::perms(0640));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"keep.P"});
}

// A temporary file goes beside the target under a new name each time, created exclusively:
// a link planted under the old fixed name leads nowhere.
TEST_F(SafeFilesTest, APlantedLinkWhereTheTemporaryFileUsedToGoIsNotFollowed) {
  TempDir elsewhere;
  writeText(elsewhere.file("victim"), "victim");
  fs::create_symlink(elsewhere.file("victim"), dir.file("Y.P.tmp"));
  ASSERT_TRUE(replace(user("Y.P"), "saved").ok);
  EXPECT_EQ(readText(dir.file("Y.P")), "saved");
  EXPECT_EQ(readText(elsewhere.file("victim")), "victim");
  EXPECT_TRUE(fs::is_symlink(dir.file("Y.P.tmp")));
}

TEST_F(SafeFilesTest, AReadOnlyTargetIsRefusedAndKept) {
  writeText(dir.file("ro.P"), "old");
  fs::permissions(dir.file("ro.P"), fs::perms(0444));
  const FileOutcome w = replace(user("ro.P"), "new");
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.reason.find("read-only"), std::string::npos) << w.reason;
  EXPECT_EQ(readText(dir.file("ro.P")), "old");
  EXPECT_EQ(permissionsOf(dir.file("ro.P")), fs::perms(0444));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"ro.P"});
}

TEST_F(SafeFilesTest, AFileTheUserMayNotWriteIsRefused) {
  writeText(dir.file("theirs.P"), "old");
  fs::permissions(dir.file("theirs.P"), fs::perms(0604));  // only others may read it
  fs::permissions(dir.path(), fs::perms(0777));
  FileOutcome w;
  {
    ScopedUnprivileged nobody;
    w = replace(user("theirs.P"), "new");
  }
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.reason.find("read-only"), std::string::npos) << w.reason;
  EXPECT_EQ(readText(dir.file("theirs.P")), "old");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"theirs.P"});
}

// The signal is left at its default here: a writer that did not ignore it would end the
// test process.
TEST_F(SafeFilesTest, AWriteBeyondTheFileSizeLimitFailsAndKeepsTheOldFile) {
  std::signal(SIGXFSZ, SIG_DFL);
  writeText(dir.file("big.P"), "old");
  FileOutcome w;
  {
    ScopedFileSizeLimit limit(1000);
    w = replace(user("big.P"), std::string(5000, 'b'));
  }
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.errorNumber, EFBIG);
  EXPECT_EQ(readText(dir.file("big.P")), "old");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big.P"});
}

TEST_F(SafeFilesTest, APathThatNamesADirectoryIsRefused) {
  EXPECT_FALSE(replace(FileLocation::userPath(dir.path().string() + "/"), "x").ok);
  EXPECT_FALSE(replace(inside("REAL/"), "x").ok);
  EXPECT_FALSE(replace(inside(""), "x").ok);
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

// ---- updates under a lock ----

// Two replacements under way in one directory at once, each holding descriptors of its own:
// both land, and no descriptor the process had before (standard input) is taken over.
TEST_F(SafeFilesTest, ReplacementsUnderWayAtOnceBothLandAndStandardInputStays) {
  struct stat inputBefore {};
  const bool inputKnown = ::fstat(0, &inputBefore) == 0;  // the wasm runtime's may say nothing
  writeText(dir.file("first"), "old first");
  Replacement first, second;
  ASSERT_TRUE(first.begin(user("first")).ok);
  ASSERT_TRUE(second.begin(user("second")).ok);
  ASSERT_NE(first.descriptor(), second.descriptor());
  ASSERT_EQ(::write(first.descriptor(), "one", 3), 3);
  ASSERT_EQ(::write(second.descriptor(), "two", 3), 3);
  const FileOutcome secondDone = second.commit();
  EXPECT_TRUE(secondDone.ok) << secondDone.reason;
  const FileOutcome firstDone = first.commit();
  EXPECT_TRUE(firstDone.ok) << firstDone.reason;
  EXPECT_EQ(readText(dir.file("first")), "one");
  EXPECT_EQ(readText(dir.file("second")), "two");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"first", "second"}));
  struct stat inputAfter {};
  if (inputKnown) {
    ASSERT_EQ(::fstat(0, &inputAfter), 0);
    EXPECT_EQ(inputAfter.st_ino, inputBefore.st_ino);
    EXPECT_EQ(inputAfter.st_mode, inputBefore.st_mode);
  }
}

TEST_F(SafeFilesTest, AnUpdateReadsTheOldFileAndReplacesItWhole) {
  writeText(dir.file("tape"), "old bytes");
  {
    FileUpdate update;
    ASSERT_TRUE(update.begin(user("tape")).ok);
    ASSERT_EQ(update.size(), 9u);
    std::array<uint8_t, 3> bytes{};
    ASSERT_TRUE(update.readAt(4, bytes.data(), bytes.size()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "byt");
    EXPECT_FALSE(update.readAt(8, bytes.data(), bytes.size()));  // past the end
    const FileOutcome done = update.replace([](FileSink& sink, std::string&) {
      return sink.write(reinterpret_cast<const uint8_t*>("new"), 3) &&
             sink.write(reinterpret_cast<const uint8_t*>(" ones"), 5);
    });
    EXPECT_TRUE(done.ok) << done.reason;
    EXPECT_EQ(readText(dir.file("tape")), "new ones");
  }
  // Neither a temporary file nor the line's lock file stays.
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tape"});
}

TEST_F(SafeFilesTest, AnAbandonedUpdateKeepsTheOldFileAndLeavesNoNewOne) {
  writeText(dir.file("kept"), "as it was");
  {
    FileUpdate update;
    ASSERT_TRUE(update.begin(user("kept")).ok);
    const FileOutcome done = update.replace([](FileSink& sink, std::string& reason) {
      sink.write(reinterpret_cast<const uint8_t*>("half"), 4);
      reason = "changed my mind";
      return false;
    });
    EXPECT_FALSE(done.ok);
    EXPECT_EQ(done.reason, "changed my mind");
  }
  EXPECT_EQ(readText(dir.file("kept")), "as it was");
  {
    FileUpdate update;
    ASSERT_TRUE(update.begin(user("missing")).ok);
    EXPECT_EQ(update.size(), 0u);
    EXPECT_THROW(update.replace([](FileSink&, std::string&) -> bool { throw std::bad_alloc(); }),
                 std::bad_alloc);
  }
  // Neither the empty file that held the lock nor a temporary one stays.
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"kept"});
}

TEST_F(SafeFilesTest, AnUpdateWaitsForTheLockAndGivesUpWithAReason) {
  writeText(dir.file("held"), "x");
  const int other = ::open(dir.file("held").c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  FileUpdate update;
  const FileOutcome waited = update.begin(user("held"), 200);
  EXPECT_FALSE(waited.ok);
  EXPECT_NE(waited.reason.find("held by another program"), std::string::npos) << waited.reason;
  ::close(other);
  FileUpdate next;
  EXPECT_TRUE(next.begin(user("held"), 200).ok);
}

// ---- the line of updaters ----

// Adds one character to the file under the update, as a SAVE adds a recording.
bool addMark(FileUpdate& update, char mark) {
  std::string text(update.size(), '\0');
  if (!text.empty() && !update.readAt(0, reinterpret_cast<uint8_t*>(text.data()), text.size())) return false;
  text += mark;
  return update
      .replace([&](FileSink& sink, std::string&) {
        return sink.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      })
      .ok;
}

// The holder lets go and asks again at once, as an emulator SAVEing in a loop does: the
// one that was waiting goes first all the same.
TEST_F(SafeFilesTest, AWaiterIsServedBeforeAHolderThatAsksAgainAtOnce) {
  writeText(dir.file("tape"), "");
  auto holder = std::make_unique<FileUpdate>();
  ASSERT_TRUE(holder->begin(user("tape")).ok);
  auto waiter = std::make_unique<FileUpdate>();
  ASSERT_TRUE(waiter->join(user("tape")).ok);
  bool waiterOk = false;
  std::thread waiting([&] {
    waiterOk = waiter->wait().ok && addMark(*waiter, 'W');
    waiter.reset();
  });
  ASSERT_TRUE(addMark(*holder, 'H'));
  holder.reset();
  {
    FileUpdate again;
    const FileOutcome second = again.begin(user("tape"));
    EXPECT_TRUE(second.ok) << second.reason;
    EXPECT_TRUE(second.ok && addMark(again, 'H'));
  }
  waiting.join();
  EXPECT_TRUE(waiterOk);
  EXPECT_EQ(readText(dir.file("tape")), "HWH");
}

// The limit is for a holder that hangs: a waiter behind two others waits longer than it in
// all, and is refused only when the one being served has held the file that long.
TEST_F(SafeFilesTest, TheWaitLimitCountsFromTheMomentOnlyTheHolderIsAhead) {
  writeText(dir.file("tape"), "");
  auto first = std::make_unique<FileUpdate>();
  ASSERT_TRUE(first->begin(user("tape")).ok);
  auto second = std::make_unique<FileUpdate>();
  ASSERT_TRUE(second->join(user("tape")).ok);
  FileUpdate third;
  ASSERT_TRUE(third.join(user("tape")).ok);
  FileOutcome thirdServed;
  std::thread waiting([&] { thirdServed = third.wait(1000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first holds long
  first.reset();
  ASSERT_TRUE(second->wait(1000).ok);  // the second, served at once, is quick
  second.reset();
  waiting.join();
  EXPECT_TRUE(thirdServed.ok) << thirdServed.reason;

  FileUpdate late;
  const FileOutcome refused = late.begin(user("tape"), 300);  // third holds and hangs
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.reason.find("held by another program"), std::string::npos) << refused.reason;
}

// A waiter (or a holder) that is killed gives its place up with its life: the next one is
// served as soon as those still alive before it are done, and the last one out still
// removes the lock file the dead ones were in.
TEST_F(SafeFilesTest, AKilledUpdaterDoesNotHoldUpTheLine) {
  writeText(dir.file("tape"), "");
  for (const bool servedWhenKilled : {false, true}) {
    SCOPED_TRACE(servedWhenKilled ? "killed while holding" : "killed while waiting");
    auto holder = std::make_unique<FileUpdate>();
    if (!servedWhenKilled) {
      ASSERT_TRUE(holder->begin(user("tape")).ok);
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileUpdate update;
      if (!update.join(user("tape")).ok) _exit(1);
      if (servedWhenKilled && !update.wait().ok) _exit(2);
      (void)!::write(ready[1], "j", 1);
      update.wait();  // behind the holder, until killed
      for (;;) pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not join the line";
    ::close(ready[0]);
    FileUpdate next;
    ASSERT_TRUE(next.join(user("tape")).ok);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    holder.reset();
    const FileOutcome served = next.wait(2000);
    EXPECT_TRUE(served.ok) << served.reason;
  }
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tape"});
}

// The lock file's name is known in advance: a link or a pipe planted there is neither
// followed nor opened, and the update goes on without a line.
TEST_F(SafeFilesTest, APlantedLockFileIsLeftAloneAndTheUpdateStillGoes) {
  TempDir elsewhere;
  writeText(elsewhere.file("victim"), "victim");
  writeText(dir.file("linked.tzx"), "old");
  fs::create_symlink(elsewhere.file("victim"), dir.file(".linked.tzx.lock"));
  writeText(dir.file("piped.tzx"), "old");
  makeFifo(dir.file(".piped.tzx.lock"));
  for (const char* name : {"linked.tzx", "piped.tzx"}) {
    SCOPED_TRACE(name);
    FileUpdate update;
    ASSERT_TRUE(update.begin(user(name)).ok);
    EXPECT_TRUE(addMark(update, 'x'));
  }
  EXPECT_EQ(readText(dir.file("linked.tzx")), "oldx");
  EXPECT_EQ(readText(dir.file("piped.tzx")), "oldx");
  EXPECT_EQ(readText(elsewhere.file("victim")), "victim");
  EXPECT_TRUE(fs::is_symlink(dir.file(".linked.tzx.lock")));
  EXPECT_EQ(fs::status(dir.file(".piped.tzx.lock")).type(), fs::file_type::fifo);
}

TEST_F(SafeFilesTest, AnUpdateIsRefusedWhatAReplacementIs) {
  writeText(dir.file("ro"), "x");
  fs::permissions(dir.file("ro"), fs::perms::owner_read);
  fs::create_directory(dir.file("folder"));
  for (const char* name : {"ro", "folder"}) {
    FileUpdate update;
    EXPECT_FALSE(update.begin(user(name)).ok) << name;
  }
}

// The first ending signal is only noted (the run ends and writes its outputs); a second one
// in the middle of a replacement ends the process by that signal and takes the temporary
// file with it, and the old file stays.
class SignalDuringReplacement : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringReplacement, RemovesTheTemporaryFile) {
  TempDir dir;
  writeText(dir.file("tape.wav"), "old recording");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(GetParam(), SIG_DFL);
    endOnSignals();
    std::raise(GetParam());
    if (endSignalled() != GetParam()) _exit(12);
    FileUpdate update;
    if (!update.begin(FileLocation::userPath(dir.file("tape.wav"))).ok) _exit(10);
    update.replace([](FileSink& sink, std::string&) {
      const std::vector<uint8_t> bytes(1 << 20, 0x55);
      sink.write(bytes.data(), bytes.size());
      std::raise(GetParam());
      return true;
    });
    _exit(11);  // not reached: the signal ends the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"tape.wav"});
  EXPECT_EQ(readText(dir.file("tape.wav")), "old recording");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringReplacement, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP");
                         });

// A handler of the window's (or an ignored signal) is left as it is.
TEST(SignalHandlers, OnlySignalsAtTheirDefaultAreTaken) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static volatile sig_atomic_t seen = 0;
    std::signal(SIGINT, [](int) { seen = 1; });
    std::signal(SIGHUP, SIG_IGN);
    endOnSignals();
    std::raise(SIGINT);
    std::raise(SIGHUP);
    _exit(seen == 1 && endSignalled() == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zx81::test
