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

// The failure's own words, without the line's end.
void PrintFailureText()
{
    try {
        throw;
    } catch (const LwMemoryError&) {
        // A matrix that could not be had, wherever it was (the pattern
        // calculation passes it on): its text alone would not say where.
        std::printf("%sMemory ran out in %s", kPrefix, RunStep());
    } catch (const LwError& e) {
        const char* text = e.Message().c_str();
        std::printf("%s%s", std::strncmp(text, kPrefix, sizeof kPrefix - 1) == 0 ? "" : kPrefix, text);
    } catch (const std::bad_alloc&) {
        std::printf("%sMemory ran out in %s", kPrefix, RunStep());
    } catch (const char* text) {
        // The bare texts of the wave evaluation.
        std::printf("%s%s in %s", kPrefix, text, RunStep());
    } catch (const std::exception& e) {
        std::printf("%s%s in %s", kPrefix, e.what(), RunStep());
    } catch (...) {
        std::printf("%sUnknown failure in %s", kPrefix, RunStep());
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
