/*
 * Checks that the QString and std::string converters use UTF-8, stop at the first NUL character in
 * either direction, and round-trip non-ASCII text unchanged.
 */
#include "fgraph/LwQStringConversion.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace {
namespace LwQStringConversionTestFile {

TEST(LwQStringConversion, StringConversionIsUtf8UpToTheFirstNul)
{
    const QString text = QString::fromUtf8("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(QStringToStdString(text), std::string("\xC3\xA9t\xC3\xA9"));
    QString withNul = QString("ab");
    withNul.append(QChar(0));
    withNul.append("cd");
    EXPECT_EQ(QStringToStdString(withNul), std::string("ab"));
    // The length 5 puts the NUL inside the std::string; everything from it on is dropped.
    EXPECT_EQ(StdStringToQString(std::string("ab\0cd", 5)), QString("ab"));
    EXPECT_EQ(StdStringToQString(QStringToStdString(text)), text);
}

}  // namespace LwQStringConversionTestFile
}  // namespace
