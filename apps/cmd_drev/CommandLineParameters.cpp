/*
 * Turns the cmd_drev argument list into the fields the run reads: the input and output files,
 * whether a scattering step and a pattern step are asked for, and the numeric and method settings.
 * Parse clears Proceed when no argument follows the program name or when -H is given, and the
 * caller is left to stop. Projection maps the chosen mapping method to an image projection, and
 * PrintUsage writes the help text.
 */
#include "apps/cmd_drev/CommandLineParameters.h"

#include "core/LwConstants.h"
#include "core/LwError.h"
#include "core/TextUtilities.h"

#include <cstdio>

CommandLineParameters::CommandLineParameters() = default;

// Only the two mapping methods that -M can set have a projection; any other value held in
// MappingMethod falls out of the switch and is refused with an LwError.
LwProjection CommandLineParameters::Projection() const
{
    switch (MappingMethod) {
    case kAzimuthalEquidistant: return LwProjection::AzimuthalEquidistant;
    case kEquidistantCylindrical: return LwProjection::EquidistantCylindrical;
    }
    throw LwError("Undefined mapping method");
}

void CommandLineParameters::Parse(int argc, const char* const* argv)
{
    // With only the program name there is nothing to do: Proceed is cleared and every other field
    // keeps its default.
    if (argc == 1) {
        Proceed = false;
        return;
    }
    Proceed = true;
    // Every argument is compared in turn and the one after it is taken as its value, so an option
    // given last gets an empty value. Names are compared exactly, so "-I0" never matches "-I", and
    // an unknown argument is passed over without complaint.
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i] ? argv[i] : "";
        const std::string value = (i < argc - 1 && argv[i + 1]) ? argv[i + 1] : "";
        if (option == "-C") {
            ClusterFileName = value;
            // Any of -C, -F and -P marks the scattering step as requested, and nothing later in
            // the loop clears that flag again.
            IsScatteringStep = true;
        } else if (option == "-F") {
            EmittedWaveFileName = value;
            IsScatteringStep = true;
        } else if (option == "-T") {
            FluctuationFileName = value;
        } else if (option == "-P") {
            PhaseShiftFileName = value;
            IsScatteringStep = true;
        } else if (option == "-W") {
            ScatteredWaveFileName = value;
        } else if (option == "-I") {
            PatternImageFileName = value;
            IsPatternStep = true;
        } else if (option == "-H") {
            // -H clears Proceed but the loop goes on, so options after it are still stored;
            // nothing sets Proceed true again after the start.
            Proceed = false;
        } else if (option == "-R") {
            Resolution_deg = StringToDouble(value);
            std::printf("anglar_resolution %lg\n", Resolution_deg);
        } else if (option == "-L") {
            // Lengths are given in Angstrom and stored in metres: "-L 10" stores 10 *
            // LwConst::Angstrom_m.
            LimitClusterSize_m = StringToDouble(value) * LwConst::Angstrom_m;
        } else if (option == "-LL") {
            LowerLimit_m = StringToDouble(value) * LwConst::Angstrom_m;
        } else if (option == "-I0") {
            I0ImageFileName = value;
            IsI0Image = true;
        } else if (option == "-MS") {
            // The method name must match one of the three spellings exactly, in upper case;
            // "multi" or an empty value throws.
            if (value == "MULTI")
                ScatteringMethod = kMulti;
            else if (value == "SINGLE")
                ScatteringMethod = kSingle;
            else if (value == "SLOWMULTI")
                ScatteringMethod = kSlowMulti;
            else
                throw LwError("Multiple scattering calculation method is not correct.");
        } else if (option == "-M") {
            if (value == "AE")
                MappingMethod = kAzimuthalEquidistant;
            else if (value == "EC")
                MappingMethod = kEquidistantCylindrical;
            else
                throw LwError("Mapping method is not correct.");
        } else if (option == "-MFPE") {
            // The three mean-free-path options share one length and only ever set their flags,
            // never clear them: "-MFPE 3 -MFPS 5" leaves both flags set and the length at 5
            // Angstrom, the same as "-MFPES 5". The printed length is in metres.
            MeanFreePath_m = StringToDouble(value) * LwConst::Angstrom_m;
            IsMeanFreePathByEmitterDistance = true;
            std::printf("MeanFreePath=%lg;By Emitter Distance \n", MeanFreePath_m);
        } else if (option == "-MFPS") {
            MeanFreePath_m = StringToDouble(value) * LwConst::Angstrom_m;
            IsMeanFreePathByDepth = true;
            std::printf("MeanFreePath=%lg; By Depth from surface.\n", MeanFreePath_m);
        } else if (option == "-MFPES") {
            MeanFreePath_m = StringToDouble(value) * LwConst::Angstrom_m;
            IsMeanFreePathByEmitterDistance = true;
            IsMeanFreePathByDepth = true;
            std::printf("MeanFreePath=%lg; By Emitter Distance and Depth from surface.\n", MeanFreePath_m);
        }
    }
}

void PrintUsage()
{
    static const char* const kLines[] = {
        "cmd_drev usage\n",
        "--Scattering Calculation ONLY\n",
        "cmd_drev -C <in_ClusterFileName> -F <in_EmittedWaveFileName> -P <in_PhaseShiftFileName>  -W "
        "<out_ScattereredWaveFileName> -MS <*Multiple scattering calcultion method: MULTI, SINGLE, "
        "SLOWMULTI>\n",
        "example: cmd_drev -C cluster.xml_cl -F emitter.xml_emt -P phaseshift.xml_ph -W "
        "scatteredwave.xml_sf\n",
        "Parameter -MS is optional. -MS: default is MULTI\n",
        "--Image Calculation ONLY\n",
        "cmd_drev -W <in_ScatteredWaveFileName> -T <FluctuationFileName> -I <out_PatternFileName.xml_img> "
        "-I0 <*out_I0_ImageFileName.xml_img> -R <*degree resolution: 1 or 0.5> -L <*LimitClusterSize(A)>  -M "
        "<*Mapping method: AE, EC>\n",
        "example: cmd_drev -W scatteredwave.xml_sf -I azmap.xml_img -R 0.5 -MFPE 3\n",
        "Parameters -I0, -R, -L -T -M -MFP are optional.\n R: default is 1degree\n L: default is no limit\n "
        "T: defalut is 0 K.\n",
        "-M: default is AE. AE: Azimuthal Equidistant map, EC: Equidistant cylindrical map\n",
        "-MFPE: Mean free path length(A). Effect is depends on the distance from emitter\n",
        "-MFPS: Mean free path length(A). Effect is depends on depth from surface\n",
        "-MFPES: Mean free path length(A). Effect is depends on the distance from emitter and depth from "
        "surface\n",
        "-LL <*Lower limit value(A)of cluster> for test\n",
        "--Scattering Calculation and Image calculation\n",
        "cmd_drev -C <in_ClusterFileName> -F <in_EmittedWaveFileName> -P <in_PhaseShiftFileName> -W "
        "<out_ScatteredWaveFileName> -I <out_PatternFileName.xml_img>\n",
        " All options are available\n",
        "example: cmd_drev -C cluster.xml_cl -F emitter.xml_emt -P phaseshift.xml_ph -W scatteredwave.xml_sf "
        "-I azmap.xml_img -R 0.5 \n",
    };
    // fputs adds no newline, so each entry carries its own line ends.
    for (const char* line : kLines)
        std::fputs(line, stdout);
}
