// The clusters, images and windows shared by the tests of velmora's windows.
#include "VelmoraAppTest.h"

#include "core/LwMatrixArithmetic.h"
#include "ReferenceConstants.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>
#include <fstream>
#include <sstream>

namespace velmoratest {

const QString kLocalName = "velmoratest";

std::string ReadDataFile(const std::string& name)
{
    // The file is opened in binary mode, so its bytes arrive without line-end translation.
    std::ifstream in(QCoreApplication::applicationDirPath().toStdString() + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

LwClusterAtom Atom(const std::string& symbol, double xA, double yA, double zA)
{
    LwClusterAtom atom;
    // The symbol serves as both the element (Atom_) and the name (Name_).
    atom.Atom_ = atom.Name_ = symbol;
    // Angstrom coordinates become metres: 1.9 becomes 1.9 * Reference::Angstrom_m.
    atom.Position_[0] = xA * Reference::Angstrom_m;
    atom.Position_[1] = yA * Reference::Angstrom_m;
    atom.Position_[2] = zA * Reference::Angstrom_m;
    return atom;
}

std::vector<std::int32_t> OpenUsersImages(standin::StandinViewer& viewer)
{
    std::vector<std::int32_t> ids;
    // Window i gets "own" = 1.0 + i, so 1.0 and 2.0. That equals the id only when the viewer hands
    // out ids 1 and 2, which the check below relies on.
    for (int i = 0; i < 2; ++i)
        ids.push_back(
            viewer.AddImageWindow(LwFloatMatrix(5, 4), {{"own", {1.0 + i}}}, {{"note", {"the user's"}}}));
    return ids;
}

void ExpectUsersImagesUntouched(standin::StandinViewer& viewer, const std::vector<std::int32_t>& ids)
{
    for (std::int32_t id : ids) {
        SCOPED_TRACE(id);
        const standin::Window w = viewer.GetWindow(id);
        EXPECT_EQ(w.caption, "");
        // The expected "own" is 1.0 * id, so the ids returned must be 1 and 2 for this to hold.
        EXPECT_EQ(w.keyDouble, (LwInfoValueMap{{"own", {1.0 * id}}}));
        EXPECT_EQ(w.keyString, (LwInfoStringMap{{"note", {"the user's"}}}));
        EXPECT_EQ(w.image.ColSize, 5);
        EXPECT_EQ(w.image.RowSize, 4);
    }
}

LwCluster SmallCluster()
{
    LwCluster c(2);
    // Structure 0 has the Fe emitter with O at 1.9 Å along +x, +y and -z, and another Fe at (2.6,
    // 2.6, 0).
    c[0] = {Atom("Fe", 0, 0, 0), Atom("O", 1.9, 0, 0), Atom("O", 0, 1.9, 0), Atom("O", 0, 0, -1.9),
            Atom("Fe", 2.6, 2.6, 0)};
    c[1] = {Atom("Fe", 0, 0, 0), Atom("O", -1.9, 0, 0), Atom("Fe", 0, 2.9, 1.0)};
    return c;
}

LwCluster LargeCluster()
{
    LwCluster c(1, LwStructure{Atom("Fe", 0, 0, 0)});
    // Atoms 1 to 2999 join the first Fe to make 3000; odd i is O, even i is Fe. For example, i = 1
    // gives O at (2.01, 0.5, 0.3).
    for (int i = 1; i < 3000; ++i)
        c[0].push_back(Atom(i % 2 ? "O" : "Fe", 2.0 + 0.01 * i, 0.5 * (i % 7), 0.3 * (i % 11)));
    return c;
}

bool SameImage(const LwFloatMatrix& a, const LwFloatMatrix& b)
{
    // Two empty images never compare equal. Each element is compared as 4 bytes.
    return a.ColSize == b.ColSize && a.RowSize == b.RowSize && a.ColBegin == b.ColBegin &&
           a.RowBegin == b.RowBegin && a.ElementCount() > 0 &&
           std::memcmp(a.Buffer(), b.Buffer(), 4 * static_cast<std::size_t>(a.ElementCount())) == 0;
}

std::unique_ptr<LwDocPattern> TabDocument(int tab)
{
    // Tabs 0 to 3 each pick their own projection, and every other index falls to the equidistant
    // cylindrical default, which is tab 4 as used by the tests.
    switch (tab) {
    case 0: {
        auto d = std::make_unique<LwDocPattern_AzimuthalEquidistant>();
        d->Resolution_deg_ = 1.0;
        return d;
    }
    case 1: {
        auto d = std::make_unique<LwDocPattern_Diana>();
        d->ViewAngle_deg_ = 60;
        d->ImageSize_ = 100;
        return d;
    }
    case 2: {
        auto d = std::make_unique<LwDocPattern_StereoProjection>();
        d->ViewAngle_deg_ = 90;
        d->ImageSize_ = 100;
        return d;
    }
    case 3: {
        auto d = std::make_unique<LwDocPattern_Orthographic>();
        d->ImageSize_ = 100;
        return d;
    }
    default: {
        auto d = std::make_unique<LwDocPattern_EquidistantCylindrical>();
        d->Resolution_deg_ = 1.0;
        return d;
    }
    }
}

LwFloatMatrix EngineImage(int tab, const LwCluster& cluster, double energy_eV)
{
    HologramCalculation calc;
    LoadAsfTable(calc.AsfTable, ReadDataFile("velmora_AtomicScatteringTable.csv"));
    HologramCalculation::LoadAtomicWeight(calc.AtomicWeights, ReadDataFile("AtomicWeight.txt"));
    // The global settings supply the element map and temperature, so ResetSettings in the fixture
    // decides them.
    const SimulationSettings& s = GetSimulationSettings();
    calc.ElementMap = s.Calculation_.ElementMap;
    calc.Temperature_K = s.Calculation_.Temperature_K;
    calc.SetPhotonEnergy_eV(energy_eV);
    std::unique_ptr<LwDocPattern> doc = TabDocument(tab);
    // Every record of the cluster is selected, matching the dialog with every structure checked.
    doc->SetRecordSelection(static_cast<int>(cluster.size()), true);
    doc->InitSphericalMap();
    calc.Run(*doc, cluster);
    // Only the first plane is taken, as floats, the form SameImage compares.
    return LwMatrixArithmetic().ToFloatMatrix(doc->Grid.Planes[0]);
}

QString WriteFile(const QTemporaryDir& folder, const QString& name, const char* text)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    // If the file cannot be opened, nothing is written, yet the path is still returned.
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

// The order follows the tab indices of TabDocument.
const char* const kProjectionNames[5] = {"AzimuthalEquidistant", "Gnomonic", "Stereographic", "Orthographic",
                                         "EquidistantCylindrical"};

}  // namespace velmoratest
