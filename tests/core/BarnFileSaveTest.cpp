// Saving Barn documents, the same for both file classes: when the file is
// written, that a failed or abandoned save keeps the old file whole, and
// that the destructor saves only an unsaved, complete document.

#include "core/LwBarnFile.h"
#include "core/LwQBarnFile.h"
#include "BarnTestFiles.h"
#include "BarnTestText.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <type_traits>
#include <vector>

namespace {
namespace BarnFileSaveTestFile {

using barn_test::ErrorText;
using barn_test::LoadSaveSample;
using barn_test::MakeSample;
using barn_test::ReadBytes;
using barn_test::SampleDocument;
using barn_test::ScratchFolder;
using barn_test::WriteBytes;

// Gives the typed tests one way to open an LwBarnFile and the text its write errors begin with, so
// every test below runs the same against both file classes.
struct RuntimeFile
{
    using Document = LwBarnFile;
    // The document is handed back in a unique_ptr so that the end of a scope runs its destructor,
    // whose saving several tests below check.
    static std::unique_ptr<Document> Open(const std::string& file, const char* mode)
    {
        return std::make_unique<Document>(file, mode);
    }
    // Only the text before the system's reason; the tests add " (reason)" to it.
    static std::string WriteFailure(const std::string& file) { return "Cannot File Write " + file; }
};

struct QtFile
{
    using Document = LwQBarnFile;
    static std::unique_ptr<Document> Open(const std::string& file, const char* mode)
    {
        return std::make_unique<Document>(QString::fromStdString(file), QString(mode));
    }
    static std::string WriteFailure(const std::string& file) { return "FILE CANNOT WRITE:" + file; }
};

// Written before a save, so that a test can check byte for byte that a failed or abandoned save
// left the old file as it was.
const char* const kOldText = "<old><v>1</v></old>\n";

// Reopens the file for reading and loads it back; a load that fails marks the test failed but
// still returns whatever was read.
template <class FileClass>
SampleDocument ReadSample(const std::string& file)
{
    auto doc = FileClass::Open(file, "r");
    SampleDocument d;
    EXPECT_TRUE(LoadSaveSample(d, *doc));
    return d;
}

template <class FileClass>
class BarnFileSaveTest : public ::testing::Test
{
protected:
    ScratchFolder folder_;
    // Relies on folder_ being declared first, so that the folder exists when the file's path is
    // made from it.
    const std::string file_ = folder_.File("doc.xml");
    // When Names() equals this, the save left no other file behind in the folder.
    const std::vector<std::string> onlyTheDocument_{"doc.xml"};
};

using FileClasses = ::testing::Types<RuntimeFile, QtFile>;
TYPED_TEST_SUITE(BarnFileSaveTest, FileClasses);

TYPED_TEST(BarnFileSaveTest, DestructorSavesAnUnsavedDocumentAndNothingComesEarlier)
{
    WriteBytes(this->file_, kOldText);
    {
        auto doc = TypeParam::Open(this->file_, "w");
        SampleDocument d = MakeSample();
        LoadSaveSample(d, *doc);
        // Nothing has been written yet: the old text stays until the document is destroyed at the
        // end of this block.
        EXPECT_EQ(ReadBytes(this->file_), kOldText);
    }
    EXPECT_EQ(ReadSample<TypeParam>(this->file_), MakeSample());
    EXPECT_EQ(this->folder_.Names(), this->onlyTheDocument_);
}

TYPED_TEST(BarnFileSaveTest, DestructorAfterSaveDoesNotWriteAgain)
{
    {
        auto doc = TypeParam::Open(this->file_, "w");
        SampleDocument d = MakeSample();
        LoadSaveSample(d, *doc);
        doc->Save();
        EXPECT_EQ(ReadSample<TypeParam>(this->file_), MakeSample());
        // Overwriting the file after Save lets the check below see whether the destructor writes
        // again.
        WriteBytes(this->file_, "changed after saving");
    }
    EXPECT_EQ(ReadBytes(this->file_), "changed after saving");
}

TYPED_TEST(BarnFileSaveTest, SaveCanBeRepeatedAndWritesTheFirstTopLevelRack)
{
    auto doc = TypeParam::Open(this->file_, "w");
    doc->OpenRack("a");
    doc->Save();
    // Saving while rack "a" is still open writes it closed and empty.
    EXPECT_EQ(ReadBytes(this->file_), "<a></a>\n");
    int n = 3;
    doc->ValueInt("n", n, 0);
    doc->CloseRack("a");
    doc->OpenRack("b");
    doc->CloseRack("b");
    doc->Save();
    // Rack "b" is missing from the output because only the first top-level rack is written.
    EXPECT_EQ(ReadBytes(this->file_), "<a><n>3</n>\n</a>\n");
    EXPECT_EQ(this->folder_.Names(), this->onlyTheDocument_);
}

TYPED_TEST(BarnFileSaveTest, EmptyDocumentWritesAnEmptyFile)
{
    WriteBytes(this->file_, kOldText);
    // The temporary is destroyed at the end of this statement, after Save has written the empty
    // file.
    TypeParam::Open(this->file_, "w")->Save();
    EXPECT_EQ(ReadBytes(this->file_), "");
}

TYPED_TEST(BarnFileSaveTest, ReadModeSaveWritesNothing)
{
    WriteBytes(this->file_, kOldText);
    {
        auto doc = TypeParam::Open(this->file_, "r");
        doc->Save();
        ASSERT_TRUE(doc->OpenRack("old"));  // consumes the tree
        doc->CloseRack("old");
    }
    EXPECT_EQ(ReadBytes(this->file_), kOldText);
}

TYPED_TEST(BarnFileSaveTest, ExceptionWhileBuildingKeepsTheOldFile)
{
    WriteBytes(this->file_, kOldText);
    // The throw destroys the half-built document while the stack unwinds, and its destructor must
    // not save it.
    EXPECT_THROW(
        {
            auto doc = TypeParam::Open(this->file_, "w");
            doc->OpenRack("SampleDocument");
            throw std::runtime_error("serializer failed half way");
        },
        std::runtime_error);
    EXPECT_EQ(ReadBytes(this->file_), kOldText);
    EXPECT_EQ(this->folder_.Names(), this->onlyTheDocument_);
}

TYPED_TEST(BarnFileSaveTest, WriteFailureIsReportedAndKeepsTheOldFile)
{
    WriteBytes(this->file_, kOldText);
    auto doc = TypeParam::Open(this->file_, "w");
    doc->OpenRack("d");
    std::string block(4096, 'x');
    for (int i = 0; i < 64; ++i)
        doc->ValueRawString("b", block, "");
    doc->CloseRack("d");
    // Each "b" value takes 3 bytes for "<b>", 4096 for the block and 5 for "</b>\n", which is
    // 4104; 64 of them make 262656, and "<d>" with "</d>\n" brings the total to 262664.
    const size_t documentSize = 64u * (3 + 4096 + 5) + 3 + 5;
    {
        // A third of the document, about 87554 bytes, is allowed, so the write fails partway
        // through; the limit lasts only until the end of this block.
        barn_test::FileSizeLimit limit(documentSize / 3);
        // The limit on a file's size ends the write with EFBIG.
        EXPECT_EQ(ErrorText([&] { doc->Save(); }),
                  TypeParam::WriteFailure(this->file_) + " (File too large)");
    }
    EXPECT_EQ(ReadBytes(this->file_), kOldText);
    EXPECT_EQ(this->folder_.Names(), this->onlyTheDocument_);
    // With room again the same document saves completely.
    doc->Save();
    // A save that failed leaves the document able to be saved again.
    EXPECT_EQ(ReadBytes(this->file_).size(), documentSize);
}

// A file system that is full or mounted read-only: the error says so in the
// system's words after its own text, and the old file stays. The file
// systems are small tmpfs mounts in a mount namespace of a child process's
// own (which needs root; skipped otherwise).
TYPED_TEST(BarnFileSaveTest, AFullOrReadOnlyFileSystemIsNamed)
{
    const std::string full = this->folder_.File("full"), readOnly = this->folder_.File("ro");
    // The child's exit code is the result: 77 when setup is impossible, otherwise the codes
    // described in the message at the end of the test.
    const int result = test_child::RunInChild([&] {
        // A private mount namespace, with "/" made private recursively, keeps the tmpfs mounts out
        // of the test binary's view.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        const struct
        {
            std::string folder;
            const char* reason;
            bool readOnly;
        } rows[] = {
            {full, "No space left on device", false},
            {readOnly, "Read-only file system", true},
        };
        // code numbers the rows: 1 for the full file system, 2 for the read-only one.
        int code = 0;
        for (const auto& row : rows) {
            ++code;
            if (mkdir(row.folder.c_str(), 0700) != 0 ||
                mount("tmpfs", row.folder.c_str(), "tmpfs", 0, "size=64k") != 0)
                return 77;
            const std::string file = row.folder + "/doc.xml";
            // The old file is written before the remount, while the file system still accepts
            // writes.
            WriteBytes(file, kOldText);
            if (row.readOnly &&
                mount(nullptr, row.folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return 77;
            const std::string error = ErrorText([&] {
                auto doc = TypeParam::Open(file, "w");
                doc->OpenRack("d");
                std::string block(4096, 'x');
                for (int i = 0; i < 64; ++i)  // 260 kB, more than the file system holds
                    doc->ValueRawString("b", block, "");
                doc->CloseRack("d");
                doc->Save();
            });
            // LwBarnFile prepares its output at once, and a read-only folder
            // refuses it there.
            const std::string failure = row.readOnly && std::is_same_v<TypeParam, RuntimeFile>
                                            ? "Cannot File Open " + file
                                            : TypeParam::WriteFailure(file);
            // The expected error is the class's own text followed by the system's reason in
            // parentheses.
            if (error != failure + " (" + row.reason + ")") {
                std::fprintf(stderr, "%s\n", error.c_str());
                return code;
            }
            if (ReadBytes(file) != kOldText)
                return 10 + code;
        }
        return 0;
    });
    if (result == 77)
        GTEST_SKIP() << "no mount namespace with tmpfs here (not root?)";
    EXPECT_EQ(result, 0) << "1: full, 2: read-only, with another error (on stderr); 11, 12: old file changed";
}

}  // namespace BarnFileSaveTestFile
}  // namespace
