// The holder of a result's window against the stand-in viewer: the window is
// used again while the viewer keeps it on the same connection, and never
// once the viewer was restarted, also when the user has opened windows of
// the same kind under the old ids there.
#include "plugin/LwPluginFuncZyvra.h"
#include "plugin/LwViewerWindow.h"
#include "ErrorText.h"
#include "StandinViewer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace LwViewerWindowTestFile {

LwFloatMatrix Filled(int cols, int rows, float value)
{
    LwFloatMatrix m(cols, rows);
    for (int i = 0; i < m.ElementCount(); ++i)
        m.Buffer()[i] = value;
    return m;
}

// A client of a stand-in on its own thread (TCP), and a holder of the
// test's kind whose windows it makes.
class LwViewerWindowTest : public ::testing::TestWithParam<LwViewerWindow::Kind>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(viewer_->Start(0, ""));
        port_ = viewer_->Viewer().Port();
        std::vector<std::string> args = {"/nowhere/halvane", "-P", std::to_string(port_), "-"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        client_.InitSetCmdline(static_cast<int>(argv.size()), argv.data());
        client_.SetExchangeLimits(3, 300);
        ASSERT_TRUE(client_.Connect());
    }

    bool IsSeries() const { return GetParam() == LwViewerWindow::Kind::Series; }
    std::int32_t Make()
    {
        return IsSeries() ? client_.SeriesNewWindow("/tmp/run.xmlsrs", "image") : client_.ImageNewWindow();
    }
    std::int32_t Get(LwViewerWindow& holder, bool* fresh = nullptr)
    {
        return holder.Get(
            client_, [this] { return Make(); }, fresh);
    }
    // A window that a user opened: of the test's kind, or of the other.
    std::int32_t UserWindow(bool sameKind, float value)
    {
        standin::StandinViewer& v = viewer_->Viewer();
        if (sameKind == IsSeries()) {
            std::vector<standin::SeriesEntry> entries(2);
            entries[0].image = Filled(3, 2, value);
            entries[0].fileName = "own_0.xml_vra";
            entries[1].image = Filled(3, 2, value + 1);
            entries[1].fileName = "own_1.xml_vra";
            return v.AddSeriesWindow(entries, "own.xmlsrs");
        }
        return v.AddImageWindow(Filled(3, 2, value), {{"own", {value}}}, {{"note", {"the user's"}}});
    }
    // The viewer ends and a new one, which numbers its windows from 1 again,
    // starts on the same port.
    void Restart()
    {
        viewer_->Stop();
        viewer_ = std::make_unique<standin::StandinViewerThread>();
        ASSERT_TRUE(viewer_->Start(port_, ""));
    }
    standin::StandinViewer& Viewer() { return viewer_->Viewer(); }

    std::unique_ptr<standin::StandinViewerThread> viewer_ = std::make_unique<standin::StandinViewerThread>();
    LwPluginFuncZyvra client_;
    std::uint16_t port_ = 0;
};

TEST_P(LwViewerWindowTest, TheWindowIsUsedAgainWhileTheViewerKeepsIt)
{
    LwViewerWindow holder(GetParam());
    EXPECT_EQ(-1, holder.Id());
    EXPECT_FALSE(holder.IsUsable(client_));
    bool fresh = false;
    const std::int32_t id = Get(holder, &fresh);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(id, holder.Id());
    EXPECT_TRUE(holder.IsUsable(client_));
    EXPECT_EQ(id, Get(holder, &fresh));
    EXPECT_FALSE(fresh);
    EXPECT_EQ(std::vector<std::int32_t>{id}, Viewer().WindowIds());
}

// The viewer ends and a new one starts under the same name; the user opens
// windows there, one of the holder's kind under the held id. The holder
// takes none of them: its next window is a new one, and the user's windows
// keep what they had.
TEST_P(LwViewerWindowTest, AWindowOfAnEarlierConnectionIsNeverUsedAgain)
{
    for (const bool heldIdIsSameKind : {true, false}) {
        SCOPED_TRACE(heldIdIsSameKind ? "the user's window under the held id is of its kind"
                                      : "the user's window under the held id is of the other kind");
        Restart();
        LwViewerWindow holder(GetParam());
        const std::int32_t old = Get(holder);
        ASSERT_EQ(1, old);
        ASSERT_NO_FATAL_FAILURE(Restart());
        // Ids 1 and 2 again: the held one and the next.
        ASSERT_EQ(old, UserWindow(heldIdIsSameKind, 5.0f));
        ASSERT_EQ(old + 1, UserWindow(true, 7.0f));
        const standin::Window before = Viewer().GetWindow(old);

        EXPECT_FALSE(holder.IsUsable(client_));
        bool fresh = false;
        const std::int32_t now = Get(holder, &fresh);
        EXPECT_TRUE(fresh);
        EXPECT_EQ(old + 2, now);
        EXPECT_EQ(now, holder.Id());
        EXPECT_TRUE(holder.IsUsable(client_));
        // Nothing went to the user's windows but the holder's question.
        for (const standin::LoggedRequest& r : Viewer().Requests()) {
            if (r.windowId == old || r.windowId == old + 1) {
                EXPECT_TRUE(r.command == "GetIsModeImage" || r.command == "GetIsModeSeries") << r.command;
            }
        }
        const standin::Window after = Viewer().GetWindow(old);
        EXPECT_EQ(before.caption, after.caption);
        EXPECT_EQ(before.keyDouble, after.keyDouble);
        EXPECT_EQ(before.seriesPath, after.seriesPath);
        EXPECT_EQ(before.entries.size(), after.entries.size());
    }
}

// A restart that the client learns of only by the holder's own question
// (the first request after it) is caught all the same; with the viewer gone
// the question fails and nothing is made.
TEST_P(LwViewerWindowTest, TheQuestionConnectsAgainAndAGoneViewerIsAnError)
{
    LwViewerWindow holder(GetParam());
    const std::int32_t old = Get(holder);
    viewer_->Stop();
    EXPECT_NE("(no error)", ErrorText([&] { Get(holder); }));
    viewer_ = std::make_unique<standin::StandinViewerThread>();
    ASSERT_TRUE(viewer_->Start(port_, ""));
    ASSERT_EQ(old, UserWindow(true, 3.0f));
    EXPECT_EQ(old + 1, Get(holder));
}

// A send that goes on after the viewer ended and a new one started between
// two of its requests: the rest of the send names the window it was given,
// an id of the closed connection. No such request reaches the new viewer,
// whose user may have a window under that id; the client says in words what
// happened, and a request that names no window connects again.
TEST_P(LwViewerWindowTest, ARequestForAWindowOfAClosedConnectionNeverReachesTheNewViewer)
{
    struct Row
    {
        const char* what;
        bool forSeries;
        std::function<void(LwPluginFuncZyvra&, std::int32_t)> request;
    };
    const std::vector<Row> rows = {
        {"SetCaption", false, [](LwPluginFuncZyvra& c, std::int32_t w) { c.SetCaption(w, "Pattern"); }},
        {"ImageSet", false, [](LwPluginFuncZyvra& c, std::int32_t w) { c.ImageSet(w, Filled(4, 3, 9.0f)); }},
        {"ImageGet", false,
         [](LwPluginFuncZyvra& c, std::int32_t w) {
             LwFloatMatrix m;
             c.ImageGet(w, m, false);
         }},
        {"ImageKeyDoubleSet", false,
         [](LwPluginFuncZyvra& c, std::int32_t w) {
             c.ImageKeyDoubleSet(w, {{"E", {1.0}}});
         }},
        {"SeriesImageSave", true,
         [](LwPluginFuncZyvra& c, std::int32_t w) { c.SeriesImageSave(w, 0, "/tmp/run_0.xml_vra"); }},
        {"SeriesGetCount", true, [](LwPluginFuncZyvra& c, std::int32_t w) { c.SeriesGetCount(w); }},
    };
    for (const Row& row : rows) {
        if (row.forSeries != IsSeries())
            continue;
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(Restart());
        const std::int32_t old = Make();
        ASSERT_EQ(1, old);
        ASSERT_NO_FATAL_FAILURE(Restart());
        ASSERT_EQ(old, UserWindow(true, 5.0f));
        const standin::Window before = Viewer().GetWindow(old);
        Viewer().ClearRequests();

        const std::string error = ErrorText([&] { row.request(client_, old); });
        EXPECT_NE(std::string::npos,
                  error.find("The image viewer was closed or restarted since window 1 was opened ("))
            << error;
        EXPECT_TRUE(Viewer().Requests().empty());
        const standin::Window after = Viewer().GetWindow(old);
        EXPECT_EQ(before.caption, after.caption);
        EXPECT_EQ(before.keyDouble, after.keyDouble);
        EXPECT_EQ(before.entries.size(), after.entries.size());
        EXPECT_EQ(before.image.ColSize, after.image.ColSize);
        EXPECT_EQ(before.image.RowSize, after.image.RowSize);
        EXPECT_EQ(before.seriesPath, after.seriesPath);
        // The next request that names no window connects to the new viewer.
        EXPECT_EQ(old + 1, Make());
    }
}

// One result's send (LwViewerResult) that wrote a window, then the viewer
// ended and a new one started: no later request of that send connects, also
// one that names no window (a redraw, a new window) or only asks a window's
// kind, for the next request of the send would write the old id into the
// user's window there. Outside a send, and at the next send, a request
// connects again.
TEST_P(LwViewerWindowTest, NoRequestOfASendThatWroteAWindowConnectsToARestartedViewer)
{
    struct Row
    {
        const char* what;
        std::function<void(LwPluginFuncZyvra&)> request;
    };
    const std::vector<Row> rows = {
        {"UpdateAll", [](LwPluginFuncZyvra& c) { c.UpdateAll(); }},
        {"ImageNewWindow", [](LwPluginFuncZyvra& c) { c.ImageNewWindow(); }},
        {"GetIsModeImage", [](LwPluginFuncZyvra& c) { c.GetIsModeImage(1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(Restart());
        {
            const LwViewerResult send(client_);
            const std::int32_t old = Make();
            ASSERT_EQ(1, old);
            client_.SetCaption(old, "Pattern");
            ASSERT_NO_FATAL_FAILURE(Restart());
            ASSERT_EQ(old, UserWindow(true, 5.0f));
            Viewer().ClearRequests();
            const std::string error = ErrorText([&] { row.request(client_); });
            EXPECT_NE(std::string::npos,
                      error.find("The image viewer was closed or restarted since window 1 was opened ("))
                << error;
            EXPECT_TRUE(Viewer().Requests().empty());
            EXPECT_EQ(std::vector<std::int32_t>{old}, Viewer().WindowIds());
        }
        // The send is over: the next request connects.
        EXPECT_EQ(2, Make());
    }
    // A send whose requests named no window yet connects again: its first
    // request may well be the one that finds the viewer restarted.
    ASSERT_NO_FATAL_FAILURE(Restart());
    const LwViewerResult send(client_);
    EXPECT_EQ(1, Make());
}

TEST(LwViewerWindow, AnImageHolderMakesImageWindowsAndASeriesHolderRefusesTo)
{
    standin::StandinViewerThread viewer;
    ASSERT_TRUE(viewer.Start(0, ""));
    LwPluginFuncZyvra client;
    std::vector<std::string> args = {"/nowhere/velmora", "-P", std::to_string(viewer.Viewer().Port()), "-"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    client.InitSetCmdline(static_cast<int>(argv.size()), argv.data());
    LwViewerWindow image;
    const std::int32_t id = image.GetImage(client);
    EXPECT_FALSE(viewer.Viewer().GetWindow(id).isSeries);
    EXPECT_EQ(id, image.GetImage(client));
    LwViewerWindow series(LwViewerWindow::Kind::Series);
    EXPECT_NE("(no error)", ErrorText([&] { series.GetImage(client); }));
    EXPECT_EQ(std::vector<std::int32_t>{id}, viewer.Viewer().WindowIds());
}

INSTANTIATE_TEST_SUITE_P(Kinds, LwViewerWindowTest,
                         ::testing::Values(LwViewerWindow::Kind::Image, LwViewerWindow::Kind::Series),
                         [](const ::testing::TestParamInfo<LwViewerWindow::Kind>& info) {
                             return info.param == LwViewerWindow::Kind::Image ? "Image" : "Series";
                         });

}  // namespace LwViewerWindowTestFile
}  // namespace
