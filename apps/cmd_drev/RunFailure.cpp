#include "apps/cmd_drev/RunFailure.h"

#include "core/LwError.h"
#include "core/LwMemoryError.h"
#include "apps/cmd_drev/RunOutputs.h"
#include "apps/cmd_drev/RunStep.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <unistd.h>

namespace {

// Library texts that carry the prefix themselves ("Error: There is no phase
// shift data").
constexpr char kPrefix[] = "Error: ";

// Part of the text, as it stands: the file names in it are quoted where the
// messages are made (QuotedName, NamingFile), so that a line break in a name
// is written as its escape, while a message of two lines (the XYZ reader's
// pointer to the format) keeps its own words and its line break.
void Put(const char* text)
{
    std::fputs(text, stdout);
}

// The failure's own words, without the line's end.
void PrintFailureText()
{
    try {
        throw;
    } catch (const LwMemoryError&) {
        // A matrix that could not be had, wherever it was (the pattern
        // calculation passes it on): its text alone would not say where.
        Put(kPrefix);
        Put("Memory ran out in ");
        Put(RunStep());
    } catch (const LwError& e) {
        const char* text = e.Message().c_str();
        if (std::strncmp(text, kPrefix, sizeof kPrefix - 1) != 0)
            Put(kPrefix);
        Put(text);
    } catch (const std::bad_alloc&) {
        Put(kPrefix);
        Put("Memory ran out in ");
        Put(RunStep());
    } catch (const char* text) {
        // The bare texts of the wave evaluation.
        Put(kPrefix);
        Put(text);
        Put(" in ");
        Put(RunStep());
    } catch (const std::exception& e) {
        Put(kPrefix);
        Put(e.what());
        Put(" in ");
        Put(RunStep());
    } catch (...) {
        Put(kPrefix);
        Put("Unknown failure in ");
        Put(RunStep());
    }
}

}  // namespace

void PrintRunFailure(RunOutputs& outputs)
{
    PrintFailureText();
    std::fflush(stdout);
    // The words say what has been done, not what is meant to be.
    outputs.RemoveUnfinished();
    outputs.WriteFate(STDOUT_FILENO);
    std::printf("\n");
    std::fflush(stdout);
}
