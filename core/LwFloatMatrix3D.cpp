/*
 * Manages a three-dimensional float buffer with begin indices that is only handled whole. Create
 * and the copy operations allocate through GetMemory, which always frees the old buffer first. The
 * move operations and TakeBuffer hand over the pointer instead of copying.
 */
#include "core/LwFloatMatrix3D.h"

#include "core/LwError.h"
#include "core/LwMatrix.h"
#include "core/LwMemoryError.h"

#include <algorithm>
#include <new>

LwFloatMatrix3D::LwFloatMatrix3D(const LwFloatMatrix3D& s)
    : RowBegin(s.RowBegin), ColBegin(s.ColBegin), DepthBegin(s.DepthBegin)
{
    // The object is default-initialised here, so GetMemory's release finds no buffer; a source
    // with any size 0 gives no buffer and copies 0 elements.
    GetMemory(s.ColSize, s.RowSize, s.DepthSize);
    std::copy(s.buffer_, s.buffer_ + s.ElementCount(), buffer_);
}

LwFloatMatrix3D& LwFloatMatrix3D::operator=(const LwFloatMatrix3D& s)
{
    if (this == &s)
        return *this;
    RowBegin = s.RowBegin;
    ColBegin = s.ColBegin;
    DepthBegin = s.DepthBegin;
    // GetMemory frees the old buffer before allocating, so if it throws, the target keeps the
    // source's begins but has sizes 0 and no buffer.
    GetMemory(s.ColSize, s.RowSize, s.DepthSize);
    std::copy(s.buffer_, s.buffer_ + s.ElementCount(), buffer_);
    return *this;
}

LwFloatMatrix3D::LwFloatMatrix3D(LwFloatMatrix3D&& s) noexcept
    : RowBegin(s.RowBegin), ColBegin(s.ColBegin), DepthBegin(s.DepthBegin)
{
    TakeBuffer(s);
}

LwFloatMatrix3D& LwFloatMatrix3D::operator=(LwFloatMatrix3D&& s) noexcept
{
    if (this == &s)
        return *this;
    RowBegin = s.RowBegin;
    ColBegin = s.ColBegin;
    DepthBegin = s.DepthBegin;
    // TakeBuffer overwrites buffer_ without freeing it, so the held buffer must be released first
    // or it would leak.
    DeleteMemory();
    TakeBuffer(s);
    return *this;
}

void LwFloatMatrix3D::TakeBuffer(LwFloatMatrix3D& s) noexcept
{
    ColSize = s.ColSize;
    RowSize = s.RowSize;
    DepthSize = s.DepthSize;
    buffer_ = s.buffer_;
    s.ColSize = 0;
    s.RowSize = 0;
    s.DepthSize = 0;
    s.buffer_ = nullptr;
}

LwFloatMatrix3D::~LwFloatMatrix3D()
{
    delete[] buffer_;
}

void LwFloatMatrix3D::Create(int colSize, int rowSize, int depthSize)
{
    ColBegin = 0;
    RowBegin = 0;
    DepthBegin = 0;
    GetMemory(colSize, rowSize, depthSize);
}

void LwFloatMatrix3D::GetMemory(int colSize, int rowSize, int depthSize)
{
    DeleteMemory();
    if (colSize < 0 || rowSize < 0 || depthSize < 0)
        throw LwError("Cannot Get Memory");
    std::int64_t count = 0;
    // When any size is 0, count stays 0 and nothing is allocated, but the sizes are still
    // recorded: 4 x 0 x 3 keeps those sizes with no buffer.
    if (colSize != 0 && rowSize != 0 && depthSize != 0) {
        // The product is checked in two steps. For example, 2048 x 1024 passes, but multiplying by
        // a depth of 1024 gives 2^31, so CheckedCount returns -1 and the call throws.
        count = LwMatrixDetail::CheckedCount(colSize, rowSize);
        if (count >= 0)
            count = LwMatrixDetail::CheckedCount(count, depthSize);
        if (count < 0)
            throw LwError("Cannot Get Memory");
        buffer_ = new (std::nothrow) float[static_cast<std::size_t>(count)];
        if (buffer_ == nullptr)
            throw LwMemoryError();
    }
    // The sizes are set only after a successful allocation, so ElementCount never exceeds the
    // buffer's length.
    ColSize = colSize;
    RowSize = rowSize;
    DepthSize = depthSize;
}

void LwFloatMatrix3D::DeleteMemory()
{
    delete[] buffer_;
    buffer_ = nullptr;
    ColSize = 0;
    RowSize = 0;
    DepthSize = 0;
}

void LwFloatMatrix3D::Fill(float value)
{
    std::fill(buffer_, buffer_ + ElementCount(), value);
}

int LwFloatMatrix3D::ElementCount() const
{
    // The product is formed in 64 bits; GetMemory keeps it below 2^31, so narrowing to int is
    // exact.
    return static_cast<int>(static_cast<std::int64_t>(ColSize) * RowSize * DepthSize);
}
