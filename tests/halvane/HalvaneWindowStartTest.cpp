// halvane's main window against the stand-in viewer: start-up and its
// command line, the menu file, running on without a viewer, the parameter
// files of the File menu, the ini file and its values, the window's minimum
// size and Cancel.
#include "HalvaneWindowTest.h"

namespace {
namespace HalvaneWindowStartTestFile {

using namespace halvanetest;

TEST_F(HalvaneWindowTest, StartUpReadsThePortWritesTheMenuFileConnectsAndShowsTheRecord)
{
    StartedWindow& w = Start({"-P", port_, "-L", "elsewhere"});
    EXPECT_TRUE(w.reports.empty());
    LwPluginFuncZyvra& client = w.window->Client();
    EXPECT_EQ(client.Port(), Viewer().Port());
    EXPECT_EQ(client.LocalServerName(), "elsewhere");
    EXPECT_FALSE(client.UseLocalSocket());
    EXPECT_TRUE(client.IsConnected());
    ASSERT_EQ(client.MenuEntries().size(), 1u);
    EXPECT_EQ(client.MenuEntries()[0].Title, "RFA: Background: Spherical Harmonics");
    EXPECT_EQ(client.MenuEntries()[0].TitleMenu, "PEH");
    EXPECT_EQ(client.MenuEntries()[0].Parameter, "-O");
    EXPECT_EQ(w.window->windowTitle(), "RFA: Background: Spherical Harmonics 0.0.5");

    QFile menu(GetIniFileNameQString(".menu"));
    ASSERT_TRUE(menu.open(QIODevice::ReadOnly));
    const QByteArray text = menu.readAll();
    EXPECT_TRUE(text.contains("RFA: Background: Spherical Harmonics")) << text.toStdString();
    EXPECT_TRUE(text.contains("<TitleMenu>PEH</TitleMenu>")) << text.toStdString();

    // The record's defaults replaced the form's own values.
    EXPECT_EQ(w.Form().dspSy->value(), 100);
    EXPECT_EQ(w.Form().dsbDipCx->value(), 166);
    EXPECT_EQ(w.Form().sbMaskRx->value(), 128);
    EXPECT_TRUE(w.Form().cbBgSh->isChecked());
}

TEST_F(HalvaneWindowTest, WithoutAViewerOrMenuFileTheWindowOpensAndReportsInTheErrorBox)
{
    const QString menu = GetIniFileNameQString(".menu");
    QFile::remove(menu);
    // A directory at the menu file's path makes opening that path for writing fail, so start-up
    // has to report the failure instead of stopping.
    ASSERT_TRUE(QDir().mkdir(menu));  // the menu file cannot be written
    // A port where nothing listens.
    std::string freePort;
    {
        // Listening on port 0 lets the system choose a free port. The probe is destroyed at the
        // end of the block, so nothing listens on that port when the window starts.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = std::to_string(probe.serverPort());
    }
    StartedWindow& w = Start({"-P", freePort});
    // The directory is removed as soon as the start has tried to write the menu file, so it cannot
    // affect later tests.
    QDir().rmdir(menu);
    ASSERT_EQ(w.reports.size(), 1u);
    // rfind with position 0 can match only at the start of the string, so a result of 0 means the
    // report begins with this text, whatever path follows it.
    EXPECT_EQ(w.reports[0].rfind("The menu file through which the image viewer lists this program cannot be "
                                 "written\nCannot File Open ",
                                 0),
              0u)
        << w.reports[0];
    // Without a viewer the client stays unconnected, but the window is still shown with the form's
    // own value of 100.
    EXPECT_FALSE(w.window->Client().IsConnected());
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_EQ(w.Form().dspSr->value(), 100);

    ModalWatcher watcher;
    // pushButton_6 starts an operation. With no viewer listening it raises exactly one ERROR box
    // naming the port and the socket state, and the window stays open.
    w.Form().pushButton_6->click();
    ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
    EXPECT_EQ(watcher.boxes[0].title, "ERROR");
    EXPECT_EQ(watcher.boxes[0].text.rfind(
                  "The image viewer is not reachable (port " + freePort + ")\nSocket is not active", 0),
              0u)
        << watcher.boxes[0].text;
    EXPECT_TRUE(w.window->isVisible());
}

TEST_F(HalvaneWindowTest, CommandLinePortsAndTheirRefusal)
{
    {
        // Each block builds its own StartedWindow, which is destroyed when the block closes. With
        // no arguments the client keeps the default port 14112.
        StartedWindow w({});
        EXPECT_EQ(w.window->Client().Port(), 14112);
    }
    {
        // A "-P" with no value after it leaves the default port in place.
        StartedWindow w({"-P"});
        EXPECT_EQ(w.window->Client().Port(), 14112);
    }
    {
        // A port that is no number is refused and reported as such; the
        // default stays.
        StartedWindow w({"-P", "word"});
        EXPECT_EQ(w.window->Client().Port(), 14112);
        ASSERT_EQ(w.reports.size(), 1u);
        // The report quotes the refused text, here followed by a slash.
        EXPECT_EQ(w.reports[0].rfind("Port number is not a number: word/", 0), 0u) << w.reports[0];
    }
}

TEST_F(HalvaneWindowTest, ParameterFilesAreSavedAndLoadedWithoutTheIni)
{
    Start();
    ModalWatcher watcher;
    const QString folder = Scratch() + "/params";
    QDir().mkpath(folder);
    const QString file = folder + "/set1.rfa_bg";

    // Cancelled: nothing written.
    watcher.files = {QString()};
    started_->window->findChild<QAction*>("actionSave_Parameters")->trigger();
    // A cancelled save still opens the dialog once, but it must leave the folder empty.
    EXPECT_EQ(watcher.fileDialogs, 1);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    // 77.5 and 8 differ from the defaults, so finding them in the saved file shows that the form's
    // values reached it.
    Form().dspSr->setValue(77.5);
    Form().spSizel->setValue(8);
    watcher.files = {file};
    started_->window->findChild<QAction*>("actionSave_Parameters")->trigger();
    ASSERT_TRUE(QFile::exists(file)) << watcher.Texts();
    // Saving parameters writes only the chosen file and does not create the ini file.
    // filepath.ini, in the working directory, then holds exactly the folder of the saved file.
    EXPECT_FALSE(QFile::exists(IniPath()));
    QFile remembered("filepath.ini");
    ASSERT_TRUE(remembered.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(remembered.readAll()), folder);
    {
        // The saved file reads back as the rack "ini", which is the same layout RfaParameters uses
        // for the settings file.
        LwQBarnFile doc(file, "r");
        RfaParameters saved;
        ASSERT_TRUE(saved.Serialize(doc, "ini"));
        EXPECT_EQ(saved.Sr_, 77.5);
        EXPECT_EQ(saved.Size_l_, 8);
    }

    // A file holding one key changes that widget only; the other widgets
    // keep their unsaved edits.
    const QString partial = folder + "/partial.rfa_bg";
    {
        QFile out(partial);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<ini><Sr_>120</Sr_>\n</ini>\n");
    }
    // These edits are not saved. A load that names only Sr_ must leave them alone.
    Form().dspSx->setValue(11);
    Form().cbBgAz->setChecked(false);
    watcher.files = {QString()};
    started_->window->findChild<QAction*>("actionLoad_parameters")->trigger();
    EXPECT_EQ(Form().dspSx->value(), 11);  // cancelled: the form keeps its edits
    watcher.files = {partial};
    // Only Sr_ changes, to 120. Size_l_ keeps 8 from the earlier edit, dspSx keeps 11 and cbBgAz
    // stays unchecked. No ini file is written and no box is shown.
    started_->window->findChild<QAction*>("actionLoad_parameters")->trigger();
    EXPECT_EQ(Form().dspSr->value(), 120);
    EXPECT_EQ(Form().spSizel->value(), 8);
    EXPECT_EQ(Form().dspSx->value(), 11);
    EXPECT_FALSE(Form().cbBgAz->isChecked());
    EXPECT_FALSE(QFile::exists(IniPath()));
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();

    // An unreadable file: the reader's error, the record unchanged.
    watcher.files = {folder + "/missing.rfa_bg"};
    started_->window->findChild<QAction*>("actionLoad_parameters")->trigger();
    ASSERT_EQ(watcher.boxes.size(), 1u);
    // The box begins with "Cannot open:". The record keeps Sr_ 120 from the previous load, so a
    // failed read leaves it as it was.
    EXPECT_EQ(watcher.boxes[0].text.rfind("Cannot open:", 0), 0u) << watcher.boxes[0].text;
    EXPECT_EQ(GetRfaParameters().Sr_, 120);
}

TEST_F(HalvaneWindowTest, LoadingAFileThatIsNoParameterFileIsRefusedAndKeepsTheEdits)
{
    Start();
    ModalWatcher watcher;
    const QString folder = Scratch() + "/bad";
    QDir().mkpath(folder);
    // The noise is 4096 pseudo-random bytes from a fixed seed, so every run uses the same bytes.
    QByteArray noise;
    std::uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        // The unsigned arithmetic wraps modulo 2^32. The top byte is kept because the low bits of
        // this kind of step repeat with short periods. From x = 12345 the first step gives
        // 87628868, and 87628868 >> 24 = 5.
        x = x * 1664525u + 1013904223u;
        noise.append(static_cast<char>(x >> 24));
    }
    struct Case
    {
        const char* name;
        QByteArray text;
        std::string reason;  // what the box says beside the file's name
    };
    // Each case is a file the load must refuse, and reason is a piece the box must contain. For
    // "noise" the reason is empty; find("") returns 0, so only the box's opening text is checked
    // for that case.
    const Case cases[] = {
        {"noise", noise, ""},
        {"empty", "", "it holds no rack \"ini\""},
        {"other", "<series><Sr_>120</Sr_>\n</series>\n", "it holds no rack \"ini\""},
        {"foreign", "<ini><Energy>5</Energy>\n</ini>\n", "its rack \"ini\" holds none of the parameters"},
        {"cut", "<ini><Sr_>120</Sr_>\n<Sx_>5", "it is cut short (the rack \"Sx_\" is not closed)"},
        {"cutintag", "<ini><Sr_>120</Sr_>\n</S", "Illigal Tag Structure"},
        {"abc", "<ini><Sr_>120</Sr_>\n<Sx_>abc</Sx_>\n</ini>\n",
         "\"Sx_\" holds \"abc\", which is not a finite"},
        {"nan", "<ini><Sr_>nan</Sr_>\n</ini>\n", "\"Sr_\" holds \"nan\""},
        {"inf", "<ini><Sr_>inf</Sr_>\n</ini>\n", "\"Sr_\" holds \"inf\""},
        {"huge", "<ini><Sr_>1e999</Sr_>\n</ini>\n", "\"Sr_\" holds \"1e999\""},
        {"tail", "<ini><Sr_>12px</Sr_>\n</ini>\n", "\"Sr_\" holds \"12px\""},
        {"int", "<ini><SMargin_>2.5</SMargin_>\n</ini>\n",
         "\"SMargin_\" holds \"2.5\", which is not a whole"},
        {"flag", "<ini><IsBgSh_>yes</IsBgSh_>\n</ini>\n", "\"IsBgSh_\" holds \"yes\", which is neither"},
        {"range", "<ini><Sr_>5e9</Sr_>\n</ini>\n",
         "Screen R (\"Sr_\") = 5000000000 lies outside the form's range 0 to"},
    };
    // Every file is there before the first dialog lists the folder.
    auto write = [](const QString& file, const QByteArray& text) {
        QFile out(file);
        // The lambda returns true only when the whole text was written.
        return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
    };
    for (const Case& k : cases)
        ASSERT_TRUE(write(folder + "/" + k.name + ".rfa_bg", k.text));
    const QString good = folder + "/good.rfa_bg";
    // The good file has blanks around its value and names only three keys.
    ASSERT_TRUE(
        write(good, "<ini><Sr_> 1500.5 </Sr_>\n<SMargin_>150</SMargin_>\n<IsBgSh_>true</IsBgSh_>\n</ini>\n"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString file = folder + "/" + k.name + ".rfa_bg";
        // Unsaved edits in the form.
        Form().dspSx->setValue(11);
        Form().dspSr->setValue(33);
        Form().cbBgSh->setChecked(false);
        // The record is copied before each load so it can be compared after the refusal.
        const RfaParameters before = GetRfaParameters();
        // The boxes are cleared so that only this load's boxes are counted.
        watcher.boxes.clear();
        watcher.files = {file};
        started_->window->findChild<QAction*>("actionLoad_parameters")->trigger();
        ASSERT_EQ(watcher.boxes.size(), 1u);
        const std::string& text = watcher.boxes[0].text;
        EXPECT_EQ(watcher.boxes[0].title, "ERROR");
        EXPECT_EQ(text.rfind("The parameter file " + file.toStdString() + " was not loaded: ", 0), 0u)
            << text;
        EXPECT_NE(text.find(k.reason), std::string::npos) << text;
        // A refused file changes neither the form nor the record. This holds even for "cut" and
        // "abc", whose valid Sr_ of 120 comes before the fault.
        EXPECT_EQ(Form().dspSx->value(), 11);
        EXPECT_EQ(Form().dspSr->value(), 33);
        EXPECT_FALSE(Form().cbBgSh->isChecked());
        EXPECT_EQ(GetRfaParameters().Sr_, before.Sr_);
        EXPECT_EQ(GetRfaParameters().Sx_, before.Sx_);
        EXPECT_EQ(GetRfaParameters().SMargin_, before.SMargin_);
    }
    // Blanks around a value and a partial file are still a parameter file.
    watcher.boxes.clear();
    watcher.files = {good};
    started_->window->findChild<QAction*>("actionLoad_parameters")->trigger();
    EXPECT_TRUE(watcher.boxes.empty()) << watcher.Texts();
    // The blanks around 1500.5 are dropped and the value is taken. SMargin_ 150 reaches the
    // record.
    EXPECT_EQ(Form().dspSr->value(), 1500.5);
    EXPECT_TRUE(Form().cbBgSh->isChecked());
    EXPECT_EQ(GetRfaParameters().SMargin_, 150);
}

TEST_F(HalvaneWindowTest, IniFileIsReadAtStartAndAnUnwritableOneDoesNotStopOperations)
{
    RfaParameters stored;
    stored.Sr_ = 90;
    stored.McpDipR_ = 4;
    // The ini file is written before the start, so the start reads Sr_ 90 and McpDipR_ 4 into
    // dspSr and dsbDipR.
    SaveIni(stored);
    const std::int32_t id = Seed(NumberedImage(64, 64));
    Start();
    EXPECT_EQ(Form().dspSr->value(), 90);
    EXPECT_EQ(Form().dsbDipR->value(), 4);

    QFile::remove(IniPath());
    // A directory at the ini path makes every write of the ini file fail.
    ASSERT_TRUE(QDir().mkdir(IniPath()));
    ModalWatcher watcher;
    // Each click tries to write the ini file. The error box appears only for the first failure,
    // yet both operations still send "Update" to the viewer.
    Form().pushButton_6->click();
    Form().pushButton_6->click();
    // Shown once, and both drawings were made.
    ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
    // The message ends with the system's reason for the failure in brackets.
    EXPECT_EQ(watcher.boxes[0].text, "FILE CANNOT WRITE:" + IniPath().toStdString() + " (Is a directory)");
    int updates = 0;
    for (const std::string& c : Viewer().Commands())
        updates += c == "Update";
    EXPECT_EQ(updates, 2);
    // The window of the seeded image holds one region after the two operations.
    EXPECT_EQ(Viewer().GetWindow(id).regions.size(), 1u);
}

TEST_F(HalvaneWindowTest, AnIniFileKeepsEveryUsableValueAndIsNotOverwrittenUnseen)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        // The pieces in said must appear in the box in this order.
        std::vector<std::string> said;  // what the box says, each in turn
        double sx, sy, sr;  // the form after the start
        int degree;
        bool kept;  // a copy of the file is kept aside
    };
    const std::string ini = IniPath().toStdString();
    // Out-of-range values are moved to the nearer bound: Size_l_ 20 becomes 14, and -2 or Sr_ -3
    // become 0. A non-number such as Sx_ "abc" takes the default of 100 while Sr_ 90 is kept. A
    // file cut short is refused as a whole, its defaults are shown and it is copied to ".bak".
    const Case cases[] = {
        // Written when the degree box still went to 99.
        {"older form",
         "<ini><Sx_>121.5</Sx_>\n<Sy_>133.5</Sy_>\n<Sr_>96</Sr_>\n<Size_l_>20</Size_l_>\n</ini>\n",
         {"The settings file " + ini + " holds values the form cannot take; its other values are shown.",
          "Number of l (\"Size_l_\") = 20 lies outside the form's range 0 to 14: 14 is taken instead."},
         121.5,
         133.5,
         96,
         14,
         false},
        {"negative",
         "<ini><Sx_>121.5</Sx_>\n<Sr_>-3</Sr_>\n<Size_l_>-2</Size_l_>\n</ini>\n",
         {"The settings file " + ini,
          "Screen R (\"Sr_\") = -3 lies outside the form's range 0 to 1073741824: 0 is taken",
          "Number of l (\"Size_l_\") = -2 lies outside the form's range 0 to 14: 0 is taken"},
         121.5,
         100,
         0,
         0,
         false},
        {"text",
         "<ini><Sr_>90</Sr_>\n<Sx_>abc</Sx_>\n</ini>\n",
         {"The settings file " + ini,
          "\"Sx_\" holds \"abc\", which is not a finite number: the default is taken instead."},
         100,
         100,
         90,
         5,
         false},
        {"cut short",
         "<ini><Sr_>90</Sr_>\n<Sx_>5",
         {"The settings file " + ini + " was not loaded: it is cut short (the rack \"Sx_\" is not closed)",
          "The default parameters are shown.", "The file is kept as " + ini + ".bak."},
         100,
         100,
         100,
         5,
         true},
        // Bytes that are no name are not shown as the name of a rack.
        {"cut short in bytes",
         QByteArray("<ini><Sr_>90</Sr_>\n<\x8f\x01\xfeq>5"),
         {"The settings file " + ini + " was not loaded: it is cut short (a rack is not closed)",
          "The default parameters are shown.", "The file is kept as " + ini + ".bak."},
         100,
         100,
         100,
         5,
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Assigning through GetRfaParameters resets the shared record, so values from the previous
        // case cannot carry over. The old ".bak" is removed for the same reason.
        GetRfaParameters() = RfaParameters();
        QFile::remove(IniPath() + ".bak");
        {
            QFile out(IniPath());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(k.text);
        }
        ModalWatcher watcher;
        Start();
        // All of a start's messages arrive together in exactly one box.
        ASSERT_EQ(watcher.boxes.size(), 1u) << watcher.Texts();
        // Every character must be printable ASCII or a newline, so the raw bytes of the "cut short
        // in bytes" case cannot leak into the text.
        for (const char c : watcher.boxes[0].text)
            EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << watcher.boxes[0].text;
        std::size_t at = 0;
        for (const std::string& part : k.said) {
            // Each search starts where the previous piece matched. Once a piece is missing, at
            // becomes npos and every later piece fails too.
            at = watcher.boxes[0].text.find(part, at);
            EXPECT_NE(at, std::string::npos) << part << "\n in: " << watcher.boxes[0].text;
        }
        EXPECT_EQ(Form().dspSx->value(), k.sx);
        EXPECT_EQ(Form().dspSy->value(), k.sy);
        EXPECT_EQ(Form().dspSr->value(), k.sr);
        EXPECT_EQ(Form().spSizel->value(), k.degree);
        EXPECT_EQ(QFile::exists(IniPath() + ".bak"), k.kept);
        if (k.kept) {
            QFile copy(IniPath() + ".bak");
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            // The kept copy is byte for byte the file that was refused.
            EXPECT_EQ(copy.readAll(), k.text);
        }
        // The start wrote nothing; the first operation writes what the form
        // shows.
        {
            // Even after values were moved or refused, the start left the ini file as it was.
            QFile file(IniPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), k.text);
        }
        // The first operation writes what the form shows, so the moved and default values are what
        // reach the file.
        Form().pushButton_6->click();
        LwQBarnFile doc(IniPath(), "r");
        RfaParameters written;
        ASSERT_TRUE(written.Serialize(doc, "ini"));
        EXPECT_EQ(written.Sx_, k.sx);
        EXPECT_EQ(written.Sy_, k.sy);
        EXPECT_EQ(written.Sr_, k.sr);
        EXPECT_EQ(written.Size_l_, k.degree);
        // Resetting started_ destroys the window, so the next case starts from a fresh one.
        started_.reset();
    }
    QFile::remove(IniPath() + ".bak");
}

TEST_F(HalvaneWindowTest, SqueezedBelowItsMinimumTheWindowTakesItBack)
{
    Start();
    MainWindow& w = *started_->window;
    // As a window manager that ignores the minimum size does.
    w.windowHandle()->resize(300, 300);
    // Spin(100) runs before the sizes are read, so the window can react to the resize.
    Spin(100);
    EXPECT_GE(w.width(), w.minimumSizeHint().width());
    EXPECT_GE(w.height(), w.minimumSizeHint().height());
    int checked = 0;
    // Only labels, buttons and spin boxes are checked, and each must be at least its minimum size
    // hint. Requiring at least 50 of them keeps the loop from passing by finding none.
    for (QWidget* c : Form().centralWidget->findChildren<QWidget*>()) {
        if (!qobject_cast<QLabel*>(c) && !qobject_cast<QAbstractButton*>(c) &&
            !qobject_cast<QAbstractSpinBox*>(c))
            continue;
        SCOPED_TRACE(c->objectName().toStdString());
        ++checked;
        EXPECT_GE(c->width(), c->minimumSizeHint().width());
        EXPECT_GE(c->height(), c->minimumSizeHint().height());
    }
    EXPECT_GE(checked, 50);
}

TEST_F(HalvaneWindowTest, CancelClosesTheWindow)
{
    Start();
    EXPECT_TRUE(started_->window->isVisible());
    // pushButton_3 hides the window.
    Form().pushButton_3->click();
    EXPECT_FALSE(started_->window->isVisible());
}

}  // namespace HalvaneWindowStartTestFile
}  // namespace
