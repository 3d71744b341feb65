/*
 * Checks how the working folder and the files in it are found on the real disk, each test in its
 * own temporary folder. On systems other than Windows, ScopedEnv changes WINEPREFIX or HOME for
 * one test, so the default folder can be checked under a chosen prefix. Names are matched whatever
 * their case, and lookups never create anything.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "base/testing.h"
#include "tables/tables.h"

namespace puentia::tables {
namespace {

namespace fs = std::filesystem;
using puentia::testing::ErrorOf;
using puentia::testing::TempFolder;
using puentia::testing::WriteBytes;

#ifdef _WIN32
TEST(WorkingFolder, IsKtempOnDriveC) {
  EXPECT_EQ(DefaultWorkingFolder(puentia::Env::Default()), fs::path("C:\\KTEMP"));
}
#else
// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnv {
 public:
  // The old value is saved before anything changes, so the destructor can restore it; a null value
  // unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A variable that did not exist before is unset again rather than left empty.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(WorkingFolder, FollowsTheWinePrefixIgnoringCase) {
  TempFolder prefix;
  // The fresh prefix holds no drive_c, so the default spelling is returned as it is.
  ScopedEnv wine("WINEPREFIX", prefix.path().c_str());
  EXPECT_EQ(DefaultWorkingFolder(puentia::Env::Default()), prefix / "drive_c" / "KTEMP");

  // Once folders exist spelled in another case, that spelling is returned at both levels.
  fs::create_directories(prefix / "Drive_C" / "ktemp");
  EXPECT_EQ(DefaultWorkingFolder(puentia::Env::Default()), prefix / "Drive_C" / "ktemp");
  EXPECT_FALSE(fs::exists(prefix / "drive_c"));  // never created
}

TEST(WorkingFolder, FallsBackToTheHomeWinePrefix) {
  TempFolder home;
  // With WINEPREFIX unset, the prefix falls back to .wine under HOME.
  ScopedEnv wine("WINEPREFIX", nullptr);
  ScopedEnv home_env("HOME", home.path().c_str());
  EXPECT_EQ(DefaultWorkingFolder(puentia::Env::Default()), home / ".wine" / "drive_c" / "KTEMP");
}
#endif

TEST(WorkingFolder, RequireNeverCreates) {
  TempFolder folder;
  EXPECT_NO_THROW(RequireWorkingFolder(puentia::Env::Default(), folder.path()));
  const fs::path missing = folder / "KTEMP";
  const std::string message =
      ErrorOf([&] { RequireWorkingFolder(puentia::Env::Default(), missing); });
  EXPECT_EQ(message, "No existe la carpeta de trabajo \"" + missing.string() + "\".");
  EXPECT_FALSE(fs::exists(missing));
  // A plain file at the path gives the "not a folder" error instead of the "missing" one.
  WriteBytes(missing, "no soy una carpeta");
  EXPECT_NE(ErrorOf([&] {
              RequireWorkingFolder(puentia::Env::Default(), missing);
            }).find("no es una carpeta"),
            std::string::npos);
}

TEST(WorkingFolder, ADocumentIsARegularFileOrALinkToOne) {
  TempFolder folder;
  WriteBytes(folder / "centro.xml", "<SERVICIO/>");
  struct Case {
    fs::path document;
    bool exists;
  };
  // The empty path, a missing file and a folder all count as absent.
  std::vector<Case> cases = {{"", false},
                             {folder / "falta.xml", false},
                             {folder.path(), false},
                             {folder / "centro.xml", true}};
#ifndef _WIN32
  // Windows lets only administrators make symbolic links.
  fs::create_symlink(folder / "centro.xml", folder / "enlace.xml");
  // A broken link is followed to nothing, so it counts as absent.
  fs::create_symlink(folder / "falta.xml", folder / "roto.xml");
  cases.push_back({folder / "roto.xml", false});
  cases.push_back({folder / "enlace.xml", true});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document.string());
    EXPECT_EQ(DocumentExists(puentia::Env::Default(), c.document), c.exists);
  }
}

TEST(WorkingFolder, TableFileMatchesIgnoringCase) {
  TempFolder folder;
  EXPECT_EQ(TableFile(puentia::Env::Default(), folder.path(), "PROFT"), folder / "PROFT.DBF");
  WriteBytes(folder / "proft.Dbf", "");
  EXPECT_EQ(TableFile(puentia::Env::Default(), folder.path(), "PROFT"), folder / "proft.Dbf");
  WriteBytes(folder / "PROFT.DBF", "");
  EXPECT_EQ(TableFile(puentia::Env::Default(), folder.path(), "PROFT"),
            folder / "PROFT.DBF");  // the exact one first
  // A folder that cannot be listed still gives the plain name, with no error.
  EXPECT_EQ(TableFile(puentia::Env::Default(), folder / "FALTA", "PROFT"),
            folder / "FALTA" / "PROFT.DBF");
}

}  // namespace
}  // namespace puentia::tables
