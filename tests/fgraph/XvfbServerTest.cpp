// The test X server itself: what the tests that type into a program on it
// rely on.
#include "XTools.h"
#include "XvfbServer.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
namespace XvfbServerTestFile {

// xdotool types a key as a press and a release; on a loaded machine it may
// stall between the two, and a server that repeats held keys would then type
// the key again ("test_-velmora_app-..." in a typed path).
TEST(XvfbServer, HeldKeysDoNotRepeat)
{
    if (!XTools::Installed({"Xvfb", "xset"}))
        GTEST_SKIP() << "Xvfb or xset is not installed";
    XvfbServer server;
    ASSERT_TRUE(server.Start());
    const QString settings = XTools(server.Display()).Run("xset", {"q"});
    ASSERT_TRUE(settings.contains("auto repeat:")) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QRegularExpression("auto repeat:\\s+off\\b"))) << settings.toStdString();
}

}  // namespace XvfbServerTestFile
}  // namespace
