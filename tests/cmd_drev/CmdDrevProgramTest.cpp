// The cmd_drev program run as a user runs it: a temporary working folder,
// the built executable, its console output and exit code.

#include "core/LwBarnFile.h"
#include "core/LwDocData.h"
#include "physics/LwClusterDocument.h"
#include "physics/LwDocFinalState.h"
#include "physics/LwDocFluctuation.h"
#include "physics/LwDocScattering.h"
#include "physics/LwDocScatteringPhaseShift.h"
#include "pattern/LwSphericalMappingConvert.h"
#include "AddressSanitizerSkip.h"
#include "ReferenceConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <linux/fs.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
namespace CmdDrevProgramTestFile {

namespace fs = std::filesystem;

const char* const kUsage =
    "cmd_drev usage\n"
    "--Scattering Calculation ONLY\n"
    "cmd_drev -C <in_ClusterFileName> -F <in_EmittedWaveFileName> -P <in_PhaseShiftFileName>  -W "
    "<out_ScattereredWaveFileName> -MS <*Multiple scattering calcultion method: MULTI, SINGLE, SLOWMULTI>\n"
    "example: cmd_drev -C cluster.xml_cl -F emitter.xml_emt -P phaseshift.xml_ph -W scatteredwave.xml_sf\n"
    "Parameter -MS is optional. -MS: default is MULTI\n"
    "--Image Calculation ONLY\n"
    "cmd_drev -W <in_ScatteredWaveFileName> -T <FluctuationFileName> -I <out_PatternFileName.xml_img> -I0 "
    "<*out_I0_ImageFileName.xml_img> -R <*degree resolution: 1 or 0.5> -L <*LimitClusterSize(A)>  -M "
    "<*Mapping method: AE, EC>\n"
    "example: cmd_drev -W scatteredwave.xml_sf -I azmap.xml_img -R 0.5 -MFPE 3\n"
    "Parameters -I0, -R, -L -T -M -MFP are optional.\n R: default is 1degree\n L: default is no limit\n T: "
    "defalut is 0 K.\n"
    "-M: default is AE. AE: Azimuthal Equidistant map, EC: Equidistant cylindrical map\n"
    "-MFPE: Mean free path length(A). Effect is depends on the distance from emitter\n"
    "-MFPS: Mean free path length(A). Effect is depends on depth from surface\n"
    "-MFPES: Mean free path length(A). Effect is depends on the distance from emitter and depth from "
    "surface\n"
    "-LL <*Lower limit value(A)of cluster> for test\n"
    "--Scattering Calculation and Image calculation\n"
    "cmd_drev -C <in_ClusterFileName> -F <in_EmittedWaveFileName> -P <in_PhaseShiftFileName> -W "
    "<out_ScatteredWaveFileName> -I <out_PatternFileName.xml_img>\n"
    " All options are available\n"
    "example: cmd_drev -C cluster.xml_cl -F emitter.xml_emt -P phaseshift.xml_ph -W scatteredwave.xml_sf -I "
    "azmap.xml_img -R 0.5 \n";

struct ProgramRun
{
    int exitCode;
    std::string output;
};

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

class CmdDrevProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/cmd_drev_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `program` (the built cmd_drev unless given) in the test folder,
    // after the shell commands `setup` (limits, variables) when given.
    ProgramRun Execute(const std::vector<std::string>& args, const std::string& program = CMD_DREV_PATH,
                       const std::string& setup = "")
    {
        std::string command = "cd " + Quote(dir_.string()) + " && " + setup + Quote(program);
        for (const auto& a : args)
            command += " " + Quote(a);
        command += " 2>/dev/null";  // Qt debug output (the weight table) goes to stderr
        FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        const int status = pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1000, out};
    }

    // A copy of the program with its weight table in the test folder,
    // where another user may reach it whatever the permissions of the
    // build folder's parents.
    std::string ProgramAnyUserReaches() const
    {
        const fs::path program = dir_ / "program";
        fs::create_directory(program);
        fs::copy_file(CMD_DREV_PATH, program / "cmd_drev");
        fs::copy_file(fs::path(CMD_DREV_PATH).parent_path() / "AtomicWeight.txt",
                      program / "AtomicWeight.txt");
        return (program / "cmd_drev").string();
    }

    std::string Example(const std::string& file) const
    {
        return std::string(LW_SOURCE_DIR) + "/examples/copper/" + file;
    }

    fs::path dir_;
};

// cmd_drev returns -1 on failure, which the shell sees as 255.
constexpr int kFailure = 255;

std::string LastLine(const std::string& out)
{
    std::string s = out;
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    const size_t p = s.rfind('\n');
    return p == std::string::npos ? s : s.substr(p + 1);
}

// Writes a document through its own serializer.
template <class Body>
void WriteDocument(const fs::path& file, Body body)
{
    LwBarnFile barn(file.string(), "w");
    body(barn);
    barn.Save();
}

// A copper dimer on the z axis (the emitter at the origin, the other atom
// dAngstrom above it), one s wave of ek eV with c00 = 1, and the copper phase
// shifts (degrees, l = 0, 1, ...) at that energy: the documents
// <prefix>.xml_cl, <prefix>.xml_emt and <prefix>.xml_ph, in the text forms.
void WriteDimerInputs(const fs::path& dir, const std::string& prefix, double ek, double dAngstrom,
                      const std::vector<double>& shiftsDeg)
{
    LwStructure structure(2);
    for (LwClusterAtom& atom : structure)
        atom.Name_ = atom.Atom_ = "Cu";
    LwLDoubleMatrix position(3);
    position[0] = 0;
    position[1] = 0;
    position[2] = dAngstrom;
    structure[1].SetPositionAngstrom(position);
    LwCluster cluster{structure};
    WriteDocument(dir / (prefix + ".xml_cl"),
                  [&](LwBarnXml& doc) { LoadSaveCrystalStructureData(cluster, doc, false); });

    LwDocFinalState emitted;
    LwEmitterEntry wave;
    wave.Ek = ek;
    wave.coeff.SetSizeZero(1);
    wave.coeff(0, 0) = LComplex(1, 0);
    emitted.ListEmitter.push_back(wave);
    WriteDocument(dir / (prefix + ".xml_emt"), [&](LwBarnXml& doc) { emitted.LoadSave(doc); });

    LwDocScatteringPhaseShift shifts;
    LwPhaseShiftEntry entry;
    entry.Ek_eV = ek;
    entry.AtomName = entry.AtomElement = "Cu";
    entry.PhaseShiftValue.Create(static_cast<int>(shiftsDeg.size()));
    for (std::size_t l = 0; l < shiftsDeg.size(); ++l)
        entry.PhaseShiftValue[static_cast<int>(l)] = shiftsDeg[l];
    shifts.ListScatteringPhaseShift.push_back(entry);
    WriteDocument(dir / (prefix + ".xml_ph"), [&](LwBarnXml& doc) { shifts.LoadSave(doc); });
}

TEST_F(CmdDrevProgramTest, UsageWithoutArgumentsOrWithH)
{
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"-H"},
                             std::vector<std::string>{"-C", "x.xml_cl", "-H"}}) {
        const ProgramRun r = Execute(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, kUsage);
    }
}

TEST_F(CmdDrevProgramTest, NoStepStillLoadsWeightsAndTimes)
{
    const ProgramRun r = Execute({"-R", "2"});
    EXPECT_EQ(r.exitCode, 0);
    // The time is the difference of two clock readings in whole seconds: 1
    // when the run spans the turn of a second.
    const std::string finished = "anglar_resolution 2\nFinished: Calcuation time(s)= ";
    ASSERT_EQ(r.output.substr(0, finished.size()), finished) << r.output;
    const std::string seconds = r.output.substr(finished.size());
    EXPECT_TRUE(seconds == "0\n" || seconds == "1\n") << r.output;
}

TEST_F(CmdDrevProgramTest, AtomicWeightsAreLookedForBesideTheProgram)
{
    // A copy of the program without the table beside it.
    const fs::path copy = dir_ / "cmd_drev";
    fs::copy_file(CMD_DREV_PATH, copy);
    const ProgramRun r = Execute({"-R", "1"}, copy.string());
    EXPECT_EQ(r.exitCode, kFailure);
    EXPECT_NE(r.output.find("Error: FILE CANNOT OPEN:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("AtomicWeight.txt"), std::string::npos) << r.output;
}

TEST_F(CmdDrevProgramTest, ErrorsBeforeAnyCalculation)
{
    const struct
    {
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {{"-M", "XY"}, "Error: Mapping method is not correct."},
        {{"-MS", "DOUBLE"}, "Error: Multiple scattering calculation method is not correct."},
        {{"-C", "missing.xml_cl", "-I", "no/such/dir/image.xml_img"},
         "Error: File Cannot Write no/such/dir/image.xml_img (No such file or directory)"},
        {{"-C", "cluster.XYZ"}, "Error: Cannot load cluster file. Please use .xyz or .xml_cl: cluster.XYZ"},
        {{"-C", "missing.xml_cl"}, "Error: missing.xml_cl: Cannot File Open"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const ProgramRun r = Execute(row.args);
        EXPECT_EQ(r.exitCode, kFailure);
        EXPECT_EQ(LastLine(r.output), row.message) << r.output;
        // The cluster is never read when an output cannot be written.
        EXPECT_EQ(r.output.find("loaded cluster"), std::string::npos);
    }
}

// The XYZ reader's refusal of two lines is printed as those two lines, its
// quotes as they are; only the file name is quoted, when it holds a line
// break.
TEST_F(CmdDrevProgramTest, TheXyzRefusalOfTwoLinesIsPrintedAsItIs)
{
    const std::string refusal = "Error: title should include :Properties=\"species:S:1:pos:R:3:Uiso:R:1\"\n"
                                "see the extended XYZ format: https://github.com/libAtoms/extxyz: ";
    for (const auto& [file, named] : {std::pair<std::string, std::string>{"five.xyz", "five.xyz"},
                                      {"five\nfields.xyz", "\"five\\nfields.xyz\""}}) {
        SCOPED_TRACE(named);
        std::ofstream(dir_ / file) << "2\nCu dimer\nCu 0 0 0 0.01\nCu 0 0 2.55 0.01\n";
        const ProgramRun r = Execute({"-C", file});
        EXPECT_EQ(r.exitCode, kFailure);
        const std::string expected = refusal + named + "\n";
        ASSERT_GE(r.output.size(), expected.size()) << r.output;
        EXPECT_EQ(r.output.substr(r.output.size() - expected.size()), expected) << r.output;
    }
}

// A library text that carries its own "Error: " is printed with it once: an
// iron atom that the copper phase shifts do not cover fails the scattering
// step with the text "Error: There is no phase shift data".
TEST_F(CmdDrevProgramTest, AnErrorTextIsPrefixedOnce)
{
    WriteDimerInputs(dir_, "cu", 500, 2.5, {40, 20});
    std::ofstream(dir_ / "fe.xyz") << "2\ncopper and iron\nCu 0 0 0\nFe 0 0 2.5\n";
    const ProgramRun r =
        Execute({"-C", "fe.xyz", "-F", "cu.xml_emt", "-P", "cu.xml_ph", "-W", "fe.xml_sf", "-MS", "SINGLE"});
    EXPECT_EQ(r.exitCode, kFailure);
    EXPECT_EQ(LastLine(r.output), "Error: There is no phase shift data") << r.output;
    EXPECT_EQ(r.output.find("Error: Error:"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "fe.xml_sf"));
}

TEST_F(CmdDrevProgramTest, AFailedRunLeavesExistingOutputsAlone)
{
    std::ofstream(dir_ / "old.xml_sf") << "old contents";
    const ProgramRun r =
        Execute({"-C", "missing.xml_cl", "-W", "old.xml_sf", "-I", "img.xml_img", "-I0", "i0.xml_img"});
    EXPECT_EQ(r.exitCode, kFailure);
    // The outputs the run had created are removed again; the old one stays.
    EXPECT_FALSE(fs::exists(dir_ / "img.xml_img"));
    EXPECT_FALSE(fs::exists(dir_ / "i0.xml_img"));
    EXPECT_EQ(fs::file_size(dir_ / "old.xml_sf"), 12u);
    // "-I0" without "-I" neither checks nor writes the I0 file.
    const ProgramRun noPattern = Execute({"-I0", "only.xml_img"});
    EXPECT_EQ(noPattern.exitCode, 0);
    EXPECT_FALSE(fs::exists(dir_ / "only.xml_img"));
}

TEST_F(CmdDrevProgramTest, OutputsThatNameAnInputAreRefused)
{
    std::ofstream(dir_ / "c.xml_cl") << "<lw_crystal_structure_data></lw_crystal_structure_data>";
    const struct
    {
        std::vector<std::string> args;
        const char* output;
    } rows[] = {
        {{"-C", "c.xml_cl", "-W", "c.xml_cl"}, "c.xml_cl"},
        {{"-C", "c.xml_cl", "-W", "./c.xml_cl"}, "./c.xml_cl"},
        {{"-W", "w.xml_sf", "-I", "w.xml_sf"}, "w.xml_sf"},
        {{"-T", "t.xml_flu", "-I", "x.xml_img", "-I0", "t.xml_flu"}, "t.xml_flu"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.output);
        const ProgramRun r = Execute(row.args);
        EXPECT_EQ(r.exitCode, kFailure);
        EXPECT_EQ(LastLine(r.output), std::string("Error: Output file is also an input file: ") + row.output);
    }
    EXPECT_GT(fs::file_size(dir_ / "c.xml_cl"), 0u);
}

TEST_F(CmdDrevProgramTest, FoundThroughPathItStillFindsItsWeights)
{
    const std::string folder = fs::path(CMD_DREV_PATH).parent_path().string();
    const std::string command = "cd " + Quote(dir_.string()) + " && PATH=" + Quote(folder) +
                                ":\"$PATH\" cmd_drev -R 1 >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

LwFloatMatrix ReadImage(const fs::path& file)
{
    LwBarnFile barn(file.string(), "r");
    LwDocData doc;
    EXPECT_TRUE(doc.Serialize(barn));
    EXPECT_EQ(doc.Images.size(), 1u);
    EXPECT_EQ(doc.InfoString["__SphereProjection.Name"].size(), 1u);
    return doc.Images.begin()->second;
}

// Largest pixel difference relative to the largest pixel; infinite for
// images of different shapes.
double ImageDifference(const LwFloatMatrix& a, const LwFloatMatrix& b)
{
    if (a.ColSize != b.ColSize || a.RowSize != b.RowSize)
        return INFINITY;
    double diff = 0, peak = 0;
    for (LwLong i = 0; i < a.ElementCount(); ++i) {
        diff = std::max(diff, double(std::fabs(a.Buffer()[i] - b.Buffer()[i])));
        peak = std::max(peak, double(std::fabs(a.Buffer()[i])));
    }
    return diff / peak;
}

TEST_F(CmdDrevProgramTest, CopperExampleWithEveryMethod)
{
    const std::vector<std::string> inputs = {
        "-C", Example("cluster.xml_cl"),    "-F", Example("emitter.xml_emt"),
        "-P", Example("phaseshift.xml_ph"), "-T", Example("fluctuation.xml_flu")};
    for (const char* method : {"SINGLE", "MULTI", "SLOWMULTI"}) {
        SCOPED_TRACE(method);
        std::vector<std::string> args = inputs;
        args.insert(args.end(), {"-MS", method, "-W", "wave.xml_sf", "-I", "both.xml_img", "-I0",
                                 "i0.xml_img", "-R", "2"});
        const ProgramRun both = Execute(args);
        ASSERT_EQ(both.exitCode, 0) << both.output;
        EXPECT_EQ(both.output.find("Loading scattering wave"), std::string::npos);
        EXPECT_NE(both.output.find("Scattering data =1\n"), std::string::npos);

        LwBarnFile sf((dir_ / "wave.xml_sf").string(), "r");
        LwDocScattering scattering;
        ASSERT_TRUE(scattering.LoadSave(sf));
        ASSERT_EQ(scattering.ListScatteringData.size(), 1u);
        EXPECT_EQ(scattering.ListScatteringData[0].ListScatterer.Sources().size(), 43u);

        // The pattern step alone, on the saved scattered wave, gives the same image.
        const ProgramRun alone = Execute(
            {"-W", "wave.xml_sf", "-T", Example("fluctuation.xml_flu"), "-I", "alone.xml_img", "-R", "2"});
        ASSERT_EQ(alone.exitCode, 0) << alone.output;
        EXPECT_NE(alone.output.find("Loading scattering wave\n"), std::string::npos);
        const LwFloatMatrix image = ReadImage(dir_ / "both.xml_img");
        EXPECT_EQ(image.ColSize, 91);
        EXPECT_EQ(image.RowSize, 91);
        // The scattered-wave document stores the atom positions as six-digit
        // text, so the pattern of the saved wave may differ in the last bits
        // of the amplitudes: visible only where the pattern is ~1e-32.
        EXPECT_LT(ImageDifference(image, ReadImage(dir_ / "alone.xml_img")), 1e-7);
        // The I0 image is the p wave alone: 3 cos^2(theta) / (4 pi) at the centre.
        const LwFloatMatrix i0 = ReadImage(dir_ / "i0.xml_img");
        EXPECT_NEAR(i0(45, 45), 3 / (4 * M_PI), 1e-6);
        EXPECT_GT(ImageDifference(image, i0), 0.1);
    }
}

TEST_F(CmdDrevProgramTest, TwoAtomSingleScatteringMatchesTheAnalyticPattern)
{
    // An s-wave emitter at the origin and one s-wave scatterer at distance d
    // on the z axis, no vibration, no mean free path. In the far field the
    // direct wave is c00 Y00 and the singly scattered wave adds
    // f0 e^{ikd(1 - cos theta)} / d with f0 = (e^{2 i delta0} - 1) / (2ik),
    // so the pattern is |c00|^2 / (4 pi) |1 + f0 e^{ikd(1 - cos theta)} / d|^2.
    const double ek = 500.0, dAngstrom = 2.5, delta0 = 0.7;
    WriteDimerInputs(dir_, "two", ek, dAngstrom, {delta0 * 180 / M_PI});
    LwDocFluctuation still;  // 0 K, no thermal model
    WriteDocument(dir_ / "still.xml_flu", [&](LwBarnXml& doc) { still.LoadSave(doc); });

    const ProgramRun r =
        Execute({"-C", "two.xml_cl", "-F", "two.xml_emt", "-P", "two.xml_ph", "-T", "still.xml_flu", "-MS",
                 "SINGLE", "-W", "two.xml_sf", "-I", "two.xml_img", "-R", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const LwFloatMatrix image = ReadImage(dir_ / "two.xml_img");
    ASSERT_EQ(image.ColSize, 91);

    // k from E = (hbar k)^2 / (2 m), with the suite's constants.
    const double k = Reference::ElectronWaveNumber_perm(ek);
    const double d = dAngstrom * Reference::Angstrom_m;
    const std::complex<double> i(0, 1);
    const std::complex<double> f0 = (std::exp(2.0 * i * delta0) - 1.0) / (2.0 * i * k);
    LwConvertAzimuthalEquidistantMap map;
    double worst = 0;
    int pixels = 0;
    for (int row = 0; row < 91; ++row)
        for (int col = 0; col < 91; ++col) {
            double x, y, z, w;
            if (!map.PixelToDirection(x, y, z, w, col, row, 91, 91))
                continue;
            const double expected = std::norm(1.0 + f0 * std::exp(i * k * d * (1 - z)) / d) / (4 * M_PI);
            worst = std::max(worst, std::fabs(image(col, row) - expected) / expected);
            ++pixels;
        }
    EXPECT_GT(pixels, 6000);
    // The run re-expands the wave numerically at EPS 0.01 (cmd_drev's
    // accuracy); the scattered wave is a fraction |f0|/d ~ 0.3 of the direct
    // one, so the pattern carries a fraction of that error.
    EXPECT_LT(worst, 1e-3) << "worst relative pixel error";
}

// The pattern-step options on one scattered wave of the copper example.
class CmdDrevPatternOptionsTest : public CmdDrevProgramTest
{
protected:
    void SetUp() override
    {
        CmdDrevProgramTest::SetUp();
        const ProgramRun r = Execute({"-C", Example("cluster.xml_cl"), "-F", Example("emitter.xml_emt"), "-P",
                                      Example("phaseshift.xml_ph"), "-MS", "SINGLE", "-W", "wave.xml_sf"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ASSERT_EQ(Execute(Pattern("plain.xml_img", {})).exitCode, 0);
    }
    // The scattering step alone (single scattering) into `wave`.
    std::vector<std::string> Scattering(const std::string& wave)
    {
        return {"-C",  Example("cluster.xml_cl"),
                "-F",  Example("emitter.xml_emt"),
                "-P",  Example("phaseshift.xml_ph"),
                "-MS", "SINGLE",
                "-W",  wave};
    }
    std::vector<std::string> Pattern(const std::string& image, std::vector<std::string> more)
    {
        std::vector<std::string> args = {"-W", "wave.xml_sf", "-T", Example("fluctuation.xml_flu"),
                                         "-I", image,         "-R", "2"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST_F(CmdDrevPatternOptionsTest, EveryOptionChangesTheImageAsAsked)
{
    const LwFloatMatrix plain = ReadImage(dir_ / "plain.xml_img");
    const struct
    {
        std::vector<std::string> more;
        const char* printed;
    } rows[] = {
        {{"-L", "3"}, ""},  // drops the atoms 3 A and farther
        {{"-LL", "2.6"}, ""},  // drops the nearest neighbours (2.56 A)
        {{"-MFPE", "5"}, "MeanFreePath=5e-10;By Emitter Distance \n"},
        {{"-MFPS", "5"}, "MeanFreePath=5e-10; By Depth from surface.\n"},
        {{"-MFPES", "5"}, "MeanFreePath=5e-10; By Emitter Distance and Depth from surface.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.more[0]);
        const ProgramRun r = Execute(Pattern("opt.xml_img", row.more));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.rfind(std::string("anglar_resolution 2\n") + row.printed, 0), 0u) << r.output;
        EXPECT_GT(ImageDifference(plain, ReadImage(dir_ / "opt.xml_img")), 1e-3);
    }
    // A file name with non-ASCII bytes is written under exactly those bytes.
    const std::string umlaut = "bild_\xC3\xA4.xml_img";
    ASSERT_EQ(Execute(Pattern(umlaut, {})).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir_ / umlaut));

    const ProgramRun ec = Execute(Pattern("ec.xml_img", {"-M", "EC"}));
    ASSERT_EQ(ec.exitCode, 0) << ec.output;
    LwBarnFile barn((dir_ / "ec.xml_img").string(), "r");
    LwDocData doc;
    ASSERT_TRUE(doc.Serialize(barn));
    EXPECT_EQ(doc.InfoString["__SphereProjection.Name"], std::vector<std::string>{"EquidistantCylindrical"});
    EXPECT_EQ(doc.Images.begin()->second.ColSize, 180);
    EXPECT_EQ(doc.Images.begin()->second.RowSize, 91);
}

// The memory check counts the stacks of the threads the calculation will
// start, which an address-space limit bounds though the threads fill little
// of them: 64 threads with stacks of 64 MB cannot start under a limit of
// 3 GB, one can, with the same small image.
TEST_F(CmdDrevPatternOptionsTest, TheMemoryCheckCountsTheThreadsToStart)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    // The refusal says what took the room, so that the user knows which
    // setting to lower: the threads' stacks alone (63 x 64 MB beyond the
    // limit), or the image beside the stacks (63 x 16 MB).
    const struct
    {
        const char* stack;
        std::vector<std::string> more;
        const char* starts;
        const char* ends;
    } rows[] = {
        {"64M", {}, "Error: The calculation's 64 threads (OMP_NUM_THREADS) need about ", " can be used here"},
        {"16M",
         {"-R", "0.1"},
         "Error: Illegal resolution: -R 0.1 gives an image of 1801 x 1801 pixels",
         " can be used here with 64 threads (OMP_NUM_THREADS)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stack);
        const std::string limit = std::string("ulimit -v 1300000 && OMP_STACKSIZE=") + row.stack + " ";
        const ProgramRun many =
            Execute(Pattern("many.xml_img", row.more), CMD_DREV_PATH, limit + "OMP_NUM_THREADS=64 ");
        EXPECT_EQ(many.exitCode, kFailure) << many.output;
        const std::string last = LastLine(many.output);
        EXPECT_EQ(last.rfind(row.starts, 0), 0u) << many.output;
        const std::string ends = row.ends;
        EXPECT_EQ(last.size() > ends.size() ? last.substr(last.size() - ends.size()) : last, ends);
        EXPECT_FALSE(fs::exists(dir_ / "many.xml_img"));
        const ProgramRun one =
            Execute(Pattern("one.xml_img", {}), CMD_DREV_PATH, limit + "OMP_NUM_THREADS=1 ");
        EXPECT_EQ(one.exitCode, 0) << one.output;
        EXPECT_LT(ImageDifference(ReadImage(dir_ / "plain.xml_img"), ReadImage(dir_ / "one.xml_img")), 1e-5);
    }
}

// The threads' malloc arenas (64 MB of address space each) are no need of
// the run: under an address-space limit that holds the small image and the
// threads' stacks, but not an arena for every thread, the run is held to
// fewer arenas and ends with its image.
TEST_F(CmdDrevPatternOptionsTest, ArenasDoNotCrowdOutARunThatFits)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    for (const char* threads : {"8", "16"}) {
        SCOPED_TRACE(threads);
        const ProgramRun r =
            Execute(Pattern("small.xml_img", {}), CMD_DREV_PATH,
                    std::string("ulimit -v 300000 && OMP_STACKSIZE=8M OMP_NUM_THREADS=") + threads + " ");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_LT(ImageDifference(ReadImage(dir_ / "plain.xml_img"), ReadImage(dir_ / "small.xml_img")),
                  1e-5);
    }
}

// A scattering step alone under an address-space limit that cannot hold
// the stacks and heaps of its threads is refused in words before it starts
// (libgomp would end the program without them), and its output is not left
// behind.
TEST_F(CmdDrevPatternOptionsTest, ThreadsThatDoNotFitAreRefusedInWords)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    const std::vector<std::string> scattering = Scattering("threads.xml_sf");
    const ProgramRun r = Execute(scattering, CMD_DREV_PATH, "ulimit -v 700000 && OMP_NUM_THREADS=200 ");
    EXPECT_EQ(r.exitCode, kFailure) << r.output;
    EXPECT_EQ(
        LastLine(r.output).rfind("Error: The calculation's 200 threads (OMP_NUM_THREADS) need about ", 0), 0u)
        << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "threads.xml_sf"));
    const ProgramRun one = Execute(scattering, CMD_DREV_PATH, "ulimit -v 700000 && OMP_NUM_THREADS=1 ");
    EXPECT_EQ(one.exitCode, 0) << one.output;
    // On one thread only the runtime's reserve can be missing: the refusal
    // names no thread count and no stack. The first limit, from 50 MB up in
    // 1 MB steps, under which the program gets as far as its checks.
    std::string refusal;
    for (long kilobytes = 50000; kilobytes < 120000 && refusal.empty(); kilobytes += 1000) {
        const ProgramRun r = Execute(scattering, CMD_DREV_PATH,
                                     "ulimit -v " + std::to_string(kilobytes) + " && OMP_NUM_THREADS=1 ");
        const std::string last = LastLine(r.output);
        if (r.exitCode == 127 || last.find("atomic weights") != std::string::npos)
            continue;
        refusal = last;
        EXPECT_EQ(r.exitCode, kFailure) << r.output;
    }
    EXPECT_EQ(refusal.rfind("Error: The calculation needs about ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(" of address space for the runtime; "), std::string::npos) << refusal;
}

// Just above the limit that the memory check refuses, a run has all but no
// heap left beside what the check granted: the OpenMP runtime's and the C
// library's own small allocations for the threads it starts must not end the
// program without a word of cmd_drev's. Every limit in the first megabyte
// above the refusal ends with the image or with an "Error:" line that says
// memory ran out, and a failed run leaves no image behind.
TEST_F(CmdDrevPatternOptionsTest, JustAboveTheRefusalARunEndsWithAnErrorLineOrItsImage)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    const auto run = [&](long kilobytes) {
        fs::remove(dir_ / "edge.xml_img");
        return Execute(Pattern("edge.xml_img", {}), CMD_DREV_PATH,
                       "ulimit -v " + std::to_string(kilobytes) + " && OMP_NUM_THREADS=64 ");
    };
    const auto refused = [&](const ProgramRun& r) {
        const std::string last = LastLine(r.output);
        // Below some 50 MB the program's libraries cannot even be loaded.
        return r.exitCode == 127 ||
               (r.exitCode == kFailure && (last.rfind("Error: Illegal resolution", 0) == 0 ||
                                           last.rfind("Error: The calculation's", 0) == 0));
    };
    long low = 40000, high = 8000000;
    ASSERT_TRUE(refused(run(low)));
    ASSERT_FALSE(refused(run(high)));
    while (high - low > 16) {
        const long middle = (low + high) / 2;
        (refused(run(middle)) ? low : high) = middle;
    }
    for (long above = 0; above <= 1024; above += 32) {
        SCOPED_TRACE("limit " + std::to_string(high + above) + " kB");
        const ProgramRun r = run(high + above);
        if (r.exitCode == 0) {
            EXPECT_TRUE(fs::exists(dir_ / "edge.xml_img"));
            continue;
        }
        EXPECT_EQ(r.exitCode, kFailure) << r.output;
        EXPECT_EQ(LastLine(r.output).rfind("Error: Memory ran out in ", 0), 0u) << r.output;
        EXPECT_FALSE(fs::exists(dir_ / "edge.xml_img"));
    }
}

// A run that a library ends outside the program's own error handling: the
// OpenMP runtime cannot start a thread whose stack is larger than any
// address space (and exits), which no check foresees without an
// address-space limit. The run still ends with an "Error:" line that names
// its step and the status of a failed run, and leaves no empty output.
TEST_F(CmdDrevPatternOptionsTest, ARunThatALibraryEndsSaysWhereAndLeavesNoOutput)
{
    const std::vector<std::string> scattering = Scattering("ended.xml_sf");
    const ProgramRun r = Execute(scattering, CMD_DREV_PATH, "OMP_NUM_THREADS=4 OMP_STACKSIZE=200000G ");
    EXPECT_EQ(r.exitCode, kFailure) << r.output;
    EXPECT_EQ(LastLine(r.output),
              "Error: The run ended in the scattering step and the save of ended.xml_sf without finishing: a "
              "library gave up (most often because memory ran out; its own message, if any, is above)")
        << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "ended.xml_sf"));
}

TEST_F(CmdDrevPatternOptionsTest, BadSettingsAndDocumentsAreErrors)
{
    std::ofstream(dir_ / "other.xml") << "<other_root><x>1</x></other_root>\n";
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {Pattern("bad.xml_img", {"-R", "0"}), "Error: Illegal resolution"},
        {Pattern("bad.xml_img", {"-R", "fine"}), "Error: Illegal resolution"},
        {Pattern("bad.xml_img", {"-MFPE", "-3"}), "Error: Mean free path must not be negative"},
        {{"-W", "wave.xml_sf", "-T", "other.xml", "-I", "bad.xml_img"},
         "Error: Not a fluctuation document (no \"DocFluctuation\" rack): other.xml"},
        {{"-W", "other.xml", "-T", Example("fluctuation.xml_flu"), "-I", "bad.xml_img"},
         "Error: Not a scattered-wave document (no \"DREV_ScatteringData\" rack): other.xml"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const ProgramRun r = Execute(row.args);
        EXPECT_EQ(r.exitCode, kFailure);
        // After a pattern-only load the line "Loaded.." has no line end.
        EXPECT_NE(LastLine(r.output).find(row.message), std::string::npos) << r.output;
    }
}
// A file size limit (ulimit -f) that the save of the image meets ends the
// run as a full disk would: its "Error:" line with the system's words, and
// neither the image nor a temporary file left.
TEST_F(CmdDrevPatternOptionsTest, AFileSizeLimitMetInTheSaveIsAWriteFailure)
{
    const ProgramRun r = Execute(Pattern("limited.xml_img", {}), CMD_DREV_PATH, "ulimit -f 4 && ");
    EXPECT_EQ(r.exitCode, kFailure) << r.output;
    EXPECT_EQ(LastLine(r.output), "Error: FILE CANNOT WRITE:limited.xml_img (File too large)") << r.output;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"plain.xml_img", "wave.xml_sf"}));
}

// ---------------------------------------------------------------------------
// Damaged and meaningless inputs: refused before any calculation, with the
// problem and the file named, and no file left behind or changed.

// A small valid run: two copper atoms 2.5 A apart, one s wave at 500 eV, the
// phase shifts of copper at that energy, 300 K with a Debye temperature.
// Written through the documents' own serializers in the text forms that the
// damage below edits.
void WriteSmallInputs(const fs::path& dir)
{
    WriteDimerInputs(dir, "c", 500, 2.5, {40, 20});
    fs::rename(dir / "c.xml_emt", dir / "e.xml_emt");
    fs::rename(dir / "c.xml_ph", dir / "p.xml_ph");
    std::ofstream(dir / "c.xyz") << "2\ntwo copper atoms\nCu 0 0 0\nCu 0 0 2.5\n";

    LwDocFluctuation thermal;
    thermal.Temperature_K_ = 300;
    thermal.DebyeElement_ = {"Cu"};
    thermal.DebyeTemperature_K_ = {343};
    thermal.IsUseUisoDebyeModel_ = true;
    WriteDocument(dir / "t.xml_flu", [&](LwBarnXml& doc) { thermal.LoadSave(doc); });
}

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Every file under `dir`: its name, size and a hash of its contents.
std::vector<std::string> Snapshot(const fs::path& dir)
{
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string text = ReadText(e.path());
        files.push_back(e.path().filename().string() + " " + std::to_string(text.size()) + " " +
                        std::to_string(std::hash<std::string>()(text)));
    }
    std::sort(files.begin(), files.end());
    return files;
}

class CmdDrevRefusalsTest : public CmdDrevProgramTest
{
protected:
    void SetUp() override
    {
        CmdDrevProgramTest::SetUp();
        WriteSmallInputs(dir_);
        // The scattered wave of the small run, for the pattern-only rows.
        const ProgramRun r = Execute(
            {"-C", "c.xml_cl", "-F", "e.xml_emt", "-P", "p.xml_ph", "-W", "w.xml_sf", "-MS", "SINGLE"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        for (const char* name : {"c.xml_cl", "c.xyz", "e.xml_emt", "p.xml_ph", "t.xml_flu", "w.xml_sf"})
            valid_.emplace_back(name, ReadText(dir_ / name));
    }

    // Restores the valid inputs and an old image that a run may replace only
    // on success.
    void Reset()
    {
        for (const auto& e : fs::directory_iterator(dir_))
            fs::remove_all(e.path());
        for (const auto& [name, text] : valid_)
            WriteText(dir_ / name, text);
        WriteText(dir_ / "old.xml_img", "old image");
    }

    std::vector<std::pair<std::string, std::string>> valid_;
};

// Both steps: new scattered-wave and I0 files, an existing pattern image.
const std::vector<std::string> kBothSteps = {"-C",  "c.xml_cl",       "-F", "e.xml_emt",  "-P", "p.xml_ph",
                                             "-T",  "t.xml_flu",      "-W", "new.xml_sf", "-I", "old.xml_img",
                                             "-I0", "new_i0.xml_img", "-R", "2"};
// The pattern step alone on the scattered wave w.xml_sf.
const std::vector<std::string> kPatternStep = {
    "-W", "w.xml_sf", "-T", "t.xml_flu", "-I", "old.xml_img", "-I0", "new_i0.xml_img", "-R", "2"};

struct Damage
{
    const char* file = "";  // input to damage ("" none)
    const char* marker = "";  // every occurrence of this text in it ...
    const char* with = nullptr;  // ... replaced by this, or (null) the text cut right after the first
    // Or a change made through the document's own serializer.
    void (*edit)(const fs::path& file) = nullptr;
};

// A NaN coefficient of the scattering atom (base64 doubles carry it exactly).
void NanCoefficient(const fs::path& file)
{
    LwDocScattering doc;
    {
        LwBarnFile in(file.string(), "r");
        ASSERT_TRUE(doc.LoadSave(in));
    }
    doc.ListScatteringData[0].NextListScatterer.Sources()[1].Outgoing()[0] = LComplex(NAN, 0);
    doc.ListScatteringData[0].ListScatterer = doc.ListScatteringData[0].NextListScatterer;
    LwBarnFile out(file.string(), "w");
    doc.LoadSave(out);
    out.Save();
}

// Damages the input `damage` names in `folder`, if any.
void Apply(const Damage& damage, const fs::path& folder)
{
    const fs::path file = folder / damage.file;
    if (damage.edit) {
        damage.edit(file);
    } else if (*damage.file) {
        std::string text = ReadText(file);
        const std::string marker = damage.marker;
        size_t at = text.find(marker);
        ASSERT_NE(at, std::string::npos) << "marker not in " << damage.file;
        if (!damage.with)
            text.resize(at + marker.size());
        for (; damage.with && at != std::string::npos; at = text.find(marker, at + 1))
            text.replace(at, marker.size(), damage.with);
        WriteText(file, text);
    }
}

struct RefusalRow
{
    const char* fault;
    Damage damage;
    std::vector<std::string> args;  // kBothSteps or kPatternStep ...
    std::vector<std::string> more;  // ... followed by these (a later option wins)
    const char* problem;  // in the error line
    const char* named;  // the file (or option) the error line names
};

TEST_F(CmdDrevRefusalsTest, DamagedOrMeaninglessInputStopsTheRunBeforeAnyCalculation)
{
    const RefusalRow rows[] = {
        // Documents cut short.
        {"cluster cut inside an atom",
         {"c.xml_cl", "<z>2"},
         kBothSteps,
         {},
         "Document is cut short (\"z\" is not closed)",
         "c.xml_cl"},
        {"cluster cut after its first atom",
         {"c.xml_cl", "</i>"},
         kBothSteps,
         {},
         "Document is cut short (\"atoms\" is not closed)",
         "c.xml_cl"},
        {"emitted wave cut inside its coefficients",
         {"e.xml_emt", "<r>"},
         kBothSteps,
         {},
         "Document is cut short (\"r\" is not closed)",
         "e.xml_emt"},
        {"XYZ cluster cut short",
         {"c.xyz", "Cu 0 0 2.5\n", ""},
         kBothSteps,
         {"-C", "c.xyz"},
         "Document is cut short (structure 1 declares 2 atoms and holds 1)",
         "c.xyz"},
        {"scattered wave cut short",
         {"w.xml_sf", "<atom_list>"},
         kPatternStep,
         {},
         "Document is cut short",
         "w.xml_sf"},
        {"phase shifts cut inside a tag",
         {"p.xml_ph", "<Ek_e"},
         kBothSteps,
         {},
         "Illigal Tag Structure",
         "p.xml_ph"},
        // Values that are not finite or impossible.
        {"NaN phase shift",
         {"p.xml_ph", "4.000000e+01", "nan"},
         kBothSteps,
         {},
         "Phase-shift entry 1 (Cu): a phase shift is not a finite number",
         "p.xml_ph"},
        {"phase shifts at a negative energy",
         {"p.xml_ph", "<Ek_eV>500", "<Ek_eV>-500"},
         kBothSteps,
         {},
         "kinetic energy Ek_eV must be a finite number > 0",
         "p.xml_ph"},
        {"emitted wave at a negative energy",
         {"e.xml_emt", "<Ek>500", "<Ek>-500"},
         kBothSteps,
         {},
         "Emitted wave 1: kinetic energy Ek must be a finite number > 0",
         "e.xml_emt"},
        {"NaN coefficient in the scattered wave",
         {"w.xml_sf", "", nullptr, NanCoefficient},
         kPatternStep,
         {},
         "Scattered-wave record 1, source 2: a coefficient is not a finite number",
         "w.xml_sf"},
        {"scattered wave at a negative energy",
         {"w.xml_sf", "<Ek_eV>500", "<Ek_eV>-500"},
         kPatternStep,
         {},
         "Scattered-wave record 1: kinetic energy Ek_eV must be a finite number > 0",
         "w.xml_sf"},
        {"scattered-wave source at 1e308 m",
         {"w.xml_sf", "<z>2.5e-10", "<z>1e308"},
         kPatternStep,
         {},
         "coordinates must be finite and within",
         "w.xml_sf"},
        {"cluster atom at 1e308 Angstrom",
         {"c.xml_cl", "<z>2.5", "<z>1e308"},
         kBothSteps,
         {},
         "Structure 1, atom 2 (Cu): coordinates must be finite",
         "c.xml_cl"},
        {"cluster position typed with a letter O",
         {"c.xml_cl", "<z>2.5", "<z>2.O5"},
         kBothSteps,
         {},
         "Structure 1, atom 2 (Cu), z: \"2.O5\" is not a number",
         "c.xml_cl"},
        {"cluster position nan",
         {"c.xml_cl", "<z>2.5", "<z>nan"},
         kBothSteps,
         {},
         "Structure 1, atom 2 (Cu), z: \"nan\" is not a finite number",
         "c.xml_cl"},
        {"emitted-wave energy typed with a letter O",
         {"e.xml_emt", "<Ek>500", "<Ek>5O0"},
         kBothSteps,
         {},
         "Emitted wave 1: Ek: \"5O0\" is not a number",
         "e.xml_emt"},
        {"emitted-wave coefficient with a decimal comma",
         {"e.xml_emt", "<r>1</r>", "<r>1,0</r>"},
         kBothSteps,
         {},
         "Emitted wave 1: Coefficient array \"coeff\", l 0, m 0, r: \"1,0\" is not a number (the decimal "
         "separator is a point)",
         "e.xml_emt"},
        {"phase-shift energy with its unit",
         {"p.xml_ph", "<Ek_eV>500", "<Ek_eV>500eV"},
         kBothSteps,
         {},
         "Phase-shift entry (Cu), Ek_eV: \"500eV\" is not a number",
         "p.xml_ph"},
        {"phase shift typed with a letter O",
         {"p.xml_ph", "4.000000e+01", "4.0O0000e+01"},
         kBothSteps,
         {},
         "Phase-shift entry (Cu), PhaseShiftValue, value 1: \"4.0O0000e+01\" is not a number",
         "p.xml_ph"},
        {"phase shift with a D exponent, which the matrix reader would cut",
         {"p.xml_ph", "4.000000e+01", "4.000000D+01"},
         kBothSteps,
         {},
         "Phase-shift entry (Cu), PhaseShiftValue, value 1: \"4.000000D+01\" is not a number",
         "p.xml_ph"},
        {"Debye switch typed with a capital",
         {"t.xml_flu", "<IsUseUisoDebyeModel_>true", "<IsUseUisoDebyeModel_>True"},
         kBothSteps,
         {},
         "IsUseUisoDebyeModel_: \"True\" is neither true nor false",
         "t.xml_flu"},
        {"plane-wave switch typed as a number",
         {"e.xml_emt", "<IsPlaneWave>false", "<IsPlaneWave>0"},
         kBothSteps,
         {},
         "Emitted wave 1: IsPlaneWave: \"0\" is neither true nor false",
         "e.xml_emt"},
        {"temperature left empty",
         {"t.xml_flu", "<Temperature_K_>300", "<Temperature_K_>"},
         kBothSteps,
         {},
         "Temperature_K_: \"\" is not a number",
         "t.xml_flu"},
        {"Debye temperature with a decimal comma",
         {"t.xml_flu", "<i>343", "<i>343,5"},
         kPatternStep,
         {},
         "Debye temperature 1 in DebyeTemperature_K_: \"343,5\" is not a number (the decimal separator is a "
         "point)",
         "t.xml_flu"},
        {"negative temperature",
         {"t.xml_flu", "<Temperature_K_>300", "<Temperature_K_>-300"},
         kBothSteps,
         {},
         "Temperature_K_ must be a finite number >= 0",
         "t.xml_flu"},
        {"Debye temperature 0",
         {"t.xml_flu", "<i>343", "<i>0"},
         kPatternStep,
         {},
         "Debye temperature 1 (Cu) must be a finite number > 0",
         "t.xml_flu"},
        {"Debye model without copper's Debye temperature, both steps",
         {"t.xml_flu", "<r>Cu", "<r>Ag"},
         kBothSteps,
         {},
         "SetDebyeModel():Atomic Number is not defined",
         "t.xml_flu"},
        {"Debye model without copper's Debye temperature, pattern step",
         {"t.xml_flu", "<r>Cu", "<r>Ag"},
         kPatternStep,
         {},
         "SetDebyeModel():Atomic Number is not defined",
         "t.xml_flu"},
        {"Size_l larger than the coefficients",
         {"e.xml_emt", "<Size_l>1", "<Size_l>2"},
         kBothSteps,
         {},
         "Coefficient array \"coeff\": Size_l 2 but the \"Value\" rack holds 1 \"l\" racks",
         "e.xml_emt"},
        // Sizes that would allocate gigabytes before the data are looked at.
        {"emitted wave of 80 bytes declaring 12000 l values",
         {},
         kBothSteps,
         {"-F", LW_SOURCE_DIR "/tests/physics/data/emitted_wave_size_l_12000.xml_emt"},
         "Coefficient array \"coeff\": Size_l 12000 is not a number of l values from 0 to 1000",
         "emitted_wave_size_l_12000.xml_emt"},
        {"emitted wave of 24 entries declaring 1000 l values each and holding none",
         {},
         kBothSteps,
         {"-F", LW_SOURCE_DIR "/tests/physics/data/emitted_wave_entries_without_data.xml_emt"},
         "Emitted wave 1: Coefficient array \"coeff\": Size_l 1000 but no coefficients",
         "emitted_wave_entries_without_data.xml_emt"},
        {"emitted wave declaring the largest 32-bit size",
         {"e.xml_emt", "<Size_l>1", "<Size_l>2147483647"},
         kBothSteps,
         {},
         "Size_l 2147483647 is not a number of l values from 0 to 1000",
         "e.xml_emt"},
        {"scattered wave declaring 1000001 l values or more",
         {"w.xml_sf", "<Size_l>", "<Size_l>100000"},
         kPatternStep,
         {},
         "is not a number of l values from 0 to 1000",
         "w.xml_sf"},
        // Nothing to compute.
        {"emitter list tag misspelt",
         {"e.xml_emt", "<list_emitter>", "<list_emiter>"},
         kBothSteps,
         {},
         "Emitted-wave document holds no emitted wave",
         "e.xml_emt"},
        // Declared coefficients without their rack are missing, not zero:
        // refused as the entry is read.
        {"emitted wave without coefficients",
         {"e.xml_emt", "<Value>", "<Valeu>"},
         kBothSteps,
         {},
         "Emitted wave 1: Coefficient array \"coeff\": Size_l 1 but no coefficients",
         "e.xml_emt"},
        {"emitted wave with Size_l 0",
         {"e.xml_emt", "<Size_l>1", "<Size_l>0"},
         kBothSteps,
         {},
         "Emitted wave 1 has no coefficients",
         "e.xml_emt"},
        {"cluster without atoms",
         {"c.xml_cl", "<atoms>", "<atomz>"},
         kBothSteps,
         {},
         "Structure 1 has no atom",
         "c.xml_cl"},
        {"cluster without structures",
         {"c.xml_cl", "<list_structure>", "<list_structurez>"},
         kBothSteps,
         {},
         "Cluster is empity",
         "c.xml_cl"},
        {"scattered wave without records",
         {"w.xml_sf", "<ListScatteringData>", "<ListScatteringDatum>"},
         kPatternStep,
         {},
         "Scattered-wave document holds no record",
         "w.xml_sf"},
        {"phase shifts without entries",
         {"p.xml_ph", "<ListScatteringPhaseShift>", "<ListScatteringPhaseShifts>"},
         kBothSteps,
         {},
         "Phase-shift document holds no entry",
         "p.xml_ph"},
        // Settings of the pattern step, checked before the scattering step.
        {"resolution 0 in a combined run", {}, kBothSteps, {"-R", "0"}, "Illegal resolution", "0"},
        {"resolution that no memory holds", {}, kBothSteps, {"-R", "0.001"}, "needs about", "-R 0.001"},
        {"negative mean free path in a combined run",
         {},
         kBothSteps,
         {"-MFPE", "-3"},
         "Mean free path must not be negative",
         ""},
        {"negative cluster-size limit",
         {},
         kPatternStep,
         {"-L", "-1"},
         "Cluster-size limit -L must be a finite number >= 0",
         "-L"},
        {"missing fluctuation file in a combined run",
         {},
         kBothSteps,
         {"-T", "missing.xml_flu"},
         "Cannot File Open",
         "missing.xml_flu"},
        {"missing emitted-wave file",
         {},
         kBothSteps,
         {"-F", "missing.xml_emt"},
         "Cannot File Open",
         "missing.xml_emt"},
        // Outputs.
        {"pattern and I0 image in one file",
         {},
         kBothSteps,
         {"-I0", "old.xml_img"},
         "Two outputs name the same file",
         "old.xml_img"},
        {"pattern and I0 image in one file by another path",
         {},
         kPatternStep,
         {"-I0", "./old.xml_img"},
         "Two outputs name the same file",
         "./old.xml_img"},
        {"an output in a folder that does not exist",
         {},
         kBothSteps,
         {"-I0", "no/such/i0.xml_img"},
         "File Cannot Write",
         "no/such/i0.xml_img"},
    };
    for (const RefusalRow& row : rows) {
        SCOPED_TRACE(row.fault);
        Reset();
        ASSERT_NO_FATAL_FAILURE(Apply(row.damage, dir_));
        const auto before = Snapshot(dir_);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), row.more.begin(), row.more.end());

        const ProgramRun r = Execute(args);
        EXPECT_EQ(r.exitCode, kFailure) << r.output;
        const std::string line = LastLine(r.output);
        EXPECT_NE(line.find("Error: "), std::string::npos) << r.output;
        EXPECT_NE(line.find(row.problem), std::string::npos) << line;
        EXPECT_NE(line.find(row.named), std::string::npos) << line;
        // Refused before computing: neither step printed its start. (Each
        // refusal takes well under a second; the copper scattering step
        // alone takes tens of seconds, so the start line is the measure
        // that does not depend on the machine's load.)
        EXPECT_EQ(r.output.find("Calculation start"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Start pattern calculation"), std::string::npos) << r.output;
        // No output created, none changed, no temporary file left.
        EXPECT_EQ(Snapshot(dir_), before);
    }
}

// An input whose name holds a control character is named in the one-line
// error in double quotes, the character as its C escape, on every way an
// input is refused: missing, cut short, not the document asked for, values
// out of range, a thermal model it cannot serve, and the refusals of the
// readers themselves.
TEST_F(CmdDrevRefusalsTest, AnInputNameWithAControlCharacterIsQuotedInEveryRefusal)
{
    const struct
    {
        const char* fault;
        const char* option;
        const char* input;  // the valid input renamed, "" for a missing file
        const char* extension;
        Damage damage;  // done to `input` before it is renamed
        std::vector<std::string> args;  // kBothSteps or kPatternStep
        const char* problem;  // in the error line
    } rows[] = {
        {"missing cluster", "-C", "", "xml_cl", {}, kBothSteps, "Cannot File Open"},
        {"missing XYZ cluster", "-C", "", "xyz", {}, kBothSteps, "FILE CANNOT OPEN:"},
        {"missing emitted wave", "-F", "", "xml_emt", {}, kBothSteps, "Cannot File Open"},
        {"missing phase shifts", "-P", "", "xml_ph", {}, kBothSteps, "Cannot File Open"},
        {"missing fluctuation", "-T", "", "xml_flu", {}, kBothSteps, "Cannot File Open"},
        {"missing scattered wave", "-W", "", "xml_sf", {}, kPatternStep, "Cannot File Open"},
        {"cluster cut short",
         "-C",
         "c.xml_cl",
         "xml_cl",
         {"c.xml_cl", "<z>2"},
         kBothSteps,
         "Document is cut short"},
        {"XYZ cluster cut short",
         "-C",
         "c.xyz",
         "xyz",
         {"c.xyz", "Cu 0 0 2.5\n", ""},
         kBothSteps,
         "Document is cut short"},
        {"phase shifts cut inside a tag",
         "-P",
         "p.xml_ph",
         "xml_ph",
         {"p.xml_ph", "<Ek_e"},
         kBothSteps,
         "Illigal Tag Structure"},
        {"no phase-shift document",
         "-P",
         "p.xml_ph",
         "xml_ph",
         {"p.xml_ph", "PhaseShiftData", "PhaseShiftDatum"},
         kBothSteps,
         "Not a phase-shift document"},
        {"cluster without structures",
         "-C",
         "c.xml_cl",
         "xml_cl",
         {"c.xml_cl", "<list_structure>", "<list_structurez>"},
         kBothSteps,
         "Cluster is empity"},
        {"cluster atom at 1e308 Angstrom",
         "-C",
         "c.xml_cl",
         "xml_cl",
         {"c.xml_cl", "<z>2.5", "<z>1e308"},
         kBothSteps,
         "coordinates must be finite"},
        {"negative temperature",
         "-T",
         "t.xml_flu",
         "xml_flu",
         {"t.xml_flu", "<Temperature_K_>300", "<Temperature_K_>-300"},
         kBothSteps,
         "Temperature_K_ must be a finite number >= 0"},
        {"Debye model without copper",
         "-T",
         "t.xml_flu",
         "xml_flu",
         {"t.xml_flu", "<r>Cu", "<r>Ag"},
         kPatternStep,
         "SetDebyeModel():Atomic Number is not defined"},
        {"scattered wave at a negative energy",
         "-W",
         "w.xml_sf",
         "xml_sf",
         {"w.xml_sf", "<Ek_eV>500", "<Ek_eV>-500"},
         kPatternStep,
         "kinetic energy Ek_eV must be"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        Reset();
        ASSERT_NO_FATAL_FAILURE(Apply(row.damage, dir_));
        const std::string name = std::string("in\nput.") + row.extension;
        if (*row.input)
            fs::rename(dir_ / row.input, dir_ / name);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {row.option, name});
        const ProgramRun r = Execute(args);
        EXPECT_EQ(r.exitCode, kFailure) << r.output;
        const std::string line = LastLine(r.output);
        EXPECT_NE(line.find("Error: "), std::string::npos) << r.output;
        EXPECT_NE(line.find(row.problem), std::string::npos) << line;
        EXPECT_NE(line.find("\"in\\nput." + std::string(row.extension) + "\""), std::string::npos) << line;
        EXPECT_EQ(r.output.find("Start pattern calculation"), std::string::npos) << r.output;
    }
}

// Two outputs that lead to one file are refused before the run in whatever
// spelling, existing or not (a symbolic link whose target does not exist
// yet included): the later save would silently replace the earlier one.
TEST_F(CmdDrevRefusalsTest, TwoSpellingsOfOneOutputAreRefused)
{
    const std::string here = dir_.string();
    const std::string up = "../" + dir_.filename().string() + "/";
    const std::string kTwo = "Error: Two outputs name the same file: ";
    const std::string kInput = "Error: Output file is also an input file: ";
    const struct
    {
        std::vector<std::string> args;
        std::vector<std::string> more;
        std::string line;  // the error line, naming the later output
    } rows[] = {
        {kPatternStep, {"-I", "new.xml_img", "-I0", "./new.xml_img"}, kTwo + "./new.xml_img"},
        {kPatternStep, {"-I", "./new.xml_img", "-I0", "new.xml_img"}, kTwo + "new.xml_img"},
        {kPatternStep, {"-I", "new.xml_img", "-I0", up + "new.xml_img"}, kTwo + up + "new.xml_img"},
        {kPatternStep, {"-I", "new.xml_img", "-I0", here + "/new.xml_img"}, kTwo + here + "/new.xml_img"},
        {kPatternStep, {"-I", "new.xml_img", "-I0", "link/new.xml_img"}, kTwo + "link/new.xml_img"},
        {kPatternStep, {"-I", "sub/../new.xml_img", "-I0", "new.xml_img"}, kTwo + "new.xml_img"},
        {kPatternStep, {"-I", "link/old.xml_img", "-I0", up + "old.xml_img"}, kTwo + up + "old.xml_img"},
        // A symbolic link whose target the other output is to create.
        {kPatternStep, {"-I", "new.xml_img", "-I0", "alias.xml_img"}, kTwo + "alias.xml_img"},
        {kPatternStep, {"-I", "sub/alias.xml_img", "-I0", "./new.xml_img"}, kTwo + "./new.xml_img"},
        {kPatternStep, {"-I", "new.xml_img", "-I0", "link/chain.xml_img"}, kTwo + "link/chain.xml_img"},
        {kBothSteps,
         {"-W", "new.xml_sf", "-I", "new.xml_img", "-I0", "sub/../new.xml_img"},
         kTwo + "sub/../new.xml_img"},
        // With both steps the scattered wave is also the pattern step's
        // input.
        {kBothSteps, {"-W", "out.xml_sf", "-I", "./out.xml_sf"}, kInput + "./out.xml_sf"},
        {kBothSteps, {"-W", "link/out.xml_sf", "-I0", here + "/out.xml_sf"}, kInput + here + "/out.xml_sf"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        Reset();
        fs::create_directory(dir_ / "sub");
        fs::create_directory_symlink(dir_, dir_ / "link");
        fs::create_symlink("new.xml_img", dir_ / "alias.xml_img");
        fs::create_symlink("../new.xml_img", dir_ / "sub" / "alias.xml_img");
        fs::create_symlink("sub/alias.xml_img", dir_ / "chain.xml_img");
        const auto before = Snapshot(dir_);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), row.more.begin(), row.more.end());
        const ProgramRun r = Execute(args);
        EXPECT_EQ(r.exitCode, kFailure) << r.output;
        EXPECT_EQ(LastLine(r.output), row.line) << r.output;
        EXPECT_EQ(r.output.find("Calculation start"), std::string::npos) << r.output;
        EXPECT_EQ(Snapshot(dir_), before);
        EXPECT_EQ(ReadText(dir_ / "old.xml_img"), "old image");
    }
}

// A relative name that fits the system's limit (PATH_MAX) while its
// absolute form does not: two spellings of it still name one file, and an
// output and the scattered wave that the pattern step reads are compared
// the same way.
TEST_F(CmdDrevRefusalsTest, TwoSpellingsOfALongRelativeNameAreRefused)
{
    // 15 names of 254 characters and one of 243 below the test folder: the
    // outputs' relative names take 4,080 and 4,082 characters, their
    // absolute forms more than PATH_MAX (4,096).
    std::string deep;
    for (int i = 0; i < 15; ++i)
        deep += std::string(254, static_cast<char>('a' + i)) + "/";
    deep += std::string(243, 'z');
    const std::string image = deep + "/new.xml_img";
    ASSERT_GT(dir_.string().size() + 1 + image.size(), 4096u);
    const std::string kTwo = "Error: Two outputs name the same file: ";
    const std::string kInput = "Error: Output file is also an input file: ";
    const struct
    {
        std::vector<std::string> args;
        std::vector<std::string> more;
        std::string line;
    } rows[] = {
        {kPatternStep, {"-I", image, "-I0", "./" + image}, kTwo + "./" + image},
        {kBothSteps,
         {"-W", deep + "/new.xml_sf", "-I", "./" + deep + "/new.xml_sf"},
         kInput + "./" + deep + "/new.xml_sf"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line.substr(0, 60));
        Reset();
        // The shell's tools walk a folder tree deeper than PATH_MAX.
        ASSERT_EQ(std::system(("cd " + Quote(dir_.string()) + " && mkdir -p " + Quote(deep)).c_str()), 0);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), row.more.begin(), row.more.end());
        const ProgramRun r = Execute(args);
        const std::string leftInDeep =
            "cd " + Quote(dir_.string()) + " && cd " + Quote(deep) + " && test -z \"$(ls -A)\"";
        const bool nothingMade = std::system(leftInDeep.c_str()) == 0;
        ASSERT_EQ(
            std::system(("cd " + Quote(dir_.string()) + " && rm -rf " + Quote(deep.substr(0, 254))).c_str()),
            0);
        EXPECT_EQ(r.exitCode, kFailure) << r.output.substr(0, 2000);
        EXPECT_TRUE(LastLine(r.output) == row.line) << LastLine(r.output).substr(0, 200);
        EXPECT_EQ(r.output.find("Calculation start"), std::string::npos);
        EXPECT_TRUE(nothingMade);
    }
}

// The save writes a temporary file beside an output and renames it over the
// name: a folder that takes no new file (read-only), or a folder with the
// sticky bit holding another user's file, refuses the save although the old
// file itself is writable. Such a run is refused in words before it
// computes. Run as the unprivileged user "nobody", for whom the folders'
// rules hold (root may override them); the folders and files belong to
// root. The controls, a folder nobody may write and a sticky folder holding
// nobody's own file, run to their end.
TEST_F(CmdDrevRefusalsTest, AnOutputTheFolderCannotTakeIsRefusedBeforeTheRun)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the program as another user";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no setpriv (util-linux)";
    constexpr uid_t kNobody = 65534;
    const std::string asNobody = "exec setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const struct
    {
        const char* what;
        fs::perms folderMode;
        bool stickyBit;
        uid_t fileOwner;
        const char* reason;  // "" for a run that must finish
    } rows[] = {
        {"read-only folder", fs::perms(0555), false, 0, "Permission denied"},
        {"sticky folder, another user's file", fs::perms(0777), true, 0,
         "Operation not permitted: the folder has the sticky bit and the file belongs to another user"},
        {"writable folder", fs::perms(0777), false, 0, ""},
        {"sticky folder, the user's own file", fs::perms(0777), true, kNobody, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        fs::permissions(dir_, fs::perms(0755));
        const std::string program = ProgramAnyUserReaches();
        const fs::path folder = dir_ / "out";
        fs::create_directory(folder);
        WriteText(folder / "old.xml_img", "old image");
        fs::permissions(folder / "old.xml_img", fs::perms(0666));
        ASSERT_EQ(chown((folder / "old.xml_img").c_str(), row.fileOwner, row.fileOwner), 0);
        fs::permissions(folder, row.folderMode | (row.stickyBit ? fs::perms::sticky_bit : fs::perms::none));
        std::vector<std::string> args = kPatternStep;
        args[5] = "out/old.xml_img";  // -I
        args.erase(args.begin() + 6, args.begin() + 8);  // no -I0
        const ProgramRun r = Execute(args, program, asNobody);
        if (*row.reason == '\0') {
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_GT(fs::file_size(folder / "old.xml_img"), 100u);
        } else {
            EXPECT_EQ(r.exitCode, kFailure) << r.output;
            EXPECT_EQ(LastLine(r.output),
                      std::string("Error: File Cannot Write out/old.xml_img (") + row.reason + ")");
            EXPECT_EQ(r.output.find("Start pattern calculation"), std::string::npos) << r.output;
            EXPECT_EQ(ReadText(folder / "old.xml_img"), "old image");
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"old.xml_img"});
        fs::permissions(folder, fs::perms(0755));
    }
}

// A re-run into an existing output keeps the file's owner and group where
// the run may give them to the new version: root keeps a user's file that
// user's, a member of a group keeps the team's file the team's. What it
// cannot keep (the owner, for a user that is not root) it says before the
// calculation, in a line of its own.
TEST_F(CmdDrevRefusalsTest, AReplacedOutputKeepsItsOwnerAndGroupOrSaysSoFirst)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files of other users and to run as them";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no setpriv (util-linux)";
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kUsers = 100, kNogroup = 65534;
    const struct
    {
        const char* what;
        const char* setup;  // how the program is started
        uid_t owner;  // of the existing output, and its group and mode
        gid_t group;
        fs::perms mode;
        uid_t newOwner;  // of the saved output
        gid_t newGroup;
        const char* warning;  // "" for none
    } rows[] = {
        {"root re-runs into a user's file", "", kNobody, kNogroup, fs::perms(0640), kNobody, kNogroup, ""},
        {"a member re-runs into the team's file", "exec setpriv --reuid=65534 --regid=65534 --groups=100 ", 0,
         kUsers, fs::perms(0660), kNobody, kUsers,
         "Warning: the save of out/old.xml_img cannot keep its owner and group root:users: the saved file "
         "will "
         "belong to nobody:users (Operation not permitted)\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        fs::permissions(dir_, fs::perms(0755));
        const std::string program = ProgramAnyUserReaches();
        const fs::path folder = dir_ / "out";
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(0777));
        const fs::path output = folder / "old.xml_img";
        WriteText(output, "old image");
        ASSERT_EQ(chown(output.c_str(), row.owner, row.group), 0);
        fs::permissions(output, row.mode);
        std::vector<std::string> args = kPatternStep;
        args[5] = "out/old.xml_img";  // -I
        args.erase(args.begin() + 6, args.begin() + 8);  // no -I0
        const ProgramRun r = Execute(args, program, row.setup);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_GT(fs::file_size(output), 100u);
        struct stat info
        {};
        ASSERT_EQ(stat(output.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, row.newOwner);
        EXPECT_EQ(info.st_gid, row.newGroup);
        EXPECT_EQ(fs::status(output).permissions(), row.mode);
        // The warning comes before the inputs are read.
        const std::size_t at = r.output.find("Warning: ");
        if (*row.warning == '\0') {
            EXPECT_EQ(at, std::string::npos) << r.output;
        } else {
            ASSERT_NE(at, std::string::npos) << r.output;
            EXPECT_EQ(r.output.compare(at, std::strlen(row.warning), row.warning), 0) << r.output;
            EXPECT_LT(at, r.output.find("Fluctuation loaded")) << r.output;
        }
    }
}

// Runs the built cmd_drev in the test folder with nothing open but its
// standard input (/dev/null), output (read here) and error (/dev/null),
// under a limit of `limit` open files (ulimit -n).
ProgramRun ExecuteWithOpenFileLimit(const fs::path& dir, const std::vector<std::string>& args, int limit)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {-1000, "no pipe"};
    std::vector<std::string> words = {CMD_DREV_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        const rlimit files{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(ends[1], 1) < 0 || ::dup2(null, 2) < 0 ||
            ::chdir(dir.c_str()) != 0 || ::close_range(3, ~0U, 0) != 0 ||
            ::setrlimit(RLIMIT_NOFILE, &files) != 0)
            ::_exit(120);
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    ::close(ends[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1000, out};
}

// Under a limit on open files (ulimit -n) around what the saves need beside
// the outputs' files the run holds, a run either finishes or is refused at
// the start in words that say why, its outputs as they were: never does a
// save fail after the calculation.
TEST_F(CmdDrevRefusalsTest, ADescriptorLimitIsMetAtTheStartOrNotAtAll)
{
    const struct
    {
        const char* what;
        const std::vector<std::string>& args;
    } steps[] = {{"both steps", kBothSteps}, {"pattern step", kPatternStep}};
    for (const auto& step : steps) {
        int finished = 0, refused = 0;
        for (int limit = 6; limit <= 16; ++limit) {
            SCOPED_TRACE(std::string(step.what) + ", ulimit -n " + std::to_string(limit));
            Reset();
            const std::vector<std::string> before = Snapshot(dir_);
            const ProgramRun r = ExecuteWithOpenFileLimit(dir_, step.args, limit);
            if (r.exitCode == 0) {
                ++finished;
                EXPECT_EQ(LastLine(r.output).rfind("Finished: ", 0), 0u) << r.output;
                EXPECT_GT(fs::file_size(dir_ / "old.xml_img"), 100u);
                continue;
            }
            ++refused;
            EXPECT_EQ(r.exitCode, kFailure) << r.output;
            EXPECT_NE(LastLine(r.output).find("Too many open files"), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("Start pattern calculation"), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("Cluster loaded"), std::string::npos) << r.output;
            EXPECT_EQ(Snapshot(dir_), before);
        }
        EXPECT_GT(finished, 0) << step.what;
        EXPECT_GT(refused, 0) << step.what;
    }
}

// On a file system with few inodes (a small tmpfs), where the outputs'
// empty files and a save's temporary file compete for them, a run either
// finishes or is refused at the start in words that say why, its outputs as
// they were: never does a save fail after the calculation.
TEST_F(CmdDrevRefusalsTest, AnInodeLimitIsMetAtTheStartOrNotAtAll)
{
    if (geteuid() != 0 || std::system("unshare -m --propagation private true 2>/dev/null") != 0)
        GTEST_SKIP() << "needs root and a mount namespace (unshare -m), to mount a small file system";
    std::vector<std::string> args = kBothSteps;
    for (const std::size_t output : {9, 11, 13})  // -W, -I, -I0
        args[output] = "out/" + args[output];
    int finished = 0, refused = 0;
    for (int inodes = 2; inodes <= 8; ++inodes) {
        SCOPED_TRACE("nr_inodes=" + std::to_string(inodes));
        Reset();
        fs::create_directory(dir_ / "out");
        // In a mount namespace of the run's own, with the old image on the
        // small file system; its files are listed after the run, behind a
        // line of their own, with their sizes.
        const std::string setup =
            "exec unshare -m --propagation private sh -c 'mount -t tmpfs -o size=4m,nr_inodes=" +
            std::to_string(inodes) +
            " tmpfs out && printf \"old image\" > out/old.xml_img && \"$0\" \"$@\"; s=$?; echo \"--- out\"; "
            "for f in out/* out/.[!.]*; do [ -e \"$f\" ] && echo \"$f $(wc -c < \"$f\")\"; done; exit $s' ";
        const ProgramRun r = Execute(args, CMD_DREV_PATH, setup);
        const std::size_t marker = r.output.find("--- out\n");
        ASSERT_NE(marker, std::string::npos) << r.output;
        const std::string run = r.output.substr(0, marker);
        std::istringstream listing(r.output.substr(marker + 8));
        std::vector<std::string> files;
        std::map<std::string, long> sizes;
        std::string name;
        long size = 0;
        while (listing >> name >> size) {
            files.push_back(name);
            sizes[name] = size;
        }
        if (r.exitCode == 0) {
            ++finished;
            EXPECT_EQ(LastLine(run).rfind("Finished: ", 0), 0u) << run;
            EXPECT_EQ(files,
                      (std::vector<std::string>{"out/new.xml_sf", "out/new_i0.xml_img", "out/old.xml_img"}));
            for (const auto& [file, bytes] : sizes)
                EXPECT_GT(bytes, 100) << file;
            continue;
        }
        ++refused;
        EXPECT_EQ(r.exitCode, kFailure) << run;
        EXPECT_EQ(LastLine(run).rfind("Error: File Cannot Write out/", 0), 0u) << run;
        EXPECT_NE(LastLine(run).find("(No space left on device)"), std::string::npos) << run;
        EXPECT_EQ(run.find("Cluster loaded"), std::string::npos) << run;
        EXPECT_EQ(files, std::vector<std::string>{"out/old.xml_img"});
        EXPECT_EQ(sizes["out/old.xml_img"], 9);
    }
    EXPECT_GT(finished, 0);
    EXPECT_GT(refused, 0);
}

// Outputs a save's rename cannot replace are settled before the run: an
// append-only image (chattr +a), an image in an append-only folder (where
// nothing can be renamed or removed) and /dev/tty without a controlling
// terminal are refused in words that say why, and an image with a file
// bind-mounted on it (in a mount namespace of the run's own) is written in
// place.
TEST_F(CmdDrevRefusalsTest, AnOutputTheSaveCannotReplaceIsSettledAtTheStart)
{
    const std::string inItsOwnMounts = "exec unshare -m --propagation private sh -c 'mount --bind "
                                       "bound.xml_img old.xml_img && exec \"$0\" \"$@\"' ";
    const struct
    {
        const char* what;
        const char* i0;
        const char* setup;
        const char* refusal;  // "" for a run that must finish
    } rows[] = {
        {"append-only image", "new_i0.xml_img", "",
         "Error: File Cannot Write old.xml_img (Operation not permitted: the file is append-only "
         "(chattr +a), so it cannot be replaced)"},
        {"append-only folder", "new_i0.xml_img", "",
         "Error: File Cannot Write old.xml_img (Operation not permitted: the folder is append-only "
         "(chattr +a), so the save cannot rename its file into place)"},
        {"/dev/tty without a terminal", "/dev/tty", "exec setsid -w ",
         "Error: File Cannot Write /dev/tty (No such device or address)"},
        {"bind-mounted image", "new_i0.xml_img", inItsOwnMounts.c_str(), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        std::vector<std::string> args = kPatternStep;
        args[7] = row.i0;
        int flags = 0;
        const bool appendOnly = std::string(row.what).rfind("append-only", 0) == 0;
        const fs::path flagged = std::string(row.what) == "append-only folder" ? dir_ : dir_ / "old.xml_img";
        const int fd = ::open(flagged.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (appendOnly) {
            const bool kept = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
            int appendOnly = flags | FS_APPEND_FL;
            if (!kept || ::ioctl(fd, FS_IOC_SETFLAGS, &appendOnly) != 0) {
                ::close(fd);
                std::printf("skipped: %s needs root and a file system that keeps the flag\n", row.what);
                continue;
            }
        }
        if (std::string(row.what) == "bind-mounted image") {
            if (std::system("unshare -m --propagation private true 2>/dev/null") != 0) {
                ::close(fd);
                std::printf("skipped: %s needs a mount namespace (unshare -m)\n", row.what);
                continue;
            }
            WriteText(dir_ / "bound.xml_img", "handed in");
        }
        const std::vector<std::string> before = Snapshot(dir_);
        const ProgramRun r = Execute(args, CMD_DREV_PATH, row.setup);
        if (appendOnly)
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
        if (*row.refusal == '\0') {
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_GT(fs::file_size(dir_ / "bound.xml_img"), 100u);
            EXPECT_EQ(ReadText(dir_ / "old.xml_img"), "old image");
            EXPECT_EQ(Snapshot(dir_).size(), before.size() + 1);  // the new I0 image alone
        } else {
            EXPECT_EQ(r.exitCode, kFailure) << r.output;
            EXPECT_EQ(LastLine(r.output), row.refusal);
            EXPECT_EQ(r.output.find("Fluctuation loaded"), std::string::npos) << r.output;
            EXPECT_EQ(Snapshot(dir_), before);
        }
    }
}

// Standard output that is a file, named as the image through the links to
// the run's open files: the image goes into the log where the run's lines
// stand, after those printed before it and before "Finished"; what the log
// held stays, and no file is created or replaced. Appended to (>>),
// written anew (>), through /proc/self/fd/1, and a log whose name is gone
// (the image then stays in the open log, and no "(deleted)" file appears).
TEST_F(CmdDrevRefusalsTest, StandardOutputThatIsAFileTakesTheImageWhereItStands)
{
    std::vector<std::string> args = kPatternStep;
    args[5] = "image.xml_img";  // -I
    args.erase(args.begin() + 6, args.begin() + 8);  // no -I0
    Reset();
    const ProgramRun plain = Execute(args);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    const std::string image = ReadText(dir_ / "image.xml_img");
    const std::string lines = plain.output.substr(0, plain.output.rfind("Finished: "));
    ASSERT_GT(image.size(), 100u);
    const struct
    {
        const char* what;
        const char* name;  // -I
        const char* redirection;
        bool kept;  // the log's earlier lines stay
    } rows[] = {
        {">> log", "/dev/stdout", " >>log", true},
        {"> log", "/dev/stdout", " >log", false},
        {"/proc/self/fd/1", "/proc/self/fd/1", " >>log", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        WriteText(dir_ / "log", "earlier\n");
        args[5] = row.name;
        std::string command = "cd " + Quote(dir_.string()) + " && " + Quote(CMD_DREV_PATH);
        for (const auto& a : args)
            command += " " + Quote(a);
        const int status = std::system((command + row.redirection + " 2>/dev/null").c_str());
        EXPECT_EQ(status, 0);
        const std::string log = ReadText(dir_ / "log");
        const std::string start = (row.kept ? "earlier\n" : "") + lines + image;
        EXPECT_EQ(log.substr(0, start.size()), start);
        EXPECT_EQ(log.substr(std::min(start.size(), log.size())).rfind("Finished: ", 0), 0u);
        EXPECT_EQ(log.back(), '\n');
        EXPECT_FALSE(fs::exists(dir_ / "image.xml_img"));
    }
    // A log whose name is gone: the image goes to the open file, and no file
    // is made under the name the link now shows.
    Reset();
    args[5] = "/dev/stdout";
    std::string command =
        "cd " + Quote(dir_.string()) + " && exec 3>log 1>&3 && rm log && exec " + Quote(CMD_DREV_PATH);
    for (const auto& a : args)
        command += " " + Quote(a);
    const std::vector<std::string> before = Snapshot(dir_);
    EXPECT_EQ(std::system(("(" + command + " 2>/dev/null) >/dev/null").c_str()), 0);
    EXPECT_EQ(Snapshot(dir_), before);
}

// An output that exists and is no regular file is written in place and
// never replaced: a copy of the null device made in the test folder, a FIFO
// whose reader gets the I0 image, and /dev/null itself for a user who may
// write to it but not create files in /dev.
TEST_F(CmdDrevRefusalsTest, ADeviceOrAFifoAsAnOutputIsWrittenInPlace)
{
    const struct
    {
        const char* what;
        const char* output;  // -I0
        bool asNobody;
    } rows[] = {
        {"a device node", "null", false},
        {"a FIFO", "pipe", false},
        {"/dev/null as an unprivileged user", "/dev/null", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        std::vector<std::string> args = kPatternStep;
        args[7] = row.output;  // -I0
        args[5] = "new.xml_img";  // -I
        std::string program = CMD_DREV_PATH, setup;
        if (row.asNobody) {
            if (geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0) {
                std::printf("skipped: %s needs root and setpriv\n", row.what);
                continue;
            }
            // The program where "nobody" may reach it, in a folder it may
            // write.
            fs::permissions(dir_, fs::perms(0777));
            program = ProgramAnyUserReaches();
            setup = "exec setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        const fs::path node = dir_ / row.output;
        std::string received;
        std::thread reader;
        if (std::string(row.output) == "null") {
            if (geteuid() != 0 || mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                std::printf("skipped: %s needs root\n", row.what);
                continue;
            }
        } else if (std::string(row.output) == "pipe") {
            ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
            // A second name, by which a reader left waiting (the FIFO
            // replaced under its name) is released with an end of file.
            fs::create_directory(dir_ / "held");
            ASSERT_EQ(link(node.c_str(), (dir_ / "held" / "pipe").c_str()), 0);
            reader = std::thread([&] {
                received = ReadText(node);
                // An end of file before any data (the FIFO opened and closed
                // by the start check) would leave the save waiting for a
                // reader: the second read releases it.
                if (received.empty())
                    ReadText(node);
            });
        }
        const ProgramRun r = Execute(args, program, setup);
        if (reader.joinable()) {
            const int release = open((dir_ / "held" / "pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (release >= 0)
                close(release);
            reader.join();
        }
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(LastLine(r.output).rfind("Finished: ", 0), 0u) << r.output;
        EXPECT_GT(fs::file_size(dir_ / "new.xml_img"), 100u);
        struct stat info
        {};
        ASSERT_EQ(lstat(node.c_str(), &info), 0);
        if (std::string(row.output) == "pipe") {
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
            EXPECT_GT(received.size(), 100u);
            EXPECT_EQ(received.rfind("<", 0), 0u);
        } else {
            EXPECT_TRUE(S_ISCHR(info.st_mode));
            EXPECT_EQ(info.st_rdev, makedev(1, 3));
        }
        // No temporary file stays beside the outputs.
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_NE(e.path().filename().string().rfind(".lw", 0), 0u) << e.path();
    }
}

// The pattern step saving its image to new.xml_img and its I0 image to the
// FIFO "pipe", made afresh among the valid inputs; at -R 1 the I0 image is
// larger than a pipe's buffer, so its save ends only once it is read.
std::vector<std::string> PatternStepIntoAFifo(const fs::path& dir)
{
    std::vector<std::string> args = kPatternStep;
    args[5] = "new.xml_img";  // -I
    args[7] = "pipe";  // -I0
    args[9] = "1";  // -R
    EXPECT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    return args;
}

TEST_F(CmdDrevRefusalsTest, AFifoWhoseReaderLeavesIsNamedAsWrittenInPart)
{
    // The reader takes the document's first bytes and goes; with SIGPIPE
    // ignored the save's next write fails. The pattern image saved before it
    // stays, and the words say the FIFO's reader got part of the I0 image.
    Reset();
    const std::vector<std::string> args = PatternStepIntoAFifo(dir_);
    const fs::path node = fs::canonical(dir_) / "pipe";
    ASSERT_TRUE(fs::is_fifo(node));
    std::string received;
    std::thread reader([&] {
        std::ifstream in(node, std::ios::binary);
        char head[100];
        in.read(head, sizeof head);
        received.assign(head, static_cast<std::size_t>(in.gcount()));
    });
    const ProgramRun r = Execute(args, CMD_DREV_PATH, "trap '' PIPE && ");
    // A reader still waiting (the FIFO never opened) is released with an
    // end of file.
    const int release = open(node.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (release >= 0)
        close(release);
    reader.join();
    EXPECT_EQ(r.exitCode, kFailure) << r.output;
    EXPECT_EQ(received.rfind("<", 0), 0u) << received;
    EXPECT_EQ(LastLine(r.output),
              "Error: FILE CANNOT WRITE:pipe (Broken pipe); kept: new.xml_img (saved whole); "
              "written in part: pipe (not finished)")
        << r.output;
    struct stat info
    {};
    ASSERT_EQ(lstat(node.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_GT(fs::file_size(dir_ / "new.xml_img"), 100u);
}

// The process other than this one that holds `node` open, found through
// /proc; 0 for none.
pid_t HolderOf(const fs::path& node)
{
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == getpid())
            continue;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", error))
            if (fs::read_symlink(fd.path(), error) == node)
                return std::stoi(name);
    }
    return 0;
}

TEST_F(CmdDrevRefusalsTest, ASignalDuringASaveInPlaceNamesTheOutputWrittenInPart)
{
    // The reader takes the I0 image's first bytes and reads no more, so the
    // save cannot end; SIGTERM then ends the run in the middle of it. The
    // FIFO's reader has part of a document: the words say so, where a signal
    // otherwise ends a run without a word.
    Reset();
    const std::vector<std::string> args = PatternStepIntoAFifo(dir_);
    const fs::path node = fs::canonical(dir_) / "pipe";
    ASSERT_TRUE(fs::is_fifo(node));
    std::promise<void> ended;
    std::string received;
    pid_t writer = 0;
    std::thread reader([&] {
        std::ifstream in(node, std::ios::binary);
        char head[100];
        in.read(head, sizeof head);
        received.assign(head, static_cast<std::size_t>(in.gcount()));
        writer = HolderOf(node);
        if (writer > 0)
            kill(writer, SIGTERM);
        // Open until the run has ended, so that its write meets the signal,
        // not a reader gone.
        ended.get_future().wait();
    });
    const ProgramRun r = Execute(args);
    ended.set_value();
    reader.join();
    ASSERT_GT(writer, 0) << "no process held the FIFO open after writing to it";
    EXPECT_EQ(received.rfind("<", 0), 0u) << received;
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(LastLine(r.output),
              "Error: The run was ended by SIGTERM during a save; kept: new.xml_img (saved whole); "
              "written in part: pipe (not finished)")
        << r.output;
    EXPECT_GT(fs::file_size(dir_ / "new.xml_img"), 100u);
}

TEST_F(CmdDrevRefusalsTest, FileNamesAreUsedByteForByte)
{
    Reset();
    // A name of 254 bytes: the temporary file of the save must not be
    // longer than the file system allows.
    const std::string longName = std::string(250, 'x') + ".img";
    // Bytes that are not UTF-8 must not become U+FFFD (EF BF BD).
    const std::string ff = "bild_\xFF.xml_img";
    const std::string wave = "\xFEwave.xml_sf";
    const std::string xyz = "c\xFF.xyz";
    fs::rename(dir_ / "c.xyz", dir_ / xyz);

    const ProgramRun both = Execute({"-C", xyz, "-F", "e.xml_emt", "-P", "p.xml_ph", "-T", "t.xml_flu", "-MS",
                                     "SINGLE", "-W", wave, "-I", longName, "-I0", ff, "-R", "2"});
    ASSERT_EQ(both.exitCode, 0) << both.output;
    for (const std::string& name : {longName, ff, wave}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(dir_ / name));
        EXPECT_GT(fs::file_size(dir_ / name), 100u);
    }
    // Nothing else was written: no replacement-character names, no
    // temporary files.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {
        "c.xml_cl", "e.xml_emt", "old.xml_img", "p.xml_ph", "t.xml_flu", "w.xml_sf", longName, ff, wave, xyz};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // The pattern step alone reads the scattered wave under its own bytes.
    const ProgramRun alone = Execute({"-W", wave, "-T", "t.xml_flu", "-I", "alone.xml_img", "-R", "2"});
    EXPECT_EQ(alone.exitCode, 0) << alone.output;
}

TEST_F(CmdDrevProgramTest, ARunEndedBySignalRemovesTheOutputsItCreated)
{
    // The program is started directly, its output read until the scattering
    // step announces its start (the outputs exist by then), and ended there.
    std::ofstream(dir_ / "old.xml_img") << "old image";
    const std::vector<std::string> args = {CMD_DREV_PATH,
                                           "-C",
                                           Example("cluster.xml_cl"),
                                           "-F",
                                           Example("emitter.xml_emt"),
                                           "-P",
                                           Example("phaseshift.xml_ph"),
                                           "-T",
                                           Example("fluctuation.xml_flu"),
                                           "-W",
                                           "new.xml_sf",
                                           "-I",
                                           "old.xml_img",
                                           "-I0",
                                           "new_i0.xml_img"};
    // The argument vector is made before the fork: the child of a process
    // with threads may only make async-signal-safe calls before exec.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // SIGQUIT (Ctrl-\) and SIGXCPU (a CPU time limit) as SIGTERM; no core
    // file of theirs is left (RLIMIT_CORE 0).
    const rlimit noCore{0, 0};
    for (const int signalNumber : {SIGTERM, SIGQUIT, SIGXCPU}) {
        SCOPED_TRACE(strsignal(signalNumber));
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            // The signal's default action, whatever the test was started
            // with (a background job ignores SIGQUIT).
            if (chdir(dir_.c_str()) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0 ||
                signal(signalNumber, SIG_DFL) == SIG_ERR)
                _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string output;
        char buffer[4096];
        ssize_t n;
        while (output.find("Calculation start") == std::string::npos &&
               (n = read(out[0], buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<size_t>(n));
        kill(pid, signalNumber);
        while (read(out[0], buffer, sizeof buffer) > 0) {}
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_NE(output.find("Calculation start"), std::string::npos) << output;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;

        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"old.xml_img"});
    }
    std::ifstream old(dir_ / "old.xml_img");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old image");
}

}  // namespace CmdDrevProgramTestFile
}  // namespace
