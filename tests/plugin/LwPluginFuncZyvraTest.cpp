// The viewer client against the stand-in viewer (on a thread of its own),
// over TCP and the local socket: connection, every command operation with its
// request text and reply defaults, the exchange's errors and timeouts, images
// both ways through shared memory, a series driven as the programs drive it,
// and nothing left behind.
#include "core/LwWaitObserver.h"
#include "imageops/LwInt32Matrix.h"
#include "plugin/LwCommonClientSocket.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "ErrorText.h"
#include "StandinViewer.h"
#include "ViewerFaults.h"
#include "ViewerTestSupport.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <signal.h>
#include <sstream>

namespace {
namespace LwPluginFuncZyvraTestFile {

using standin::Faults;

const std::string kSubSendRecv = "/void LwPluginFuncZyvra::SubSendRecv(LwCmdPackUnpack&, LwCmdPackUnpack&)";
const std::string kUpdateAll = "/void LwPluginFuncZyvra::UpdateAll()";
const std::string kGetBySharedMemory =
    "/void LwPluginFuncZyvra::ImageGetBySharedMemory(int32_t, LwFloatMatrix&)";
const std::string kImageGet = "/void LwPluginFuncZyvra::ImageGet(int32_t, LwFloatMatrix&, bool)";

enum class Transport { Tcp, Local };

std::string kGetIsLoadedText(const std::string& code)
{
    return code + "/void LwPluginFuncZyvra::GetIsLoaded(bool&, bool&)";
}

std::string Request(const std::string& inner)
{
    return "<vra><i0>" + inner + "</i0>\n</vra>\n";
}

LwFloatMatrix Ramp(int cols, int rows, int colBegin, int rowBegin)
{
    LwFloatMatrix m(cols, rows);
    m.ColBegin = colBegin;
    m.RowBegin = rowBegin;
    for (int i = 0; i < m.ElementCount(); ++i)
        m.Buffer()[i] = 0.25f * static_cast<float>(i % 1000) - 3.0f;
    return m;
}

bool SameImage(const LwFloatMatrix& a, const LwFloatMatrix& b)
{
    return a.ColSize == b.ColSize && a.RowSize == b.RowSize && a.ColBegin == b.ColBegin &&
           a.RowBegin == b.RowBegin &&
           (a.ElementCount() == 0 ||
            std::memcmp(a.Buffer(), b.Buffer(), 4 * static_cast<std::size_t>(a.ElementCount())) == 0);
}

// A client connected to a stand-in on its own thread, by the transport of
// the test's parameter; window 1 is an image with keys, window 2 a series of
// three images.
class ClientTest : public ::testing::TestWithParam<Transport>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(viewer_.Start(0, "zyvratest"));
        client_ = MakeClient();
        ASSERT_TRUE(client_->Connect());
        image_ = Viewer().AddImageWindow(Ramp(4, 3, 0, 0), {{"E", {12.5}}}, {{"log", {"one", "two&"}}});
        std::vector<standin::SeriesEntry> entries(3);
        for (int i = 0; i < 3; ++i) {
            entries[i].image = Ramp(2, 2, i, 0);
            entries[i].fileName = "C:/data/img_00" + std::to_string(i) + ".dat";
            entries[i].indexKeyDouble = {{"X", {1000.0 * i}}};
        }
        series_ = Viewer().AddSeriesWindow(entries, "in.xmlsrs");
        Viewer().SetFocused(image_);
    }

    std::unique_ptr<LwPluginFuncZyvra> MakeClient(LwCommandTable table = LwCommandTable::Halvane)
    {
        auto client = std::make_unique<LwPluginFuncZyvra>();
        client->SetCommandTable(table);
        port_ = Viewer().Port();
        const std::string port = std::to_string(port_);
        std::vector<std::string> args = {"/nowhere/halvane", "-P", port, "-L", "zyvratest", "-"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        client->InitSetCmdline(static_cast<int>(argv.size()), argv.data());
        client->SetUseLocalSocket(GetParam() == Transport::Local);
        client->SetExchangeLimits(3, 300);  // 3 to 6 s per send at most
        return client;
    }

    standin::StandinViewer& Viewer() { return viewer_.Viewer(); }
    // The words that open the errors of a viewer that cannot be reached or
    // does not answer, for the transport of the test.
    std::string Place()
    {
        return GetParam() == Transport::Local ? "local socket zyvratest" : "port " + std::to_string(port_);
    }
    std::string Unreachable()
    {
        return "The image viewer is not reachable (" + Place() + ")\nSocket is not active";
    }
    std::string NoAnswer()
    {
        return "The image viewer did not answer in time (" + Place() + ")\nNo reply from ZYVRA-IMAGE";
    }
    std::string LastRequest()
    {
        const auto requests = Viewer().Requests();
        return requests.empty() ? std::string() : requests.back().text;
    }

    standin::StandinViewerThread viewer_;
    std::unique_ptr<LwPluginFuncZyvra> client_;
    std::uint16_t port_ = 0;
    int image_ = -1;
    int series_ = -1;
};

std::string Print(const LwPackUnpack::DoubleMap& m)
{
    std::ostringstream out;
    for (const auto& [k, v] : m) {
        out << k << "=";
        for (double x : v)
            out << x << ";";
    }
    return out.str();
}

std::string Print(const LwPackUnpack::StringMap& m)
{
    std::string out;
    for (const auto& [k, v] : m) {
        out += k + "=";
        for (const std::string& x : v)
            out += x + ";";
    }
    return out;
}

// Every operation: its exact request text and what it made of the reply.
TEST_P(ClientTest, EveryOperationSendsItsRequestAndReadsItsReply)
{
    LwPluginFuncZyvra& c = *client_;
    const std::string w1 = "<IDDocChildWindow>1</IDDocChildWindow>\n";
    const std::string w2 = "<IDDocChildWindow>2</IDDocChildWindow>\n";
    struct Row
    {
        const char* what;
        std::function<std::string()> call;
        std::string request;
        std::string result;
    };
    const std::vector<Row> rows = {
        {"UpdateAll",
         [&] {
             c.UpdateAll();
             return std::string();
         },
         Request("<cmd>Update</cmd>\n"), ""},
        {"WindowGetFocusedID", [&] { return std::to_string(c.WindowGetFocusedID()); },
         Request("<cmd>WindowGetFocusedID</cmd>\n"), "1"},
        {"GetIsModeImage", [&] { return std::to_string(c.GetIsModeImage(1)); },
         Request("<cmd>GetIsModeImage</cmd>\n" + w1), "1"},
        {"GetIsModeImage unknown", [&] { return std::to_string(c.GetIsModeImage(99)); },
         Request("<cmd>GetIsModeImage</cmd>\n<IDDocChildWindow>99</IDDocChildWindow>\n"), "0"},
        {"SetCaption",
         [&] {
             c.SetCaption(1, "Pattern&1");
             return Viewer().GetWindow(1).caption;
         },
         Request("<cmd>SetCaption</cmd>\n" + w1 + "<caption>Pattern&amp;1</caption>\n"), "Pattern&1"},
        {"RegionAdd",
         [&] {
             return std::to_string(c.RegionAdd(1, "ELLIPSE", 100, 120, 41, 41, {255, 0, 0}, false));
         },
         Request("<cmd>RegionAdd</cmd>\n" + w1 +
                 "<regionType>ELLIPSE</regionType>\n<cx>100</cx>\n<cy>120</cy>\n<w>41</w>\n<h>41</h>\n"
                 "<color><r>255</r>\n<g>0</g>\n<b>0</b>\n</color>\n<isMovable>false</isMovable>\n<name></"
                 "name>\n"),
         "1"},
        {"RegionGetIMinMaxAverage",
         [&] {
             float mn = -9, mx = -9, avg = -9;
             c.RegionGetIMinMaxAverage(1, 1, mn, mx, avg);
             std::ostringstream o;
             o << mn << " " << mx << " " << avg;
             return o.str();
         },
         Request("<cmd>RegionGetIMinMaxAverage</cmd>\n" + w1 + "<RegionID>1</RegionID>\n"), "0 0 0"},
        {"LineAdd",
         [&] {
             return std::to_string(c.LineAdd(1, 0.5f, 1, 2, 3, 1.5f, {0, 300, -1}, true, "l<1>"));
         },
         Request("<cmd>LineAdd</cmd>\n" + w1 +
                 "<x0>0.5</x0>\n<y0>1</y0>\n<x1>2</x1>\n<y1>3</y1>\n<width>1.5</width>\n"
                 "<color><r>0</r>\n<g>300</g>\n<b>-1</b>\n</color>\n<isMovable>true</"
                 "isMovable>\n<name>l&lt;1&gt;</name>\n"),
         "2"},
        {"LineGetIDList",
         [&] {
             LwInt32Matrix ids;
             c.LineGetIDList(1, ids);
             return std::to_string(ids.ElementCount()) + ":" + std::to_string(ids(0, 0));
         },
         Request("<cmd>LineGetIDList</cmd>\n" + w1), "1:2"},
        {"RegionClear",
         [&] {
             c.RegionClear(1);
             return std::to_string(Viewer().GetWindow(1).regions.size());
         },
         Request("<cmd>RegionClear</cmd>\n" + w1), "1"},  // the line stays
        {"ImageKeyDoubleGet",
         [&] {
             LwPackUnpack::DoubleMap m{{"stale", {1}}};
             c.ImageKeyDoubleGet(1, m);
             return Print(m);
         },
         Request("<cmd>ImageKeyDoubleGet</cmd>\n" + w1), "E=12.5;"},
        {"ImageKeyDoubleSet",
         [&] {
             c.ImageKeyDoubleSet(1, {{"hv", {1e4, 2}}});
             return Print(Viewer().GetWindow(1).keyDouble);
         },
         Request(
             "<cmd>ImageKeyDoubleSet</cmd>\n" + w1 +
             "<ImageKeyDouble><i><key>hv</key>\n<val>10000</val>\n<val>2</val>\n</i>\n</ImageKeyDouble>\n"),
         "hv=10000;2;"},
        {"ImageKeyStringGet",
         [&] {
             LwPackUnpack::StringMap m;
             c.ImageKeyStringGet(1, m);
             return Print(m);
         },
         Request("<cmd>ImageKeyStringGet</cmd>\n" + w1), "log=one;two&;"},
        {"ImageKeyStringSet",
         [&] {
             c.ImageKeyStringSet(1, {{"a", {"<b>"}}});
             return Print(Viewer().GetWindow(1).keyString);
         },
         Request("<cmd>ImageKeyStringSet</cmd>\n" + w1 +
                 "<ImageKeyString><i><key>a</key>\n<value>&lt;b&gt;</value>\n</i>\n</ImageKeyString>\n"),
         "a=<b>;"},
        {"SeriesGetCount", [&] { return std::to_string(c.SeriesGetCount(2)); },
         Request("<cmd>SeriesGetCount</cmd>\n" + w2), "3"},
        {"SeriesKeyDoubleGet",
         [&] {
             LwPackUnpack::DoubleMap m{{"stale", {1}}};
             c.SeriesKeyDoubleGet(2, m);
             return Print(m);
         },
         Request("<cmd>SeriesKeyDoubleGet</cmd>\n" + w2), ""},
        {"SeriesImageIndexSet",
         [&] {
             c.SeriesImageIndexSet(2, 1);
             return std::to_string(Viewer().GetWindow(2).currentIndex);
         },
         Request("<cmd>SeriesImageIndexSet</cmd>\n" + w2 + "<index>1</index>\n"), "1"},
        {"SeriesImageSave",
         [&] {
             c.SeriesImageSave(2, 1, "run_12000.xml_vra");
             return Viewer().GetWindow(2).entries[1].fileName;
         },
         Request("<cmd>SeriesImageSave</cmd>\n" + w2 +
                 "<index>1</index>\n<filenameUtf8>run_12000.xml_vra</filenameUtf8>\n"),
         "run_12000.xml_vra"},
        {"SeriesIndexKeyDoubleSet",
         [&] {
             c.SeriesIndexKeyDoubleSet(2, 1, {{"X", {12000}}});
             return Print(Viewer().GetWindow(2).entries[1].indexKeyDouble);
         },
         Request("<cmd>SeriesIndexKeyDoubleSet</cmd>\n" + w2 +
                 "<index>1</index>\n<SeriesIndexKeyDouble><i><key>X</key>\n<val>12000</val>\n</i>\n</"
                 "SeriesIndexKeyDouble>\n"),
         "X=12000;"},
        {"SeriesSave",
         [&] {
             c.SeriesSave(2, "C:/d/run.xmlsrs");
             return Viewer().GetWindow(2).seriesPath;
         },
         Request("<cmd>SeriesSave</cmd>\n" + w2 + "<filenameUtf8>C:/d/run.xmlsrs</filenameUtf8>\n"),
         "C:/d/run.xmlsrs"},
        {"GetIsLoaded",
         [&] {
             bool loaded = false, success = false;
             c.GetIsLoaded(loaded, success);
             return std::to_string(loaded) + std::to_string(success);
         },
         Request("<cmd>GetIsLoaded</cmd>\n"), "11"},
        {"SeriesNewWindow", [&] { return std::to_string(c.SeriesNewWindow("xfh.xmlsrs", "image")); },
         Request("<cmd>SeriesNewWindow</cmd>\n<filenameUtf8>xfh.xmlsrs</filenameUtf8>\n<mode>image</mode>\n"),
         "3"},
        {"ImageNewWindow", [&] { return std::to_string(c.ImageNewWindow()); },
         Request("<cmd>ImageNewWindow</cmd>\n"), "4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t before = Viewer().Requests().size();
        EXPECT_EQ(row.result, row.call());
        EXPECT_EQ(before + 1, Viewer().Requests().size());  // sent once
        EXPECT_EQ(row.request, LastRequest());
        EXPECT_EQ(row.request, c.RequestText());
    }
}

// Replies that lack the results: the documented defaults, and the checks
// made before anything is sent.
TEST_P(ClientTest, RepliesWithoutResultsGiveTheDefaults)
{
    LwPluginFuncZyvra& c = *client_;
    Faults f;
    f.replyText = "<vra><i0></i0>\n</vra>\n";
    Viewer().SetFaults(f);
    // A window request answered without a window is refused (below).
    EXPECT_EQ("The image viewer refused ImageNewWindow: its reply names no window/int32_t "
              "LwPluginFuncZyvra::ImageNewWindow()",
              ErrorText([&] { c.ImageNewWindow(); }));
    EXPECT_EQ(-1, c.WindowGetFocusedID());
    EXPECT_NE(ErrorText([&] {
                  c.SeriesNewWindow("a", "wave");
              }).find("refused SeriesNewWindow: its reply names no window"),
              std::string::npos);
    EXPECT_EQ(-1, c.RegionAdd(1, "ELLIPSE", 1, 1, 1, 1, {}, false));
    EXPECT_EQ(-1, c.LineAdd(1, 0, 0, 1, 1, 1, {}, false, ""));
    EXPECT_FALSE(c.GetIsModeImage(-1));
    LwPackUnpack::DoubleMap keys{{"old", {1}}};
    c.ImageKeyDoubleGet(1, keys);
    EXPECT_TRUE(keys.empty());
    // A read whose one result is missing says so: no kind of a window, no
    // count, no load state, no image.
    EXPECT_EQ("The image viewer did not say whether window 1 is an image window",
              ErrorText([&] { c.GetIsModeImage(1); }));
    EXPECT_EQ("The image viewer did not say whether window 2 is a series window",
              ErrorText([&] { c.GetIsModeSeries(2); }));
    EXPECT_EQ("The image viewer sent no image count for series window 2",
              ErrorText([&] { c.SeriesGetCount(2); }));
    bool loaded = true, success = true;
    EXPECT_EQ(kGetIsLoadedText("The image viewer did not say whether its load is done"),
              ErrorText([&] { c.GetIsLoaded(loaded, success); }));
    LwFloatMatrix image = Ramp(1, 1, 0, 0);
    EXPECT_EQ("The image viewer sent no image for window 1" + kGetBySharedMemory + kImageGet,
              ErrorText([&] { c.ImageGet(1, image, true); }));
    c.SetUseSharedMemory(false);
    EXPECT_EQ("The image viewer sent no image for window 1" + kImageGet,
              ErrorText([&] { c.ImageGet(1, image, true); }));
    c.SetUseSharedMemory(true);
    EXPECT_TRUE(SameImage(image, Ramp(1, 1, 0, 0)));

    f.replyText = "<vra><i0><ReturnCode>Busy</ReturnCode>\n<isLoaded>false</isLoaded>\n</i0>\n</vra>\n";
    Viewer().SetFaults(f);
    EXPECT_EQ(kGetIsLoadedText("Busy"), ErrorText([&] { c.GetIsLoaded(loaded, success); }));
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(success);

    Viewer().SetFaults(Faults());
    const std::size_t before = Viewer().Requests().size();
    EXPECT_EQ("Error:Please set right windowMode", ErrorText([&] { c.SeriesNewWindow("a", "Image"); }));
    float mn = 1, mx = 2, avg = 3;
    c.RegionGetIMinMaxAverage(1, -1, mn, mx, avg);
    c.RegionGetIMinMaxAverage(-1, 0, mn, mx, avg);
    EXPECT_EQ(before, Viewer().Requests().size());
    EXPECT_EQ(1.0f, mn);
    EXPECT_EQ(3.0f, avg);
}

// A late reply is dropped before the next request; a reply that never comes
// is an error; a request that makes something is sent once.
TEST_P(ClientTest, SilentAndSlowViewers)
{
    LwPluginFuncZyvra& c = *client_;
    c.SetExchangeLimits(3, 5);  // 50 to 100 ms per send
    Faults silent;
    silent.dropReplies = 1000;
    Viewer().SetFaults(silent);
    EXPECT_EQ(NoAnswer() + kSubSendRecv + kUpdateAll, ErrorText([&] { c.UpdateAll(); }));
    EXPECT_EQ(3u, Viewer().Requests().size());
    EXPECT_EQ(NoAnswer() + kSubSendRecv + "/int32_t LwPluginFuncZyvra::ImageNewWindow()",
              ErrorText([&] { c.ImageNewWindow(); }));
    EXPECT_EQ(4u, Viewer().Requests().size());
    EXPECT_FALSE(c.IsBusy());

    Faults slow;
    slow.delayMs = 400;
    Viewer().SetFaults(slow);
    c.SetExchangeLimits(1, 3);
    EXPECT_NE("(no error)", ErrorText([&] { c.GetIsModeImage(99); }));
    viewertest::Spin(600);  // the late "isModeImage" reply arrives now
    Viewer().SetFaults(Faults());
    c.SetExchangeLimits(3, 300);
    EXPECT_EQ(3, c.SeriesGetCount(2));

    Faults split;
    split.splitBytes = 5;
    split.splitPauseMs = 2;
    Viewer().SetFaults(split);
    EXPECT_EQ(Viewer().Focused(), c.WindowGetFocusedID());
}

TEST_P(ClientTest, NestedCallIsRefusedAndCancelEndsTheWait)
{
    LwPluginFuncZyvra& c = *client_;
    Faults slow;
    slow.delayMs = 300;
    Viewer().SetFaults(slow);
    std::string nested = "(not called)";
    QTimer::singleShot(50, [&] { nested = ErrorText([&] { c.UpdateAll(); }); });
    EXPECT_EQ(1, c.WindowGetFocusedID());
    EXPECT_EQ("SYSTEM ERROR:Function is doublly called" + kSubSendRecv + kUpdateAll, nested);
    EXPECT_FALSE(c.IsBusy());

    QTimer::singleShot(50, [&] { c.SetCancel(true); });
    EXPECT_EQ("Sending to the image viewer was cancelled (" + Place() + ")\nCANCELED" + kSubSendRecv,
              ErrorText([&] { c.SeriesGetCount(2); }));
    EXPECT_FALSE(c.IsBusy());
    viewertest::Spin(400);
    Viewer().SetFaults(Faults());
    EXPECT_EQ(3, c.SeriesGetCount(2));
}

TEST_P(ClientTest, ALostViewerGivesTheChainedErrorTexts)
{
    viewer_.Stop();
    EXPECT_EQ(Unreachable() + kSubSendRecv + kUpdateAll, ErrorText([&] { client_->UpdateAll(); }));
    EXPECT_EQ(Unreachable() + kSubSendRecv, ErrorText([&] { client_->WindowGetFocusedID(); }));
    // No viewer at start-up: five short tries, then the requests fail the same way.
    auto fresh = MakeClient();
    EXPECT_EQ("ZYVRA-IMAGE main window is not found.", ErrorText([&] { fresh->SubConnect(); }));
    EXPECT_FALSE(fresh->Connect());
    EXPECT_EQ(Unreachable() + kSubSendRecv + kUpdateAll, ErrorText([&] { fresh->UpdateAll(); }));
}

// A viewer restarted between two requests, and one started after the
// program, are connected again by the next request: no program restart.
TEST_P(ClientTest, ARestartedOrLateViewerIsConnectedByTheNextRequest)
{
    ASSERT_EQ(image_, client_->WindowGetFocusedID());
    viewer_.Stop();
    ASSERT_TRUE(viewer_.Start(port_, "zyvratest"));
    Viewer().ClearRequests();
    EXPECT_EQ("(no error)", ErrorText([&] { client_->UpdateAll(); }));
    EXPECT_EQ(std::vector<std::string>{"Update"}, Viewer().Commands());

    // Restarted after a request found it gone.
    viewer_.Stop();
    EXPECT_EQ(Unreachable() + kSubSendRecv + kUpdateAll, ErrorText([&] { client_->UpdateAll(); }));
    ASSERT_TRUE(viewer_.Start(port_, "zyvratest"));
    EXPECT_EQ("(no error)", ErrorText([&] { client_->UpdateAll(); }));

    // Started after the program.
    viewer_.Stop();
    auto early = MakeClient();
    EXPECT_FALSE(early->Connect());
    ASSERT_TRUE(viewer_.Start(port_, "zyvratest"));
    const int window = Viewer().AddImageWindow(Ramp(2, 2, 0, 0));
    Viewer().SetFocused(window);
    EXPECT_EQ(window, early->WindowGetFocusedID());
    EXPECT_TRUE(early->IsConnected());
}

// An empty block fetched into a matrix without a buffer keeps its shape and
// begins.
TEST_P(ClientTest, EmptyImageKeepsItsShapeAndBegins)
{
    auto c = MakeClient(LwCommandTable::Velmora);  // halvane's table refuses empty images
    ASSERT_TRUE(c->Connect());
    const LwFloatMatrix flat = Ramp(0, 5, 3, 1);
    c->ImageSet(image_, flat);
    LwFloatMatrix back;
    c->ImageGet(image_, back, false);
    EXPECT_TRUE(SameImage(flat, back))
        << back.ColSize << " x " << back.RowSize << " at (" << back.ColBegin << ", " << back.RowBegin << ")";
}

TEST_P(ClientTest, MalformedRepliesAreErrorsInWords)
{
    struct Row
    {
        const char* what;
        Faults::Reply reply;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"cut off", Faults::Reply::CutOff, NoAnswer() + kSubSendRecv},
        {"garbage", Faults::Reply::Garbage, NoAnswer() + kSubSendRecv},
        {"no call element", Faults::Reply::NoCallElement,
         "The image viewer answered WindowGetFocusedID without the call element \"i0\": what it did is "
         "not known\nInvalid Tag Name:vra <> i0/void LwCmdPackUnpack::CloseCmdIndex(int32_t)/void "
         "LwCmdPackUnpack::CloseCmd()"},
    };
    client_->SetExchangeLimits(1, 10);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Faults f;
        f.reply = row.reply;
        Viewer().SetFaults(f);
        EXPECT_EQ(row.error, ErrorText([&] { client_->WindowGetFocusedID(); }));
    }
    // Closing tags are not matched by name: a surplus one before the root's
    // end closes the root, and the results already read stand.
    Faults f;
    f.reply = Faults::Reply::SurplusClosingTag;
    Viewer().SetFaults(f);
    std::int32_t id = -5;
    EXPECT_EQ("(no error)", ErrorText([&] { id = client_->WindowGetFocusedID(); }));
    EXPECT_EQ(1, id);
}

// Images of varied sizes and begins, both ways.
TEST_P(ClientTest, ImagesBothWaysThroughSharedMemory)
{
    LwFloatMatrix nan = Ramp(3, 2, -1, 5);
    nan(0, 5) = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<const char*, LwFloatMatrix>> images = {
        {"one pixel", Ramp(1, 1, 0, 0)},           {"3 x 2 with begins (-1, 5)", Ramp(3, 2, -1, 5)},
        {"negative begins", Ramp(5, 7, -300, -2)}, {"one row", Ramp(1000, 1, 0, 0)},
        {"4096 x 4096", Ramp(4096, 4096, 0, 0)},
    };
    for (const auto& [what, image] : images) {
        SCOPED_TRACE(what);
        client_->ImageSet(image_, image);
        EXPECT_TRUE(SameImage(image, Viewer().GetWindow(image_).image));
        LwFloatMatrix back;
        client_->ImageGet(image_, back, false);
        EXPECT_TRUE(SameImage(image, back));
        // A target that holds as many pixels in another shape and begins
        // takes them in its own buffer and gets the block's shape and begins.
        LwFloatMatrix reshaped(image.RowSize, image.ColSize);
        reshaped.ColBegin = 7;
        reshaped.RowBegin = -7;
        std::fill(reshaped.Buffer(), reshaped.Buffer() + reshaped.ElementCount(), -1.0f);
        const float* buffer = reshaped.Buffer();
        client_->ImageGet(image_, reshaped, false);
        EXPECT_TRUE(SameImage(image, reshaped));
        EXPECT_EQ(buffer, reshaped.Buffer());
    }
    client_->ImageSet(image_, nan);
    LwFloatMatrix kept, zeroed;
    client_->ImageGetBySharedMemory(image_, kept);
    client_->ImageGet(image_, zeroed, true);
    EXPECT_TRUE(std::isnan(kept(0, 5)));
    EXPECT_EQ(0.0f, zeroed(0, 5));
    EXPECT_EQ(nan(1, 5), zeroed(1, 5));

    // An empty image: refused by halvane's table, sent as a 16-byte block by velmora's.
    LwFloatMatrix empty;
    empty.ColBegin = 4;
    empty.RowBegin = -2;
    EXPECT_EQ("Image size is Zero", ErrorText([&] { client_->ImageSet(image_, empty); }));
    auto velmora = MakeClient(LwCommandTable::Velmora);
    ASSERT_TRUE(velmora->Connect());
    velmora->ImageSet(image_, empty);
    LwFloatMatrix back = Ramp(2, 2, 0, 0);
    client_->ImageGet(image_, back, true);
    EXPECT_EQ(0, back.ColSize);
    EXPECT_EQ(0, back.RowSize);
    EXPECT_EQ(4, back.ColBegin);
    EXPECT_EQ(-2, back.RowBegin);

    // Two sends within one millisecond get different blocks.
    client_->ImageSet(image_, nan);
    const std::string first = client_->LastImageKey();
    client_->ImageSet(image_, nan);
    EXPECT_NE(first, client_->LastImageKey());
    EXPECT_EQ(0u, client_->LastImageKey().rfind("IMAGESET", 0));
}

TEST_P(ClientTest, BadViewerBlocksAreRefusedBeforeAnyCopy)
{
    struct Row
    {
        const char* what;
        Faults::Block block;
        std::string error;  // prefix of the error text
    };
    const std::vector<Row> rows = {
        {"missing", Faults::Block::Missing, "Cannot attach to Shared MemoryZYVRAGET"},
        {"8 bytes", Faults::Block::Tiny, "NO DATA" + kGetBySharedMemory},
        {"header larger than block", Faults::Block::HeaderTooLarge, "NO DATA" + kGetBySharedMemory},
        {"sizes overflowing 32 bits", Faults::Block::HugeHeader, "NO DATA" + kGetBySharedMemory},
        {"both sizes negative", Faults::Block::BothNegative,
         "matrix creation Parameter Error" + kGetBySharedMemory},
        {"one size negative", Faults::Block::OneNegative, "Matrix Parameter Error" + kGetBySharedMemory},
    };
    const LwFloatMatrix before = Ramp(2, 3, 7, 8);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Faults f;
        f.block = row.block;
        Viewer().SetFaults(f);
        LwFloatMatrix image = before;
        const std::string error = ErrorText([&] { client_->ImageGet(image_, image, false); });
        EXPECT_EQ(0u, error.find(row.error)) << error;
        EXPECT_TRUE(SameImage(before, image));
    }
    Faults f;
    f.getReturnCode = "Image is not ready";
    Viewer().SetFaults(f);
    LwFloatMatrix image;
    EXPECT_EQ("Image is not ready" + kGetBySharedMemory + kImageGet,
              ErrorText([&] { client_->ImageGet(image_, image, false); }));
}

TEST_P(ClientTest, NoSegmentOrFileIsLeftBehind)
{
    client_->ImageSet(image_, Ramp(64, 64, 0, 0));
    LwFloatMatrix back;
    client_->ImageGet(image_, back, false);
    EXPECT_FALSE(viewertest::SegmentsOfThisProcess().empty());
    client_.reset();
    viewer_.Stop();
    EXPECT_TRUE(viewertest::SegmentsOfThisProcess().empty());
    EXPECT_TRUE(viewertest::TempFolderEntries().isEmpty())
        << viewertest::TempFolderEntries().join(",").toStdString();
}

// A series driven as velmora makes one and halvane processes one.
TEST_P(ClientTest, ScriptedSeriesRun)
{
    LwPluginFuncZyvra& c = *client_;
    // velmora: an energy series.
    const int out = c.SeriesNewWindow("C:/d/run.xmlsrs", "image");
    const double energies[] = {10000, 12000};
    for (int i = 0; i < 2; ++i) {
        c.SeriesImageIndexSet(out, i);
        c.ImageSet(out, Ramp(8, 4, 0, i));
        c.ImageKeyDoubleSet(out, {{"__XFH.PhotonEnergy_eV", {energies[i]}}});
        c.SeriesImageSave(out, i, "C:/d/run_" + std::to_string(static_cast<int>(energies[i])) + ".xml_vra");
        c.SeriesIndexKeyDoubleSet(out, i, {{"X", {energies[i]}}});
        c.SeriesSave(out, "C:/d/run.xmlsrs");
        c.UpdateAll();
    }
    const standin::Window made = Viewer().GetWindow(out);
    ASSERT_EQ(2u, made.entries.size());
    EXPECT_EQ("C:/d/run_12000.xml_vra", made.entries[1].fileName);
    EXPECT_EQ(12000.0, made.entries[1].indexKeyDouble.at("X").at(0));
    EXPECT_EQ(12000.0, made.entries[1].imageKeyDouble.at("__XFH.PhotonEnergy_eV").at(0));
    EXPECT_TRUE(SameImage(Ramp(8, 4, 0, 1), made.entries[1].image));
    EXPECT_EQ(2, made.saveCount);

    // halvane: every image of series 2 loaded, copied into a new series with
    // its per-index keys, saved and the series renewed, with its own messages.
    auto send = [&](std::int32_t command, std::int32_t window, std::int32_t* index,
                    const std::function<void(LwCmdPackUnpack&)>& args = nullptr) {
        auto request = std::make_unique<LwCmdPackUnpack>("w");
        auto reply = std::make_unique<LwCmdPackUnpack>("r");
        request->OpenCmd();
        request->SetFunctionNumber(command);
        request->PackUnpackWindowID(window);
        if (index != nullptr)
            request->PackUnpackIndex(*index);
        if (args)
            args(*request);
        request->CloseCmd();
        c.SendRecv(*request, *reply);
        return reply;
    };
    const int dest = c.SeriesNewWindow("out/_index.xmlsrs", "image");
    const int n = c.SeriesGetCount(series_);
    ASSERT_EQ(3, n);
    for (std::int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        send(LwCmdPackUnpack::CmdSeriesImageIndexSetWithLoadImage, series_, &i);
        bool loaded = false, success = false;
        int polls = 0;
        while (!loaded && polls < 20) {
            c.GetIsLoaded(loaded, success);
            ++polls;
        }
        EXPECT_EQ(3, polls);
        ASSERT_TRUE(success);
        auto name = send(LwCmdPackUnpack::CmdGetFileName, series_, nullptr);
        std::string file;
        name->OpenCmd();
        name->StringValue("filenameUtf8", file);
        name->CloseCmd();
        auto keys = send(LwCmdPackUnpack::CmdSeriesIndexKeyDoubleGet, series_, &i);
        LwPackUnpack::DoubleMap indexKeys;
        keys->OpenCmd();
        keys->Packer().PackUnpackDoubleMap("SeriesIndexKeyDouble", indexKeys);
        keys->CloseCmd();
        EXPECT_EQ(1000.0 * i, indexKeys.at("X").at(0));
        send(LwCmdPackUnpack::CmdSeriesImageIndexSet, dest, &i);
        LwFloatMatrix image;
        c.ImageGet(series_, image, true);
        c.ImageSet(dest, image);
        send(LwCmdPackUnpack::CmdSeriesIndexKeyDoubleSet, dest, &i,
             [&](LwCmdPackUnpack& r) { r.Packer().PackUnpackDoubleMap("SeriesIndexKeyDouble", indexKeys); });
        send(LwCmdPackUnpack::CmdSeriesImageSave, dest, &i,
             [&](LwCmdPackUnpack& r) { r.PutFilenameUtf8(file); });
        send(LwCmdPackUnpack::CmdSeriesSaveRenew, dest, nullptr);
    }
    const standin::Window copy = Viewer().GetWindow(dest);
    ASSERT_EQ(3u, copy.entries.size());
    EXPECT_EQ(3, copy.renewCount);
    EXPECT_EQ("C:/data/img_002.dat", copy.entries[2].fileName);
    EXPECT_TRUE(SameImage(Ramp(2, 2, 2, 0), copy.entries[2].image));
    EXPECT_EQ(2000.0, copy.entries[2].indexKeyDouble.at("X").at(0));

    // A load that fails reports isSuccess false.
    Faults f;
    f.failLoads = true;
    Viewer().SetFaults(f);
    std::int32_t zero = 0;
    send(LwCmdPackUnpack::CmdSeriesImageIndexSetWithLoadImage, series_, &zero);
    bool loaded = false, success = true;
    while (!loaded)
        c.GetIsLoaded(loaded, success);
    EXPECT_FALSE(success);
}

// A series request that the viewer refuses (a window or an entry it does not
// have, as after a restart) is an error in words, whichever way it is sent.
TEST_P(ClientTest, RefusedSeriesRequestsAreErrors)
{
    LwPluginFuncZyvra& c = *client_;
    const std::int32_t gone = 99;
    const std::vector<std::pair<std::function<void()>, std::string>> requests = {
        {[&] { c.SeriesSave(gone, "a.xmlsrs"); }, "SeriesSave (window 99): Window is not found"},
        {[&] { c.SeriesImageSave(gone, 0, "a_1.xml_vra"); },
         "SeriesImageSave (window 99): Series index is not found"},
        {[&] {
             c.SeriesIndexKeyDoubleSet(gone, 0, {{"X", {1.0}}});
         },
         "SeriesIndexKeyDoubleSet (window 99): Series index is not found"},
        {[&] { c.SeriesImageIndexSet(series_, -1); },
         "SeriesImageIndexSet (window " + std::to_string(series_) + "): Series index is not found"},
        {[&] { c.Call(LwCmdPackUnpack::CmdSeriesSaveRenew, &gone, nullptr, nullptr); },
         "SeriesSaveRenew (window 99): Window is not found"},
    };
    for (const auto& [request, text] : requests) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ErrorText(request), "The image viewer refused " + text);
    }
    // The same requests on the series the viewer has go through.
    c.SeriesImageIndexSet(series_, 1);
    c.SeriesImageSave(series_, 1, "b_1.xml_vra");
    c.SeriesIndexKeyDoubleSet(series_, 1, {{"X", {2.0}}});
    c.SeriesSave(series_, "b.xmlsrs");
    EXPECT_EQ(Viewer().GetWindow(series_).entries[1].fileName, "b_1.xml_vra");
}

// A write that the viewer refuses (an image block it cannot attach, a window
// it does not have) is an error that names the command, the window and the
// viewer's text; a reply without a "ReturnCode" (the stand-in's to a
// caption or a key) is success, as one that says "ok" is.
TEST_P(ClientTest, RefusedWritesAreErrors)
{
    LwPluginFuncZyvra& c = *client_;
    const std::int32_t gone = 99;
    const LwFloatMatrix image = Ramp(3, 2, 0, 0);
    auto inline_ = MakeClient();
    inline_->SetUseSharedMemory(false);
    ASSERT_TRUE(inline_->Connect());
    const std::vector<std::pair<std::function<void()>, std::string>> requests = {
        {[&] { c.ImageSet(gone, image); }, "FIImageSetBySharedMemory (window 99): Window is not found"},
        {[&] { inline_->ImageSet(gone, image); }, "ImageSet (window 99): Window is not found"},
        {[&] {
             c.ImageKeyDoubleSet(gone, {{"E", {1.0}}});
         },
         "ImageKeyDoubleSet (window 99): Window is not found"},
        {[&] {
             c.ImageKeyStringSet(gone, {{"log", {"a"}}});
         },
         "ImageKeyStringSet (window 99): Window is not found"},
        {[&] { c.SetCaption(gone, "Pattern"); }, "SetCaption (window 99): Window is not found"},
    };
    for (const auto& [request, text] : requests) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ErrorText(request), "The image viewer refused " + text);
    }
    // A block the viewer cannot attach leaves its window as it was.
    Faults elsewhere;
    elsewhere.blocksElsewhere = true;
    Viewer().SetFaults(elsewhere);
    const std::string refused = ErrorText([&] { c.ImageSet(image_, image); });
    EXPECT_EQ(refused, "The image viewer refused FIImageSetBySharedMemory (window " + std::to_string(image_) +
                           "): Cannot attach " + c.LastImageKey());
    EXPECT_TRUE(SameImage(Viewer().GetWindow(image_).image, Ramp(4, 3, 0, 0)));
    Viewer().SetFaults(Faults());
    // The same writes to the window the viewer has go through.
    c.ImageSet(image_, image);
    inline_->ImageKeyDoubleSet(image_, {{"E", {2.0}}});
    c.SetCaption(image_, "Pattern");
    EXPECT_TRUE(SameImage(Viewer().GetWindow(image_).image, image));
    EXPECT_EQ(Viewer().GetWindow(image_).keyDouble, (LwInfoValueMap{{"E", {2.0}}}));
    EXPECT_EQ(Viewer().GetWindow(image_).caption, "Pattern");
}

// Success is "ok" in any letter case, or an empty code, which says no more
// than an absent one; every other text is a refusal, whatever it resembles.
TEST_P(ClientTest, OnlyOkInAnyCaseOrAnEmptyCodeIsSuccess)
{
    LwPluginFuncZyvra& c = *client_;
    const LwFloatMatrix image = Ramp(3, 2, 0, 0);
    for (const std::string code : {"", "ok", "OK", "Ok", "oK"}) {
        SCOPED_TRACE("\"" + code + "\"");
        Faults f;
        f.sayOk = true;
        f.successCode = code;
        Viewer().SetFaults(f);
        c.SetCaption(image_, "Pattern " + code);
        c.ImageKeyDoubleSet(image_, {{"E", {3.0}}});
        c.ImageSet(image_, image);
        EXPECT_EQ(Viewer().GetWindow(image_).caption, "Pattern " + code);
        EXPECT_TRUE(SameImage(Viewer().GetWindow(image_).image, image));
    }
    for (const std::string code : {"okay", " ok", "ok.", "no", "0", "Window is not found"}) {
        SCOPED_TRACE("\"" + code + "\"");
        Faults f;
        f.refuseCommand = "SetCaption";
        f.refuseCode = code;
        Viewer().SetFaults(f);
        EXPECT_EQ(ErrorText([&] { c.SetCaption(image_, "Refused"); }),
                  "The image viewer refused SetCaption (window " + std::to_string(image_) + "): " + code);
        EXPECT_NE(Viewer().GetWindow(image_).caption, "Refused");
    }
}

// A window request whose reply holds no window is refused, with the
// viewer's "ReturnCode" text when it sent one, and the client does not wait
// for that window as if the reply had been lost.
TEST_P(ClientTest, AWindowRequestAnsweredWithoutAWindowIsRefused)
{
    LwPluginFuncZyvra& c = *client_;
    struct Row
    {
        std::string command;
        std::string code;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"ImageNewWindow", "", "ImageNewWindow: its reply names no window"},
        {"ImageNewWindow", "ok", "ImageNewWindow: its reply names no window"},
        {"ImageNewWindow", "Too many windows", "ImageNewWindow: Too many windows"},
        {"SeriesNewWindow", "", "SeriesNewWindow: its reply names no window"},
        {"SeriesNewWindow", "Read-only folder", "SeriesNewWindow: Read-only folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command + " \"" + row.code + "\"");
        Faults f;
        f.refuseCommand = row.command;
        f.refuseCode = row.code;
        Viewer().SetFaults(f);
        const std::size_t windows = Viewer().WindowIds().size();
        const std::string error = ErrorText([&] {
            if (row.command == "ImageNewWindow")
                c.ImageNewWindow();
            else
                c.SeriesNewWindow("a.xmlsrs", "image");
        });
        EXPECT_EQ(error.substr(0, error.find('/')), "The image viewer refused " + row.text);
        EXPECT_EQ(Viewer().WindowIds().size(), windows);
        EXPECT_FALSE(c.IsImageWindowUnanswered());
        EXPECT_FALSE(c.IsSeriesWindowUnanswered("a.xmlsrs", "image"));
        EXPECT_EQ(c.LateImageWindow(), -1);
    }
}

// A read refused in the protocol's form leaves its result out: the error
// gives the viewer's reason, not only that the result is missing.
TEST_P(ClientTest, ARefusedReadGivesTheViewersReason)
{
    LwPluginFuncZyvra& c = *client_;
    const std::string w = std::to_string(image_);
    const std::string s = std::to_string(series_);
    LwFloatMatrix read;
    struct Row
    {
        std::string command;
        std::function<void()> request;
        std::string where;
    };
    const std::vector<Row> rows = {
        {"GetIsModeImage", [&] { c.GetIsModeImage(image_); }, " (window " + w + ")"},
        {"GetIsModeSeries", [&] { c.GetIsModeSeries(series_); }, " (window " + s + ")"},
        {"SeriesGetCount", [&] { c.SeriesGetCount(series_); }, " (window " + s + ")"},
        {"ImageGet",
         [&] {
             c.SetUseSharedMemory(false);
             c.ImageGet(image_, read, false);
         },
         " (window " + w + ")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        Faults f;
        f.refuseCommand = row.command;
        f.refuseCode = "Window is busy/locked";
        Viewer().SetFaults(f);
        const std::string refused = ErrorText(row.request);
        EXPECT_EQ(refused.rfind(
                      "The image viewer refused " + row.command + row.where + ": Window is busy/locked", 0),
                  0u)
            << refused;
    }
}

// A reply without the call element "i0" holds its keys directly under
// "vra": a refusal in that form is a refusal, and no reply in that form, nor
// one whose code stands in "i1", is a success, for writes, saves and reads.
TEST_P(ClientTest, ARefusalWithoutTheCallElementIsNoSuccess)
{
    LwPluginFuncZyvra& c = *client_;
    const std::string w = std::to_string(image_);
    const std::string s = std::to_string(series_);
    struct Row
    {
        std::string command;
        std::function<void()> request;
        std::string where;
    };
    const LwFloatMatrix image = Ramp(3, 2, 0, 0);
    LwFloatMatrix read;
    const std::vector<Row> rows = {
        {"FIImageSetBySharedMemory", [&] { c.ImageSet(image_, image); }, " (window " + w + ")"},
        {"SetCaption", [&] { c.SetCaption(image_, "Pattern"); }, " (window " + w + ")"},
        {"ImageKeyDoubleSet",
         [&] {
             c.ImageKeyDoubleSet(image_, {{"E", {7.0}}});
         },
         " (window " + w + ")"},
        {"SeriesImageSave", [&] { c.SeriesImageSave(series_, 1, "b_1.xml_vra"); }, " (window " + s + ")"},
        {"SeriesSave", [&] { c.SeriesSave(series_, "b.xmlsrs"); }, " (window " + s + ")"},
        {"FIImageGetBySharedMemory", [&] { c.ImageGet(image_, read, false); }, " (window " + w + ")"},
        {"GetIsModeImage", [&] { c.GetIsModeImage(image_); }, " (window " + w + ")"},
        {"Update", [&] { c.UpdateAll(); }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        // Refused, its code directly under "vra".
        Faults f;
        f.refuseCommand = row.command;
        f.refuseCode = "Cannot attach";
        f.form = Faults::Form::NoCallElement;
        Viewer().SetFaults(f);
        const std::string refused = ErrorText(row.request);
        EXPECT_EQ(refused.substr(0, refused.find('/')),
                  "The image viewer refused " + row.command + row.where + ": Cannot attach");
        // Refused inside "i1".
        const std::string unread = "The image viewer answered " + row.command + row.where +
                                   " without the call element \"i0\": what it did is not known\n";
        f.form = Faults::Form::OtherCallElement;
        Viewer().SetFaults(f);
        EXPECT_EQ(ErrorText(row.request).rfind(unread, 0), 0u);
    }
    // Nothing refused was written.
    EXPECT_TRUE(SameImage(Viewer().GetWindow(image_).image, Ramp(4, 3, 0, 0)));
    EXPECT_EQ(Viewer().GetWindow(image_).caption, "");
    EXPECT_EQ(Viewer().GetWindow(series_).entries[1].fileName, "C:/data/img_001.dat");
    // Carried out, and answered in either form without a code: what was
    // done is not known to the client.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        const std::string unread = "The image viewer answered " + row.command + row.where +
                                   " without the call element \"i0\": what it did is not known\n";
        for (const Faults::Form form : {Faults::Form::NoCallElement, Faults::Form::OtherCallElement}) {
            Faults plain;
            plain.form = form;
            plain.formCommand = row.command;
            Viewer().SetFaults(plain);
            EXPECT_EQ(ErrorText(row.request).rfind(unread, 0), 0u);
        }
    }
    // With "i0", a reply without a code stays a success.
    Viewer().SetFaults(Faults());
    c.SetCaption(image_, "Titled");
    EXPECT_EQ(Viewer().GetWindow(image_).caption, "Titled");
}

// One success rule for every reply that carries a code: the image fetch and
// the load state take "ok" in any letter case, and an empty code, as the
// writes do.
TEST_P(ClientTest, TheReadsTakeSuccessAsTheWritesDo)
{
    LwPluginFuncZyvra& c = *client_;
    for (const std::string code : {"", "OK", "Ok"}) {
        SCOPED_TRACE("\"" + code + "\"");
        Faults f;
        f.sayOk = true;
        f.successCode = code;
        Viewer().SetFaults(f);
        LwFloatMatrix image;
        EXPECT_EQ("(no error)", ErrorText([&] { c.ImageGet(image_, image, false); }));
        EXPECT_TRUE(SameImage(image, Ramp(4, 3, 0, 0)));
        bool loaded = false, success = false;
        EXPECT_EQ("(no error)", ErrorText([&] { c.GetIsLoaded(loaded, success); }));
    }
}

// Gives up the wait of the request whose reply the stand-in holds, as soon as
// it holds it (the user cancels), or, with `resend`, lets the client send it
// again after its wait and hands over the first of the two replies; the rest
// of the held replies go out as the next request's wait begins, so that they
// arrive while that request is under way.
class GivingUpObserver : public LwWaitObserver
{
public:
    GivingUpObserver(standin::StandinViewer& viewer, bool resend) : viewer_(viewer), resend_(resend) {}
    void WaitStarted(const std::string&) override
    {
        if (gaveUp_ && viewer_.IsHolding())
            viewer_.ReleaseHeld();
    }
    bool IsWaitCancelled(std::int64_t) override
    {
        if (gaveUp_)
            return false;
        if (!resend_ && viewer_.HeldReplies() > 0)
            return gaveUp_ = true;
        if (resend_ && viewer_.HeldReplies() == 2) {
            gaveUp_ = true;
            viewer_.ReleaseHeld(1);
        }
        return false;
    }
    void WaitEnded() override {}
    bool GaveUp() const { return gaveUp_; }

private:
    standin::StandinViewer& viewer_;
    bool resend_;
    bool gaveUp_ = false;
};

// A reply that comes after the client gave up on its request, or the second
// reply to a request the client sent again after its wait, is that request's
// answer, never the next one's: every later request reads its own, and a
// refusal after it is still a refusal.
TEST_P(ClientTest, ALateReplyIsNeverTheNextRequestsAnswer)
{
    LwPluginFuncZyvra& c = *client_;
    const LwFloatMatrix image = Ramp(3, 2, 0, 0);
    LwFloatMatrix read;
    LwPackUnpack::DoubleMap keys;
    const std::vector<std::pair<std::string, std::function<void()>>> held = {
        {"FIImageSetBySharedMemory", [&] { c.ImageSet(image_, image); }},
        {"ImageKeyDoubleSet",
         [&] {
             c.ImageKeyDoubleSet(image_, {{"E", {12.5}}});
         }},
        {"SetCaption", [&] { c.SetCaption(image_, "Pattern"); }},
        {"RegionAdd", [&] { c.RegionAdd(image_, "ELLIPSE", 1, 1, 1, 1, {}, false); }},
        {"FIImageGetBySharedMemory", [&] { c.ImageGet(image_, read, false); }},
        {"ImageKeyDoubleGet", [&] { c.ImageKeyDoubleGet(image_, keys); }},
        {"SeriesGetCount", [&] { c.SeriesGetCount(series_); }},
    };
    for (const bool resend : {false, true}) {
        for (const auto& [command, request] : held) {
            if (resend && command == "RegionAdd")
                continue;  // a request that makes something is sent once
            SCOPED_TRACE(command + (resend ? " sent again" : " given up on"));
            c.SetExchangeLimits(2, resend ? 20 : 300);
            GivingUpObserver observer(Viewer(), resend);
            c.SetWaitObserver(&observer);
            Faults f;
            f.holdCommand = command;
            Viewer().SetFaults(f);
            const std::string error = ErrorText(request);
            EXPECT_TRUE(observer.GaveUp());
            EXPECT_EQ(error.find("\nCANCELED") != std::string::npos, !resend) << error;
            // The next requests read their own answers.
            c.SetExchangeLimits(2, 300);
            EXPECT_FALSE(c.GetIsModeSeries(image_));
            EXPECT_EQ(3, c.SeriesGetCount(series_));
            Faults refuse;
            refuse.refuseCommand = "ImageKeyStringSet";
            Viewer().SetFaults(refuse);
            EXPECT_EQ(ErrorText([&] {
                          c.ImageKeyStringSet(image_, {{"log", {"a"}}});
                      }),
                      "The image viewer refused ImageKeyStringSet (window " + std::to_string(image_) +
                          "): refused");
            Viewer().SetFaults(Faults());
            EXPECT_TRUE(c.GetIsModeSeries(series_));
            EXPECT_FALSE(Viewer().IsHolding());
            c.SetWaitObserver(nullptr);
        }
    }
}

// A reply sent twice, the copy with it: more replies than requests show the
// replies out of step. The request fails in words that say so (what the
// viewer did is not known), nothing is read as its answer, and the next
// requests, on a connection made anew, read their own answers.
TEST_P(ClientTest, AReplySentTwiceIsNoRequestsAnswer)
{
    LwPluginFuncZyvra& c = *client_;
    const std::string outOfStep = "The image viewer's replies were out of step with the requests (";
    for (const std::string command : {"SetCaption", "GetIsModeImage", "ImageNewWindow"}) {
        SCOPED_TRACE(command);
        Faults f;
        f.twiceCommand = command;
        Viewer().SetFaults(f);
        const std::string error = ErrorText([&] {
            if (command == "SetCaption")
                c.SetCaption(image_, "Pattern");
            else if (command == "GetIsModeImage")
                c.GetIsModeImage(image_);
            else
                c.ImageNewWindow();
        });
        const std::string where =
            command == "ImageNewWindow" ? "" : " (window " + std::to_string(image_) + ")";
        EXPECT_EQ(error.substr(0, error.find('/')),
                  outOfStep + Place() + "): what it did with " + command + where + " is not known");
        Viewer().SetFaults(Faults());
        EXPECT_FALSE(c.GetIsModeSeries(image_));
        EXPECT_EQ(3, c.SeriesGetCount(series_));
        EXPECT_EQ(c.WindowGetFocusedID(), Viewer().Focused());
    }
}

// A viewer answers a request twice, the copy written apart, just before its
// answer to the next request: the copy is never that request's answer, so a
// refusal is never read as success nor as a later request's answer, and a
// window made is never one that was there (the copy of the focused window's
// id read as a new window's would send a result into the user's window).
TEST_P(ClientTest, AReplySentTwiceApartIsNoLaterRequestsAnswer)
{
    LwPluginFuncZyvra& c = *client_;
    const std::string outOfStep =
        "The image viewer's replies were out of step with the requests (" + Place() + ")";
    // The first caption answered twice, the second refused, the third taken.
    Faults f = TwiceAs(CopyTiming::BeforeNext, "SetCaption", 0);
    f.refuseCommand = "SetCaption";
    f.refuseSkip = 1;
    Viewer().SetFaults(f);
    EXPECT_EQ(ErrorText([&] { c.SetCaption(image_, "one"); }), "(no error)");
    const std::string second = ErrorText([&] { c.SetCaption(image_, "two"); });
    EXPECT_EQ(second.rfind(outOfStep, 0), 0u) << second;
    EXPECT_EQ(ErrorText([&] { c.SetCaption(image_, "three"); }), "(no error)");
    EXPECT_EQ(Viewer().GetWindow(image_).caption, "three");
    // The focused window's id answered twice before a new window's.
    f = Faults();
    f.twiceCommand = "WindowGetFocusedID";
    f.twiceCount = 1;
    f.twiceBeforeNext = true;
    Viewer().SetFaults(f);
    EXPECT_EQ(c.WindowGetFocusedID(), image_);
    std::int32_t made = -1;
    const std::string error = ErrorText([&] { made = c.ImageNewWindow(); });
    EXPECT_EQ(error.rfind(outOfStep, 0), 0u) << error;
    EXPECT_EQ(made, -1);
    Viewer().SetFaults(Faults());
    EXPECT_FALSE(c.GetIsModeSeries(image_));
    EXPECT_EQ(3, c.SeriesGetCount(series_));
}

// The same with the copy written apart, 1 ms after the reply, as a viewer
// that sends a reply twice writes it, the replies leaving at once or late
// (so that the copy comes after the next request went out). Whatever the
// second caption is said to have done then, the refusal is never a later
// request's answer, and a send that holds the three ends not whole: the
// second is said refused or out of step, or, when the copy stood in for its
// answer, a later request or the read that closes the send says that the
// replies were out of step.
TEST_P(ClientTest, AReplySentTwiceInTwoWritesIsNoLaterRequestsAnswer)
{
    LwPluginFuncZyvra& c = *client_;
    const std::string outOfStep =
        "The image viewer's replies were out of step with the requests (" + Place() + ")";
    for (const int replyMs : {0, 25}) {
        SCOPED_TRACE(replyMs);
        const int copies = Viewer().CopiesWrittenApart();
        Faults f = TwiceAs(CopyTiming::Apart, "SetCaption", 0, 1, replyMs);
        f.refuseCommand = "SetCaption";
        f.refuseSkip = 1;
        f.refuseCount = 1;
        Viewer().SetFaults(f);
        // The reply and its copy read at once show the replies out of step.
        const std::string first = ErrorText([&] { c.SetCaption(image_, "one"); });
        EXPECT_TRUE(first == "(no error)" || first.rfind(outOfStep, 0) == 0) << first;
        const std::string second = ErrorText([&] { c.SetCaption(image_, "two"); });
        const std::string third = ErrorText([&] { c.SetCaption(image_, "three"); });
        const std::string closing = ErrorText([&] { c.ConfirmInStep(); });
        EXPECT_TRUE(third == "(no error)" || third.rfind(outOfStep, 0) == 0) << third;
        EXPECT_TRUE(closing == "(no error)" ||
                    closing.rfind(outOfStep + ": what it did with SetCaption", 0) == 0)
            << closing;
        // The second is refused: when the copy stood in for its answer, a
        // later reply showed the replies out of step.
        if (second == "(no error)") {
            EXPECT_TRUE(third.rfind(outOfStep, 0) == 0 || closing.rfind(outOfStep, 0) == 0) << third << "\n"
                                                                                            << closing;
        } else {
            EXPECT_TRUE(second.find("refused SetCaption") != std::string::npos ||
                        second.rfind(outOfStep, 0) == 0)
                << second;
        }
        // A copy that comes after all of them is no request's answer.
        Viewer().SetFaults(Faults());
        ASSERT_TRUE(viewertest::WaitUntil([&] { return Viewer().CopiesWrittenApart() == copies + 1; }));
        const std::string after = ErrorText([&] { c.ConfirmInStep(); });
        EXPECT_TRUE(after == "(no error)" || after.rfind(outOfStep, 0) == 0) << after;
        EXPECT_EQ(3, c.SeriesGetCount(series_));
    }
}

// A reply's copy that comes once the replies' answer is in, and before the
// next request goes out: that request was not sent. When a read confirmed
// the answer of every request before it (between two sends), the copy was
// read as no request's answer: the request goes out on a new connection.
// Else what the viewer did with the requests before it is not known, and
// the words say so, not that the request's own fate is unknown.
TEST_P(ClientTest, ACopyFoundBeforeARequestGoesOutIsSaidTruly)
{
    // Over TCP the system may hold a small write back until the client
    // acknowledges the one before (Nagle), so the copy written is not yet
    // the client's to find when the next request goes out.
    if (GetParam() == Transport::Tcp)
        GTEST_SKIP() << "when the copy reaches the client is the system's to choose over TCP";
    LwPluginFuncZyvra& c = *client_;
    const std::string outOfStep =
        "The image viewer's replies were out of step with the requests (" + Place() + "): ";
    const std::string where = " (window " + std::to_string(image_) + ")";
    struct Case
    {
        const char* name;
        const char* doubled;  // the request whose reply comes twice
        bool confirmed;  // a read confirmed it before the copy came
        std::string words;  // of the next SetCaption; empty: it succeeds
    };
    const Case cases[] = {
        {"between sends", "GetIsModeSeries", true, ""},
        {"in a send", "SetCaption", false,
         outOfStep + "SetCaption" + where +
             " was not sent, and what the viewer did with the requests before it is not known"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int copies = Viewer().CopiesWrittenApart();
        // The copy is kept until the exchanges before it have ended, however
        // slowly the client runs, then written.
        Viewer().SetFaults(TwiceAs(CopyTiming::AtNextRequest, k.doubled, 0, 0, 0));
        EXPECT_EQ(ErrorText([&] { c.SetCaption(image_, "one"); }), "(no error)");
        if (k.confirmed) {
            EXPECT_EQ(ErrorText([&] { c.ConfirmInStep(); }), "(no error)");
        }
        Viewer().WriteKeptCopies();
        ASSERT_EQ(Viewer().CopiesWrittenApart(), copies + 1);
        Viewer().SetFaults(Faults());
        const std::string error = ErrorText([&] { c.SetCaption(image_, "two"); });
        EXPECT_EQ(error.substr(0, error.find('/')), k.words.empty() ? "(no error)" : k.words);
        EXPECT_EQ(Viewer().GetWindow(image_).caption, k.words.empty() ? "two" : "one");
        // The connection made anew is in step.
        EXPECT_EQ(ErrorText([&] { c.ConfirmInStep(); }), "(no error)");
    }
}

// A new window asked for of a viewer that holds its replies, whose reply is
// then given up for good (the connection made anew): a window the viewer
// makes for it is never known, and the client says so until a new window
// is made.
TEST_P(ClientTest, ANewWindowsReplyGivenUpForGoodIsSaid)
{
    LwPluginFuncZyvra& c = *client_;
    Faults hold;
    hold.holdReplies = true;
    Viewer().SetFaults(hold);
    c.SetExchangeLimits(1, 20);
    EXPECT_NE(ErrorText([&] { c.ImageNewWindow(); }).find("No reply from ZYVRA-IMAGE"), std::string::npos);
    EXPECT_TRUE(c.IsImageWindowUnanswered());
    EXPECT_FALSE(c.IsImageWindowForsaken());
    // The Update that would bring the late reply waits one send's wait for
    // it, then goes out on a new connection.
    EXPECT_NE(ErrorText([&] { c.UpdateAll(); }), "(no error)");
    EXPECT_FALSE(c.IsImageWindowUnanswered());
    EXPECT_TRUE(c.IsImageWindowForsaken());
    EXPECT_EQ(c.LateImageWindow(), -1);
    Viewer().SetFaults(Faults());
    Viewer().ReleaseHeld();
    c.SetExchangeLimits(3, 300);
    const std::int32_t made = c.ImageNewWindow();
    EXPECT_GT(made, series_);
    EXPECT_FALSE(c.IsImageWindowForsaken());
}

// A new window's id that names a window known to be there was another
// request's answer, however it came: nothing is written into that window.
TEST_P(ClientTest, ANewWindowIsNeverOneThatWasThere)
{
    LwPluginFuncZyvra& c = *client_;
    for (const std::string known : {"focused", "read", "made"}) {
        SCOPED_TRACE(known);
        std::int32_t there = image_;
        if (known == "focused")
            EXPECT_EQ(c.WindowGetFocusedID(), image_);
        else if (known == "read")
            c.SetCaption(image_, "read");
        else
            there = c.ImageNewWindow();
        Faults f;
        f.replyText = Request("<IDDocChildWindow>" + std::to_string(there) + "</IDDocChildWindow>\n");
        Viewer().SetFaults(f);
        const std::string error = ErrorText([&] { c.ImageNewWindow(); });
        EXPECT_EQ(error.rfind("The image viewer's replies were out of step with the requests (", 0), 0u)
            << error;
        Viewer().SetFaults(Faults());
    }
}

// A reply that holds a refusal code anywhere is a refusal, and one that is
// not laid out as a reply is no success, for writes and reads alike.
TEST_P(ClientTest, ARefusalCodeAnywhereIsNoSuccess)
{
    LwPluginFuncZyvra& c = *client_;
    const std::string code = "<ReturnCode>Cannot attach</ReturnCode>\n";
    const std::string ok = "<ReturnCode>ok</ReturnCode>\n";
    const std::string empty = "<i0></i0>\n";
    struct Form
    {
        std::string name;
        std::string text;
        bool refusal;  // the refusal's own words; else only no success
    };
    const std::vector<Form> forms = {
        {"beside an empty i0, after it", "<vra>" + empty + code + "</vra>\n", true},
        {"beside an empty i0, before it", "<vra>" + code + empty + "</vra>\n", true},
        {"after a first code ok", Request(ok + code), true},
        {"in a second i0", "<vra>" + empty + "<i0>" + code + "</i0>\n</vra>\n", true},
        {"in i1 after an empty i0", "<vra>" + empty + "<i1>" + code + "</i1>\n</vra>\n", true},
        {"in an i0 nested in i0", Request("<i0>" + code + "</i0>\n"), true},
        {"beside an i0 never closed", "<vra><i0>" + code + "</vra>\n", false},
        {"two call elements without a code", "<vra>" + empty + empty + "</vra>\n", false},
        {"a call element nested without a code", Request(empty), false},
        {"words beside the call element", "<vra>" + empty + "Cannot attach</vra>\n", false},
        {"words in the call element", Request("Cannot attach"), false},
        {"words before the root", "Cannot attach<vra>" + empty + "</vra>\n", false},
    };
    const std::string w = " (window " + std::to_string(image_) + ")";
    LwFloatMatrix read;
    LwPackUnpack::DoubleMap keys;
    const std::vector<std::pair<std::string, std::function<void()>>> requests = {
        {"SetCaption", [&] { c.SetCaption(image_, "Pattern"); }},
        {"ImageKeyDoubleSet",
         [&] {
             c.ImageKeyDoubleSet(image_, {{"E", {7.0}}});
         }},
        {"ImageKeyDoubleGet", [&] { c.ImageKeyDoubleGet(image_, keys); }},
        {"FIImageGetBySharedMemory", [&] { c.ImageGet(image_, read, false); }},
    };
    for (const Form& form : forms) {
        for (const auto& [command, request] : requests) {
            SCOPED_TRACE(form.name + ", " + command);
            Faults f;
            f.replyText = form.text;
            Viewer().SetFaults(f);
            const std::string error = ErrorText(request);
            EXPECT_NE(error, "(no error)");
            if (form.refusal) {
                EXPECT_EQ(error.rfind("The image viewer refused " + command + w + ": Cannot attach", 0), 0u)
                    << error;
            }
        }
    }
    // A code that says success, wherever it stands, is no refusal.
    Faults f;
    f.replyText = Request(ok + "<ReturnCode>OK</ReturnCode>\n");
    Viewer().SetFaults(f);
    EXPECT_EQ(ErrorText([&] { c.SetCaption(image_, "Pattern"); }), "(no error)");
}

// Gives up the wait of the request whose reply the stand-in holds, as soon
// as it holds it; in the next wait, once the client has waited `polls`
// polls for that reply, lets the held replies go.
class LateAfterTheWaitObserver : public LwWaitObserver
{
public:
    LateAfterTheWaitObserver(standin::StandinViewer& viewer, int polls) : viewer_(viewer), polls_(polls) {}
    void WaitStarted(const std::string&) override { calls_ = 0; }
    bool IsWaitCancelled(std::int64_t) override
    {
        if (!gaveUp_)
            return gaveUp_ = viewer_.HeldReplies() > 0;
        if (++calls_ == polls_ + 1)
            viewer_.ReleaseHeld();
        return false;
    }
    void WaitEnded() override {}

private:
    standin::StandinViewer& viewer_;
    int polls_;
    int calls_ = 0;
    bool gaveUp_ = false;
};

// A reply that comes just after the client stopped waiting for it is never
// the next request's answer.
TEST_P(ClientTest, AReplyPastTheOwedReplyWaitIsNeverTheNextRequestsAnswer)
{
    LwPluginFuncZyvra& c = *client_;
    c.SetExchangeLimits(1, 20);
    LateAfterTheWaitObserver observer(Viewer(), 20);
    c.SetWaitObserver(&observer);
    Faults f;
    f.holdCommand = "SetCaption";
    Viewer().SetFaults(f);
    EXPECT_NE(ErrorText([&] { c.SetCaption(image_, "Pattern"); }).find("\nCANCELED"), std::string::npos);
    EXPECT_EQ(ErrorText([&] { EXPECT_TRUE(c.GetIsModeImage(image_)); }), "(no error)");
    c.SetWaitObserver(nullptr);
    c.SetExchangeLimits(1, 300);
    EXPECT_FALSE(Viewer().IsHolding());
    EXPECT_EQ(3, c.SeriesGetCount(series_));
}

// The results of a read in the reply of a request that reads nothing show
// the replies out of step.
TEST_P(ClientTest, AReadsReplyToAWriteShowsTheRepliesOutOfStep)
{
    LwPluginFuncZyvra& c = *client_;
    Faults f;
    f.replyText = Request("<IDDocChildWindow>1</IDDocChildWindow>\n");
    Viewer().SetFaults(f);
    const std::string error = ErrorText([&] { c.SetCaption(image_, "Pattern"); });
    EXPECT_EQ(error.rfind("The image viewer's replies were out of step with the requests (" + Place() +
                              "): what it did with SetCaption (window " + std::to_string(image_) +
                              ") is not known",
                          0),
              0u)
        << error;
    Viewer().SetFaults(Faults());
    EXPECT_TRUE(c.GetIsModeImage(image_));
}

// A read answered with the results of another request (a copy of an
// earlier reply that came just before its own) shows the replies out of
// step: never that the viewer sent nothing, nor that it refused.
TEST_P(ClientTest, AReadAnsweredWithAnotherRequestsResultsShowsTheRepliesOutOfStep)
{
    LwPluginFuncZyvra& c = *client_;
    const std::string w = " (window " + std::to_string(image_) + ")";
    const std::string focused =
        Request("<IDDocChildWindow>" + std::to_string(image_) + "</IDDocChildWindow>\n");
    LwFloatMatrix read;
    struct Row
    {
        std::string command;
        std::string where;
        std::string reply;  // another request's
        std::function<void()> request;
    };
    const std::vector<Row> rows = {
        {"GetIsModeImage", w, focused, [&] { c.GetIsModeImage(image_); }},
        {"GetIsModeSeries", w, focused, [&] { c.GetIsModeSeries(image_); }},
        {"SeriesGetCount", " (window " + std::to_string(series_) + ")", focused,
         [&] { c.SeriesGetCount(series_); }},
        {"FIImageGetBySharedMemory", w, Request("<isModeImage>true</isModeImage>\n"),
         [&] { c.ImageGet(image_, read, false); }},
        {"ImageNewWindow", "", Request("<isModeImage>true</isModeImage>\n"), [&] { c.ImageNewWindow(); }},
        {"SeriesNewWindow", "", Request("<count>3</count>\n"),
         [&] { c.SeriesNewWindow("xfh.xmlsrs", "image"); }},
        // Reads whose callers take a missing result as none.
        {"WindowGetFocusedID", "", Request("<isModeImage>true</isModeImage>\n"),
         [&] { c.WindowGetFocusedID(); }},
        {"ImageKeyDoubleGet", w, Request("<count>3</count>\n"),
         [&] {
             LwPluginFuncZyvra::DoubleMap keys;
             c.ImageKeyDoubleGet(image_, keys);
         }},
        {"RegionAdd", w, Request("<isModeImage>true</isModeImage>\n"),
         [&] {
             c.RegionAdd(image_, "ELLIPSE", 1, 1, 2, 2, LwColorRgb{1, 2, 3}, false);
         }},
        {"RegionGetIDList", w, focused,
         [&] {
             LwInt32Matrix ids;
             std::int32_t id = image_;
             c.Call(LwCmdPackUnpack::CmdRegionGetIDList, &id, nullptr,
                    [&](LwCmdPackUnpack& reply) { reply.PackUnpackIDList(ids); });
         }},
        {"GetIsLoaded", "", focused,
         [&] {
             bool loaded = false, success = false;
             c.GetIsLoaded(loaded, success);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        Faults f;
        f.replyText = row.reply;
        Viewer().SetFaults(f);
        const std::string error = ErrorText(row.request);
        EXPECT_EQ(error.rfind("The image viewer's replies were out of step with the requests (" + Place() +
                                  "): what it did with " + row.command + row.where + " is not known",
                              0),
                  0u)
            << error;
        Viewer().SetFaults(Faults());
        EXPECT_TRUE(c.GetIsModeImage(image_));
    }
    // Without other results the read is still said to have come back empty.
    Faults f;
    f.replyText = Request("");
    Viewer().SetFaults(f);
    const std::string empty = ErrorText([&] { c.SeriesGetCount(series_); });
    EXPECT_EQ(
        empty.rfind("The image viewer sent no image count for series window " + std::to_string(series_), 0),
        0u)
        << empty;
    const std::string unsaid = ErrorText([&] {
        bool loaded = false, success = false;
        c.GetIsLoaded(loaded, success);
    });
    EXPECT_EQ(unsaid.rfind("The image viewer did not say whether its load is done", 0), 0u) << unsaid;
}

INSTANTIATE_TEST_SUITE_P(Transports, ClientTest, ::testing::Values(Transport::Tcp, Transport::Local),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return info.param == Transport::Tcp ? "Tcp" : "Local";
                         });

// Records what the client tells of its waits; cancels a wait once it has
// lasted `cancelAfterMs` (never when negative).
class RecordingWaitObserver : public LwWaitObserver
{
public:
    void WaitStarted(const std::string& what) override
    {
        started.push_back(what);
        longest = 0;
    }
    bool IsWaitCancelled(std::int64_t elapsedMs) override
    {
        longest = std::max(longest, elapsedMs);
        return cancelAfterMs >= 0 && elapsedMs >= cancelAfterMs;
    }
    void WaitEnded() override { ++ended; }
    void WaitRenamed(const std::string& what) override { renamed.push_back(what); }

    std::vector<std::string> started;
    std::vector<std::string> renamed;
    int ended = 0;
    std::int64_t longest = 0;
    std::int64_t cancelAfterMs = -1;
};

// The stand-in as a process of its own, paused with SIGSTOP as a viewer that
// hangs: the wait is shown to the observer, which can end it; a viewer that
// does not answer is an error in words; once it runs again, the late replies
// are dropped and the next request gets its own.
class PausedViewerTest : public ::testing::TestWithParam<Transport>
{
protected:
    // A stand-in started under `name` with its seeded window (Seeded()),
    // and the client connected to it over the test's transport, its waits
    // shown to the observer.
    void Start(const std::string& name)
    {
        viewer_ = std::make_unique<viewertest::ViewerProcess>(
            LW_STANDIN_VIEWER_EXE, QString::fromStdString(name), QStringList{"-S", "4"});
        ASSERT_NE(viewer_->Port(), 0);
        std::vector<std::string> args = {
            "/nowhere/velmora", "-P", std::to_string(viewer_->Port()), "-L", name, "-"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        client_.InitSetCmdline(static_cast<int>(argv.size()), argv.data());
        client_.SetUseLocalSocket(GetParam() == Transport::Local);
        client_.SetWaitObserver(&observer_);
        ASSERT_TRUE(client_.Connect());
        seeded_ = client_.WindowGetFocusedID();
        ASSERT_GT(seeded_, 0);
    }
    void Pause() { ASSERT_EQ(0, ::kill(static_cast<pid_t>(viewer_->Pid()), SIGSTOP)); }
    void Resume() { ASSERT_EQ(0, ::kill(static_cast<pid_t>(viewer_->Pid()), SIGCONT)); }
    // Each of `requests` sent while the viewer is paused, its wait cancelled
    // after 200 ms; then the viewer goes on and its late replies arrive.
    void CancelledWhilePaused(const std::vector<std::function<void()>>& requests)
    {
        ASSERT_NO_FATAL_FAILURE(Pause());
        observer_.cancelAfterMs = 200;
        for (const std::function<void()>& request : requests)
            EXPECT_NE(ErrorText(request).find("\nCANCELED"), std::string::npos);
        ASSERT_NO_FATAL_FAILURE(Resume());
        viewertest::Spin(300);
        observer_.cancelAfterMs = -1;
    }

    std::unique_ptr<viewertest::ViewerProcess> viewer_;
    RecordingWaitObserver observer_;
    LwPluginFuncZyvra client_;
    std::int32_t seeded_ = -1;
};

// A viewer started with another TMPDIR than the program (from another
// shell) cannot attach the program's image blocks: the send is an error in
// the viewer's words, and the window keeps what it had.
TEST(LwPluginFuncZyvra, AViewerOfAnotherTemporaryFolderRefusesTheImageBlock)
{
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", other.path());
    viewertest::ViewerProcess viewer(LW_STANDIN_VIEWER_EXE, "zyvraother", {"-S", "4"}, environment);
    ASSERT_NE(viewer.Port(), 0);
    LwPluginFuncZyvra client;
    std::vector<std::string> args = {"/nowhere/halvane", "-P", std::to_string(viewer.Port()), "-"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    client.InitSetCmdline(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(client.Connect());
    const std::int32_t window = client.WindowGetFocusedID();
    ASSERT_GT(window, 0);
    const std::string refused = ErrorText([&] { client.ImageSet(window, Ramp(2, 2, 0, 0)); });
    EXPECT_EQ(refused.rfind("The image viewer refused FIImageSetBySharedMemory (window " +
                                std::to_string(window) + "): Cannot attach " + client.LastImageKey(),
                            0),
              0u)
        << refused;
    // The viewer's own blocks are as far out of reach: its image comes
    // inside the message.
    client.SetUseSharedMemory(false);
    LwFloatMatrix held;
    client.ImageGet(window, held, false);
    EXPECT_EQ(held.ColSize, 4);
    EXPECT_EQ(held.RowSize, 4);
}

TEST_P(PausedViewerTest, TheObserverSeesTheWaitAndCanEndIt)
{
    ASSERT_NO_FATAL_FAILURE(Start("zyvrapaused"));
    const bool local = GetParam() == Transport::Local;
    const std::string place = local ? "local socket zyvrapaused" : "port " + std::to_string(viewer_->Port());
    LwPluginFuncZyvra& client = client_;
    RecordingWaitObserver& observer = observer_;
    const std::int32_t window = seeded_;
    const std::string viewer = "the image viewer (" + place + ")";
    ASSERT_EQ(observer.started, std::vector<std::string>{viewer + " to answer WindowGetFocusedID"});
    EXPECT_EQ(observer.ended, 1);

    ASSERT_NO_FATAL_FAILURE(Pause());
    // Without the cancel this would wait 3 x 100000 polls.
    client.SetExchangeLimits(3, 100000);
    observer.cancelAfterMs = 300;
    EXPECT_EQ("Sending to the image viewer was cancelled (" + place + ")\nCANCELED" + kSubSendRecv,
              ErrorText([&] { client.WindowGetFocusedID(); }));
    EXPECT_GE(observer.longest, 300);
    EXPECT_EQ(observer.ended, 2);
    EXPECT_FALSE(client.IsBusy());

    observer.cancelAfterMs = -1;
    client.SetExchangeLimits(1, 20);
    EXPECT_EQ("The image viewer did not answer in time (" + place + ")\nNo reply from ZYVRA-IMAGE" +
                  kSubSendRecv + kUpdateAll,
              ErrorText([&] { client.UpdateAll(); }));
    EXPECT_EQ(observer.ended, 3);
    // The wait says that the request waits first for the reply the cancelled
    // one owes, then for its own.
    EXPECT_EQ(
        observer.started.back(),
        viewer +
            " to send its late reply to WindowGetFocusedID, which must come in before Update goes out, so "
            "that none is read as its answer (Cancel gives them up)");
    EXPECT_EQ(observer.renamed, std::vector<std::string>{viewer + " to answer Update"});

    // A cancel ends the wait for an owed reply at once and for good, and
    // the request does not go out: the connection is made anew, and no later
    // request waits for those replies.
    client.SetExchangeLimits(3, 100000);
    observer.cancelAfterMs = 300;
    EXPECT_EQ("Sending to the image viewer was cancelled (" + place + ")\nCANCELED" + kSubSendRecv,
              ErrorText([&] { client.SetCaption(window, "late"); }));
    EXPECT_EQ(observer.started.back(),
              viewer +
                  " to send its late reply to Update, which must come in before "
                  "SetCaption for window " +
                  std::to_string(window) +
                  " goes out, so that none is read as its answer (Cancel gives them up)");
    EXPECT_EQ(observer.renamed.size(), 1u);
    EXPECT_EQ(observer.ended, 4);
    observer.cancelAfterMs = -1;

    ASSERT_NO_FATAL_FAILURE(Resume());
    client.SetExchangeLimits(3, 300);
    EXPECT_EQ(window, client.WindowGetFocusedID());
    EXPECT_EQ(observer.started.size(), 5u);
    EXPECT_EQ(observer.started.back(), viewer + " to answer WindowGetFocusedID");
    EXPECT_EQ(observer.ended, 5);
}

// A new window asked for while the viewer was paused, the wait cancelled:
// once the viewer goes on it makes that window, and the next ImageNewWindow
// takes it instead of leaving it empty beside a second one. Asked for while
// the viewer is still paused, it fails without asking for another window.
TEST_P(PausedViewerTest, AWindowMadeAfterItsWaitWasCancelledIsTakenByTheNextNewWindow)
{
    ASSERT_NO_FATAL_FAILURE(Start("zyvralate"));
    LwPluginFuncZyvra& client = client_;
    const std::int32_t seeded = seeded_;

    const auto newWindow = [&] { client.ImageNewWindow(); };
    ASSERT_NO_FATAL_FAILURE(CancelledWhilePaused({newWindow, newWindow}));
    // The one window the viewer made is taken; the next is a new one.
    EXPECT_EQ(seeded + 1, client.ImageNewWindow());
    EXPECT_EQ(seeded + 1, client.WindowGetFocusedID());
    EXPECT_EQ(seeded + 2, client.ImageNewWindow());
    EXPECT_FALSE(client.GetIsModeImage(seeded + 3));
}

// While the reply to a given-up ImageNewWindow, or SeriesNewWindow, may
// still come, the client says so; once the viewer has made the window, the
// client names it without sending anything (a series window only for the
// file and mode it was asked for), and the next request for it still takes
// it.
TEST_P(PausedViewerTest, AWindowMadeLateIsNamedWithoutARequest)
{
    ASSERT_NO_FATAL_FAILURE(Start("zyvralatename"));
    LwPluginFuncZyvra& client = client_;
    const std::string file = "/tmp/late.xmlsrs";
    struct Case
    {
        const char* what;
        std::function<std::int32_t()> make;
        std::function<bool()> unanswered;
        std::function<std::int32_t()> late;
        std::vector<std::function<std::int32_t()>> others;  // the late window of other requests: none
    };
    const auto lateSeries = [&](const std::string& f, const char* mode) {
        return [&client, f, mode] { return client.LateSeriesWindow(f, mode); };
    };
    const Case cases[] = {
        {"image window",
         [&] { return client.ImageNewWindow(); },
         [&] { return client.IsImageWindowUnanswered(); },
         [&] { return client.LateImageWindow(); },
         {lateSeries(file, "image")}},
        {"series window",
         [&] { return client.SeriesNewWindow(file, "image"); },
         [&] { return client.IsSeriesWindowUnanswered(file, "image"); },
         lateSeries(file, "image"),
         {lateSeries(file, "wave"), lateSeries("/tmp/other.xmlsrs", "image"),
          [&] { return client.LateImageWindow(); }}},
    };
    std::int32_t next = seeded_ + 1;  // the next window the viewer makes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.unanswered());
        EXPECT_EQ(c.late(), -1);
        ASSERT_NO_FATAL_FAILURE(Pause());
        observer_.cancelAfterMs = 200;
        EXPECT_NE(ErrorText([&] { c.make(); }).find("\nCANCELED"), std::string::npos);
        observer_.cancelAfterMs = -1;
        EXPECT_TRUE(c.unanswered());
        EXPECT_EQ(c.late(), -1);  // the viewer is paused
        ASSERT_NO_FATAL_FAILURE(Resume());
        viewertest::Spin(300);
        const std::string before = viewer_->Report();
        for (const auto& other : c.others)
            EXPECT_EQ(other(), -1);
        EXPECT_EQ(c.late(), next);
        EXPECT_EQ(c.late(), next);
        EXPECT_FALSE(c.unanswered());
        EXPECT_EQ(viewer_->Report(), before);  // nothing was sent
        EXPECT_EQ(next, c.make());
        EXPECT_EQ(c.late(), -1);
        ++next;
    }
}

// The same for a series window: the next SeriesNewWindow for the same file
// and mode takes the one made late; one for another file makes its own,
// unless its caller takes a late window whatever its file.
TEST_P(PausedViewerTest, ASeriesWindowMadeAfterItsWaitWasCancelledIsTakenByTheNextForItsFile)
{
    ASSERT_NO_FATAL_FAILURE(Start("zyvralateseries"));
    LwPluginFuncZyvra& client = client_;
    const std::int32_t seeded = seeded_;

    ASSERT_NO_FATAL_FAILURE(
        CancelledWhilePaused({[&] { client.SeriesNewWindow("/tmp/a.xmlsrs", "image"); }}));
    // Until it is taken, the request is known to be unanswered, for its file
    // and mode only.
    EXPECT_TRUE(client.IsSeriesWindowUnanswered("/tmp/a.xmlsrs", "image"));
    EXPECT_FALSE(client.IsSeriesWindowUnanswered("/tmp/b.xmlsrs", "image"));
    EXPECT_FALSE(client.IsSeriesWindowUnanswered("/tmp/a.xmlsrs", "wave"));
    EXPECT_EQ(seeded + 1, client.SeriesNewWindow("/tmp/a.xmlsrs", "image"));
    EXPECT_FALSE(client.IsSeriesWindowUnanswered("/tmp/a.xmlsrs", "image"));
    EXPECT_TRUE(client.GetIsModeSeries(seeded + 1));
    EXPECT_FALSE(client.GetIsModeSeries(seeded + 2));

    // Given up on for one file, asked again for another: the late window is
    // not that one's.
    ASSERT_NO_FATAL_FAILURE(
        CancelledWhilePaused({[&] { client.SeriesNewWindow("/tmp/b.xmlsrs", "image"); }}));
    EXPECT_EQ(seeded + 3, client.SeriesNewWindow("/tmp/c.xmlsrs", "image"));

    // A caller that names its file in every save takes it whatever its file,
    // and leaves no empty window.
    ASSERT_NO_FATAL_FAILURE(
        CancelledWhilePaused({[&] { client.SeriesNewWindow("/tmp/d.xmlsrs", "image"); }}));
    EXPECT_EQ(seeded + 4, client.SeriesNewWindow("/tmp/e.xmlsrs", "image", LwLateSeriesWindow::AnyFile));
    EXPECT_EQ(seeded + 5, client.SeriesNewWindow("/tmp/e.xmlsrs", "image", LwLateSeriesWindow::AnyFile));
}

INSTANTIATE_TEST_SUITE_P(Transports, PausedViewerTest, ::testing::Values(Transport::Tcp, Transport::Local),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return info.param == Transport::Tcp ? "Tcp" : "Local";
                         });

}  // namespace LwPluginFuncZyvraTestFile
}  // namespace
