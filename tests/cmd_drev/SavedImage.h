#pragma once
// The pattern images of the save tests: a plane of known values, and the
// check that an image file holds it whole.

#include "core/LwBarnFile.h"
#include "core/LwDocData.h"
#include "core/LwMatrix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace save_test {

// A plane of `columns` x `rows` whose values rise by `step` pixel by pixel.
inline LwLDoubleMatrix RampPlane(int columns, int rows, double step)
{
    LwLDoubleMatrix plane(columns, rows);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col)
            plane(col, row) = step * (col + columns * row);
    return plane;
}

// The image file holds `plane` as its one image, in floats, of the
// azimuthal projection.
inline void ExpectSavedImage(const std::string& file, const LwLDoubleMatrix& plane)
{
    SCOPED_TRACE(file);
    ASSERT_TRUE(std::filesystem::exists(file));
    LwBarnFile barn(file, "r");
    LwDocData doc;
    ASSERT_TRUE(doc.Serialize(barn));
    ASSERT_EQ(doc.Images.size(), 1u);
    const LwFloatMatrix& saved = doc.Images.begin()->second;
    ASSERT_EQ(saved.ColSize, plane.ColSize);
    ASSERT_EQ(saved.RowSize, plane.RowSize);
    for (int row = 0; row < plane.RowSize; ++row)
        for (int col = 0; col < plane.ColSize; ++col)
            ASSERT_EQ(saved(col, row), static_cast<float>(plane(col, row))) << col << ", " << row;
    EXPECT_EQ(doc.InfoString["__SphereProjection.Name"], std::vector<std::string>{"AzimuthalEquidistant"});
}

}  // namespace save_test
