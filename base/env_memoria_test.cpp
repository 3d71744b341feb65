/*
 * Tests the in-memory MemEnv against what the system's own files do: open modes, reads and writes,
 * lexical paths, renames, removals, folders, locks, handles that outlive their names, and parallel
 * appends. Another group calls DropUnflushed, the simulated power cut, to show that only bytes
 * written durably and names whose folder was flushed survive, and that the cut kills open handles
 * and their locks. The last tests wrap the MemEnv in FaultyEnv to fail chosen calls. Table tests
 * build a fresh MemEnv for each case from one starting tree and compare Snapshot of kRoot, where a
 * folder reads as "<dir>" and a nested entry as "folder/name".
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "base/env.h"
#include "base/testing.h"

namespace puentia {
namespace {

namespace fs = std::filesystem;
using testing::Snapshot;
using Tree = std::map<std::string, std::string>;

// make_preferred puts the separator in the platform's own form, so paths built from kRoot with `/`
// compare equal to those the env hands back.
const fs::path kRoot = fs::path("/datos").make_preferred();

// A MemEnv with one root folder, and the few steps the tests take over and over.
class MemEnvTest : public ::testing::Test {
 protected:
  // The listed folders exist from the start, kRoot with them; names are resolved lexically against
  // this tree, and HomeFolder passes through to Env::Default().
  MemEnv env_{Env::Default(), {kRoot}};

  // Every test path goes through here, so all of them sit below kRoot and show up in Files().
  static fs::path At(std::string_view relative) { return kRoot / PathOfName(relative); }

  // kCreate makes the file or keeps the existing one, and the whole content is replaced; `durable`
  // decides whether the bytes survive DropUnflushed, as the cut tests show.
  Status Write(std::string_view file, std::string_view bytes, bool durable = false) {
    return WriteWholeFile(env_, At(file), OpenMode::kCreate, bytes, durable);
  }
  // Keys are names relative to kRoot, so a file in a subfolder appears as "sub/name" beside a
  // "sub" entry valued "<dir>".
  Tree Files() { return Snapshot(env_, kRoot); }
  std::unique_ptr<File> Opened(std::string_view file, OpenMode mode) {
    std::unique_ptr<File> out;
    const Status s = env_.Open(At(file), mode, out);
    // The failure is recorded with the file's name and the status text, but the test goes on with
    // whatever Open left in `out`.
    EXPECT_TRUE(s.ok()) << file << ": " << s.Text();
    return out;
  }
  EntryType TypeOf(std::string_view path) {
    // Starting at kOther means a failed TypeOf call cannot pass for a real kFile, kFolder or
    // kMissing.
    EntryType type = EntryType::kOther;
    EXPECT_TRUE(env_.TypeOf(At(path), Links::kFollow, type).ok()) << path;
    return type;
  }
};

TEST_F(MemEnvTest, OpenFollowsEachModesRules) {
  struct Caso {
    const char* name;
    const char* file;
    OpenMode mode;
    Cause cause;
    Tree after;  // the root's files afterwards
  };
  // The tree every case expects when its open is refused or changes nothing on disk.
  const Tree before = {{"a", "old"}, {"dir", "<dir>"}};
  const Caso casos[] = {
      {"read an existing file", "a", OpenMode::kRead, Cause::kOk, before},
      {"read a missing file", "b", OpenMode::kRead, Cause::kNotFound, before},
      {"read and write a missing file", "b", OpenMode::kReadWrite, Cause::kNotFound, before},
      {"create a missing file",
       "b",
       OpenMode::kCreate,
       Cause::kOk,
       {{"a", "old"}, {"b", ""}, {"dir", "<dir>"}}},
      {"create keeps an existing file", "a", OpenMode::kCreate, Cause::kOk, before},
      {"create new over a file", "a", OpenMode::kCreateNew, Cause::kExists, before},
      {"create new over a folder", "dir", OpenMode::kCreateNew, Cause::kExists, before},
      {"append to a missing file",
       "b",
       OpenMode::kAppend,
       Cause::kOk,
       {{"a", "old"}, {"b", ""}, {"dir", "<dir>"}}},
      {"read a folder", "dir", OpenMode::kRead, Cause::kIsAFolder, before},
      {"create over a folder", "dir", OpenMode::kCreate, Cause::kIsAFolder, before},
      {"in a missing folder", "none/b", OpenMode::kCreate, Cause::kNotFound, before},
      {"below a file", "a/b", OpenMode::kCreate, Cause::kNotAFolder, before},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.name);
    // A fresh env for each case keeps a file made by one case, such as "b", from turning another
    // case's kNotFound into success; "dir" is made here and "a" is added just below.
    MemEnv env(Env::Default(), {kRoot / "dir"});
    env.AddFile(At("a"), "old");
    std::unique_ptr<File> file;
    EXPECT_EQ(env.Open(At(c.file), c.mode, file).cause(), c.cause);
    // A handle is handed out exactly when the open succeeds.
    EXPECT_EQ(file != nullptr, c.cause == Cause::kOk);
    EXPECT_EQ(Snapshot(env, kRoot), c.after);
  }
}

TEST_F(MemEnvTest, FilesReadAndWriteAsOnDisk) {
  env_.AddFile(At("a"), "0123456789");
  auto file = Opened("a", OpenMode::kReadWrite);
  std::string out;
  // Offset 8 of a 10-byte file leaves two bytes, so asking for 10 yields "89" and no error.
  ASSERT_TRUE(file->ReadAt(8, 10, out).ok());
  EXPECT_EQ(out, "89");
  // Reading wholly past the end is not an error; it gives an empty string.
  ASSERT_TRUE(file->ReadAt(20, 5, out).ok());
  EXPECT_EQ(out, "");
  // The limit 9 is below the file's 10 bytes, so ReadAll refuses rather than cut the content
  // short.
  EXPECT_EQ(file->ReadAll(9, out).cause(), Cause::kTooLarge);

  // WriteAll replaces the whole content: the empty piece adds nothing and the old 10 bytes shrink
  // to "abcd", so the Append brings the size to 6.
  ASSERT_TRUE(file->WriteAll({"ab", "", "cd"}).ok());
  ASSERT_TRUE(file->Append("ef").ok());
  std::uint64_t size = 0;
  ASSERT_TRUE(file->Size(size).ok());
  EXPECT_EQ(size, 6u);
  ASSERT_TRUE(file->ReadAll(6, out).ok());
  EXPECT_EQ(out, "abcdef");
  EXPECT_TRUE(file->Close().ok());
  // A closed handle refuses further writes.
  EXPECT_FALSE(file->Append("x").ok());

  // Each mode opens for what the system's would: writing a file opened to read fails, and so
  // does reading one opened only to write.
  EXPECT_FALSE(Opened("a", OpenMode::kRead)->Append("x").ok());
  // kCreateNew opens write-only, so even a read at offset 0 fails.
  EXPECT_FALSE(Opened("new", OpenMode::kCreateNew)->ReadAt(0, 1, out).ok());
  EXPECT_FALSE(Opened("a", OpenMode::kAppend)->ReadAt(0, 1, out).ok());
  // Appending to a file that exists lands after its bytes: "abcdef" becomes "abcdefgh".
  ASSERT_TRUE(Opened("a", OpenMode::kAppend)->Append("gh").ok());
  EXPECT_EQ(Files().at("a"), "abcdefgh");
}

TEST_F(MemEnvTest, PathsAreTakenLexically) {
  // The "." component is dropped before the name is looked up.
  ASSERT_TRUE(WriteWholeFile(env_, kRoot / "." / "a", OpenMode::kCreateNew, "x", false).ok());
  std::string out;
  // "sub" never exists; "sub/.." cancels out lexically, so the read reaches kRoot/a.
  ASSERT_TRUE(ReadWholeFile(env_, kRoot / "sub" / ".." / "a", 10, out).ok());
  EXPECT_EQ(out, "x");
  EntryType type = EntryType::kMissing;
  // A trailing empty component names the root folder itself.
  ASSERT_TRUE(env_.TypeOf(kRoot / "", Links::kKeep, type).ok());
  EXPECT_EQ(type, EntryType::kFolder);
  // Names are compared as given: another spelling is another name.
  EXPECT_EQ(TypeOf("A"), EntryType::kMissing);
}

TEST_F(MemEnvTest, ReplaceMovesOneNameOverAnother) {
  struct Caso {
    const char* name;
    const char* from;
    const char* to;
    Cause cause;
    Tree after;
  };
  const Tree before = {
      {"a", "A"}, {"b", "B"}, {"empty", "<dir>"}, {"full", "<dir>"}, {"full/c", "C"}};
  const Caso casos[] = {
      {"a file over a file",
       "a",
       "b",
       Cause::kOk,
       {{"b", "A"}, {"empty", "<dir>"}, {"full", "<dir>"}, {"full/c", "C"}}},
      {"a file to another folder",
       "a",
       "empty/a",
       Cause::kOk,
       {{"b", "B"}, {"empty", "<dir>"}, {"empty/a", "A"}, {"full", "<dir>"}, {"full/c", "C"}}},
      {"a file onto its own name", "a", "a", Cause::kOk, before},
      {"a folder to a new name",
       "full",
       "moved",
       Cause::kOk,
       {{"a", "A"}, {"b", "B"}, {"empty", "<dir>"}, {"moved", "<dir>"}, {"moved/c", "C"}}},
      {"a folder over an empty folder",
       "full",
       "empty",
       Cause::kOk,
       {{"a", "A"}, {"b", "B"}, {"empty", "<dir>"}, {"empty/c", "C"}}},
      {"a missing file", "none", "b", Cause::kNotFound, before},
      {"into a missing folder", "a", "none/a", Cause::kNotFound, before},
      {"a file over a folder", "a", "empty", Cause::kIsAFolder, before},
      {"a folder over a file", "empty", "a", Cause::kNotAFolder, before},
      {"a folder over a full folder", "empty", "full", Cause::kOther, before},
      {"a folder into itself", "full", "full/inner", Cause::kOther, before},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.name);
    // AddFile of "full/c" makes the folder "full" too, which is why "full" is in `before` without
    // being listed here.
    MemEnv env(Env::Default(), {kRoot / "empty"});
    env.AddFile(At("a"), "A");
    env.AddFile(At("b"), "B");
    env.AddFile(At("full/c"), "C");
    // Worked cases: "full" over "empty" takes the empty folder's place, leaving "empty/c"; "empty"
    // over "full" fails with kOther and nothing moves.
    EXPECT_EQ(env.Replace(At(c.from), At(c.to)).cause(), c.cause);
    EXPECT_EQ(Snapshot(env, kRoot), c.after);
  }
}

TEST_F(MemEnvTest, RemoveTakesFilesOnly) {
  env_.AddFile(At("a"), "A");
  env_.AddFolder(At("dir"));
  // Remove takes files only; a folder is refused with kIsAFolder and stays, as the final tree
  // shows.
  EXPECT_EQ(env_.Remove(At("dir")).cause(), Cause::kIsAFolder);
  EXPECT_EQ(env_.Remove(At("none")).cause(), Cause::kNotFound);
  EXPECT_TRUE(env_.Remove(At("a")).ok());
  EXPECT_EQ(Files(), (Tree{{"dir", "<dir>"}}));
}

TEST_F(MemEnvTest, FoldersAreMadeListedAndRemoved) {
  fs::path first, second;
  ASSERT_TRUE(env_.MakePrivateFolder(kRoot, "tmp-", first).ok());
  ASSERT_TRUE(env_.MakePrivateFolder(kRoot, "tmp-", second).ok());
  // Each call picks a new name, so two folders with one prefix never collide.
  EXPECT_NE(first, second);
  EXPECT_EQ(first.parent_path(), kRoot);
  EXPECT_TRUE(NameOfPath(first.filename()).starts_with("tmp-"));
  // The name is the 4-character prefix "tmp-" followed by 6 more characters, 10 in all.
  EXPECT_EQ(first.filename().string().size(), 4u + 6u);
  fs::path none;
  EXPECT_EQ(env_.MakePrivateFolder(At("none"), "tmp-", none).cause(), Cause::kNotFound);

  ASSERT_TRUE(WriteWholeFile(env_, first / "f", OpenMode::kCreateNew, "x", false).ok());
  ASSERT_TRUE(env_.MakePrivateFolder(first, "in-", none).ok());
  std::vector<std::string> names;
  ASSERT_TRUE(env_.List(first, names).ok());
  // The two names are the file "f" and the nested private folder; "." and ".." are not listed.
  EXPECT_EQ(names.size(), 2u);
  // RemoveFolder takes the folder with everything below it, leaving only the second private
  // folder.
  ASSERT_TRUE(env_.RemoveFolder(first).ok());
  EXPECT_EQ(Files(), (Tree{{NameOfPath(second.filename()), "<dir>"}}));
  // Removing a folder that is already gone counts as success.
  EXPECT_TRUE(env_.RemoveFolder(first).ok()) << "a folder already gone";

  ASSERT_TRUE(Write("file", "x").ok());
  EXPECT_EQ(env_.List(At("none"), names).cause(), Cause::kNotFound);
  EXPECT_EQ(env_.List(At("file"), names).cause(), Cause::kNotAFolder);
  EXPECT_EQ(env_.FlushFolder(At("none")).cause(), Cause::kNotFound);
  EXPECT_TRUE(env_.CanWriteIn(kRoot).ok());
  EXPECT_EQ(env_.CanWriteIn(At("none")).cause(), Cause::kNotFound);
  EXPECT_EQ(TypeOf("file"), EntryType::kFile);
  // A path below a file or below a missing folder reads as kMissing rather than as an error.
  EXPECT_EQ(TypeOf("file/below"), EntryType::kMissing);
  EXPECT_EQ(TypeOf("none/below"), EntryType::kMissing);
}

TEST_F(MemEnvTest, TemporaryFolderIsThereAndWritable) {
  const fs::path temporary = env_.TemporaryFolder();
  // The temporary folder exists inside the MemEnv's tree, so folders can be made in it there.
  EXPECT_TRUE(env_.CanWriteIn(temporary).ok());
  fs::path made;
  EXPECT_TRUE(env_.MakePrivateFolder(temporary, "p-", made).ok());
  // The home folder is not simulated; it comes from the env the MemEnv was built over.
  EXPECT_EQ(env_.HomeFolder(), Env::Default().HomeFolder());
}

TEST_F(MemEnvTest, LocksConflictBetweenFilesOfOneEnv) {
  struct Caso {
    const char* name;
    bool first_exclusive;
    bool second_exclusive;
    Cause cause;
  };
  const Caso casos[] = {
      {"shared and shared", false, false, Cause::kOk},
      {"shared then exclusive", false, true, Cause::kInUse},
      {"exclusive then shared", true, false, Cause::kInUse},
      {"exclusive and exclusive", true, true, Cause::kInUse},
  };
  // One file serves every case; each iteration's handles are destroyed at the end of its loop
  // body, which gives their locks back before the next case.
  env_.AddFile(At("t"), "");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.name);
    auto first = Opened("t", OpenMode::kReadWrite);
    auto second = Opened("t", OpenMode::kRead);
    ASSERT_TRUE(first->TryLock(c.first_exclusive).ok());
    // Only two shared locks coexist; any exclusive lock on either side makes the other handle's
    // attempt fail with kInUse.
    EXPECT_EQ(second->TryLock(c.second_exclusive).cause(), c.cause);
    // Closing the first lets the second take any lock, and a file may change its own lock.
    ASSERT_TRUE(first->Close().ok());
    // Taking exclusive and then shared on the same handle checks that a handle can switch its own
    // lock either way.
    EXPECT_TRUE(second->TryLock(true).ok());
    EXPECT_TRUE(second->TryLock(false).ok());
  }
  // A file dropped without Close gives its lock back too.
  Opened("t", OpenMode::kRead)->TryLock(true);
  EXPECT_TRUE(Opened("t", OpenMode::kRead)->TryLock(true).ok());
}

TEST_F(MemEnvTest, OpenFileKeepsItsDataAfterItsNameGoes) {
  env_.AddFile(At("a"), "A");
  auto renamed = Opened("a", OpenMode::kReadWrite);
  ASSERT_TRUE(env_.Replace(At("a"), At("b")).ok());
  ASSERT_TRUE(renamed->Append("+").ok());
  // The append went through a handle opened under the old name and landed in "b", so a handle
  // follows its data, not its name.
  EXPECT_EQ(Files(), (Tree{{"b", "A+"}}));

  auto removed = Opened("b", OpenMode::kReadWrite);
  ASSERT_TRUE(env_.Remove(At("b")).ok());
  ASSERT_TRUE(removed->Append("!").ok());
  std::string out;
  // The removed file's data still lives for its handle, including the byte appended after removal.
  ASSERT_TRUE(removed->ReadAll(10, out).ok());
  EXPECT_EQ(out, "A+!");
  EXPECT_EQ(Files(), Tree{});
  // A new file of the same name is another file.
  ASSERT_TRUE(Write("b", "new").ok());
  // Writing "b" again made a separate file; the old handle still sees "A+!".
  ASSERT_TRUE(removed->ReadAll(10, out).ok());
  EXPECT_EQ(out, "A+!");
}

TEST_F(MemEnvTest, ParallelAppendsAllLand) {
  constexpr int kEach = 500;
  auto append = [this] {
    // Each thread opens its own kAppend handle, which makes "log" if it is missing.
    auto file = Opened("log", OpenMode::kAppend);
    for (int i = 0; i < kEach; ++i) ASSERT_TRUE(file->Append("ab").ok());
  };
  std::thread other(append);
  append();
  other.join();
  // Two threads of 500 appends of 2 bytes each: 2 * 2 * 500 = 2000 bytes, none lost or
  // overwritten.
  EXPECT_EQ(Files().at("log").size(), 2u * 2u * kEach);
}

// The power cut: what was made durable stays, everything else may go.
TEST_F(MemEnvTest, CutDropsUnflushedBytes) {
  env_.AddFile(At("kept"), "old");
  ASSERT_TRUE(Write("kept", "flushed", /*durable=*/true).ok());
  auto file = Opened("kept", OpenMode::kAppend);
  ASSERT_TRUE(file->Append(" and more").ok());
  env_.AddFile(At("lost"), "old");
  // Not durable, so the cut restores "old", the content AddFile gave.
  ASSERT_TRUE(Write("lost", "not flushed").ok());
  // FlushFolder below makes the name "never" durable but not its bytes, so it survives as an empty
  // file.
  ASSERT_TRUE(Write("never", "flushed name, unflushed bytes").ok());
  ASSERT_TRUE(env_.FlushFolder(kRoot).ok());

  env_.DropUnflushed();
  EXPECT_EQ(Files(), (Tree{{"kept", "flushed"}, {"lost", "old"}, {"never", ""}}));
}

TEST_F(MemEnvTest, CutUndoesUnflushedNames) {
  env_.AddFile(At("renamed"), "R");
  env_.AddFile(At("removed"), "D");
  env_.AddFile(At("target"), "T");
  env_.AddFolder(At("sub"));
  // Its bytes are durable, but kRoot is never flushed, so the name "created" is lost.
  ASSERT_TRUE(Write("created", "C", /*durable=*/true).ok());
  ASSERT_TRUE(env_.Replace(At("renamed"), At("target")).ok());
  ASSERT_TRUE(env_.Remove(At("removed")).ok());
  fs::path made;
  ASSERT_TRUE(env_.MakePrivateFolder(kRoot, "p-", made).ok());
  ASSERT_TRUE(Write("sub/moved", "M", /*durable=*/true).ok());
  // Flushing "sub" keeps "sub/moved"; moving it out afterwards is not flushed, so the cut puts it
  // back in "sub".
  ASSERT_TRUE(env_.FlushFolder(At("sub")).ok());
  ASSERT_TRUE(env_.Replace(At("sub/moved"), At("moved")).ok());

  env_.DropUnflushed();
  // renamed and target are back, removed returns, and the private folder and "created" are gone.
  EXPECT_EQ(Files(), (Tree{{"removed", "D"},
                           {"renamed", "R"},
                           {"sub", "<dir>"},
                           {"sub/moved", "M"},
                           {"target", "T"}}));
}

TEST_F(MemEnvTest, CutKeepsFlushedNames) {
  env_.AddFile(At("renamed"), "R");
  env_.AddFile(At("removed"), "D");
  env_.AddFile(At("target"), "T");
  ASSERT_TRUE(env_.Replace(At("renamed"), At("target")).ok());
  ASSERT_TRUE(env_.Remove(At("removed")).ok());
  fs::path made;
  ASSERT_TRUE(env_.MakePrivateFolder(kRoot, "p-", made).ok());
  // The inner file is written durably, but its name lives in the private folder, which is never
  // flushed.
  ASSERT_TRUE(WriteWholeFile(env_, made / "inner", OpenMode::kCreateNew, "I", true).ok());
  ASSERT_TRUE(env_.FlushFolder(kRoot).ok());

  env_.DropUnflushed();
  // The private folder's own entries were never flushed.
  EXPECT_EQ(Files(), (Tree{{NameOfPath(made.filename()), "<dir>"}, {"target", "R"}}));
}

// A move between folders is as durable in each folder as that folder's last flush.
TEST_F(MemEnvTest, CutTakesEachFolderOnItsOwn) {
  struct Caso {
    const char* name;
    const char* flushed;
    Tree after;
  };
  const Caso casos[] = {
      {"neither", nullptr, {{"from", "<dir>"}, {"from/x", "X"}, {"to", "<dir>"}}},
      {"the destination only",
       "to",
       {{"from", "<dir>"}, {"from/x", "X"}, {"to", "<dir>"}, {"to/x", "X"}}},
      {"the source only", "from", {{"from", "<dir>"}, {"to", "<dir>"}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.name);
    // Each case starts with two folders, "from" and "to", and "x" moved from one to the other.
    MemEnv env(Env::Default(), {kRoot / "from", kRoot / "to"});
    env.AddFile(At("from/x"), "X");
    ASSERT_TRUE(env.Replace(At("from/x"), At("to/x")).ok());
    if (c.flushed != nullptr) {
      ASSERT_TRUE(env.FlushFolder(At(c.flushed)).ok());
    }
    env.DropUnflushed();
    // Flushing only "to" keeps the new name without dropping the old one, so "x" is in both;
    // flushing only "from" drops it from both.
    EXPECT_EQ(Snapshot(env, kRoot), c.after);
  }
}

// Writing a new file whole and durably, then flushing its folder, is what makes it survive.
TEST_F(MemEnvTest, DurableWholeFileAndFlushedFolderSurviveACut) {
  env_.AddFile(At("table"), "old");
  ASSERT_TRUE(WriteWholeFile(env_, At("table.new"), OpenMode::kCreateNew, "new", true).ok());
  ASSERT_TRUE(env_.Replace(At("table.new"), At("table")).ok());
  env_.DropUnflushed();
  EXPECT_EQ(Files(), (Tree{{"table", "old"}})) << "the rename was never flushed";

  ASSERT_TRUE(WriteWholeFile(env_, At("table.new"), OpenMode::kCreateNew, "new", true).ok());
  ASSERT_TRUE(env_.Replace(At("table.new"), At("table")).ok());
  ASSERT_TRUE(env_.FlushFolder(kRoot).ok());
  env_.DropUnflushed();
  // After the folder flush the rename holds, "table" has the new bytes and "table.new" is gone.
  EXPECT_EQ(Files(), (Tree{{"table", "new"}}));
}

// Two writes of the same file at once each have a temporary of their own, and the last to commit
// wins whole; what a write that died left (unlocked) goes with the next write; a write given up
// leaves the file as it was; a committed one survives a cut.
TEST_F(MemEnvTest, ReplacingFilesOfOneTargetNeverShareATemporary) {
  env_.AddFile(At("prefs.ini"), "old");
  // A temporary of the same target left by a write that died, with no lock on it; the next Open
  // removes it.
  env_.AddFile(At(TemporaryPrefix(At("prefs.ini")) + "7-123"), "left by a write that died");
  // Another target's temporary is not touched, and it survives even the cut below.
  env_.AddFile(At(".other.ini.tmp1-2"), "another file's");

  ReplacingFile first(env_, At("prefs.ini"));
  ReplacingFile second(env_, At("prefs.ini"));
  ASSERT_TRUE(first.Open().ok());
  ASSERT_TRUE(second.Open().ok());
  // prefs.ini, the other file's temporary and one temporary for each of the two writes make 4.
  EXPECT_EQ(Files().size(), 4u) << "the leftover gone, one temporary for each write";
  ASSERT_TRUE(first.Write("first").ok());
  ASSERT_TRUE(second.Write("second").ok());
  ASSERT_TRUE(second.Append(" whole").ok());
  ASSERT_TRUE(second.Commit().ok());
  // operator[] runs on the returned copy, so a missing name could not change the env.
  EXPECT_EQ(Files()["prefs.ini"], "second whole") << "the first write's temporary untouched";
  ASSERT_TRUE(first.Commit().ok());
  env_.DropUnflushed();
  // The last commit, the first's, wins whole, committed content survives the cut, and neither
  // temporary is left.
  EXPECT_EQ(Files(), (Tree{{".other.ini.tmp1-2", "another file's"}, {"prefs.ini", "first"}}));

  {
    ReplacingFile given_up(env_, At("prefs.ini"));
    ASSERT_TRUE(given_up.Open().ok());
    ASSERT_TRUE(given_up.Write("half").ok());
  }
  // Destroying a ReplacingFile without Commit leaves no temporary and the target as it was.
  EXPECT_EQ(Files(), (Tree{{".other.ini.tmp1-2", "another file's"}, {"prefs.ini", "first"}}));
}

TEST_F(MemEnvTest, CutKillsOpenFilesAndTheirLocks) {
  env_.AddFile(At("t"), "T");
  auto held = Opened("t", OpenMode::kReadWrite);
  ASSERT_TRUE(held->TryLock(true).ok());
  env_.DropUnflushed();

  std::uint64_t size = 0;
  std::string out;
  EXPECT_EQ(held->Size(size).cause(), Cause::kIo);
  EXPECT_EQ(held->ReadAt(0, 1, out).cause(), Cause::kIo);
  EXPECT_EQ(held->Append("x").cause(), Cause::kIo);
  EXPECT_EQ(held->Flush().cause(), Cause::kIo);
  EXPECT_EQ(held->TryLock(false).cause(), Cause::kIo);
  // The cut released the dead handle's exclusive lock, so a new handle can take one.
  EXPECT_TRUE(Opened("t", OpenMode::kRead)->TryLock(true).ok());
  EXPECT_EQ(held->Close().cause(), Cause::kIo);
  // Content added before the cut is unchanged.
  EXPECT_EQ(Files(), (Tree{{"t", "T"}}));
}

TEST_F(MemEnvTest, FaultyEnvOverItFailsTheNthCall) {
  testing::FaultyEnv faulty(env_);
  env_.AddFile(At("a"), "A");
  // The count is per call kind: the first Replace passes and the second fails, with kIo when no
  // cause is given.
  faulty.FailNth(testing::Call::kReplace, 2);
  EXPECT_TRUE(faulty.Replace(At("a"), At("b")).ok());
  EXPECT_EQ(faulty.Replace(At("b"), At("c")).cause(), Cause::kIo);
  EXPECT_TRUE(faulty.Failed());
  // The failed call changed nothing: only the first rename took effect.
  EXPECT_EQ(Files(), (Tree{{"b", "A"}}));

  faulty.FailNth(testing::Call::kWrite, 1, Cause::kNoSpace);
  EXPECT_EQ(WriteWholeFile(faulty, At("b"), OpenMode::kCreate, "new", true).cause(),
            Cause::kNoSpace);
  // The first write through `faulty` fails with the cause given, and "b" keeps "A".
  EXPECT_EQ(Files(), (Tree{{"b", "A"}}));
}

// Two calls by their place among all the calls, whatever their kinds, then a power cut: every
// call from it on fails, and the two before it only.
TEST_F(MemEnvTest, FaultyEnvOverItFailsCallsCountedTogether) {
  testing::FaultyEnv faulty(env_);
  env_.AddFile(At("a"), "A");
  // Places count every call of any kind: 1 TypeOf passes, 2 Replace fails with kNoSpace, 3 passes,
  // 4 fails with kIo, 5 passes, 6 and 7 fail from the cut, 4 failures in all.
  faulty.FailCallAt(2, Cause::kNoSpace);
  faulty.FailCallAt(4);
  faulty.CutPowerAt(6);
  EntryType type = EntryType::kMissing;
  EXPECT_TRUE(faulty.TypeOf(At("a"), Links::kKeep, type).ok());
  EXPECT_EQ(faulty.Replace(At("a"), At("b")).cause(), Cause::kNoSpace);
  EXPECT_TRUE(faulty.Failed());
  EXPECT_TRUE(faulty.Replace(At("a"), At("b")).ok());
  EXPECT_EQ(faulty.Remove(At("b")).cause(), Cause::kIo);
  EXPECT_TRUE(faulty.Replace(At("b"), At("c")).ok());
  EXPECT_EQ(faulty.Replace(At("c"), At("d")).cause(), Cause::kIo);
  EXPECT_EQ(faulty.TypeOf(At("c"), Links::kKeep, type).cause(), Cause::kIo);
  EXPECT_EQ(faulty.Failures(), 4);
  // env_ read directly shows the two renames that got through, a to b and b to c.
  EXPECT_EQ(Files(), (Tree{{"c", "A"}}));
}

}  // namespace
}  // namespace puentia
