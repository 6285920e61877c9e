#include "apps/cmd_drev/RunStep.h"

#include <algorithm>
#include <cstring>

namespace {

// NUL-terminated and never reallocated, for a reader in a signal handler.
char gStepText[512] = "the start";

}  // namespace

void SetRunStep(const std::string& step)
{
    const std::size_t n = std::min(step.size(), sizeof gStepText - 1);
    std::memcpy(gStepText, step.data(), n);
    gStepText[n] = '\0';
}

const char* RunStep()
{
    return gStepText;
}
