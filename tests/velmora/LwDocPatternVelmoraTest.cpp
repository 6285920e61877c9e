/*
 * Tests the velmora engine's building blocks: the grid of equal cosine steps, the cosine document
 * that builds its grid from a point count, the thermal amplitude set from a temperature, and the
 * attenuation of a wave by its path to the surface.
 */
#include "apps/velmora/engine/LwDocPatternVelmora.h"
#include "ErrorText.h"
#include "ReferenceConstants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
namespace LwDocPatternVelmoraTestFile {

TEST(LwDocPatternVelmora, CosZGridRunsOverTheCosineInEqualSteps)
{
    const LwSphericalMapGrid three = CreateCosZGrid(6, 3);
    EXPECT_EQ(three.Name, "");
    ASSERT_EQ(three.Planes.size(), 6u);
    ASSERT_EQ(three.X.ColSize, 3);
    ASSERT_EQ(three.X.RowSize, 1);
    // With 3 points the cosine steps by 2/(3-1) = 1 from -1 to 1, and X is the matching sine, 0 at
    // the poles and 1 at z = 0.
    const double z[] = {-1, 0, 1}, x[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(three.Z(i, 0), z[i]);
        EXPECT_EQ(three.X(i, 0), x[i]);
        EXPECT_EQ(three.Y(i, 0), 0);
        EXPECT_EQ(three.W(i, 0), 1);
    }

    const LwSphericalMapGrid fine = CreateCosZGrid(1, 1025);
    EXPECT_EQ(fine.Z(512, 0), 0);
    // 1025 points give 1024 steps of 2/1024, so index 512 lands exactly on z = 0.
    EXPECT_DOUBLE_EQ(fine.Z(1, 0) - fine.Z(0, 0), 2.0 / 1024);
    for (int i = 0; i < 1025; i += 64)
        EXPECT_NEAR(fine.X(i, 0) * fine.X(i, 0) + fine.Z(i, 0) * fine.Z(i, 0), 1.0, 1e-15) << i;

    // Zero points gives an empty grid, but one point or a negative count is refused with the count
    // named.
    EXPECT_EQ(CreateCosZGrid(1, 0).X.ColSize, 0);
    EXPECT_EQ(ErrorText([] { CreateCosZGrid(1, 1); }), "CreateCosZGrid: illegal number of points 1");
    EXPECT_EQ(ErrorText([] { CreateCosZGrid(1, -3); }), "CreateCosZGrid: illegal number of points -3");
}

TEST(LwDocPatternVelmora, CosZDocumentBuildsItsGridWithZeroPlanes)
{
    LwDocPattern_CosZ doc;
    EXPECT_EQ(doc.PointCount_, 1024);
    doc.PointCount_ = 2049;
    doc.InitSphericalMap();
    ASSERT_EQ(static_cast<int>(doc.Grid.Planes.size()), doc.N);
    EXPECT_EQ(doc.Grid.Planes[0].ColSize, 2049);
    // The planes the document builds start at zero.
    EXPECT_EQ(doc.Grid.Planes[0](100, 0), 0);
}

TEST(LwDocPatternVelmora, ThermalAmplitudeIsThatOfAnEinsteinOscillator)
{
    LwVectorFreeElectronThermal wave;
    EXPECT_EQ(wave.Temperature_K_, 0);
    EXPECT_EQ(wave.ThermalAmplitude_m_, 0);
    EXPECT_EQ(wave.Unused_, -1.0);
    EXPECT_EQ(wave.GetKineticEnergy(), -15000.0);
    SetThermalAmplitude(wave, 300);
    EXPECT_EQ(wave.Temperature_K_, 300);
    // <x^2> = kB T / K per component; the amplitude is the root of twice it.
    EXPECT_NEAR(wave.ThermalAmplitude_m_,
                std::sqrt(2 * Reference::Boltzmann_JperK * 300 / Reference::EinsteinSpring_Nperm),
                1e-15 * 1e-11);
}

TEST(LwDocPatternVelmora, MeanFreePathAttenuationFollowsThePathToTheSurface)
{
    LwDocPattern_AzimuthalEquidistant doc;
    // With depth attenuation off, or a mean free path of 0, the factor stays 1.
    EXPECT_EQ(CalcMeanFreePathAttenuation(doc, 0.3, 1e-9), 1.0);  // not by depth
    doc.IsAttenuateByDepth_ = true;
    EXPECT_EQ(CalcMeanFreePathAttenuation(doc, 0.3, 1e-9), 1.0);  // mean free path 0
    doc.MeanFreePath_m_ = 1e-9;
    // Straight out, the path equals the depth, so 1e-9 / 1e-9 gives exp(-1); at pi/3 the cosine is
    // 0.5, doubling the path to exp(-2); past pi/2 no path reaches the surface and the factor is
    // 0.
    EXPECT_DOUBLE_EQ(CalcMeanFreePathAttenuation(doc, 0.0, 1e-9), std::exp(-1.0));
    EXPECT_DOUBLE_EQ(CalcMeanFreePathAttenuation(doc, M_PI / 3, 1e-9), std::exp(-2.0));
    EXPECT_EQ(CalcMeanFreePathAttenuation(doc, M_PI / 2 + 1e-9, 1e-9), 0.0);
}

}  // namespace LwDocPatternVelmoraTestFile
}  // namespace
