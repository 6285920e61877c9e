#pragma once
// Tests that lower the address-space limit (a program run under `ulimit -v`,
// a child under setrlimit(RLIMIT_AS)) cannot run in an AddressSanitizer
// build: the sanitizer reserves terabytes of shadow memory when a process
// starts and stops at once when the limit refuses it ("ReserveShadowMemoryRange
// failed ... Perhaps you're using ulimit -v"), and its operator new ends the
// process when the limit refuses an allocation instead of throwing
// std::bad_alloc. Such a test starts with LW_SKIP_UNDER_ADDRESS_SANITIZER(),
// which skips it in that build with a message that says why; the refusal
// logic it covers stays under the sanitizers through the tests that inject
// their memory figures or fail allocations on purpose
// (InjectedAllocationFailure.h); scripts/test-sanitizers names them.

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define LW_ADDRESS_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LW_ADDRESS_SANITIZER_BUILD 1
#endif
#endif

#ifdef LW_ADDRESS_SANITIZER_BUILD
#define LW_SKIP_UNDER_ADDRESS_SANITIZER()                                                                    \
    GTEST_SKIP()                                                                                             \
        << "this test lowers the address-space limit, under which AddressSanitizer cannot run (the "         \
           "limit refuses its shadow memory, and its operator new ends the process instead of "              \
           "throwing std::bad_alloc)"
#else
#define LW_SKIP_UNDER_ADDRESS_SANITIZER() static_cast<void>(0)
#endif
