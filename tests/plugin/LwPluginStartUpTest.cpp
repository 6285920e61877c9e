// The plug-in command line, the menu file of each program and the start-up
// that goes on when the menu file cannot be written.
#include "plugin/LwPluginFuncZyvra.h"
#include "ErrorText.h"
#include "StandinViewer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
namespace LwPluginStartUpTestFile {

// Runs InitSetCmdline on `args` (argv[0] first); its error text.
std::string ReadCommandLine(LwPluginFuncZyvra& client, std::vector<std::string> args)
{
    // argv holds pointers into the strings of `args`, which this function owns by value, so they
    // stay valid until InitSetCmdline returns; &a[0] gives the writable char* that char** needs.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    // The cases compare this text with "(no error)" when the call should raise nothing, and with
    // the full message otherwise.
    return ErrorText([&] { client.InitSetCmdline(static_cast<int>(argv.size()), argv.data()); });
}

std::string FileText(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened yields "(no file)", which equals no expected menu text, so a
    // missing menu file fails the comparison.
    if (!f.open(QIODevice::ReadOnly))
        return "(no file)";
    return f.readAll().toStdString();
}

TEST(LwPluginCommandLine, PortAndLocalServerName)
{
    // An expected error is one of these messages, then the refused argument exactly as given, then
    // this signature. For example, "-P 0" gives refused + "0" + signature.
    const std::string refused = "Port number is out of range (1 to 65535): ";
    const std::string notNumber = "Port number is not a number: ";
    const std::string signature = "/void LwPluginFuncZyvra::InitSetCmdline(int, char**)";
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        // port and name are what the client holds after parsing. 14112 and "zyvraimage" appear
        // where no accepted -P or -L sets a value.
        std::int32_t port;
        std::string name;
        std::string error;
    };
    // In "no 16-bit wrap", 152117 - 2 * 65536 = 21045, so the range check must see the whole
    // number. When -P is refused twice, the error names the later value.
    const std::vector<Case> cases = {
        {"both", {"prog", "-P", "15000", "-L", "pipe"}, 15000, "pipe", "(no error)"},
        {"-P last is no option", {"prog", "-P"}, 14112, "zyvraimage", "(no error)"},
        {"later wins", {"prog", "-P", "1", "-P", "2", "-L", "a", "-L", "b"}, 2, "b", "(no error)"},
        {"leading blanks, trailing text", {"prog", "-P", " 123x"}, 123, "zyvraimage", "(no error)"},
        {"values are examined as options", {"prog", "-L", "-P", "77"}, 77, "-P", "(no error)"},
        {"UTF-8 name",
         {"prog", "-L", "\xe7\x94\xbb\xe5\x83\x8f"},
         14112,
         "\xe7\x94\xbb\xe5\x83\x8f",
         "(no error)"},
        {"no digits", {"prog", "-P", "abc"}, 14112, "zyvraimage", notNumber + "abc" + signature},
        {"a sign alone", {"prog", "-P", " -"}, 14112, "zyvraimage", notNumber + " -" + signature},
        {"the last refusal is named",
         {"prog", "-P", "0", "-P", "x1"},
         14112,
         "zyvraimage",
         notNumber + "x1" + signature},
        {"the last refusal is named, a number",
         {"prog", "-P", "x1", "-P", "0"},
         14112,
         "zyvraimage",
         refused + "0" + signature},
        {"zero", {"prog", "-P", "0"}, 14112, "zyvraimage", refused + "0" + signature},
        {"above 65535", {"prog", "-P", "70000", "-L", "x"}, 14112, "x", refused + "70000" + signature},
        {"no 16-bit wrap (would be 21045)",
         {"prog", "-P", "152117"},
         14112,
         "zyvraimage",
         refused + "152117" + signature},
        {"negative", {"prog", "-P", "-1"}, 14112, "zyvraimage", refused + "-1" + signature},
        {"overflow",
         {"prog", "-P", "99999999999999999999"},
         14112,
         "zyvraimage",
         refused + "99999999999999999999" + signature},
        {"negative overflow",
         {"prog", "-P", "-99999999999999999999"},
         14112,
         "zyvraimage",
         refused + "-99999999999999999999" + signature},
        {"highest", {"prog", "-P", "65535"}, 65535, "zyvraimage", "(no error)"},
    };
    // Each case gets a fresh client, so no port or name carries over from an earlier case.
    // SCOPED_TRACE names the case in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LwPluginFuncZyvra client;
        EXPECT_EQ(c.error, ReadCommandLine(client, c.args));
        EXPECT_EQ(c.port, client.Port());
        EXPECT_EQ(c.name, client.LocalServerName().toStdString());
        // In every case the program path is argv[0] unchanged.
        EXPECT_EQ("prog", client.ProgramPath());
    }
}

class MenuFileTest : public ::testing::Test
{
protected:
    // The system temp folder serves as the program's folder, so the menu files are written there.
    QString dir_ = QDir::tempPath();
};

TEST_F(MenuFileTest, EachProgramWritesItsMenuFile)
{
    struct Case
    {
        const char* program;
        // The entry's strings are in InitMenuAdd's argument order.
        std::vector<std::string> entry;  // Parameter, TitleMenu, TitleSubmenu, Title
        std::string text;
    };
    // The expected text fixes the element order Exe, Parameter, Title, TitleSubmenu, TitleMenu. In
    // the last case, '&' is escaped as &amp; in the program name and both titles.
    const std::vector<Case> cases = {
        {"halvane.exe",
         {"-O", "PEH", "", "RFA: Background: Spherical Harmonics"},
         "<ZYVRA-MENU><FileLoaderExtWithComma_></FileLoaderExtWithComma_>\n<menuList><i><Exe>halvane.exe</"
         "Exe>\n"
         "<Parameter>-O</Parameter>\n<Title>RFA: Background: Spherical Harmonics</Title>\n"
         "<TitleSubmenu></TitleSubmenu>\n<TitleMenu>PEH</TitleMenu>\n</i>\n</menuList>\n</ZYVRA-MENU>\n"},
        {"velmora",
         {"-S", "XFH", "", "Simulation for X-ray fluorescence hologram[fast]"},
         "<ZYVRA-MENU><FileLoaderExtWithComma_></FileLoaderExtWithComma_>\n<menuList><i><Exe>velmora</Exe>\n"
         "<Parameter>-S</Parameter>\n<Title>Simulation for X-ray fluorescence hologram[fast]</Title>\n"
         "<TitleSubmenu></TitleSubmenu>\n<TitleMenu>XFH</TitleMenu>\n</i>\n</menuList>\n</ZYVRA-MENU>\n"},
        {"a&b.exe",
         {"-X", "M&", "S", "T&"},
         "<ZYVRA-MENU><FileLoaderExtWithComma_></FileLoaderExtWithComma_>\n<menuList><i><Exe>a&amp;b.exe</"
         "Exe>\n"
         "<Parameter>-X</Parameter>\n<Title>T&amp;</Title>\n<TitleSubmenu>S</TitleSubmenu>\n"
         "<TitleMenu>M&amp;</TitleMenu>\n</i>\n</menuList>\n</ZYVRA-MENU>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        LwPluginFuncZyvra client;
        client.InitMenuAdd(c.entry[0], c.entry[1], c.entry[2], c.entry[3]);
        // Only argv[0] is given, and that path decides the menu file's folder and name.
        ReadCommandLine(client, {(dir_ + "/" + c.program).toStdString()});
        client.InitMenuFileWrite();
        QString menu = dir_ + "/" + c.program;
        // The file name drops a trailing ".exe": "halvane.exe" gives "halvane.menu", and "velmora"
        // gives "velmora.menu".
        if (menu.endsWith(".exe"))
            menu.chop(4);
        EXPECT_EQ(c.text, FileText(menu + ".menu"));
        // Each case removes its file, so a later run cannot pass on a stale file.
        QFile::remove(menu + ".menu");
    }
}

TEST_F(MenuFileTest, ADotInAFolderNameIsNoExtension)
{
    // The dot in "a.b" must not be taken as an extension. The file must be "prog.menu" in that
    // folder, and the entry's Exe must be the bare name "prog".
    ASSERT_TRUE(QDir(dir_).mkpath("a.b"));
    LwPluginFuncZyvra client;
    client.InitMenuAdd("-O", "PEH", "", "t");
    ReadCommandLine(client, {(dir_ + "/a.b/prog").toStdString()});
    client.InitMenuFileWrite();
    EXPECT_TRUE(QFile::exists(dir_ + "/a.b/prog.menu"));
    EXPECT_EQ("prog", client.MenuEntries().at(0).Exe);
    QDir(dir_ + "/a.b").removeRecursively();
}

// A program folder that cannot be written (here one that does not exist,
// which fails for every user): the error names the file, and the start-up
// reports it and the refused port and still connects.
TEST_F(MenuFileTest, UnwritableMenuFileIsReportedAndStartUpGoesOn)
{
    // The "missing" folder is never created, so the menu file cannot be written there.
    const std::string program = (dir_ + "/missing/halvane").toStdString();
    standin::StandinViewer viewer;
    ASSERT_TRUE(viewer.Start(0, ""));
    LwPluginFuncZyvra client;
    client.InitMenuAdd("-O", "PEH", "", "RFA: Background: Spherical Harmonics");
    // The first -P names the viewer's port, and the later "0" is refused. The last check shows the
    // refusal leaves the earlier accepted port in place.
    std::vector<std::string> args = {program, "-P", std::to_string(viewer.Port()), "-P", "0", "-"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    const std::vector<std::string> reports =
        LwPluginStartUp(client, static_cast<int>(argv.size()), argv.data(), false);
    const std::vector<std::string> expected = {
        "Port number is out of range (1 to 65535): 0/void LwPluginFuncZyvra::InitSetCmdline(int, char**)",
        "The menu file through which the image viewer lists this program cannot be written\nCannot File "
        "Open " +
            program + ".menu (No such file or directory)/void LwPluginFuncZyvra::InitMenuFileWrite()"};
    EXPECT_EQ(expected, reports);
    // The two failures were only reported, so the client still connected to the viewer.
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(viewer.Port(), client.Port());
}

}  // namespace LwPluginStartUpTestFile
}  // namespace
