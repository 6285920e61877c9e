#pragma once
// Memory that could not be had: the matrices' failed allocation. It is an
// LwError with the matrix family's text "Cannot Get Memory", so every handler
// of LwError takes it as before; a calculation that drops the errors of
// single items (a pixel, a point) tells it apart and lets it pass, as it lets
// std::bad_alloc pass, because running out of memory is never one item's
// fault and must not leave a partial result without a word.

#include "core/LwError.h"

#include <new>
#include <string>

class LwMemoryError : public LwError
{
public:
    LwMemoryError() : LwError("Cannot Get Memory") {}
    // The same failure in another part's words ("Memory cannot allocate" of
    // the binary decoder).
    explicit LwMemoryError(const std::string& text) : LwError(text) {}
};

// Called in a catch (...) that drops the error it caught: rethrows that
// error when it is a memory failure (LwMemoryError or std::bad_alloc) and
// returns otherwise.
inline void RethrowMemoryFailure()
{
    try {
        throw;
    } catch (const LwMemoryError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {}
}
