// LwCreatedFiles: a file this process created is removed only while its
// name, in the folder it was created in, still leads to it; a creation the
// record cannot hold is refused before any file is made.

#include "core/LwCreatedFiles.h"
#include "BarnTestFiles.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace LwCreatedFilesTestFile {

namespace fs = std::filesystem;
using barn_test::ReadBytes;
using barn_test::ScratchFolder;
using barn_test::WriteBytes;
using Fate = LwCreatedFiles::Fate;

// What happens to a file between its creation and its removal, the fate
// the removal finds, and what is then left in the folder (sorted names,
// each with its contents).
TEST(LwCreatedFiles, AFileIsRemovedOnlyWhileItsNameLeadsToIt)
{
    const struct
    {
        const char* what;
        LwCreatedFiles::Rule rule;
        std::function<void(const ScratchFolder&)> meanwhile;
        Fate fate;
        std::vector<std::string> left;
    } rows[] = {
        {"nothing", LwCreatedFiles::Always, [](const ScratchFolder&) {}, Fate::Removed, {"sub"}},
        {"another file put in its place",
         LwCreatedFiles::Always,
         [](const ScratchFolder& f) {
             WriteBytes(f.File("other"), "other's");
             fs::rename(f.File("other"), f.File("sub/made"));
         },
         Fate::Replaced,
         {"sub", "sub/made other's"}},
        {"removed by another program",
         LwCreatedFiles::Always,
         [](const ScratchFolder& f) { fs::remove(f.File("sub/made")); },
         Fate::Absent,
         {"sub"}},
        {"written into, kept only while empty",
         LwCreatedFiles::OnlyWhileEmpty,
         [](const ScratchFolder& f) { WriteBytes(f.File("sub/made"), "data"); },
         Fate::Written,
         {"sub", "sub/made data"}},
        {"written into",
         LwCreatedFiles::Always,
         [](const ScratchFolder& f) { WriteBytes(f.File("sub/made"), "data"); },
         Fate::Removed,
         {"sub"}},
        {"its folder renamed and made again",
         LwCreatedFiles::Always,
         [](const ScratchFolder& f) {
             fs::rename(f.File("sub"), f.File("moved"));
             fs::create_directory(f.File("sub"));
             WriteBytes(f.File("sub/made"), "new folder's");
         },
         Fate::Removed,
         {"moved", "sub", "sub/made new folder's"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder folder;
        fs::create_directory(folder.File("sub"));
        const int entry = LwCreatedFiles::Create(folder.File("sub/made").c_str(), O_WRONLY, row.rule);
        ASSERT_GE(entry, 0) << errno;
        EXPECT_EQ(LwCreatedFiles::FateOf(entry), Fate::Held);
        row.meanwhile(folder);
        EXPECT_EQ(LwCreatedFiles::Remove(entry), row.fate);
        // Once decided, the fate stays.
        EXPECT_EQ(LwCreatedFiles::Remove(entry), row.fate);
        LwCreatedFiles::Release(entry);
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(folder.File("")))
            left.push_back(fs::relative(e.path(), folder.File("")).string() +
                           (e.is_regular_file() ? " " + ReadBytes(e.path().string()) : ""));
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, row.left);
    }
}

// The record full: the next creation is refused before any file is made,
// and a released entry (its file kept) can be used again. After RemoveAll (the process is
// ending) nothing more is created.
TEST(LwCreatedFiles, ACreationTheRecordCannotHoldIsRefused)
{
    ScratchFolder folder;
    const int code = test_child::RunInChild([&] {
        std::vector<int> entries;
        for (int i = 0; i < LwCreatedFiles::kCapacity; ++i) {
            entries.push_back(LwCreatedFiles::Create(folder.File("f" + std::to_string(i)).c_str(), O_WRONLY));
            if (entries.back() < 0)
                return 1;
        }
        if (LwCreatedFiles::Create(folder.File("beyond").c_str(), O_WRONLY) != -1 || errno != EMFILE ||
            fs::exists(folder.File("beyond")))
            return 2;
        LwCreatedFiles::Release(entries[7]);
        if (LwCreatedFiles::Create(folder.File("beyond").c_str(), O_WRONLY) < 0)
            return 3;
        LwCreatedFiles::RemoveAll();
        // The released file stays, as it is.
        if (folder.Names() != std::vector<std::string>{"f7"})
            return 4;
        LwCreatedFiles::Release(entries[8]);
        return LwCreatedFiles::Create(folder.File("late").c_str(), O_WRONLY) == -1 && errno == ECANCELED &&
                       !fs::exists(folder.File("late"))
                   ? 0
                   : 5;
    });
    EXPECT_EQ(code, 0)
        << "1: refused too early, 2: not refused, 3: a released entry not used again, 4: files "
           "left, 5: created after RemoveAll";
}

}  // namespace LwCreatedFilesTestFile
}  // namespace
