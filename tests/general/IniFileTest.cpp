// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/IniFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include "ScratchProgramDir.h"
#include "base/Errors.h"
#include "base/SmallFile.h"

namespace camvex {
namespace {

using test_support::ReadWholeFile;
using test_support::WriteWholeFile;

// Tests the INI layer. IniDocument parses and prints text in memory, and IniFile reads its path
// afresh on each read and replaces the file as a whole on each write. Section and key names ignore
// letter case. A missing section, key or number gives the caller's default, and values are cut to
// 2047 bytes. The file tests run in a scratch directory. A refused or failed write must raise an
// exception and leave the old file, its permissions and its directory as they were.
TEST(IniInteger, ReadsDecimalAndHexadecimalOnly) {
    struct Case {
        const char* stored;
        std::int32_t expected;  // 777 is the default: the text is no number
    };
    // A value must be a plain decimal with at most one sign, or 0x/0X followed by hex digits. Hex
    // is taken as 32 bits, so 0xFFFFFFFF reads as -1. Anything beyond 32 bits, trailing text, a
    // fraction or a $ prefix gives the default.
    const Case cases[] = {{"42", 42},
                          {"-17", -17},
                          {"+8", 8},
                          {"0x1F", 31},
                          {"0X1f", 31},
                          {"0xFFFFFFFF", -1},
                          {"0x7fffffff", 2147483647},
                          {"2147483647", 2147483647},
                          {"-2147483648", -2147483647 - 1},
                          {"2147483648", 777},
                          {"0x100000000", 777},
                          {"abc", 777},
                          {"", 777},
                          {"12abc", 777},
                          {"0x", 777},
                          {"0xG1", 777},
                          {"--1", 777},
                          {"+-1", 777},
                          {"1.5", 777},
                          {"$1F", 777}};
    for (const Case& c : cases) {
        // Each case builds a fresh document holding one key, so the cases stay independent.
        const IniDocument document = IniDocument::FromText(std::string("[Integer]\nkey=") + c.stored + "\n");
        EXPECT_EQ(document.ReadInteger("Integer", "key", 777), c.expected) << c.stored;
    }
}

TEST(IniBoolean, AnyNonZeroIntegerIsTrue) {
    struct Case {
        const char* stored;
        bool defaultValue;
        bool expected;
    };
    // Text that is no number gives the default, so abc follows defaultValue and true reads as
    // false when the default is false.
    const Case cases[] = {{"1", false, true},    {"0", true, false},    {"2", false, true},
                          {"-1", false, true},   {"0x0", true, false},  {"abc", true, true},
                          {"abc", false, false}, {"true", false, false}};
    for (const Case& c : cases) {
        const IniDocument document = IniDocument::FromText(std::string("[Boolean]\nkey=") + c.stored + "\n");
        EXPECT_EQ(document.ReadBool("Boolean", "key", c.defaultValue), c.expected) << c.stored;
    }
}

TEST(IniDocument, NamesCompareWithoutRegardToCase) {
    IniDocument document = IniDocument::FromText("[String]\ncamvexAVIForm.SourceDirEdit=/rec\n");
    EXPECT_EQ(document.ReadString("STRING", "CAMVEXAVIFORM.SOURCEDIREDIT", "-"), "/rec");
    EXPECT_EQ(document.ReadString("string", "camvexaviform.sourcediredit", "-"), "/rec");
    // SetValue finds the stored key despite the different case, so the next read sees the new
    // value.
    document.SetValue("sTRING", "CamvexAVIForm.SourceDirEdit", "/other");
    EXPECT_EQ(document.ReadString("String", "camvexAVIForm.SourceDirEdit", "-"), "/other");
    // Replaced in place, not added a second time.
    const std::string text = document.ToText();
    EXPECT_EQ(text.find("/rec"), std::string::npos) << text;
    // find and rfind agree only when the value occurs exactly once.
    EXPECT_EQ(text.find("/other"), text.rfind("/other")) << text;
}

TEST(IniDocument, MissingSectionOrKeyGivesTheDefault) {
    const IniDocument document = IniDocument::FromText("[Integer]\na=1\n");
    EXPECT_EQ(document.ReadInteger("Integer", "b", 5), 5);
    EXPECT_EQ(document.ReadInteger("Boolean", "a", 5), 5);
    EXPECT_EQ(document.ReadString("String", "a", "def"), "def");
    // Value reports a missing key as an empty optional rather than a default.
    EXPECT_FALSE(document.Value("String", "a").has_value());
}

TEST(IniDocument, AByteOrderMarkDoesNotHideTheFirstSection) {
    // The first three bytes are a UTF-8 byte order mark and the lines end in CR LF. The key must
    // still be found inside its section.
    const IniDocument document = IniDocument::FromText("\xEF\xBB\xBF[Integer]\r\nkey=5\r\n");
    EXPECT_EQ(document.ReadInteger("Integer", "key", 0), 5);
}

TEST(IniDocument, ValuesAreCutTo2047Characters) {
    for (const std::size_t length :
         {std::size_t{2046}, std::size_t{2047}, std::size_t{2048}, std::size_t{5000}}) {
        const IniDocument document =
            IniDocument::FromText("[String]\nkey=" + std::string(length, 'x') + "\n");
        // 2046 and 2047 come back whole, and 2048 and 5000 come back as 2047 bytes.
        EXPECT_EQ(document.ReadString("String", "key", "").size(), std::min<std::size_t>(length, 2047));
    }
    // A cut never splits a UTF-8 character: 1023 two-byte characters and one more starting at byte 2046.
    std::string umlauts;
    for (int i = 0; i < 1100; ++i) umlauts += "\xC3\xA4";
    const IniDocument document = IniDocument::FromText("[String]\nkey=" + umlauts + "\n");
    // A cut at 2047 bytes would split a character, so it falls back one byte to 2046.
    EXPECT_EQ(document.ReadString("String", "key", "").size(), 2046u);
}

TEST(IniDocument, ALineBreakInAValueCannotAddKeys) {
    IniDocument document;
    // The value holds line breaks and a section header. Written out unchanged, it would add a
    // General section on rereading.
    document.SetValue("String", "edit", "a\n[General]\nActiveLanguage=evil");
    const IniDocument reread = IniDocument::FromText(document.ToText());
    EXPECT_EQ(reread.ReadString("General", "ActiveLanguage", "none"), "none");
    // Each line break becomes one space, so the whole text stays in the one key.
    EXPECT_EQ(reread.ReadString("String", "edit", ""), "a [General] ActiveLanguage=evil");
}

class IniFileTest : public test_support::ScratchProgramDir {
protected:
    // Placing the file in a Cfg subfolder lets each test decide whether that folder exists.
    [[nodiscard]] std::filesystem::path IniPath() const { return Dir() / "Cfg" / "prog.ini"; }
};

TEST_F(IniFileTest, MissingFileReadsDefaultsAndFirstWriteCreatesIt) {
    std::filesystem::create_directories(IniPath().parent_path());
    IniFile ini(IniPath());
    // Reading a file that does not exist gives the default and does not create the file.
    EXPECT_EQ(ini.ReadInteger("Integer", "a", 3), 3);
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
    ini.WriteBool("Boolean", "form.check", true);
    ini.WriteInteger("Integer", "form.value.ScrollBar", -12);
    ini.WriteString("String", "form.edit", "C:\\Rec\\");
    ini.WriteBool("Boolean", "form.check2", false);
    // The expected text fixes the layout. Keys appear in write order under their section, with two
    // empty lines between sections and none after the last. Booleans are written as 1 and 0, and
    // backslashes are kept as they are.
    EXPECT_EQ(ReadWholeFile(IniPath()),
              "[Boolean]\nform.check=1\nform.check2=0\n\n\n[Integer]\nform.value.ScrollBar=-12\n\n\n"
              "[String]\nform.edit=C:\\Rec\\\n");
    EXPECT_TRUE(ini.ReadBool("Boolean", "FORM.CHECK", false));
    EXPECT_EQ(ini.ReadInteger("integer", "form.value.scrollbar", 0), -12);
    EXPECT_EQ(ini.ReadString("String", "form.edit", ""), "C:\\Rec\\");
}

TEST_F(IniFileTest, AnEditByAnotherProgramIsSeenByTheNextRead) {
    // The object is created before either version of the file exists, and each read must see the
    // text present at that moment.
    IniFile ini(IniPath());
    WriteWholeFile(IniPath(), "[Integer]\nkey=1\n");
    EXPECT_EQ(ini.ReadInteger("Integer", "key", 0), 1);
    WriteWholeFile(IniPath(), "; edited by hand\n[Integer]\nkey=0x1F\nother=2\n");
    // 0x1F reads as 31, and the comment line above the section does not disturb parsing.
    EXPECT_EQ(ini.ReadInteger("Integer", "key", 0), 31);
    // A write keeps what the other program added.
    ini.WriteInteger("Integer", "key", 5);
    EXPECT_EQ(ini.ReadInteger("Integer", "other", 0), 2);
    // The comment line survives the write, so a write must start from the file's current text.
    EXPECT_NE(ReadWholeFile(IniPath()).find("; edited by hand"), std::string::npos);
}

TEST_F(IniFileTest, AWriteReplacesTheFileAsAWholeAndLeavesNoTemporaryFile) {
    IniFile ini(IniPath());
    WriteWholeFile(IniPath(), "[String]\nkey=old\n");
    ::chmod(IniPath().c_str(), 0640);
    struct stat before {};
    ASSERT_EQ(::stat(IniPath().c_str(), &before), 0);
    ini.WriteString("String", "key", "new");
    struct stat after {};
    ASSERT_EQ(::stat(IniPath().c_str(), &after), 0);
    // A different inode means a new file took the old one's place instead of the old one being
    // rewritten.
    EXPECT_NE(before.st_ino, after.st_ino) << "written in place instead of replaced";
    EXPECT_EQ(after.st_mode & 0777, 0640u) << "permissions lost";
    EXPECT_EQ(ini.ReadString("String", "key", ""), "new");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(IniPath().parent_path()))
        ++files;
    // Only the ini file may remain, so any temporary file made for the write must be gone.
    EXPECT_EQ(files, 1u);
}

TEST_F(IniFileTest, AWriteThroughALinkReplacesTheLinkedFile) {
    const auto real = Dir() / "real.ini";
    WriteWholeFile(real, "[String]\nkey=old\n");
    std::filesystem::create_directories(IniPath().parent_path());
    // IniPath becomes a symbolic link to real.ini, which lies outside Cfg.
    std::filesystem::create_symlink(real, IniPath());
    IniFile(IniPath()).WriteString("String", "key", "new");
    // The link must stay a link, and the new text must land in its target.
    EXPECT_TRUE(std::filesystem::is_symlink(IniPath()));
    EXPECT_EQ(IniFile(real).ReadString("String", "key", ""), "new");
}

TEST_F(IniFileTest, ARefusedWriteRaisesTheMessageAndChangesNothing) {
    // A folder where the file should be, and a file where its folder should be.
    std::filesystem::create_directories(Dir() / "folder.ini");
    WriteWholeFile(Dir() / "plainfile", "x");
    // The first path is a directory. The second path needs a directory where a regular file
    // stands.
    const std::filesystem::path refused[] = {Dir() / "folder.ini", Dir() / "plainfile" / "prog.ini"};
    for (const auto& path : refused) {
        IniFile ini(path);
        try {
            ini.WriteInteger("Integer", "key", 1);
            // Reached only when the write did not throw.
            ADD_FAILURE() << "no exception for " << path;
        } catch (const Exception& error) {
            // The message must contain the full path exactly.
            EXPECT_EQ(error.Message(), "nach " + path.string() + " kann nicht geschrieben werden");
        }
        // Nothing was stored, so the read still gives the default.
        EXPECT_EQ(ini.ReadInteger("Integer", "key", 9), 9);
    }
    // The plain file that blocks the second path keeps its single byte.
    EXPECT_EQ(ReadWholeFile(Dir() / "plainfile"), "x");
}

TEST_F(IniFileTest, AFullDiskLeavesTheOldFileIntact) {
    // A file size limit makes the write of the new contents fail part-way, as a full disk would.
    const std::string old = "[String]\nkeep=" + std::string(8000, 'k') + "\n";
    WriteWholeFile(IniPath(), old);
    IniFile ini(IniPath());
    struct sigaction ignore {};
    // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
    // process.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, so the saved limit can be put back afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the signal handler are restored right after this call, before the file checks
    // below.
    EXPECT_THROW(ini.WriteString("String", "new", "value"), Exception);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    // The old file must be byte for byte the same.
    EXPECT_EQ(ReadWholeFile(IniPath()), old);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(IniPath().parent_path()))
        ++files;
    EXPECT_EQ(files, 1u) << "temporary file left behind";
}

TEST_F(IniFileTest, AnOversizedFileReadsAsDefaultsAndIsNotOverwritten) {
    std::filesystem::create_directories(IniPath().parent_path());
    {
        std::ofstream out(IniPath(), std::ios::binary);
        out << "[Integer]\nkey=1\n";
    }
    // One byte over kMaxSmallFileBytes makes the file too large to load.
    std::filesystem::resize_file(IniPath(), kMaxSmallFileBytes + 1);  // sparse: costs no disk
    IniFile ini(IniPath());
    // The oversized file is not read, so even the key at its start gives the default.
    EXPECT_EQ(ini.ReadInteger("Integer", "key", 7), 7);
    // A write would replace contents that were never read. It must throw EWriteError instead and
    // leave the size as it was.
    EXPECT_THROW(ini.WriteInteger("Integer", "key", 2), EWriteError);
    EXPECT_EQ(std::filesystem::file_size(IniPath()), kMaxSmallFileBytes + 1);
}

TEST_F(IniFileTest, AFifoInPlaceOfTheFileDoesNotHang) {
    std::filesystem::create_directories(IniPath().parent_path());
    // Opening a named pipe blocks until the other end is opened. Reading must give the default and
    // writing must throw, not wait.
    ASSERT_EQ(::mkfifo(IniPath().c_str(), 0600), 0);
    IniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString("String", "key", "default"), "default");
    EXPECT_THROW(ini.WriteString("String", "key", "x"), EWriteError);
}

}  // namespace
}  // namespace camvex
