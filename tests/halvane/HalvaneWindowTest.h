#pragma once
// The fixture of the tests of halvane's main window against the stand-in
// viewer (on a thread of its own), and the texts of the operation log that
// those tests expect.

#include "core/LwBarnXml.h"
#include "core/LwQBarnFile.h"
#include "core/LwWaitObserver.h"
#include "apps/halvane/engine/LwProcessLog.h"
#include "ErrorText.h"
#include "HalvaneTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace halvanetest {

inline std::string ProgramName()
{
    return QFileInfo(ProgramPath()).fileName().toStdString();
}

inline std::string LogText(const std::string& records)
{
    return "<app><name>" + ProgramName() + "</name>\n<ver>0.0.5</ver>\n" + records + "</app>\n";
}

inline std::string Item(const std::string& key, const std::string& value)
{
    return "<i><key>" + key + "</key>\n<value>" + value + "</value>\n</i>\n";
}

class HalvaneWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(IniPath());
        QFile::remove("filepath.ini");
        ASSERT_TRUE(scratch_.isValid());
        GetRfaParameters() = RfaParameters();
        ASSERT_TRUE(viewer_.Start(0, "halvanetest"));
        port_ = std::to_string(Viewer().Port());
    }
    void TearDown() override
    {
        started_.reset();
        QDir().rmdir(IniPath());
        QFile::remove(IniPath());
    }

    StartedWindow& Start(std::vector<std::string> args = {}, bool localSocket = false)
    {
        if (args.empty())
            args = {"-P", port_};
        started_ = std::make_unique<StartedWindow>(args, localSocket);
        return *started_;
    }
    standin::StandinViewer& Viewer() { return viewer_.Viewer(); }
    Ui_MainWindow& Form() { return started_->Form(); }
    std::int32_t Seed(const LwFloatMatrix& image)
    {
        return Viewer().AddImageWindow(image, {{"E", {12.5, -1}}}, {{"log", {"older"}}, {"note", {"a<b"}}});
    }
    // The window the last operation made (the highest id).
    standin::Window Newest()
    {
        const auto ids = Viewer().WindowIds();
        return Viewer().GetWindow(ids.empty() ? -1 : ids.back());
    }

    // A folder of this test's own for the files it saves and loads: a file
    // dialog asks before it replaces a file that an earlier run left.
    QString Scratch() const { return scratch_.path(); }

    QTemporaryDir scratch_;
    standin::StandinViewerThread viewer_;
    std::string port_;
    std::unique_ptr<StartedWindow> started_;
};

}  // namespace halvanetest
