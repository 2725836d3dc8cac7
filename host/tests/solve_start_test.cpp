// Where Newton starts (host/solver/start.h): every flash sub-model from its
// routine's split at the start values, the user's values untouched; and the
// states the stream solves alone that it solves with its sensor on, its own
// answer unchanged.
#include <span>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/routines/closed_forms.h"
#include "host/routines/phase_split.h"
#include "host/tests/solve_helpers.h"

namespace {

namespace cf = routines::closed;
using testing_helpers::Cli;

// The unknowns of `solve --json ARGS` by name, whether it converged, after
// how many iterations and from which start.
struct Point {
    bool converged = false;
    std::map<std::string, double> values;
    std::string error;
    int iterations = 0;
    std::string start;
};
Point SolveJson(std::vector<std::string> args) {
    args.insert(args.begin(), "solve");
    args.insert(args.end(), {"--library", ORVALEN_LIBRARY_PATH, "--json"});
    const testing_helpers::Outcome o = Cli(args);
    Point p;
    const nlohmann::json j = nlohmann::json::parse(o.out, nullptr, false);
    if (j.is_discarded()) return {false, {}, o.err, 0, {}};
    p.converged = j.value("converged", false);
    p.iterations = j.value("iterations", 0);
    p.start = j.contains("start") && j["start"].is_string() ? j["start"].get<std::string>() : "";
    p.error = j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : o.err;
    for (const auto& u : j["unknowns"]) p.values[u["name"].get<std::string>()] = u["value"].get<double>();
    return p;
}

// A stream of components A, B, C at T and P, 10 kmol/hr of feed z.
std::vector<std::string> Stream(const char* road, double T, double P, const std::vector<double>& z) {
    const char* names[] = {"A", "B", "C"};
    std::vector<std::string> args = {"ORVALEN", "--components", "A,B,C", "--set", std::string("VALIDPHASES=") + road,
                                     "--fix", "T=" + testing_helpers::Exact(T), "--fix",
                                     "P=" + testing_helpers::Exact(P), "--fix", "FR=10"};
    for (std::size_t i = 0; i < z.size(); ++i)
        args.insert(args.end(), {"--fix", std::string("FCR(") + names[i] + ")=" + testing_helpers::Exact(10 * z[i])});
    return args;
}

void ExpectClose(const Point& p, const std::string& name, double expected) {
    ASSERT_TRUE(p.values.count(name)) << name;
    EXPECT_NEAR(p.values.at(name), expected, 1e-9 * std::max(1.0, std::fabs(expected))) << name;
}

// At the start (no iteration), the stream's flash and the sensor's hold the
// split the flash routine gives at the stream's fixed T, P and feed, carried
// to them along the links; a start value the user gave stands.
TEST(StartFromSplits, FlashesStartAtTheirRoutinesSplit) {
    const double T = 50.0, P = 1.0;
    const std::vector<double> z = {0.3, 0.3, 0.4};
    const std::vector<std::string> names = {"A", "B", "C"};
    const std::vector<cf::Component> data = cf::ComponentsNamed(names);
    std::vector<std::string> args = Stream("Vapor-Liquid", T, P, z);
    args.insert(args.end(), {"--set", "PFLASH2(1).Y(C)=0.3", "--max-iterations", "0"});
    const Point start = SolveJson(args);
    EXPECT_FALSE(start.converged);
    const cf::FlashState two = cf::SplitAt(T, P, cf::SplitFeed{z, data});
    ExpectClose(start, "PFLASH2(1).VF", two.VF);
    ExpectClose(start, "PFLASH2(1).LF", 1.0 - two.VF);
    for (std::size_t i = 0; i < names.size(); ++i) ExpectClose(start, "PFLASH2(1).X(" + names[i] + ")", two.x1[i]);
    ExpectClose(start, "PFLASH2(1).Y(A)", two.y[0]);
    EXPECT_EQ(start.values.at("PFLASH2(1).Y(C)"), 0.3) << "the user's start value";
    EXPECT_EQ(start.values.at("PFLASH2(1).T"), T) << "carried from the stream's fixed T along its link";

    // Three phases, the stream's flash and the sensor's: the keyed split.
    args = Stream("Vapor-Liquid-Liquid", T, P, z);
    args.insert(args.end(), {"--set", "SENSORACTIVE=Yes", "--set", "SSENSOR(1).PROPERTYLIST=Heat Capacity",
                             "--max-iterations", "0"});
    const Point three = SolveJson(args);
    const cf::FlashState keyed = cf::SplitAt(T, P, std::span<const double>(z), cf::SplitOptions{data, 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock});
    for (const std::string flash : {"PFLASH3(1).", "SSENSOR(1).PFLASH3(1)."}) {
        ExpectClose(three, flash + "VF", keyed.VF);
        ExpectClose(three, flash + "LF2", keyed.LF2);
        for (std::size_t i = 0; i < names.size(); ++i) {
            ExpectClose(three, flash + "X1(" + names[i] + ")", keyed.x1[i]);
            ExpectClose(three, flash + "X2(" + names[i] + ")", keyed.x2[i]);
        }
    }
}

// A start value the user gives a flash's unknown stands, and the solve from
// there reaches the same answer as from the split.
TEST(StartFromSplits, UserStartValuesStandAndTheAnswerIsTheSame) {
    std::vector<std::string> args = Stream("Vapor-Liquid", 50.0, 1.0, {0.3, 0.3, 0.4});
    args.insert(args.end(), {"--set", "PFLASH2(1).VF=0.2", "--max-iterations", "0"});
    EXPECT_EQ(SolveJson(args).values.at("PFLASH2(1).VF"), 0.2);
    const Point solved = SolveJson(Stream("Vapor-Liquid", 50.0, 1.0, {0.3, 0.3, 0.4}));
    ASSERT_TRUE(solved.converged) << solved.error;
    std::vector<std::string> started = Stream("Vapor-Liquid", 50.0, 1.0, {0.3, 0.3, 0.4});
    started.insert(started.end(), {"--set", "PFLASH2(1).VF=0.2"});
    const Point fromUser = SolveJson(started);
    ASSERT_TRUE(fromUser.converged) << fromUser.error;
    for (const auto& [name, value] : solved.values) ExpectClose(fromUser, name, value);
}

// In `Local` mode the three-phase flash starts where `Rigorous` mode does:
// its coefficient routine is given the K-values and properties its local fit
// gives, and answers the fit and the liquids' locks from the compositions
// alone. Taken as a cycle, that left the fit, the locks (1 for 0 and 3),
// the K-values (1) and the properties at their defaults, with the
// equilibrium rows at 1e22. Every unknown of the two starts is the same, on
// the flash model alone and on the stream's two-liquid road, at 10 to 50
// components.
TEST(StartFromSplits, LocalThreePhaseFlashStartsWhereRigorousDoes) {
    // The larger sizes cost tens of seconds under the sanitizers.
    std::vector<int> sizes{10};
#if !defined(__SANITIZE_ADDRESS__)
    sizes.insert(sizes.end(), {30, 50});
#endif
    for (const int n : sizes) {
        std::string list;
        std::vector<std::string> feed;
        for (int i = 1; i <= n; ++i) {
            const std::string c = "C" + std::to_string(3 * i % 59 + 1);
            list += (list.empty() ? "" : ",") + c;
            feed.push_back(c + ")=" + testing_helpers::Exact(0.01 * (i % 7 + 1)));
        }
        for (const bool stream : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (stream ? " components, the stream" : " components, PROPS_FLASH3"));
            const auto start = [&](const char* mode) {
                std::vector<std::string> args{stream ? "ORVALEN" : "PROPS_FLASH3", "--components", list, "--fix",
                                              "T=2600", "--fix", "P=13", "--start", "split", "--max-iterations", "0"};
                if (stream) args.insert(args.end(), {"--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set",
                                                     std::string("GLOBALPROPMODE=") + mode});
                else args.insert(args.end(), {"--set", std::string("PROPMODE=") + mode});
                for (const std::string& f : feed) args.insert(args.end(), {"--fix", (stream ? "FCR(" : "Z(") + f});
                return SolveJson(args);
            };
            const Point local = start("Local"), rigorous = start("Rigorous");
            ASSERT_EQ(local.start, "split") << local.error;
            ASSERT_EQ(rigorous.start, "split") << rigorous.error;
            ASSERT_EQ(local.values.size(), rigorous.values.size());
            for (const auto& [name, value] : rigorous.values) {
                ASSERT_TRUE(local.values.count(name)) << name;
                EXPECT_NEAR(local.values.at(name), value, 1e-8 * std::fabs(value)) << name;
            }
        }
    }
}

// States the stream solves alone where switching its sensor on broke the
// solve (its flash started from its members' defaults): each converges with
// the sensor on, and the stream's own values are the same. A phase factor
// on a procedure basis is settled only as far as the tolerance (1e-10) on
// fraction * factor = 2.5e-7 holds it, 4e-4 for an absent phase (docs/solver.md),
// so it, and VFR and VFMR made of the factors, are compared to that.
struct SensorState {
    const char* components;
    const char* road;
    const char* basis;
    const char* mode;
    double T, P;
    std::vector<double> flows;
    const char* properties;
};

const char* const kAll =
    "ASTM D1160 Temperature,ASTM D86 Temperature,Cetane Number,Critical Pressure,Critical Temperature,"
    "Cumulative flows,Dew Temperature,Dynamic Viscosity,Entropy,Heat Capacity,Low Heating Values,pH,"
    "Reid Vapor Pressure,Specific Gravity (60/60 F),Thermal Conductivity,True Composition,Vapor Pressure,"
    "Watson UOP K-factor";

const SensorState kSensorStates[] = {
    {"KOI,C7,C1,C6,PR,URF4", "Vapor-Liquid-Liquid", "Equation", "Rigorous", 92.2, 38.77,
     {2.301, 1.402, 1.948, 1.384, 0.368, 2.597}, "Heat Capacity"},
    {"QM17,NC6,C12,WATER,K7,C2,B", "Vapor-Liquid-Liquid", "SmoothEquation", "Local", -3.8112, 2.10424,
     {3.28399827166018, 0.5296170468775635, 1.5764114262849196, 1.6913156026273855, 3.528317704193771e-07,
      2.918657285422579, 1.4295600967053278e-08},
     kAll},
    {"WATER,C10", "Vapor-Liquid-FreeWater", "ProcedureTV", "Rigorous", 381.6288, 27.48201,
     {6.729967044560908, 3.270032955439092},
     "Critical Pressure,pH,Dynamic Viscosity,Heat Capacity,Critical Temperature,Vapor Pressure"},
    {"H8CYP,C,A,C2,C11", "Vapor-Liquid", "ProcedureTV", "Rigorous", 299.384, 0.25738,
     {0.8623078771757381, 2.7309735477127424, 1.2282832641695658, 2.4274392370665736, 2.75099607387538},
     "True Composition,Reid Vapor Pressure,Vapor Pressure,ASTM D86 Temperature,Entropy"},
    {"C6,POL,C12,C8,C11,YG3N,C0O7X3,C2", "Vapor-Liquid-FreeWater", "ProcedureTV", "Rigorous", 158.2665, 1.58435,
     {0.9483839457763918, 1.7102960563426195, 2.0892991234283387, 1.7134034378875407, 1.3744004758819202,
      0.7839740764132128, 1.3802426268300607, 2.574399154887152e-07},
     "Heat Capacity,pH,Cetane Number,Vapor Pressure,Thermal Conductivity"},
    // The stream's flash started, the rows that settle after it include one
    // whose move a routine elsewhere cannot yet evaluate (the two-liquid
    // road's equilibrium routine); the others settle without it, so the
    // stream's H reaches the sensor's flash, which starts from its split.
    {"C5,BJ2T9J,KYKE,X8N46,POL,WRUON", "Vapor-Liquid-Liquid", "Equation", "Rigorous", 384.7227, 43.9917,
     {2.496194830432819, 1.314797923308348, 0.943288596408114, 2.2657273022289455, 2.300025152922899,
      0.679966194698876},
     "ASTM D86 Temperature,Critical Temperature,Dynamic Viscosity,Heat Capacity,Vapor Pressure"},
    {"WATER,C8,POL,F7L560,B", "Vapor-Liquid-Liquid", "Equation", "Rigorous", 281.4299, 0.69001,
     {2.169703042452243, 1.2952824889110506, 0.0, 6.535014466799735, 1.8369706854602542e-09},
     "Dew Temperature,Heat Capacity,Low Heating Values"},
    {"CAT,HP3JIQ,WATER,MZPAT,C8,C", "Vapor-Liquid-Liquid", "Equation", "Rigorous", 102.0311, 0.11656,
     {2.1694445058583898, 0.8849196822174826, 2.301403556636058, 2.8309522325179, 1.81328002277017, 0.0},
     "Critical Pressure,Dynamic Viscosity,Heat Capacity,Reid Vapor Pressure,Specific Gravity (60/60 F)"},
    // The free-water road with no WATER in the list: the free water holds
    // nothing, so its factor's solution lies at 1 + 7.5e-7, beyond the upper
    // bound 1 by less than the bound tolerance. With the sensor on, Newton's
    // steps pushed it out at the bound to the iteration limit; the solve
    // without bounds takes it there.
    {"JH,C5,C2,CAT,POL,DDIO3W,C4", "Vapor-Liquid-FreeWater", "ProcedurePV", "Local", 218.038, 5.47291,
     {2.927180135233303, 2.989297329749798, 0.0, 1.0114997976224647, 1.8369874917721933, 0.6968224290162678,
      0.5382128166059724},
     kAll},
    // All liquid at T and P on ProcedurePV: from the split the stream alone
    // reaches its smooth form's state (vapour fraction 3e-7), and the
    // sensor's flash takes that split along its links.
    {"C3,C2,C11,P75K,C8,C1,EP", "Vapor-Liquid", "ProcedurePV", "Local", 45.0135, 3.81471,
     {1.0794146066404944, 2.2852248475350874, 0.9557271015806551, 2.912743200194123, 2.0908751199085973,
      0.6760151241410427, 0.0},
     kAll},
    // On the Procedure basis every split comes from the flash's own call, so
    // no flash routine is started; the rows that call settles stand. From
    // the defaults the stream alone converged in 16 iterations, but with the
    // sensor on Newton stopped where no damped step reduced the residuals
    // (26.02 at Proc_MW_vap; 1.7e-10 at Required_VF after 29 iterations).
    {"A,C11,C1,PLBW", "Vapor-Liquid-Liquid", "Procedure", "Local", -1.9956, 11.62213,
     {3.472460698820252, 0.8714113266980394, 3.025221710807158, 2.63090626367455}, kAll},
    {"WH5A,C8,C7", "Vapor-Liquid-Liquid", "Procedure", "Local", 160.9509, 10.43738,
     {0.0, 1.2610019214829105, 8.738998078517088}, kAll},
    // In Local mode the start leaves the local fits' parameters at their
    // defaults and the first steps are wild (a density fit's change of
    // 1.9e9): their changes below that step's rounding, cleared, no longer
    // throw small fractions about, and Newton, which stopped with the sensor
    // on where no damped step reduced the residuals (186.4 at KZ_Eqn112,
    // 6.8e4 at KZ_Eqn113), converges.
    {"C11,WATER,CT", "Vapor-Liquid-Liquid", "SmoothEquation", "Local", 60.8197, 2.02334,
     {3.9734399830775025, 4.620764162860604, 1.4057958540618931},
     "ASTM D86 Temperature,Dynamic Viscosity,Heat Capacity,Low Heating Values,Specific Gravity (60/60 F)"},
    {"C6,C8,C3,WATER,C4,DDSY", "Vapor-Liquid-Liquid", "SmoothEquation", "Local", 89.845, 1.0219,
     {2.3052569646158476, 0.7609498000847227, 1.4244034688861509, 2.788838643864076, 2.399027042014638,
      0.32152408053456427},
     kAll},
    // Components the feed does not hold reach 0 from traces of 1e-24: a
    // Newton step that left such traces standing as rounding left the
    // Jacobian singular at the solution (reciprocal condition 5e-25).
    {"VYA,WATER,CAT,B77W,C5", "Liquid-FreeWater", "SmoothEquation", "Rigorous", 84.8456, 0.54303,
     {2.9762256205610775, 0.0, 0.0, 4.081107903934252, 2.9426664755046703},
     "ASTM D86 Temperature,Heat Capacity,Specific Gravity (60/60 F),pH"},
};

std::vector<std::string> SensorArgs(const SensorState& s, bool sensor) {
    std::vector<std::string> args = {"ORVALEN", "--components", s.components, "--set",
                                     std::string("VALIDPHASES=") + s.road, "--set",
                                     std::string("GLOBALPROPMODE=") + s.mode, "--set",
                                     std::string("FLASHBASIS=") + s.basis, "--fix",
                                     "T=" + testing_helpers::Exact(s.T), "--fix", "P=" + testing_helpers::Exact(s.P),
                                     "--fix", "FR=10"};
    std::string names = s.components;
    for (double flow : s.flows) {
        const std::size_t comma = names.find(',');
        args.insert(args.end(), {"--fix", "FCR(" + names.substr(0, comma) + ")=" + testing_helpers::Exact(flow)});
        names = comma == std::string::npos ? "" : names.substr(comma + 1);
    }
    if (sensor)
        args.insert(args.end(), {"--set", "SENSORACTIVE=Yes", "--set", std::string("SSENSOR(1).PROPERTYLIST=") + s.properties});
    return args;
}

TEST(StartFromSplits, TheStreamSolvesWithItsSensorOnAsAlone) {
    for (const SensorState& s : kSensorStates) {
        SCOPED_TRACE(std::string(s.components) + " " + s.road + " " + s.basis + " " + s.mode);
        const Point alone = SolveJson(SensorArgs(s, false));
        ASSERT_TRUE(alone.converged) << alone.error;
        const Point withSensor = SolveJson(SensorArgs(s, true));
        ASSERT_TRUE(withSensor.converged) << withSensor.error;
        const bool procedure = std::string(s.basis).rfind("Procedure", 0) == 0;
        for (const auto& [name, value] : alone.values) {
            ASSERT_TRUE(withSensor.values.count(name)) << name;
            const bool loose = procedure && (name.find("FACTOR") != std::string::npos ||
                                             name.find("VFR") != std::string::npos || name.find("VFMR") != std::string::npos);
            EXPECT_NEAR(withSensor.values.at(name), value, (loose ? 4e-4 : 1e-8) * std::max(1.0, std::fabs(value))) << name;
        }
    }
}

// Where Newton from the split fails, the solve runs again from the
// model's defaults: states the split start lost against the defaults.
struct LostState {
    const char* what;
    std::vector<std::string> args;
};

// 5 C1, 30 C5, 50 C8, 15 WATER at 36 bar, T fixed on the stream and its flash
// on ProcedurePH (T from H), which takes H as an input.
std::vector<std::string> EnthalpyBasis(const char* road, const char* T) {
    return {"ORVALEN", "--components", "C1,C5,C8,WATER", "--set", std::string("VALIDPHASES=") + road, "--set",
            "FLASHBASIS=ProcedurePH", "--fix", std::string("T=") + T, "--fix", "P=36", "--fix", "FR=100",
            "--fix", "FCR(C1)=5", "--fix", "FCR(C5)=30", "--fix", "FCR(C8)=50", "--fix", "FCR(WATER)=15"};
}

const LostState kLostStates[] = {
    {"ProcedurePH, two phases", EnthalpyBasis("Vapor-Liquid", "6")},
    {"ProcedurePH, free water", EnthalpyBasis("Vapor-Liquid-FreeWater", "6")},
    {"ProcedurePH, two liquids", EnthalpyBasis("Vapor-Liquid-Liquid", "6")},
    {"ProcedurePH, two liquids at 80 C", EnthalpyBasis("Vapor-Liquid-Liquid", "80")},
    {"Local, two liquids, one component",
     {"ORVALEN", "--components", "C10", "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set", "GLOBALPROPMODE=Local",
      "--fix", "T=116.5", "--fix", "P=12.6", "--fix", "FR=41", "--fix", "FCR(C10)=41"}},
};

std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

// Each converges, and with the answer the defaults give: every value but the
// loose ones of an absent phase's smooth form (its factor, and VFR, VFMR
// made of the factors), which each start leaves where the tolerance holds
// them. The answer says which start it came from: the split where that
// converges (nothing more is done: its iterations are the split's alone),
// else the defaults.
TEST(StartFallsBack, AStartNeverLosesASolve) {
    for (const LostState& s : kLostStates) {
        SCOPED_TRACE(s.what);
        const Point defaults = SolveJson(With(s.args, {"--start", "defaults"}));
        ASSERT_TRUE(defaults.converged) << defaults.error;
        EXPECT_EQ(defaults.start, "defaults");
        const Point split = SolveJson(With(s.args, {"--start", "split"}));
        EXPECT_EQ(split.start, "split");
        const Point solved = SolveJson(s.args);
        ASSERT_TRUE(solved.converged) << solved.error;
        EXPECT_EQ(solved.start, split.converged ? "split" : "defaults");
        EXPECT_EQ(solved.iterations, split.converged ? split.iterations : defaults.iterations);
        for (const auto& [name, value] : defaults.values) {
            const bool loose = name.find("FACTOR") != std::string::npos || name.find("VFR") != std::string::npos ||
                               name.find("VFMR") != std::string::npos;
            if (!loose) ExpectClose(solved, name, value);
        }
    }
}

// A basis given H starts from the enthalpy of its split: the stream's H, and
// its flash's, at the start are those of the answer (to the smooth form's
// share), not the default 0.05 GJ/kmol the flash call would answer a
// temperature hundreds of degrees away from.
TEST(StartFallsBack, AnEnthalpyBasisStartsFromItsSplitsEnthalpy) {
    const std::pair<const char*, std::string> roads[] = {
        {"Vapor-Liquid", "PFLASH2(1)."}, {"Vapor-Liquid-FreeWater", "PFLASH2W(1)."}, {"Vapor-Liquid-Liquid", "PFLASH3(1)."}};
    for (const auto& [road, flash] : roads) {
        SCOPED_TRACE(road);
        const std::vector<std::string> args = EnthalpyBasis(road, "6");
        const Point solved = SolveJson(With(args, {"--start", "split"}));
        ASSERT_TRUE(solved.converged) << solved.error;
        const Point start = SolveJson(With(args, {"--start", "split", "--max-iterations", "0"}));
        for (const std::string& name : {std::string("H"), flash + "H"}) {
            ASSERT_TRUE(start.values.count(name)) << name;
            EXPECT_NEAR(start.values.at(name), solved.values.at("H"), 1e-6) << name;
        }
    }
}

// A flash model solved alone starts from its routine's split at the state
// the user fixes. In Local mode with components at 0 or traces, Newton from
// the defaults ran to the iteration limit at the local fits (an absent
// phase's composition all but empty); from the split each converges, and
// the answer says so.
TEST(StartFallsBack, AFlashModelAloneStartsFromItsSplit) {
    const std::vector<std::string> states[] = {
        {"PROPS_FLASH2W", "--components", "WATER,F6CC1J", "--set", "PROPMODE=Local", "--set",
         "FLASHBASIS=SmoothEquation", "--fix", "T=71.6591", "--fix", "P=7.50582", "--fix", "Z(WATER)=1.0", "--fix",
         "Z(F6CC1J)=0.0"},
        {"PROPS_FLASH2W", "--components", "C6,WATER,C4", "--set", "PROPMODE=Local", "--set", "FLASHBASIS=Equation",
         "--fix", "T=206.2901", "--fix", "P=46.8809", "--fix", "Z(C6)=0.0", "--fix", "Z(WATER)=0.9999999969756737",
         "--fix", "Z(C4)=3.0243264219355e-09"},
        {"PROPS_FLASH3", "--components", "CAT,HN,C12,C1,AMAM6", "--set", "PROPMODE=Local", "--set",
         "FLASHBASIS=SmoothEquation", "--fix", "T=267.7739", "--fix", "P=0.70884", "--fix", "Z(CAT)=0.0", "--fix",
         "Z(HN)=0.999999665170144", "--fix", "Z(C12)=3.661783046588183e-10", "--fix", "Z(C1)=3.344636776866048e-07",
         "--fix", "Z(AMAM6)=0.0"},
    };
    for (const std::vector<std::string>& args : states) {
        SCOPED_TRACE(args[2]);
        const Point solved = SolveJson(args);
        ASSERT_TRUE(solved.converged) << solved.error;
        EXPECT_EQ(solved.start, "split");
    }
}

// A flash given P and H has its T found first, where the flash routine's
// split has that H, and starts from the split there: each state, solved at
// a T, is solved again given the H that gives, from the split, to the same
// T and split. From the defaults the free-water flash of 13 components at
// 2993 C ran to the iteration limit with liquid 1's fractions held at 1.
// The one of 16 components at 2200.9 C needs its routines' rows judged at
// their outputs' rounding too.
TEST(StartFallsBack, AFlashGivenItsEnthalpyStartsFromTheSplitThereAt) {
    struct State {
        std::vector<std::string> args;  // the flash, its feed and P
        double T;
    };
    const State states[] = {
        {{"PROPS_FLASH2W", "--components", "N4K,C6,C30,CN02X,C54,C27,NP1H,C24,C7,Y3,V7576X,C15,GAQ0", "--set",
          "PROPMODE=Rigorous", "--set", "FLASHBASIS=SmoothEquation", "--fix", "P=0.65963", "--fix",
          "Z(N4K)=0.1380387732041815", "--fix", "Z(C6)=1.4141637112827762e-09", "--fix", "Z(C30)=0.14410151611928995",
          "--fix", "Z(CN02X)=0.022335503964400153", "--fix", "Z(C54)=0.1255297025673432", "--fix",
          "Z(C27)=0.030311151369899512", "--fix", "Z(NP1H)=0.1395488660554174", "--fix", "Z(C24)=0.05006232218713077",
          "--fix", "Z(C7)=0.04721479344644471", "--fix", "Z(Y3)=0.1108179365463367", "--fix",
          "Z(V7576X)=0.02446416398951692", "--fix", "Z(C15)=0.030006227530401258", "--fix",
          "Z(GAQ0)=0.13756904160547426"},
         2992.74},
        // All vapour at 2200.9 C: the water's ratio K2W to an absent free
        // water is 2.6e7, whose routine's row rounds at 3.7e-9, above the
        // tolerance; it was met only where the rounding happened to cancel.
        {{"PROPS_FLASH2W", "--components", "WATER,I49Q,C51,C35,LDMP,A,C6,C24,HQ,C1,YA,C8,C57,C,C4,PS", "--set",
          "PROPMODE=Rigorous", "--set", "FLASHBASIS=Equation", "--fix", "P=0.00275606", "--fix",
          "Z(WATER)=0.0932709651633654", "--fix", "Z(I49Q)=2.0391678441462865e-90", "--fix", "Z(C51)=0.0", "--fix",
          "Z(C35)=3.8214975598584444e-215", "--fix", "Z(LDMP)=0.09940368638536817", "--fix",
          "Z(A)=0.0890976968244183", "--fix", "Z(C6)=0.1044005874765256", "--fix", "Z(C24)=0.11598556560390808",
          "--fix", "Z(HQ)=0.07613238614414171", "--fix", "Z(C1)=0.11400551240294939", "--fix",
          "Z(YA)=0.040937310762103586", "--fix", "Z(C8)=0.08413737536744477", "--fix",
          "Z(C57)=0.06874085955368851", "--fix", "Z(C)=0.014616998697167228", "--fix",
          "Z(C4)=0.07109859785861375", "--fix", "Z(PS)=0.028172457760305702"},
         2200.9},
        {{"PROPS_FLASH3", "--components", "WATER,C6,C12", "--set", "PROPMODE=Local", "--set",
          "FLASHBASIS=SmoothEquation", "--fix", "P=5", "--fix", "Z(WATER)=0.5", "--fix", "Z(C6)=0.3", "--fix",
          "Z(C12)=0.2"},
         120.0},
        {{"PROPS_FLASH2", "--components", "A,B,C", "--set", "PROPMODE=Rigorous", "--set", "FLASHBASIS=Equation",
          "--fix", "P=2", "--fix", "Z(A)=0.2", "--fix", "Z(B)=0.3", "--fix", "Z(C)=0.5"},
         80.0},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.args[0] + " " + s.args[2]);
        std::vector<std::string> atT = s.args;
        atT.insert(atT.end(), {"--fix", "T=" + testing_helpers::Exact(s.T)});
        const Point known = SolveJson(atT);
        ASSERT_TRUE(known.converged) << known.error;
        std::vector<std::string> atH = s.args;
        atH.insert(atH.end(), {"--set", "T.SPEC=FREE", "--fix", "H=" + testing_helpers::Exact(known.values.at("H"))});
        const Point solved = SolveJson(atH);
        ASSERT_TRUE(solved.converged) << solved.error;
        EXPECT_EQ(solved.start, "split");
        ExpectClose(solved, "T", s.T);
        ExpectClose(solved, "VF", known.values.at("VF"));
    }
}

// A one-phase feed by mass fraction, Newton from the defaults: its moles
// follow from the mass fractions through the mixture's molar weight alone,
// and near no moles the molar weight of fractions all a hair below 0 was
// their plain sum, which every row then held for any feed of all but no
// moles. Such states "converged" at FM = -1.9e-4 kg/hr and the like (the
// physics sweep's 686800895, 32 components). From the defaults each now
// reaches the feed's own moles, MW = 1 / sum w_i / MW_i, or fails (at MW =
// 0, below its bound: nothing at all holds every row still); none ends at
// negative flows. From the split each reaches its own moles.
TEST(StartFallsBack, AFeedByMassFractionFromTheDefaultsReachesItsOwnMoles) {
    struct Case {
        std::vector<std::pair<int, double>> w;  // C<n> and its given mass fraction
        std::vector<std::string> state;
    };
    const Case cases[] = {
        {{{4, 0.117991}, {15, 0.440897}, {32, 0.622784}, {9, 0.657551}, {13, 0.0}, {14, 0.0}},
         {"--fix", "T=224.3", "--fix", "P=0.7983"}},
        {{{37, 0.720812}, {44, 0.212597}, {41, 0.754265}, {51, 0.794595}, {60, 0.862739}, {32, 0.851934}},
         {"--set", "GLOBALPROPMODE=Local"}},
        {{{57, 0.700097}, {50, 0.245415}, {44, 0.324575}, {23, 0.210609}, {29, 0.0347478}}, {"--fix", "FR=1196"}},
    };
    int fromTheDefaults = 0;
    for (const auto& [c, start] : {std::pair{cases[0], "defaults"}, std::pair{cases[1], "defaults"},
                                   std::pair{cases[2], "defaults"}, std::pair{cases[0], "split"},
                                   std::pair{cases[1], "split"}, std::pair{cases[2], "split"}}) {
        std::vector<std::string> args = {"ORVALEN", "--set", "COMPBASIS=Mass-Frac", "--set", "VALIDPHASES=Vapor-Only",
                                         "--start", start};
        std::string names;
        double mass = 0.0, moles = 0.0;
        for (const auto& [n, w] : c.w) {
            const std::string name = "C" + std::to_string(n);
            names += (names.empty() ? "" : ",") + name;
            args.insert(args.end(), {"--fix", "ZMR(" + name + ")=" + testing_helpers::Exact(w)});
            mass += w;
            moles += w / cf::ComponentNamed(name).mw;
        }
        args.insert(args.end(), {"--components", names});
        args.insert(args.end(), c.state.begin(), c.state.end());
        SCOPED_TRACE(names + " from the " + start);
        const Point p = SolveJson(args);
        if (std::string(start) == "split") {
            ASSERT_TRUE(p.converged) << p.error;
        }
        if (!p.converged) continue;
        fromTheDefaults += std::string(start) == "defaults";
        ASSERT_TRUE(p.values.count("F"));
        ExpectClose(p, "MW", mass / moles);
        ExpectClose(p, "FM", p.values.at("F") * mass / moles);
        EXPECT_GT(p.values.at("F"), 0.0);
    }
    EXPECT_GT(fromTheDefaults, 0) << "no state converged from the defaults: nothing judged there";
}

// Where both starts fail, the split's failure is the one reported, with the
// values where that solve ended: a vapour-fraction basis with T and P fixed
// on a state that is all vapour has no answer from any start.
TEST(StartFallsBack, WhereBothFailTheSplitsFailureIsReported) {
    const std::vector<std::string> args = {"ORVALEN", "--components", "A,B", "--set", "FLASHBASIS=ProcedurePV",
                                           "--fix", "T=300", "--fix", "P=1", "--fix", "FR=10",
                                           "--fix", "FCR(A)=5", "--fix", "FCR(B)=5"};
    const Point split = SolveJson(With(args, {"--start", "split"}));
    ASSERT_FALSE(split.converged);
    ASSERT_FALSE(SolveJson(With(args, {"--start", "defaults"})).converged);
    const Point solved = SolveJson(args);
    EXPECT_FALSE(solved.converged);
    EXPECT_EQ(solved.start, "split");
    EXPECT_EQ(solved.error, split.error);
    EXPECT_EQ(solved.values, split.values);
}

// A 36-component feed at 1819 C and 39.5 bar, liquid 2 a trace phase and
// some of its K-values beyond their bound at the split. The liquid locks
// are the coefficient routine's answers; the first component (4e-9 of the
// feed) has an equilibrium row whose only undetermined unknown was the
// lock, and fitting the lock there put it 0.03 from the routine's 0, the
// other components' rows 0.035 off: Rigorous Newton then stalled where the
// Local solve starts at its answer. The locks start at the routine's values
// and both modes converge from the split to the same state.
TEST(StartFromSplits, ARoutinesAnswerStartsAtWhatItsRoutineGives) {
    const std::pair<const char*, double> feed[] = {
        {"E61", 4.006614950866001e-09}, {"VLYH5G", 0.060085779866149484}, {"C34", 0.03381806138851263},
        {"K8CGL0", 0.03555499971681384}, {"H5", 0.049471629353420664},  {"C16", 0.03924990862267651},
        {"C41", 0.04415328676729528},    {"C14", 0.005508404895198405}, {"C25", 0.03411936479690388},
        {"C29", 0.0},                    {"C18", 0.040263322959562246}, {"C24", 0.0431013118132431},
        {"C35", 0.039114750163418414},   {"C15", 0.04818009291316512},  {"C38", 6.1612057312461e-09},
        {"OQP", 0.009949674762788241},   {"C23", 0.026391252038369267}, {"KO6F", 0.005634823416545722},
        {"P8H8", 0.054471320482870504},  {"C56", 0.028358758989414704}, {"QEX2", 0.03998628159702291},
        {"C21", 0.03342759806641075},    {"J8U", 0.0},                  {"C7", 0.025032710201857353},
        {"C36", 0.0036983792927975383},  {"C32", 0.019502937976599823}, {"C46", 0.0335546847682434},
        {"PVA", 0.03747477666346302},    {"C19", 0.011572277476590084}, {"C27", 0.02212165660809958},
        {"C9", 0.03971958268605357},     {"C8", 0.026743541977877854},  {"PW18GM", 0.04771694614669571},
        {"WATER", 0.0},                  {"C", 0.02786314471697085},    {"RD09SY", 0.0341587287071489}};
    std::string list;
    for (const auto& [name, z] : feed) list += (list.empty() ? "" : ",") + std::string(name);
    const auto args = [&](const char* mode, std::initializer_list<std::string> more) {
        std::vector<std::string> a{"ORVALEN", "--components", list, "--set", "VALIDPHASES=Vapor-Liquid-Liquid",
                                   "--set", std::string("GLOBALPROPMODE=") + mode, "--set", "COMPBASIS=Mole-Frac",
                                   "--fix", "T=1818.7861", "--fix", "P=39.50917", "--fix", "FR=10"};
        for (const auto& [name, z] : feed)
            a.insert(a.end(), {"--fix", "ZR(" + std::string(name) + ")=" + testing_helpers::Exact(z)});
        return With(a, more);
    };
    const Point start = SolveJson(args("Rigorous", {"--start", "split", "--max-iterations", "0"}));
    ASSERT_EQ(start.start, "split") << start.error;
    EXPECT_EQ(start.values.at("PFLASH3(1).LOCK1"), cf::kLiquid1Lock);
    EXPECT_EQ(start.values.at("PFLASH3(1).LOCK2"), cf::kLiquid2Lock);
    const Point rigorous = SolveJson(args("Rigorous", {"--start", "split"}));
    const Point local = SolveJson(args("Local", {"--start", "split"}));
    ASSERT_TRUE(rigorous.converged) << rigorous.error;
    ASSERT_TRUE(local.converged) << local.error;
    for (const char* name : {"VF", "LF1", "LF2", "PFLASH3(1).Y(C7)", "PFLASH3(1).X1(C56)"})
        EXPECT_NEAR(rigorous.values.at(name), local.values.at(name), 1e-9 * std::fabs(local.values.at(name))) << name;
}

// The two-liquid road of the stream's default feed at 48 to 55 components
// starts within 3.1e-10 of its solution, the second liquid's fractions of
// the heaviest components between 1e-52 and 1e-64. Newton's first step
// changed those by its rounding (to 1e-35, or across 0 onto the bound),
// the equilibrium rows moved to 1.4e-7, and Newton stopped there with them
// held at 0. Each converges in one step, and every mole fraction stays in
// its bounds.
TEST(StartFromSplits, AStepsRoundingLeavesTracesWhereTheyStand) {
    for (const int count : {48, 50, 53, 55}) {
        SCOPED_TRACE(std::to_string(count) + " components");
        std::string names;
        for (int i = 0; i < count; ++i) names += (i ? ",C" : "C") + std::to_string(i);
        const Point p = SolveJson({"ORVALEN", "--components", names, "--set", "VALIDPHASES=Vapor-Liquid-Liquid"});
        ASSERT_TRUE(p.converged) << p.error;
        EXPECT_LE(p.iterations, 2);
        const std::string heaviest = "PFLASH3(1).X2(C" + std::to_string(count - 1) + ")";
        ASSERT_TRUE(p.values.count(heaviest));
        EXPECT_GT(p.values.at(heaviest), 0.0) << "a trace, not pinned at its bound";
        EXPECT_LT(p.values.at(heaviest), 1e-40);
    }
}

// One feed given on each composition basis, the values the mole feed's own
// (mass by the molar weights, standard volume by the standard volumes the
// run fixes), on each road: every basis converges to the mole basis's state,
// and where the road has a flash it starts from the split the mole basis
// starts from. The mass fractions and the mixture's molar weight (and the
// standard-volume fractions and the mixture's standard volume) are two
// unknowns in each row between them and the mole fractions, so no row alone
// settled the feed: those bases started from the defaults, and 25
// components by mass fraction, 0.04 each, did not converge there (the same
// feed by mole fraction: VF 3.6e-7, from its split at once); at 30
// components none converged on any road.
struct BasisFeed {
    int components;
    bool evenByMass;  // 1/n of the mass each; else 1 to 7 mole parts by turns
};

// The feed z of components `names` given on `basis` on `road`, at 80 C and
// 5 bar, 100 kmol/hr.
std::vector<std::string> OnBasis(const std::string& road, const std::string& basis,
                                 const std::vector<std::string>& names, const std::vector<double>& z) {
    const std::vector<cf::Component> data = cf::ComponentsNamed(names);
    const bool mass = basis.starts_with("Mass"), volume = basis.starts_with("StdVol");
    const char* member = basis == "Mole-Flow" ? "FCR" : basis == "Mole-Frac" ? "ZR" : basis == "Mass-Flow" ? "FMCR"
                         : basis == "Mass-Frac" ? "ZMR" : basis == "StdVol-Flow" ? "FVLSTDCR" : "ZVLSTDR";
    std::vector<double> values;
    double sum = 0.0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        values.push_back(mass ? z[i] * data[i].mw : volume ? z[i] / data[i].rhoL : z[i]);
        sum += values.back();
    }
    if (basis.ends_with("Frac"))
        for (double& v : values) v /= sum;
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
    std::vector<std::string> args = {"ORVALEN", "--components", list, "--set", "VALIDPHASES=" + road,
                                     "--set", "COMPBASIS=" + basis, "--fix", "T=80", "--fix", "P=5", "--fix", "FR=100"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        args.insert(args.end(), {"--fix", std::string(member) + "(" + names[i] + ")=" + testing_helpers::Exact(values[i])});
        if (volume)
            args.insert(args.end(), {"--fix", "VLSTDC(" + names[i] + ")=" + testing_helpers::Exact(1.0 / data[i].rhoL)});
    }
    return args;
}

// The phase fractions and compositions, the stream's and its phase
// sub-model's, the feed's mole fractions, its molar weight, density and
// enthalpy.
bool StateValue(const std::string& name) {
    const std::size_t sub = name.find("(1).");
    const std::string member = sub == std::string::npos ? name : name.substr(sub + 4);
    for (const char* whole : {"VF", "LF", "LF1", "LF2", "MW", "RHO", "H"})
        if (member == whole) return true;
    for (const char* array : {"X(", "Y(", "X1(", "X2(", "ZN("})
        if (member.starts_with(array)) return true;
    return false;
}

TEST(StartFromSplits, EveryCompositionBasisStartsAndEndsWhereTheMoleBasisDoes) {
    // The larger feeds cost minutes under the sanitizers, which look for
    // memory faults the smallest feed meets on the same paths.
    std::vector<BasisFeed> feeds{{10, false}};
#if !defined(__SANITIZE_ADDRESS__)
    feeds.insert(feeds.end(), {{25, true}, {30, false}, {50, false}});
#endif
    const char* const roads[] = {"Vapor-Liquid",     "Vapor-Liquid-Liquid", "Vapor-Liquid-FreeWater",
                                 "Liquid-FreeWater", "Liquid-Only",         "Vapor-Only"};
    const char* const bases[] = {"Mole-Frac", "Mass-Flow", "Mass-Frac", "StdVol-Flow", "StdVol-Frac"};
    for (const BasisFeed& f : feeds) {
        for (const std::string road : roads) {
            // The free-water roads with water in the feed, in place of C1.
            std::vector<std::string> names;
            for (int i = 1; i <= f.components; ++i)
                names.push_back(i == 1 && road.ends_with("FreeWater") ? "WATER" : "C" + std::to_string(i));
            const std::vector<cf::Component> data = cf::ComponentsNamed(names);
            std::vector<double> z;
            double sum = 0.0;
            for (int i = 1; i <= f.components; ++i) {
                z.push_back(f.evenByMass ? 1.0 / data[i - 1].mw : 1.0 + i % 7);
                sum += z.back();
            }
            for (double& v : z) v /= sum;
            const std::vector<std::string> mole = OnBasis(road, "Mole-Flow", names, z);
            const Point moleStart = SolveJson(With(mole, {"--max-iterations", "0"}));
            const Point moleSolved = SolveJson(mole);
            ASSERT_TRUE(moleSolved.converged) << road << ": " << moleSolved.error;
            const bool flash = moleStart.start == "split";
            for (const char* basis : bases) {
                SCOPED_TRACE(std::to_string(f.components) + " components on " + basis + ", " + road);
                const std::vector<std::string> args = OnBasis(road, basis, names, z);
                const Point start = SolveJson(With(args, {"--max-iterations", "0"}));
                if (flash) {
                    EXPECT_EQ(start.start, "split") << start.error;
                }
                const Point solved = SolveJson(args);
                EXPECT_TRUE(solved.converged) << solved.error;
                if (!solved.converged) continue;
                for (const auto& [name, value] : moleSolved.values) {
                    if (!StateValue(name)) continue;
                    ExpectClose(solved, name, value);
                    if (!flash) continue;
                    ASSERT_TRUE(start.values.count(name)) << name;
                    EXPECT_NEAR(start.values.at(name), moleStart.values.at(name), 1e-9) << "start " << name;
                }
            }
        }
    }
}


// A feed of a component, an assay and a blend on each composition basis
// starts from the mole fractions the values given make (each member's
// share over its kmol's molar weight or standard volume, spread by its
// composition) and ends where the same feed by mole flows of the
// components does. By mass flows the feed's mole flows `FC` are in no
// equation, and the start took them for fixed: it wrote the feed from
// their defaults, every component alike, and the flashes split that.
TEST(StartFromSplits, AnAssayAndABlendStartFromTheFeedGivenOnEveryBasis) {
    const std::vector<std::string> names = {"C1", "C2", "C3", "C4", "C5", "C6"};
    const std::vector<cf::Component> data = cf::ComponentsNamed(names);
    // Each member of the feed: its share on the basis, its composition.
    struct Member {
        std::string name, prefix;
        double share;
        std::map<std::size_t, double> zn;
    };
    const std::vector<Member> members = {{"C1", "", 2.0, {{0, 1.0}}},
                                         {"X", "ASSAYS", 1.0, {{1, 0.3}, {4, 0.7}}},
                                         {"Z", "BLENDS", 0.5, {{2, 0.5}, {5, 0.5}}}};
    const char* const bases[] = {"Mole-Flow", "Mole-Frac", "Mass-Flow", "Mass-Frac", "StdVol-Flow", "StdVol-Frac"};
    const auto solve = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
        args.insert(args.begin(), {"ORVALEN", "--components", "C1,C2,C3,C4,C5,C6", "--set",
                                   "VALIDPHASES=Vapor-Liquid-Liquid", "--fix", "T=150", "--fix", "P=2", "--fix",
                                   "FR=10"});
        return SolveJson(With(args, more));
    };
    std::vector<std::vector<double>> moles;
    for (const char* basis : bases) {
        SCOPED_TRACE(basis);
        const std::string b = basis;
        const char* member = b == "Mole-Flow" ? "FCR" : b == "Mole-Frac" ? "ZR" : b == "Mass-Flow" ? "FMCR"
                             : b == "Mass-Frac" ? "ZMR" : b == "StdVol-Flow" ? "FVLSTDCR" : "ZVLSTDR";
        // What one kmol of component i weighs on the basis.
        const auto per = [&](std::size_t i) {
            return b.starts_with("Mass") ? data[i].mw : b.starts_with("StdVol") ? 1.0 / data[i].rhoL : 1.0;
        };
        std::vector<std::string> args = {"--set", "ASSAYBLEND=true", "--set", "FEEDCOMPS=C1,X,Z", "--set",
                                         "ASSAYNAMES=X", "--set", "BLENDNAMES=Z", "--set", "COMPBASIS=" + b};
        std::vector<double> z(names.size(), 0.0);
        for (const Member& m : members) {
            args.insert(args.end(), {"--fix", std::string(member) + "(" + m.name + ")=" + testing_helpers::Exact(m.share)});
            double weight = 0.0;
            for (const auto& [i, x] : m.zn) weight += x * per(i);
            for (const auto& [i, x] : m.zn) {
                z[i] += m.share * x / weight;
                if (!m.prefix.empty())
                    args.insert(args.end(), {"--fix", m.prefix + "(" + m.name + ").ZN(" + names[i] + ")=" +
                                                          testing_helpers::Exact(x)});
            }
        }
        if (b.starts_with("StdVol"))
            for (std::size_t i = 0; i < names.size(); ++i)
                args.insert(args.end(), {"--fix", "VLSTDC(" + names[i] + ")=" + testing_helpers::Exact(1.0 / data[i].rhoL)});
        double sum = 0.0;
        for (double v : z) sum += v;
        for (double& v : z) v /= sum;
        const Point start = solve(args, {"--max-iterations", "0"});
        EXPECT_EQ(start.start, "split") << start.error;
        for (std::size_t i = 0; i < names.size(); ++i)
            ExpectClose(start, "PFLASH3(1).Z(" + names[i] + ")", z[i]);
        const Point solved = solve(args, {});
        ASSERT_TRUE(solved.converged) << solved.error;
        // The same feed by mole flows of the components alone.
        std::vector<std::string> byMoles;
        for (std::size_t i = 0; i < names.size(); ++i)
            byMoles.insert(byMoles.end(), {"--fix", "FCR(" + names[i] + ")=" + testing_helpers::Exact(z[i])});
        const Point twin = solve(byMoles, {});
        ASSERT_TRUE(twin.converged) << twin.error;
        for (const char* name : {"VF", "LF1", "LF2", "Y(C1)", "X1(C6)"}) ExpectClose(solved, name, twin.values.at(name));
    }
}

// An assay of one component beside three others by mass flows, 20
// components in all, on the two-liquid road at 748 C: from the feed's
// defaults the start split every component alike, Newton went where the
// absent heavy components' liquid-2 fractions, at rounding, met K-values of
// 1e60 (residuals of 1e43), and every run failed or circled there (from
// 1 to 10 s of CPU). From the feed given it converges at once.
TEST(StartFromSplits, AnAssayByMassOfTwentyComponentsStartsFromItsFeed) {
    const Point p = SolveJson(
        {"ORVALEN", "--components", "C54,C37,C35,C4,C7,C6,C30,C29,C10,B,C59,C15,C28,C9,C49,C18,C55,C50,C43,C17",
         "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--fix", "T=748.369", "--fix", "P=2.9011", "--set",
         "ASSAYBLEND=true", "--set", "COMPBASIS=Mass-Flow", "--set", "FEEDCOMPS=C18,C7,C35,CRUDE", "--set",
         "ASSAYNAMES=CRUDE", "--fix", "ASSAYS(CRUDE).ZN(C54)=1.0", "--fix", "ASSAYS(CRUDE).ZN(C7)=0.0", "--fix",
         "FMCR(C18)=0.7353562742434263", "--fix", "FMCR(C7)=0.1830546672497429", "--fix",
         "FMCR(C35)=1.0264318190423323", "--fix", "FMCR(CRUDE)=0.5372716662370297"});
    ASSERT_TRUE(p.converged) << p.error;
    EXPECT_EQ(p.start, "split");
    EXPECT_LE(p.iterations, 3);
    EXPECT_NEAR(p.values.at("VF"), 0.207739048447, 1e-8);
}

// Two assays and a component by mass flows, 24 components at 2670 C and
// 0.13 bar, the second liquid absent: from the feed given (the split its
// answer) every run fails, the polish's steps moving the absent liquid's
// density by 1e-6 of itself; from the split of the feed's defaults, the
// start before the mole flows in no equation were read as open, it
// converges in 35 steps. A start is to win solves, never to lose one.
#if !defined(__SANITIZE_ADDRESS__)
TEST(StartFromSplits, AnAssayTheFeedGivenLosesConvergesFromTheStartBefore) {
    const Point p = SolveJson(
        {"ORVALEN", "--components", "C56,C28,C41,C14,C2,C48,C50,C38,C4,C27,C13,C43,C32,C8,C18,C34,C9,C49,C12,C42,C52,C35,C46,C58",
         "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--fix", "T=2669.899889654449", "--fix",
         "P=0.12919253484079632", "--fix", "FR=10", "--set", "ASSAYBLEND=true", "--set", "COMPBASIS=Mass-Flow",
         "--set", "FEEDCOMPS=C38,CRUDE1,CRUDE2", "--set", "ASSAYNAMES=CRUDE1,CRUDE2", "--fix",
         "ASSAYS(CRUDE1).ZN(C28)=0.06074565797832807", "--fix", "ASSAYS(CRUDE1).ZN(C49)=0.028319720460023984",
         "--fix", "ASSAYS(CRUDE1).ZN(C56)=0.4510472545524571", "--fix", "ASSAYS(CRUDE1).ZN(C43)=0.4598873670091909",
         "--fix", "ASSAYS(CRUDE2).ZN(C42)=1.0", "--fix", "FMCR(C38)=1.8898122562348185", "--fix",
         "FMCR(CRUDE1)=1.6438156610697545", "--fix", "FMCR(CRUDE2)=1.391337809569746"});
    ASSERT_TRUE(p.converged) << p.error;
    EXPECT_NEAR(p.values.at("VF"), 0.999999491247, 1e-11);
    EXPECT_NEAR(p.values.at("LF2"), 2.49999812555e-07, 1e-15);
}
#endif
// The defaults as a second start are the fallback of the liquid with free
// water started from its split at its state, and of that alone. Made for
// every answer the split left with a row off its own scale, they cost this
// two-liquid stream of 44 components, converged from the split, a second
// solve from the defaults, whose answer then stood: 37 steps and 30 s of
// CPU where the split's took 4.
#if !defined(__SANITIZE_ADDRESS__)
TEST(StartFromSplits, AnAnswerFromTheSplitOffItsOwnScaleStandsWithoutTheFreeWatersStart) {
    const Point p = SolveJson(
        {"ORVALEN", "--components",
         "GXI,C6,HRG,C51,C20,K9O,C29,C24,N0QQ,C53,C44,C8,JCLN,QJ53,OKDTW,C55,C16,C58,C7VXL,C41,C9,GW1,W1,C4,VDJ,B,C45,C2,C3,C52,IJ,C23,PATV0,WATER,C17,V260,C59,C5,RKO13,C18,C46,C1,C28,C56",
         "--set", "VALIDPHASES=Vapor-Liquid-Liquid", "--set", "GLOBALPROPMODE=Rigorous", "--set",
         "FLASHBASIS=SmoothEquation", "--fix", "T=-21.8794", "--fix", "P=0.17191", "--set",
         "COMPBASIS=Mass-Frac", "--fix", "FR=10", "--fix", "ZMR(GXI)=0.0038343034865449144", "--fix",
         "ZMR(C6)=0.004011299706890197", "--fix", "ZMR(HRG)=0.005460493656926371", "--fix", "ZMR(C51)=0.0",
         "--fix", "ZMR(C20)=0.0350614670709917", "--fix", "ZMR(K9O)=0.0031804864740346936", "--fix",
         "ZMR(C29)=0.006414753867698733", "--fix", "ZMR(C24)=0.0", "--fix", "ZMR(N0QQ)=0.005593902347388947",
         "--fix", "ZMR(C53)=4.71322753909875e-267", "--fix", "ZMR(C44)=0.028054334041343172", "--fix",
         "ZMR(C8)=0.024854899649767597", "--fix", "ZMR(JCLN)=0.0012198542067399373", "--fix",
         "ZMR(QJ53)=0.003869795010258514", "--fix", "ZMR(OKDTW)=0.005459051640049577", "--fix",
         "ZMR(C55)=0.029662117973145094", "--fix", "ZMR(C16)=0.0", "--fix", "ZMR(C58)=0.1383964492267644",
         "--fix", "ZMR(C7VXL)=0.003848394130216607", "--fix", "ZMR(C41)=0.062428891420659285", "--fix",
         "ZMR(C9)=0.01112026200583746", "--fix", "ZMR(GW1)=0.003483358668036399", "--fix",
         "ZMR(W1)=0.0026492658464167874", "--fix", "ZMR(C4)=0.0014162366964992658", "--fix",
         "ZMR(VDJ)=0.006776058116679985", "--fix", "ZMR(B)=5.1238293458055016e-142", "--fix",
         "ZMR(C45)=0.04905133928773842", "--fix", "ZMR(C2)=0.004712066725721243", "--fix", "ZMR(C3)=0.0",
         "--fix", "ZMR(C52)=0.0723287558142716", "--fix", "ZMR(IJ)=0.005361408634454594", "--fix",
         "ZMR(C23)=0.0", "--fix", "ZMR(PATV0)=0.0011299745042085614", "--fix", "ZMR(WATER)=0.003572034829184941",
         "--fix", "ZMR(C17)=0.033614909488684855", "--fix", "ZMR(V260)=0.006666268144780905", "--fix",
         "ZMR(C59)=0.1273376676613018", "--fix", "ZMR(C5)=0.0", "--fix", "ZMR(RKO13)=0.005575850491248726",
         "--fix", "ZMR(C18)=0.016521581492618006", "--fix", "ZMR(C46)=0.07892853159091393", "--fix",
         "ZMR(C1)=0.0047769063872313226", "--fix", "ZMR(C28)=0.06761243230872016", "--fix",
         "ZMR(C56)=0.13601459739603125", "--set", "SENSORACTIVE=Yes", "--set",
         "SSENSOR(1).PROPERTYLIST=Dynamic Viscosity,Low Heating Values,Reid Vapor Pressure,Vapor Pressure,Watson UOP K-factor",
         "--fix", "SSENSOR(1).PROPLVOLPCDIST=32.347", "--fix", "SSENSOR(1).PROPPRESSURE=0.60181"});
    ASSERT_TRUE(p.converged) << p.error;
    EXPECT_EQ(p.start, "split");
    EXPECT_LE(p.iterations, 8);
}
#endif
}  // namespace
