#include "core/LwError.h"

#include <gtest/gtest.h>

namespace {
namespace LwErrorTestFile {

TEST(LwError, AddFunctionAppendsContextsInOrder)
{
    LwError e("m");
    e.AddFunction("A");
    e.AddFunction("B");
    EXPECT_EQ(e.Message(), "m/A/B");

    LwError empty("x");
    empty.AddFunction("");
    EXPECT_EQ(empty.Message(), "x/");
}

TEST(LwError, RethrownObjectKeepsItsContext)
{
    try {
        try {
            throw LwError("Cluster is empity");
        } catch (LwError& e) {
            e.AddFunction("CLUSER:3");
            throw;
        }
    } catch (const LwError& e) {
        EXPECT_EQ(e.Message(), "Cluster is empity/CLUSER:3");
    }
}

// A refusal names its file once, after its own words; a name with a control
// character is quoted with C escapes wherever the message holds it, and the
// message's own text (a line break in it included) stays as it is.
TEST(LwError, NamingFileQuotesTheNameAndLeavesTheMessage)
{
    const struct
    {
        const char* why;
        std::string message, file, named;
    } rows[] = {
        {"a name appended", "Illigal Tag Structure", "c.xml_cl", "Illigal Tag Structure: c.xml_cl"},
        {"a name held already", "c.xml_cl: Cannot File Open", "c.xml_cl", "c.xml_cl: Cannot File Open"},
        {"a message of two lines", "title should include :x\nsee the format", "c.xyz",
         "title should include :x\nsee the format: c.xyz"},
        {"a name with a line break appended", "two\nlines", "a\nb.xyz", "two\nlines: \"a\\nb.xyz\""},
        {"a name with a line break held unquoted", "a\nb.xml_cl: Cannot File Open", "a\nb.xml_cl",
         "\"a\\nb.xml_cl\": Cannot File Open"},
        {"a name with a line break held quoted", "Cluster is empity: \"a\\nb\"", "a\nb",
         "Cluster is empity: \"a\\nb\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(NamingFile(LwError(r.message), r.file).Message(), r.named);
    }
}

}  // namespace LwErrorTestFile
}  // namespace
