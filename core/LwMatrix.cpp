/*
 * Out-of-line throw helpers for the matrix templates; each builds or forwards an error and never
 * returns.
 */
#include "core/LwMatrix.h"

#include "core/LwError.h"
#include "core/LwMemoryError.h"

#include <string>

namespace LwMatrixDetail {

void ThrowOverRange(int col, int row, int colSize, int rowSize, int colBegin, int rowBegin, bool fastReturn)
{
    std::string text = "Matrix over range. access=(";
    text += std::to_string(col) + "," + std::to_string(row) + ") size=(";
    text += std::to_string(colSize) + "," + std::to_string(rowSize) + ") begin=(";
    text += std::to_string(colBegin) + "," + std::to_string(rowBegin) + ")";
    // No separator precedes this part: an access at (5, 0) of a 3 x 2 matrix at (0, 0) reads
    // "...begin=(0,0)FastReturn=false".
    text += "FastReturn=";
    text += fastReturn ? "true" : "false";
    throw LwError(text);
}

void ThrowError(const char* text)
{
    throw LwError(text);
}

void ThrowMemoryError()
{
    throw LwMemoryError();
}

}  // namespace LwMatrixDetail
