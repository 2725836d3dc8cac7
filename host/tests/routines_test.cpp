// The stand-in routine libraries, called directly through their entry points
// with hand-built cell buffers.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "host/routines/adjoint.h"
#include "host/routines/closed_forms.h"
#include "host/routines/dual.h"
#include "host/routines/phase_split.h"
#include "host/tests/reference_equilibrium.h"
#include "host/tests/routine_fixture.h"

namespace {

using namespace routine_test;
namespace cf = routines::closed;

// The procedure catalogue's view of each routine.
struct CatalogueEntry {
    const char* entry;
    const char* library;
    const char* types;
    const char* dims;
    const char* hooks;
};
const CatalogueEntry kCatalogue[] = {
#define KZ_PROC(name, entry, library, nin, nout, ndims, level, types, dims, postset, list, hooks, mode, flag) \
    {entry, library, types, dims, hooks},
#include "procedures/catalogue.inc"
#undef KZ_PROC
};

// The routine libraries' own table.
struct RoutineEntry {
    std::string entry;
    const char* library;
    std::string inputs;
    std::string outputs;
    bool derivatives;
};
const RoutineEntry kRoutineTable[] = {
#define ROUTINE(library, routine, inputs, outputs, derivatives, evaluator) \
    {"TW55IF_" #routine, #library, inputs, outputs, derivatives != 0},
#include "host/routines/routine_list.h"
#undef ROUTINE
};

// Argument kinds from the catalogue's type and dimension tables, one part
// (0 inputs, 1 outputs): r real, i integer, s string, upper case for arrays.
std::string KindsOf(const char* types, const char* dims, int part) {
    std::string t, d;
    for (int side = 0, i = 0; types[i]; ++i) {
        if (types[i] == '/') side = 1;
        if (side == part && std::isdigit(static_cast<unsigned char>(types[i]))) t += types[i];
    }
    for (int side = 0, i = 0; dims[i]; ++i) {
        if (dims[i] == '/') side = 1;
        if (side == part && std::isdigit(static_cast<unsigned char>(dims[i]))) d += dims[i];
    }
    std::string kinds;
    for (std::size_t i = 0; i < t.size() && i < d.size(); ++i) {
        const char kind = t[i] == '5' ? 's' : t[i] == '4' ? 'r' : 'i';
        kinds += d[i] == '1' ? char(std::toupper(kind)) : kind;
    }
    return kinds;
}

// Argument kinds as the catalogue tells them: a component array is a real array.
std::string Uncoloured(std::string kinds) {
    for (char& k : kinds) k = k == 'C' ? 'R' : k;
    return kinds;
}

// The names as a routine library takes them.
std::vector<const char*> Pointers(const std::vector<std::string>& names) {
    std::vector<const char*> pointers;
    for (const std::string& name : names) pointers.push_back(name.c_str());
    return pointers;
}

const RoutineEntry* FindRoutine(const std::string& entry) {
    for (const RoutineEntry& r : kRoutineTable)
        if (r.entry == entry) return &r;
    return nullptr;
}

const std::vector<double> kX = {0.2, 0.3, 0.5};
// The components every call of these tests runs over, as a host announces them.
const std::vector<std::string> kNames = {"A", "B", "C"};
const std::vector<cf::Component> kABC = cf::ComponentsNamed(kNames);
constexpr long long kListId = 7001;  // the test's number for the list

// A frame for any routine from its argument kinds: real input a is 0.3 + 0.2 a,
// array a {0.2 + 0.01 a, 0.3, 0.5 - 0.01 a}, integers 1, strings "SG" (a
// property code every code routine knows; "B", a component, for the routines
// that take a component's name), output arrays of three values.
CellFrame FrameFor(const RoutineEntry& r) {
    CellFrame f;
    for (std::size_t a = 0; a < r.inputs.size(); ++a) {
        const double shift = 0.01 * double(a);
        switch (r.inputs[a]) {
            case 'r': f.Real(0.3 + 0.2 * double(a)); break;
            case 'R':
            case 'C': f.Reals({0.2 + shift, 0.3, 0.5 - shift}); break;
            case 'i': f.Integer(1); break;
            case 's': f.Text(r.entry.find("spykx") != std::string::npos ? "B" : "SG"); break;  // a name or a code
            case 'S': f.Texts({"SG", "A", "B"}); break;
        }
    }
    for (char kind : r.outputs) f.Output(kind == 'R' || kind == 'C' ? 3 : -1);
    return f;
}

class Routines : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const routines::LibraryFile& file : routines::kLibraryFiles)
            libraries_[std::string(file.stem)] = std::make_unique<RoutineLibrary>(file.stem);
    }
    static void TearDownTestSuite() { libraries_.clear(); }
    void SetUp() override {
        for (auto& [stem, library] : libraries_) {
            ASSERT_TRUE(library->Loaded()) << library->Path();
            ASSERT_NE(library->reset, nullptr) << library->Path();
            library->reset();
            ASSERT_EQ(library->useComponents(kListId, Pointers(kNames).data(), 3), 0);
        }
    }
    // The libraries are the ones the host calls: no fault or delay set here
    // may reach a later test's solve.
    void TearDown() override {
        for (auto& [stem, library] : libraries_)
            if (library->reset) library->reset();
    }

    // The library file that holds a routine of the named library.
    static RoutineLibrary& Library(const char* libraryName) {
        return *libraries_.at(std::string(routines::FindLibraryFile(libraryName)->stem));
    }
    static RoutineLibrary& LibraryOfEntry(const std::string& entry) { return Library(FindRoutine(entry)->library); }
    static RoutineFn Routine(const std::string& entry) { return LibraryOfEntry(entry).Entry(entry.c_str()); }
    // The three-phase coefficient routine's fit of liquids x1 and x2 beside
    // the vapour y: its DSID, under which the local routines read that fit.
    static double FitThreePhase(const std::vector<double>& x1, const std::vector<double>& x2,
                                const std::vector<double>& y) {
        const RoutineEntry& coefficients = *FindRoutine("TW55IF_gpl3pfkc");
        CellFrame fit = FrameFor(coefficients);
        std::copy(x1.begin(), x1.end(), fit.Cell(2));
        std::copy(x2.begin(), x2.end(), fit.Cell(3));
        std::copy(y.begin(), y.end(), fit.Cell(4));
        EXPECT_EQ(fit.Call(Routine(coefficients.entry)), routines::kSuccess);
        return fit.Out(0);
    }

    static std::map<std::string, std::unique_ptr<RoutineLibrary>> libraries_;
};
std::map<std::string, std::unique_ptr<RoutineLibrary>> Routines::libraries_;

// ---- the catalogue -------------------------------------------------------------------

TEST_F(Routines, EveryCatalogueEntryPointIsExportedByItsLibraryFileAlone) {
    std::map<std::string, int> perLibrary;
    for (const CatalogueEntry& c : kCatalogue) {
        const routines::LibraryFile* file = routines::FindLibraryFile(c.library);
        ASSERT_NE(file, nullptr) << c.library;
        ++perLibrary[c.library];
        for (const auto& [stem, library] : libraries_)
            EXPECT_EQ(library->Entry(c.entry) != nullptr, stem == file->stem) << c.entry << " in " << stem;
    }
    EXPECT_EQ(perLibrary, (std::map<std::string, int>{{"hqx", 61}, {"DUVuviRev", 22}, {"tessary", 3}, {"Tessary", 1}}));
}

TEST(RoutineTable, AgreesWithTheProcedureCatalogue) {
    ASSERT_EQ(std::size(kRoutineTable), std::size(kCatalogue));
    for (const CatalogueEntry& c : kCatalogue) {
        const RoutineEntry* r = FindRoutine(c.entry);
        ASSERT_NE(r, nullptr) << c.entry;
        EXPECT_STREQ(r->library, c.library) << c.entry;
        EXPECT_EQ(Uncoloured(r->inputs), KindsOf(c.types, c.dims, 0)) << c.entry;
        EXPECT_EQ(Uncoloured(r->outputs), KindsOf(c.types, c.dims, 1)) << c.entry;
        EXPECT_EQ(r->derivatives, std::string(c.hooks).find('D') != std::string::npos) << c.entry;
    }
}

TEST(LibraryFiles, KnownNamesMapIgnoringCase) {
    EXPECT_EQ(routines::FindLibraryFile("Tessary")->stem, "tessary");
    EXPECT_EQ(routines::FindLibraryFile("HQX")->stem, "hqx");
    EXPECT_EQ(routines::FindLibraryFile("duvuvirev")->stem, "DUVuviRev");
    EXPECT_EQ(routines::FindLibraryFile("libc"), nullptr);
    EXPECT_EQ(routines::FindLibraryFile("../hqx"), nullptr);
}

// ---- every routine -------------------------------------------------------------------

TEST_F(Routines, EveryRoutineServesAValuesCallWithFiniteOutputs) {
    for (const RoutineEntry& r : kRoutineTable) {
        CellFrame f = FrameFor(r);
        ASSERT_EQ(f.Call(Routine(r.entry)), routines::kSuccess) << r.entry;
        for (double v : f.Outs()) {
            EXPECT_TRUE(std::isfinite(v)) << r.entry;
            EXPECT_NE(v, CellFrame::kUnwritten) << r.entry;
        }
        RoutineLibrary& library = LibraryOfEntry(r.entry);
        EXPECT_EQ(library.callCount(r.entry.c_str(), 0), 1) << r.entry;
        EXPECT_EQ(library.callCount(r.entry.c_str(), -1), 1) << r.entry;
    }
}

// The cell of each input value in derivative-column order; null for an
// integer or string value, whose column is 0.
std::vector<double*> InputValueCells(const RoutineEntry& r, CellFrame& f) {
    std::vector<double*> cells;
    for (std::size_t a = 0; a < r.inputs.size(); ++a) {
        const char kind = r.inputs[a];
        const bool real = kind == 'r' || kind == 'R' || kind == 'C';
        const std::size_t n = (kind == 'R' || kind == 'C' || kind == 'S') ? 3 : 1;
        for (std::size_t k = 0; k < n; ++k) cells.push_back(real ? f.Cell(a) + k : nullptr);
    }
    return cells;
}

TEST_F(Routines, AnalyticDerivativesAgreeWithCentralDifferences) {
    int checked = 0;
    for (const RoutineEntry& r : kRoutineTable) {
        if (!r.derivatives) continue;
        ++checked;
        CellFrame f = FrameFor(r);
        const RoutineFn routine = Routine(r.entry);
        ASSERT_EQ(f.Call(routine, 0), routines::kSuccess) << r.entry;
        const std::vector<double> values = f.Outs();
        ASSERT_EQ(f.Call(routine, 4), routines::kSuccess) << r.entry;
        EXPECT_EQ(f.Outs(), values) << r.entry;
        const std::vector<double> analytic = f.derivatives;
        const std::vector<double*> cells = InputValueCells(r, f);
        ASSERT_EQ(Int(cells.size()), f.InputValues()) << r.entry;
        for (std::size_t j = 0; j < cells.size(); ++j) {
            for (std::size_t k = 0; k < values.size(); ++k) {
                const double d = analytic[k * cells.size() + j];
                if (!cells[j]) {
                    EXPECT_EQ(d, 0.0) << r.entry << " column " << j;
                    continue;
                }
                const double x = *cells[j], h = 1e-6 * std::max(1.0, std::fabs(x));
                *cells[j] = x + h;
                f.Call(routine, 0);
                const double up = f.Out(k);
                *cells[j] = x - h;
                f.Call(routine, 0);
                const double down = f.Out(k);
                *cells[j] = x;
                EXPECT_NEAR(d, (up - down) / (2 * h), 1e-6 * std::max(1.0, std::fabs(d)))
                    << r.entry << " output " << k << " input value " << j;
            }
        }
    }
    EXPECT_EQ(checked, 30);
}

// ---- values against the closed forms ---------------------------------------------------

TEST_F(Routines, ScalarAndArrayPropertiesFollowTheClosedForms) {
    CellFrame h;
    h.Real(80.0).Real(2.0).Reals(kX).Output();
    ASSERT_EQ(h.Call(Routine("TW55IF_gpidlhx"), 4), routines::kSuccess);
    // sum x_i (cp_i 55e-6 - dHv_i) with cp 30, 40, 50 and dHv 0.01, 0.015, 0.02
    EXPECT_NEAR(h.Out(0), 43.0 * 55e-6 - 0.0165, 1e-15);
    EXPECT_DOUBLE_EQ(h.Out(0), cf::LiquidEnthalpy<double>(80.0, kX, kABC));
    EXPECT_NEAR(h.Derivative(0, 0), 43e-6, 1e-18);                  // d/dT = sum x_i cp_i 1e-6
    EXPECT_EQ(h.Derivative(0, 1), 0.0);                             // no P in a liquid enthalpy
    // d/dx_1 = h_1 - hL: the routine evaluates the composition normalised to sum 1
    EXPECT_NEAR(h.Derivative(0, 3), (40.0 * 55e-6 - 0.015) - (43.0 * 55e-6 - 0.0165), 1e-15);

    CellFrame rho;
    rho.Real(25.0).Real(1.0).Reals(kX).Output();
    ASSERT_EQ(rho.Call(Routine("TW55IF_gpidvmx")), routines::kSuccess);
    EXPECT_DOUBLE_EQ(rho.Out(0), 1.0 / (cf::kRBar * 298.15));

    CellFrame mw;
    mw.Reals(kX).Output();
    ASSERT_EQ(mw.Call(Routine("TW55IF_gpi0wx")), routines::kSuccess);
    EXPECT_DOUBLE_EQ(mw.Out(0), 0.2 * 16 + 0.3 * 30 + 0.5 * 44);

    // At Tabs = Tb_1 = 300 K and 1 bar component 1 boils: K_1 = 1. The
    // vapour is the one liquid 1 (x) is in equilibrium with.
    const double boils = 300.0 - cf::kZeroCelsius;
    std::vector<double> y(3);
    for (std::size_t i = 0; i < 3; ++i) y[i] = cf::KValue<double>(kABC[i], boils, 1.0) * kX[i];
    CellFrame k;
    k.Real(boils).Real(1.0).Reals(kX).Reals(y).Output(3);
    ASSERT_EQ(k.Call(Routine("TW55IF_gpid0kx")), routines::kSuccess);
    EXPECT_NEAR(k.Out(1), 1.0, 1e-12);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(k.Out(i), cf::KValue<double>(kABC[i], boils, 1.0));
}

TEST_F(Routines, RoutinesWithoutInputsSizeTheirOutputFromTheOutputDimensions) {
    // The component weights: one per component of the list, A, B, C; any
    // other size does not match the list.
    CellFrame mw;
    mw.Output(3);
    ASSERT_EQ(mw.Call(Routine("TW55IF_gpizw0")), routines::kSuccess);
    EXPECT_EQ(mw.Outs(), (std::vector<double>{16, 30, 44}));
    CellFrame four;
    four.Output(4);
    EXPECT_EQ(four.Call(Routine("TW55IF_gpizw0")), routines::kComponentsMismatch);
    EXPECT_EQ(four.Out(0), CellFrame::kUnwritten);
    CellFrame segments;  // segments are not components: as many as asked
    segments.Output(4);
    ASSERT_EQ(segments.Call(Routine("TW55IF_gpizsp")), routines::kSuccess);
    EXPECT_EQ(segments.Outs(), (std::vector<double>{28, 54, 80, 106}));

    CellFrame mode;
    mode.Output();
    ASSERT_EQ(mode.Call(Routine("TW55IF_spsolmod")), routines::kSuccess);
    EXPECT_EQ(mode.Out(0), cf::kSolutionMode);
    TW55CTL_CallRecord record{};
    ASSERT_EQ(Library("tessary").lastCall("TW55IF_spsolmod", &record), 1);
    EXPECT_EQ(record.inputValues, 0);
    EXPECT_EQ(record.sameOffsets, 1);  // no inputs: both offset addresses are one
    EXPECT_EQ(record.sameDims, 1);     // no arrays: both size addresses are the one unwritten entry
}

TEST_F(Routines, CopiesCopyAndRejectDifferentSizes) {
    CellFrame one;
    one.Real(7.25).Output();
    ASSERT_EQ(one.Call(Routine("TW55IF_spcopy1")), routines::kSuccess);
    EXPECT_EQ(one.Out(0), 7.25);

    CellFrame z;
    z.Reals(kX).Output(3);
    ASSERT_EQ(z.Call(Routine("TW55IF_spcopyz")), routines::kSuccess);
    EXPECT_EQ(z.Outs(), kX);

    CellFrame mismatch;
    mismatch.Reals(kX).Output(2);
    EXPECT_EQ(mismatch.Call(Routine("TW55IF_spcopyz")), routines::kBadArguments);
    EXPECT_EQ(mismatch.Out(0), CellFrame::kUnwritten);
}

TEST_F(Routines, StringInputsReadAsPropertyCodesAndComponentNames) {
    struct Case {
        const char* code;
        Int ifail;
    };
    for (const Case& c : {Case{"SG", 0}, Case{"sg", 0}, Case{"WAT", 0}, Case{"XYZ", routines::kUnknownCode}}) {
        CellFrame f;
        f.Text(c.code).Reals(kX).Output();
        ASSERT_EQ(f.Call(Routine("TW55IF_gpipz")), c.ifail) << c.code;
        const cf::StreamCode code = cf::StreamCodeOf(c.code);
        if (c.ifail == 0) EXPECT_DOUBLE_EQ(f.Out(0), cf::StreamProperty(code, kX, kABC)) << c.code;
        else EXPECT_EQ(f.Out(0), CellFrame::kUnwritten) << c.code;
    }
    CellFrame sg;
    sg.Text("SG").Reals(kX).Output();
    sg.Call(Routine("TW55IF_gpipz"));
    EXPECT_DOUBLE_EQ(sg.Out(0), 0.2 * 0.6 + 0.3 * 0.65 + 0.5 * 0.7);
    // The heating values are per kilogram and mix by mass: A, B, C (16, 30,
    // 44 kg/kmol) at 0.2/0.3/0.5 are 3.2, 9 and 22 of 34.2 kg, so 55, 54.5
    // and 54 MJ/kg give 1854.5 / 34.2 = 54.2251 (by mole it would be 54.35).
    const struct {
        const char* code;
        double want;
    } kHeatingValues[] = {{"QVALGRS", 1854.5 / 34.2}, {"QVALNET", 1683.5 / 34.2}};
    for (const auto& h : kHeatingValues) {
        CellFrame q;
        q.Text(h.code).Reals(kX).Output();
        ASSERT_EQ(q.Call(Routine("TW55IF_gpipz")), routines::kSuccess) << h.code;
        EXPECT_NEAR(q.Out(0), h.want, 1e-12) << h.code;
    }

    CellFrame d86;
    d86.Text("d86t").Reals(kX).Real(60.0).Output();
    ASSERT_EQ(d86.Call(Routine("TW55IF_gpipzu")), routines::kSuccess);
    EXPECT_NEAR(reference::VapourFraction(d86.Out(0), cf::kPRef, kX, kABC), 0.6, 1e-9);

    // Per-component residual: y, x, eff, lock, T, P, name, DSID, liquid. The
    // name picks the component's data (B's: Tb 300 K, so K = 1 at 26.85 C and
    // 1 bar), whatever its letter case; a name the list lacks fails.
    for (const char* name : {"B", "b ", "WATER"}) {
        CellFrame r;
        r.Real(0.4).Real(0.3).Real(0.9).Real(0.0).Real(300.0 - cf::kZeroCelsius).Real(1.0).Text(name).Real(1.2);
        r.Integer(2).Output();
        const bool held = name[0] != 'W';
        ASSERT_EQ(r.Call(Routine("TW55IF_spykxl")), held ? routines::kSuccess : routines::kUnknownComponent) << name;
        if (held) {
            EXPECT_NEAR(r.Out(0), 0.4 - 0.9 * 0.3, 1e-15) << name;
        }
    }
}

TEST_F(Routines, IntegerInputsSelectUnitsAndLiquids) {
    for (Int uom : {1, 2}) {
        CellFrame pc;
        pc.Reals(kX).Integer(uom).Output();
        ASSERT_EQ(pc.Call(Routine("TW55IF_GPICRP")), routines::kSuccess);
        const double bar = 0.2 * 50 + 0.3 * 50 / 1.1 + 0.5 * 50 / 1.2;
        EXPECT_DOUBLE_EQ(pc.Out(0), uom == 2 ? bar * 14.503774 : bar) << uom;
    }
    // The three-phase coefficient routine fits both liquids (its x1 and x2,
    // {0.22, 0.3, 0.48} and {0.23, 0.3, 0.47}); the local mass density of
    // liquid 1 is DSID, that of liquid 2 the one kept under it, both at 25 C,
    // times exp(-0.001 dT).
    CellFrame fit = FrameFor(*FindRoutine("TW55IF_gpl3pfkc"));
    ASSERT_EQ(fit.Call(Routine("TW55IF_gpl3pfkc")), routines::kSuccess);
    const double rho1 = (0.22 * 20 + 0.3 * 16 + 0.48 * 20 / 1.5) * (0.22 * 16 + 0.3 * 30 + 0.48 * 44);
    const double rho2 = (0.23 * 20 + 0.3 * 16 + 0.47 * 20 / 1.5) * (0.23 * 16 + 0.3 * 30 + 0.47 * 44);
    EXPECT_NEAR(fit.Out(0), rho1, 1e-12);
    for (Int liquid : {1, 2}) {
        CellFrame rho;
        rho.Real(45.0).Real(fit.Out(0)).Integer(liquid).Output();
        ASSERT_EQ(rho.Call(Routine("TW55IF_gppldx")), routines::kSuccess);
        EXPECT_NEAR(rho.Out(0), (liquid == 1 ? rho1 : rho2) * std::exp(-0.02), 1e-12) << liquid;
    }
}

TEST_F(Routines, ThreePhaseCoefficientRoutineAnswersDsidAndTheLiquidLocks) {
    const RoutineEntry& r = *FindRoutine("TW55IF_gpl3pfkc");
    CellFrame f = FrameFor(r);
    ASSERT_EQ(f.Call(Routine(r.entry)), routines::kSuccess);
    EXPECT_DOUBLE_EQ(f.Out(0), cf::LiquidMassDensity(cf::kTRef, std::vector<double>{0.22, 0.3, 0.48}, kABC));
    EXPECT_EQ(f.Out(1), 0.0);
    EXPECT_EQ(f.Out(2), 3.0);
}

// Liquid 2's local density answers from the fits of the latest residual pass
// that made any: fits of a derivative pass (difference steps in x2, which
// leave DSID as it is) and of earlier passes (another point with the same
// DSID) never answer. Without a pass told, the newest fit answers.
TEST_F(Routines, SecondLiquidDensityReadsOnlyItsResidualPassFit) {
    const RoutineEntry& r = *FindRoutine("TW55IF_gpl3pfkc");
    RoutineLibrary& library = LibraryOfEntry(r.entry);
    const auto fit = [&](std::vector<double> x1, std::vector<double> x2) {
        CellFrame f = FrameFor(r);
        std::copy(x1.begin(), x1.end(), f.Cell(2));
        std::copy(x2.begin(), x2.end(), f.Cell(3));
        EXPECT_EQ(f.Call(Routine(r.entry)), routines::kSuccess);
        return f.Out(0);
    };
    const auto rho2 = [&](double dsid) {
        CellFrame rho;
        rho.Real(45.0).Real(dsid).Integer(2).Output();
        EXPECT_EQ(rho.Call(Routine("TW55IF_gppldx")), routines::kSuccess);
        return rho.Out(0);
    };
    const std::vector<double> x1 = {0.22, 0.3, 0.48}, otherX1 = {0.5, 0.3, 0.2};
    const std::vector<double> a = {0.23, 0.3, 0.47}, b = {0.6, 0.3, 0.1}, c = {0.4, 0.3, 0.3};
    ASSERT_GE(library.beginPass(0), 0);  // 1 where an earlier test left a fit
    const double dsid = fit(x1, a), atA = rho2(dsid);
    ASSERT_EQ(library.beginPass(0), 1) << "a fit held: every call of the pass is made";
    fit(x1, b);
    const double atB = rho2(dsid);
    ASSERT_EQ(library.beginPass(0), 1);
    fit(x1, c);
    const double atC = rho2(dsid);
    ASSERT_NE(atA, atB);
    ASSERT_NE(atC, atB);

    ASSERT_EQ(library.beginPass(0), 1);
    fit(x1, a);
    ASSERT_EQ(library.beginPass(1), 0);
    EXPECT_EQ(fit(x1, c), dsid);  // a difference step in x2: the same DSID
    EXPECT_EQ(rho2(dsid), atA) << "a derivative pass reads its residual pass's fit";
    ASSERT_EQ(library.beginPass(0), 1);
    const double other = fit(otherX1, b);
    ASSERT_NE(other, dsid);
    EXPECT_EQ(rho2(dsid), atB) << "not an earlier pass's fit under the DSID given";
    ASSERT_EQ(library.beginPass(1), 0);
    fit(x1, c);
    ASSERT_EQ(library.beginPass(0), 1);  // the coefficient call skipped: its inputs did not move
    EXPECT_EQ(rho2(dsid), atB) << "the latest residual pass's fit, not the difference step's";

    EXPECT_EQ(library.beginPass(2), -2);
    ASSERT_EQ(library.beginPass(1), 0);
    ASSERT_EQ(library.beginPass(-1), 0);  // the pass ended: calls keep their fits again
    fit(otherX1, c);
    EXPECT_EQ(rho2(dsid), atC);
    library.reset();  // no pass: every fit kept, the newest answering
    fit(x1, a);
    fit(otherX1, c);
    fit(x1, b);
    EXPECT_EQ(rho2(dsid), atB);
}

TEST_F(Routines, LockMovesTheKValuesAlongTheLiquidDistribution) {
    // y, x, eff arrays; lock; T; P; VALIDPHASES.
    for (double lock : {0.0, 3.0}) {
        CellFrame f;
        f.Reals(kX).Reals({0.1, 0.4, 0.5}).Reals({1.0, 0.8, 1.0}).Real(lock).Real(50.0).Real(1.0);
        f.Text("Vapor-Liquid-Liquid").Output(3);
        ASSERT_EQ(f.Call(Routine("TW55IF_spykxD")), routines::kSuccess);
        const double x[] = {0.1, 0.4, 0.5}, eff[] = {1.0, 0.8, 1.0};
        for (std::size_t i = 0; i < 3; ++i) {
            const double k = cf::KValue<double>(kABC[i], 50.0, 1.0) * std::exp(-lock * (1.0 - double(i)));
            EXPECT_NEAR(f.Out(i), kX[i] - eff[i] * k * x[i], 1e-15) << lock << " " << i;
        }
    }
}

// Each liquid's K-values carry that liquid to the vapour it is in
// equilibrium with. The rigorous routine is given a liquid and the vapour
// (not which liquid) and answers y / x of the pair, liquid 2's moved by its
// lock; the local routine is told the liquid's number and answers the same
// from the coefficient routine's fit of the split.
// Before, both answered liquid 1's K-values for liquid 2 as well.
TEST_F(Routines, EachLiquidsKValuesCarryItToTheVapour) {
    const std::vector<double> z = {0.3, 0.3, 0.4};
    for (const auto& [T, P] : {std::pair{50.0, 1.0}, {80.0, 2.0}, {20.0, 0.3}}) {
        const cf::FlashState s = cf::SplitAt(T, P, z, {kABC, 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock});
        const double tabs = cf::Absolute(T);
        const double dsid = FitThreePhase(s.x1, s.x2, s.y);
        for (const Int liquid : {1, 2}) {
            const std::vector<double>& x = liquid == 1 ? s.x1 : s.x2;
            CellFrame rigorous;
            rigorous.Real(T).Real(P).Reals(x).Reals(s.y).Output(3);
            ASSERT_EQ(rigorous.Call(Routine("TW55IF_gpid0kx"), 4), routines::kSuccess);
            CellFrame local;
            local.Real(T).Real(P).Real(dsid).Integer(liquid).Output(3);
            ASSERT_EQ(local.Call(Routine("TW55IF_gpp0kx")), routines::kSuccess);
            for (std::size_t i = 0; i < 3; ++i) {
                SCOPED_TRACE(testing::Message() << T << " C, liquid " << liquid << ", component " << i);
                const double ratio = s.y[i] / x[i];
                EXPECT_NEAR(rigorous.Out(i), ratio, 1e-12 * ratio);
                EXPECT_NEAR(local.Out(i), ratio, 1e-12 * ratio);
                // d ln K / dT = B / Tabs^2, whichever the lock; none by x or y.
                EXPECT_NEAR(rigorous.Derivative(i, 0), ratio * kABC[i].b / (tabs * tabs), 1e-9 * ratio);
                for (std::size_t j = 2; j < 8; ++j) EXPECT_EQ(rigorous.Derivative(i, j), 0.0) << j;
            }
        }
    }
}

// Away from an answer the rigorous routine's lock follows the one that fits
// the pair (y_i = K_i D_i^-L x_i here): liquid 1's up to 1, liquid 2's from
// 2, linear between, so that a solve's step meets no jump in K_i D_i^-L.
TEST_F(Routines, LiquidLockRisesWithoutAJump) {
    const double T = 50.0, P = 1.0;
    const std::vector<double> x = {0.5, 0.2, 0.3};
    const struct { double fitted, answered; } cases[] = {{-0.5, 0.0}, {0.0, 0.0}, {1.0, 0.0}, {1.25, 0.75},
                                                          {1.5, 1.5},  {2.0, 3.0}, {3.0, 3.0}, {4.0, 3.0}};
    for (const auto& c : cases) {
        std::vector<double> y(3);
        for (std::size_t i = 0; i < 3; ++i)
            y[i] = cf::LockedKValue<double>(kABC[i], cf::KValue<double>(kABC[i], T, P), c.fitted) * x[i];
        CellFrame k;
        k.Real(T).Real(P).Reals(x).Reals(y).Output(3);
        ASSERT_EQ(k.Call(Routine("TW55IF_gpid0kx")), routines::kSuccess);
        for (std::size_t i = 0; i < 3; ++i) {
            const double expected = cf::LockedKValue<double>(kABC[i], cf::KValue<double>(kABC[i], T, P), c.answered);
            EXPECT_NEAR(k.Out(i), expected, 1e-12 * expected) << "fitted " << c.fitted << ", component " << i;
        }
    }
}

// Liquid 2's K-values follow one rule in both modes. Where its pair with
// the vapour holds no component whose distribution is other than 1 (B
// alone, A and C absent), the two liquids are one composition and the
// rigorous routine is given the same arguments for either: it answers
// liquid 1's K-values, and the local routine answers those for liquid 2
// too (the coefficient routine's fit keeps whether liquid 2's pair shows
// its liquid). Before, the local routine answered K_A e^-3 there. A trace
// of A that liquid 2 holds e^3 times over shows it: liquid 2's lock in
// both. Liquid 1's K-values are the plain ones throughout.
TEST_F(Routines, LiquidTwosKValuesAreLiquidOnesWhereThePairCannotTellThemApart) {
    const double T = 58.2085, P = 11.7886;
    std::vector<double> k(3);
    for (std::size_t i = 0; i < 3; ++i) k[i] = cf::KValue<double>(kABC[i], T, P);
    const double trace = 1e-12;
    const struct Case {
        const char* what;
        std::vector<double> x1, x2, y;
        double lock2;
    } cases[] = {
        {"B alone", {0.0, 1.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, k[1], 0.0}, cf::kLiquid1Lock},
        {"B and a trace of A", {trace, 1.0, 0.0}, {trace * std::exp(3.0), 1.0, 0.0}, {k[0] * trace, k[1], 0.0},
         cf::kLiquid2Lock},
        {"A, B and C", {0.3, 0.3, 0.4}, {0.3 * std::exp(3.0), 0.3, 0.4 * std::exp(-3.0)},
         {0.3 * k[0], 0.3 * k[1], 0.4 * k[2]}, cf::kLiquid2Lock},
    };
    for (const Case& c : cases) {
        const double dsid = FitThreePhase(c.x1, c.x2, c.y);
        for (const Int liquid : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.what << ", liquid " << liquid);
            CellFrame rigorous;
            rigorous.Real(T).Real(P).Reals(liquid == 1 ? c.x1 : c.x2).Reals(c.y).Output(3);
            ASSERT_EQ(rigorous.Call(Routine("TW55IF_gpid0kx")), routines::kSuccess);
            CellFrame local;
            local.Real(T).Real(P).Real(dsid).Integer(liquid).Output(3);
            ASSERT_EQ(local.Call(Routine("TW55IF_gpp0kx")), routines::kSuccess);
            const double lock = liquid == 1 ? cf::kLiquid1Lock : c.lock2;
            for (std::size_t i = 0; i < 3; ++i) {
                const double expected = cf::LockedKValue<double>(kABC[i], k[i], lock);
                EXPECT_NEAR(rigorous.Out(i), expected, 1e-14 * expected) << "rigorous, component " << i;
                EXPECT_NEAR(local.Out(i), expected, 1e-14 * expected) << "local, component " << i;
            }
        }
    }
}

// ---- the three-phase split -------------------------------------------------------------

const std::vector<double> kZ3 = {0.3, 0.3, 0.4};

// The key-component flash at T, P: T; P; z[]; RIGOR; LIQIDMETHOD; key names.
CellFrame KeyedFlash(RoutineFn routine, double a, double b, int leadingScalars) {
    CellFrame f;
    f.Real(a).Real(b).Reals(kZ3).Text("FULL").Text("Density").Texts({"", "C"});
    for (int s = 0; s < leadingScalars; ++s) f.Output();
    for (int k = 0; k < 3; ++k) f.Output(3);
    for (int s = 0; s < (leadingScalars == 0 ? 5 : 4); ++s) f.Output();
    EXPECT_EQ(f.Call(routine), routines::kSuccess);
    return f;
}

TEST_F(Routines, ThreePhaseSplitHoldsTheModelsBalancesAndEquilibria) {
    const double T = 50.0, P = 1.0, eps = cf::kPhaseFactorProduct;
    const cf::FlashState s = cf::SplitAt(T, P, kZ3, {kABC, 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock});
    const double lf1 = 1.0 - s.VF - s.LF2;
    // Three phases, each a good share of the feed.
    for (double fraction : {s.VF, lf1, s.LF2}) EXPECT_GT(fraction, 0.1);
    double sy = 0, s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(s.VF * s.y[i] + lf1 * s.x1[i] + s.LF2 * s.x2[i], kZ3[i], 1e-15) << i;
        const double k = cf::KValue<double>(kABC[i], T, P);
        EXPECT_NEAR(s.y[i], cf::LockedKValue<double>(kABC[i], k, cf::kLiquid1Lock) * s.x1[i], 1e-15) << i;
        EXPECT_NEAR(s.y[i], cf::LockedKValue<double>(kABC[i], k, cf::kLiquid2Lock) * s.x2[i], 1e-15) << i;
        sy += s.y[i], s1 += s.x1[i], s2 += s.x2[i];
    }
    // The summation equations with the phase factors eps / fraction.
    EXPECT_NEAR(sy + eps / s.VF, s1 + eps / lf1, 1e-14);
    EXPECT_NEAR(sy + eps / s.VF, s2 + eps / s.LF2, 1e-14);
    EXPECT_NEAR(cf::PhaseFactor(s.VF, eps / s.VF), 1.0, 1e-14);

    // The routine returns that state: y, x1, x2, VF, LF2, HV, HL1, HL2.
    const CellFrame f = KeyedFlash(Routine("TW55IF_gpi3fhkc"), T, P, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.Out(i), s.y[i]);
        EXPECT_EQ(f.Out(3 + i), s.x1[i]);
        EXPECT_EQ(f.Out(6 + i), s.x2[i]);
    }
    EXPECT_EQ(f.Out(9), s.VF);
    EXPECT_EQ(f.Out(10), s.LF2);
    EXPECT_DOUBLE_EQ(f.Out(11), cf::VapourEnthalpy<double>(T, s.y, kABC));
    EXPECT_DOUBLE_EQ(f.Out(12), cf::LiquidEnthalpy<double>(T, s.x1, kABC));
    EXPECT_DOUBLE_EQ(f.Out(13), cf::LiquidEnthalpy<double>(T, s.x2, kABC));
}

// A phase's share of a component is z c / d. Where the product z c falls
// below the smallest normal double it keeps only the digits above the
// subnormal floor, and a small d magnifies what it lost: water's share of
// the vapour, a trace of 2e-288 at -232 C, came out 1.997e-319 where the
// data give 1.869e-319. Each share is the quotient rounded once, as the
// same quotient scaled by a power of two into the normal range and back
// gives it.
TEST(ThreePhaseSplit, ATracesSharesAreRoundedOnceBelowTheNormalRange) {
    const std::vector<std::string> names = {"YH0R", "C6", "OXBGTY", "C11", "C", "WATER"};
    std::vector<double> z = {1.7673553955093666, 2.7406047118934036, 2.2331203538513114, 2.6637364625918636,
                             0.5951830761540559, 2.0056780049468086e-287};
    double total = 0.0;
    for (double v : z) total += v;
    for (double& v : z) v /= total;
    const std::vector<cf::Component> data = cf::ComponentsNamed(names);
    const cf::SplitOptions o{data, 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock};
    const double T = -232.2683, P = 0.54375;
    std::vector<cf::Coefficients> c;
    const cf::Fractions beta = cf::SplitFractionsAt(T, P, z, o, c);
    const cf::FlashState s = cf::StateOfSplit(T, P, z, o, c, beta);
    constexpr int kScale = 600;
    int belowNormal = 0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        const double d = beta[0] * c[i][0] + beta[1] * c[i][1] + beta[2] * c[i][2];
        const double shares[3] = {s.y[i], s.x1[i], s.x2[i]};
        for (int k = 0; k < 3; ++k) {
            const double want = std::ldexp(z[i] * std::ldexp(c[i][k], kScale) / d, -kScale);
            if (std::fabs(z[i] * c[i][k]) < std::numeric_limits<double>::min() && want > 0.0) ++belowNormal;
            const double ulp = std::max(std::numeric_limits<double>::denorm_min(), 4e-16 * want);
            EXPECT_NEAR(shares[k], want, ulp) << names[i] << " in phase " << k;
        }
    }
    EXPECT_GT(belowNormal, 0) << "no share of this split is formed below the normal range";
}

// A vapour pressure below the normal range holds few digits; the K-value
// divides by P and must not carry that loss. Each K is against its
// logarithm, ln Psat - ln P, taken in extended precision and rounded once:
// to two steps of the smallest double, or 1e-12 of itself (what rounding
// ln K near -700 leaves) where that is more; and P's slope stays -K/P.
TEST(KValueBelowTheNormalRange, IsRoundedOnceAtItsOwnScale) {
    struct Case {
        double T, P;
    };
    const Case cases[] = {
        {-252.8021, 3.2504e-5},  // Psat 5.2e-322, K 1.6e-317
        {-252.8021, 1e-5},       // the same Psat, K 5.2e-317
        {-252.8021, 1.0},        // K itself a few steps of the smallest double
        {-252.0, 1e-5},          // Psat 1.2e-309, K normal
        {-252.3, 300.0},         // Psat 3.6e-314, K 1.2e-316
    };
    const cf::Component c27 = cf::ComponentsNamed(std::vector<std::string>{"C27"})[0];
    constexpr double kStep = std::numeric_limits<double>::denorm_min();
    for (const Case& k : cases) {
        const long double lnK = static_cast<long double>(cf::LogSaturationPressure<double>(c27, k.T)) -
                                std::log(static_cast<long double>(k.P));
        const double want = static_cast<double>(std::exp(lnK));
        ASSERT_GT(want, 0.0);
        const double got = cf::KValue<double>(c27, k.T, k.P);
        EXPECT_NEAR(got, want, std::max(2 * kStep, 1e-12 * want)) << "T " << k.T << " P " << k.P;
        const routines::Dual dk = cf::KValue<routines::Dual>(c27, routines::Dual(k.T), routines::Dual(k.P, 1.0));
        EXPECT_EQ(dk.v, got);
        EXPECT_NEAR(dk.d, -got / k.P, 1e-12 * got / k.P + 2 * kStep);
    }
}

TEST_F(Routines, InverseThreePhaseSplitsReturnTheForwardState) {
    const double T = 50.0, P = 1.0;
    const cf::FlashState s = cf::SplitAt(T, P, kZ3, {kABC, 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock});
    const double H = s.VF * s.HV + (1.0 - s.VF - s.LF2) * s.HL1 + s.LF2 * s.HL2;
    struct Case {
        const char* entry;
        double a, b;
        int leading;     // scalars before the compositions: T; P; T and VF
        double found;    // the first output
    };
    for (const Case& c : {Case{"TW55IF_gpi3phkc", P, H, 2, T}, Case{"TW55IF_gpi3pvkc", P, s.VF, 1, T},
                          Case{"TW55IF_gpi3tvkc", T, s.VF, 1, P}}) {
        const CellFrame f = KeyedFlash(Routine(c.entry), c.a, c.b, c.leading);
        EXPECT_NEAR(f.Out(0), c.found, 1e-10) << c.entry;
        const std::size_t y = std::size_t(c.leading);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(f.Out(y + i), s.y[i], 1e-10) << c.entry;
        EXPECT_NEAR(f.Out(y + 9), s.LF2, 1e-10) << c.entry;  // after the three arrays
    }
}

// The inverse splits start each split of their search from the last one's;
// the root they find is the one a search splitting afresh at every step
// finds, at assay size, in one phase and in two: 40 components with water,
// on the two-phase, free-water and three-phase splits, the temperature of
// PV and the pressure of TV.
TEST_F(Routines, InverseSplitsAtSizeFindTheRootOfAFreshSearch) {
    std::vector<std::string> names{"WATER"};
    for (int k = 10; k < 49; ++k) names.push_back("C" + std::to_string(k));
    const std::vector<cf::Component> data = cf::ComponentsNamed(names);
    std::vector<double> z(names.size());
    for (std::size_t i = 0; i < z.size(); ++i) z[i] = 1.0 + double((i * 7919) % 13);
    const double total = std::accumulate(z.begin(), z.end(), 0.0);
    for (double& v : z) v /= total;
    const cf::SplitOptions keyed{data, 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock};
    // Each split's vapour fraction at (T, P) and its inverse forms.
    struct Split {
        const char* name;
        std::function<double(double, double)> vf;
        std::function<cf::FlashState(double, double)> pv, tv;
    };
    const cf::SplitFeed plain{z, data}, decant{z, data, 1.0, true};
    const std::vector<Split> splits{
        {"two-phase", [&](double T, double P) { return cf::SplitAt(T, P, plain).VF; },
         [&](double P, double v) { return cf::SplitPV(P, v, plain); },
         [&](double T, double v) { return cf::SplitTV(T, v, plain); }},
        {"free water", [&](double T, double P) { return cf::SplitAt(T, P, decant).VF; },
         [&](double P, double v) { return cf::SplitPV(P, v, decant); },
         [&](double T, double v) { return cf::SplitTV(T, v, decant); }},
        {"three-phase", [&](double T, double P) { return cf::SplitAt(T, P, z, keyed).VF; },
         [&](double P, double v) { return cf::SplitPV(P, v, z, keyed); },
         [&](double T, double v) { return cf::SplitTV(T, v, z, keyed); }}};
    // The plain search: a fresh split at every step of a bisection.
    const auto bisect = [](double lo, double hi, auto rising) {
        for (int step = 0; step < 200; ++step) {
            const double mid = 0.5 * (lo + hi);
            if (mid <= lo || mid >= hi) break;
            (rising(mid) ? hi : lo) = mid;
        }
        return 0.5 * (lo + hi);
    };
    // The root is known as far as the vapour fraction tells it: to the few
    // ulps it rounds at, over its slope (in one phase the fraction of the
    // phase that is absent moves slowly, and the root by 1e-9 of itself).
    const auto width = [](double x, auto vf) {
        const double h = 1e-4 * std::max(1.0, std::fabs(x));
        return 1e-10 * std::fabs(x) + 8.0 * std::numeric_limits<double>::epsilon() / std::fabs((vf(x + h) - vf(x - h)) / (2.0 * h));
    };
    const double P = 0.5;
    for (const Split& s : splits) {
        // All liquid, two phases, all vapour.
        for (const double T0 : {-20.0, 250.0, 400.0, 2500.0}) {
            const double v = s.vf(T0, P);
            const auto atT = [&](double t) { return s.vf(t, P); };
            const double T = bisect(cf::kTMin, cf::kTMax, [&](double t) { return atT(t) > v; });
            EXPECT_NEAR(s.pv(P, v).T, T, width(T, atT)) << s.name << " PV at " << T0 << " C, VF " << v;
            const auto atLnP = [&](double lp) { return s.vf(T0, std::exp(lp)); };
            const double lnP = bisect(std::log(cf::kPMin), std::log(cf::kPMax), [&](double lp) { return !(atLnP(lp) > v); });
            EXPECT_NEAR(std::log(s.tv(T0, v).P), lnP, width(lnP, atLnP)) << s.name << " TV at " << T0 << " C, VF " << v;
        }
    }
}

TEST_F(Routines, PolymerThreePhaseSplitSharesTheLiquidBetweenLikeLiquids) {
    // T; P; z[]; ZMOMC; SFLOWC[]; SMOMC -> y, x1, x2, VF, LF2, HV, HL1, HL2.
    CellFrame f;
    f.Real(50.0).Real(1.0).Reals(kZ3).Real(2.0).Reals({1.0, 2.0}).Real(0.5);
    for (int k = 0; k < 3; ++k) f.Output(3);
    for (int s = 0; s < 5; ++s) f.Output();
    ASSERT_EQ(f.Call(Routine("TW55IF_gpipfl3")), routines::kSuccess);
    const double vf = f.Out(9), lf2 = f.Out(10), lf1 = 1.0 - vf - lf2;
    EXPECT_NEAR(lf1, lf2, 1e-12);
    const double g = cf::PolymerFactor(2.0, 0.5);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(f.Out(3 + i), f.Out(6 + i), 1e-15) << i;
        EXPECT_NEAR(f.Out(i), cf::KValue<double>(kABC[i], 50.0, 1.0) * g * f.Out(3 + i), 1e-15) << i;
    }
}

TEST_F(Routines, PhaseFactorIsOneOnTheSmoothedComplementarity) {
    CellFrame f;
    f.Real(0.5).Real(5e-7).Output();  // a b = 2.5e-7
    ASSERT_EQ(f.Call(Routine("TW55IF_spphasef")), routines::kSuccess);
    EXPECT_NEAR(f.Out(0), 1.0, 1e-12);
}

// ---- relations the model equations combine -------------------------------------------

// The free-water equilibrium takes KLW as free water's water over liquid 1's:
// every KLW routine answers K1W / K2W of the water K-value routines (whose
// polymer factor cancels in the ratio), and the water's data give the same.
TEST_F(Routines, KlwIsFreeWaterOverLiquid1) {
    for (const auto& [T, P] : {std::pair{25.0, 1.0}, std::pair{60.0, 2.0}, std::pair{150.0, 10.0}}) {
        const auto call = [&](const char* entry, bool polymer, int outputs) {
            CellFrame f;
            f.Real(T).Real(P).Reals(kX);
            if (polymer) f.Real(0.4).Reals({1.0, 2.0}).Real(0.7);
            if (std::string(entry).find("kvw") != std::string::npos) f.Reals(kX);
            for (int o = 0; o < outputs; ++o) f.Output();
            EXPECT_EQ(f.Call(Routine(entry)), routines::kSuccess) << entry;
            return f;
        };
        const CellFrame water = call("TW55IF_gpikvw", false, 2), polymerWater = call("TW55IF_gpipkvw", true, 2);
        CellFrame local;
        local.Real(T).Real(900.0).Output();
        ASSERT_EQ(local.Call(Routine("TW55IF_gppklw")), routines::kSuccess);
        const double klw = reference::LiquidWaterK(T, P) / reference::FreeWaterK(T, P);
        EXPECT_GT(klw, 1.0) << "liquid 1 holds less water than the free water";
        for (const double value : {call("TW55IF_gpiklw", false, 1).Out(0), call("TW55IF_gpipklw", true, 1).Out(0),
                                   local.Out(0), water.Out(0) / water.Out(1), polymerWater.Out(0) / polymerWater.Out(1)})
            EXPECT_NEAR(value, klw, 1e-12 * klw) << T << " C";
        EXPECT_NEAR(water.Out(1), reference::FreeWaterK(T, P), 1e-12 * water.Out(1));
    }
}

// Dew and distillation temperatures are the flashes' own equilibrium: the
// dew point where the feed is all vapour at P, the atmospheric distillation
// curve from the bubble point (0 %) to the dew point (100 %) through the
// temperatures at which pct % of the feed is vapour, the vacuum one alike at
// its own pressure.
TEST_F(Routines, DewAndDistillationTemperaturesFollowTheFlashEquilibrium) {
    for (const double P : {0.05, 1.0, 2.0, 20.0}) {
        CellFrame dew;
        dew.Real(P).Reals(kX).Output();
        ASSERT_EQ(dew.Call(Routine("TW55IF_gpidtx")), routines::kSuccess);
        EXPECT_NEAR(dew.Out(0), reference::DewPoint(P, kX, kABC), 1e-9) << P << " bar";
    }
    const auto distilled = [&](const char* code, double P, double pct) {
        CellFrame f;
        f.Text(code).Reals(kX);
        if (P > 0.0) f.Real(P);
        f.Real(pct).Output();
        EXPECT_EQ(f.Call(Routine(P > 0.0 ? "TW55IF_gpipzpu" : "TW55IF_gpipzu")), routines::kSuccess);
        return f.Out(0);
    };
    for (const auto& [code, P] : {std::pair{"D86T", -1.0}, std::pair{"D1160T", 0.1}}) {
        const double at = P > 0.0 ? P : cf::kPRef;
        EXPECT_NEAR(distilled(code, P, 0.0), reference::BubblePoint(at, kX, kABC), 1e-9) << code;
        EXPECT_NEAR(distilled(code, P, 100.0), reference::DewPoint(at, kX, kABC), 1e-9) << code;
        double before = -1e300;
        for (const double pct : {0.0, 10.0, 30.0, 50.0, 70.0, 90.0, 100.0}) {
            const double T = distilled(code, P, pct);
            EXPECT_NEAR(reference::VapourFraction(T, at, kX, kABC), pct / 100.0, 1e-9) << code << " " << pct;
            EXPECT_GT(T, before) << code << " " << pct;
            before = T;
        }
    }
    EXPECT_NEAR(distilled("D1160T", cf::kPRef, 40.0), distilled("D86T", -1.0, 40.0), 1e-9) << "one curve at 1 atm";
}

// Heat capacity is what the enthalpy's slope in T says (GJ to kJ), entropy
// rises by heat capacity over Tabs, and the vapour's entropy falls with P as
// an ideal gas's, -R/P: each phase's routines describe one thermodynamics.
TEST_F(Routines, EntropyAndHeatCapacityFollowTheEnthalpy) {
    struct Phase {
        const char *enthalpy, *heatCapacity, *entropy;
        bool vapour;
    };
    for (const Phase& p : {Phase{"TW55IF_gpidlhx", "TW55IF_gpidlcp", "TW55IF_gpidlsx", false},
                           Phase{"TW55IF_gpidvhx", "TW55IF_gpidvcp", "TW55IF_gpidvsx", true}}) {
        for (const auto& [T, P] : {std::pair{-20.0, 0.5}, std::pair{80.0, 2.0}, std::pair{300.0, 40.0}}) {
            CellFrame h, cp, s;
            for (CellFrame* f : {&h, &cp, &s}) f->Real(T).Real(P).Reals(kX).Output();
            ASSERT_EQ(h.Call(Routine(p.enthalpy), 4), routines::kSuccess);
            ASSERT_EQ(cp.Call(Routine(p.heatCapacity), 4), routines::kSuccess);
            ASSERT_EQ(s.Call(Routine(p.entropy), 4), routines::kSuccess);
            EXPECT_NEAR(h.Derivative(0, 0) * 1e6, cp.Out(0), 1e-9 * cp.Out(0)) << p.enthalpy << " " << T;
            EXPECT_NEAR(s.Derivative(0, 0) * reference::Kelvin(T), cp.Out(0), 1e-9 * cp.Out(0)) << p.entropy << " " << T;
            EXPECT_NEAR(s.Derivative(0, 1), p.vapour ? -cf::kRkJ / P : 0.0, 1e-12) << p.entropy << " " << P;
        }
    }
}

// A phase with nothing in it (every fraction exactly 0) is, where water is
// listed, the free water of a feed without water: pure water, whether the
// solve left its water at 0 or a rounding above it. Its slopes stay the plain
// sum's. Without water, or a rounding below 0, it keeps its plain sums.
TEST_F(Routines, APhaseWithNothingInItIsTheFreeWaterWhereWaterIsListed) {
    const std::vector<std::string> withWater = {"A", "B", "WATER"};
    struct Case {
        const char* what;
        bool waterListed;
        std::vector<double> x;
        double mw, cp;
    };
    const Case cases[] = {
        {"nothing, water listed", true, {0.0, 0.0, 0.0}, 18.01528, 75.3},
        {"a rounding of water", true, {0.0, 0.0, 1e-22}, 18.01528, 75.3},
        {"nothing, no water listed", false, {0.0, 0.0, 0.0}, 0.0, 0.0},
        // Fractions all at or below 0 are their mirror's mixture; of both
        // signs and summing below 0, their plain sum.
        {"a rounding below nothing", true, {0.0, 0.0, -1e-22}, 18.01528, 75.3},
        {"a hair of A", true, {1e-26, 0.0, 0.0}, 16.0, 30.0},
        {"a mixture below 0", true, {-0.2, -0.3, -0.5}, 0.2 * 16.0 + 0.3 * 30.0 + 0.5 * 18.01528,
         0.2 * 30.0 + 0.3 * 40.0 + 0.5 * 75.3},
        {"both signs below 0", true, {0.1, -0.3, 0.0}, 0.1 * 16.0 - 0.3 * 30.0, 0.1 * 30.0 - 0.3 * 40.0},
    };
    for (const Case& c : cases) {
        for (auto& [stem, library] : libraries_) {
            ASSERT_EQ(c.waterListed ? library->useComponents(kListId + 2, Pointers(withWater).data(), 3)
                                    : library->useComponents(kListId, Pointers(kNames).data(), 3),
                      0);
        }
        CellFrame mw;
        mw.Reals(c.x).Output();
        ASSERT_EQ(mw.Call(Routine("TW55IF_gpi0wx")), routines::kSuccess) << c.what;
        EXPECT_NEAR(mw.Out(0), c.mw, 1e-12 * std::abs(c.mw)) << c.what;
        CellFrame cp;
        cp.Real(80.0).Real(2.0).Reals(c.x).Output();
        ASSERT_EQ(cp.Call(Routine("TW55IF_gpidlcp")), routines::kSuccess) << c.what;
        EXPECT_NEAR(cp.Out(0), c.cp, 1e-12 * std::abs(c.cp)) << c.what;
        if (c.x == std::vector<double>{0.0, 0.0, 0.0}) {
            // the plain sum's slopes: each component's own enthalpy at 80 C
            CellFrame h;
            h.Real(80.0).Real(2.0).Reals(c.x).Output();
            ASSERT_EQ(h.Call(Routine("TW55IF_gpidlhx"), 4), routines::kSuccess) << c.what;
            const double own[] = {30.0 * 55e-6 - 0.01, 40.0 * 55e-6 - 0.015,
                                  c.waterListed ? 75.3 * 55e-6 - 0.0407 : 50.0 * 55e-6 - 0.02};
            for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(h.Derivative(0, 2 + i), own[i], 1e-15) << c.what << " " << i;
        }
    }
}

// A phase's property reads its composition scaled to sum 1, so at the
// fractions scaled by s its slopes in them are 1/s of those at sum 1. At
// s = 1e-207 (a trace water phase of a stream fed 2.6e-208 of water) the
// quotient rule's square of the sum underflowed to 0 and every slope came
// out infinite: the routine failed, and the polish that would have set the
// trace at its own scale never took a step.
TEST_F(Routines, APhasesSlopesStayFiniteWhereItsFractionsSumToATrace) {
    for (const char* routine : {"TW55IF_gpidlhx", "TW55IF_gpidlsx", "TW55IF_gpidlcp"}) {
        for (const double s : {1.0, 1e-150, 1e-207, 1e-300}) {
            std::vector<double> x = kX;
            for (double& v : x) v *= s;
            CellFrame at, whole;
            at.Real(80.0).Real(2.0).Reals(x).Output();
            whole.Real(80.0).Real(2.0).Reals(kX).Output();
            ASSERT_EQ(at.Call(Routine(routine), 4), routines::kSuccess) << routine << " " << s;
            ASSERT_EQ(whole.Call(Routine(routine), 4), routines::kSuccess) << routine;
            EXPECT_NEAR(at.Out(0), whole.Out(0), 1e-12 * std::fabs(whole.Out(0))) << routine << " " << s;
            for (std::size_t i = 2; i < 5; ++i) {
                const double want = whole.Derivative(0, i) / s;
                EXPECT_NEAR(at.Derivative(0, i), want, 1e-12 * std::fabs(want)) << routine << " " << s << " " << i;
            }
        }
    }
    // Both scalar kinds the routines are differentiated on: d(a/b)/db = -a/b^2.
    const double a = 3e-208, b = 4.7e-208, want = -(a / b) / b;
    const routines::Dual q = routines::Dual(a) / routines::Dual(b, 1.0);
    EXPECT_DOUBLE_EQ(q.d, want);
    routines::Tape tape;
    routines::Tape::Current() = &tape;
    const routines::Adjoint bIn = routines::Adjoint::Input(b);
    const routines::Adjoint r = routines::Adjoint(a) / bIn;
    EXPECT_DOUBLE_EQ(tape.Gradient(r.node)[bIn.node], want);
    routines::Tape::Current() = nullptr;
}

// A vapour whose K-values are subnormal (pure C40 at -243.7492 C and 1 bar,
// ln K -730) holds fractions below the normal range. They still describe
// the mixture their ratios give: every phase property, rigorous and local,
// answers that mixture's value with finite slopes, those at the fractions
// scaled to sum 1 (a pure phase's slope in its own fraction is 0, at any
// scale). Read as they were, the sums kept a few digits and the slopes went
// past the largest double: the start of such a solve could not be
// evaluated, at 2.3e-307 (ln K -706) too, where the local molar weight's
// partial terms overflowed.
TEST_F(Routines, APhaseOfSubnormalFractionsHasTheMixturesPropertiesAndSlopes) {
    // Every phase routine with slopes over T, P (where it takes them) and a
    // composition; a DSID after the composition, and the liquid.
    const char* const kPhaseRoutines[] = {"TW55IF_gpidlkx", "TW55IF_gpidvkx", "TW55IF_gpidlcp", "TW55IF_gpidvcp",
                                          "TW55IF_gpidlmx", "TW55IF_gpidlhx", "TW55IF_gpidvhx", "TW55IF_gpidlsx",
                                          "TW55IF_gpidvsx", "TW55IF_gpidlvx", "TW55IF_gpidvvx", "TW55IF_gpplex",
                                          "TW55IF_gppvex",  "TW55IF_gpp0wx"};
    constexpr double kT = -243.7492, kP = 1.0, kEpsilon = std::numeric_limits<double>::epsilon();
    const cf::Component c40 = cf::ComponentNamed("C40");
    const double kC40 = cf::KValue(c40, kT, kP);
    ASSERT_GT(kC40, 0.0);
    ASSERT_LT(kC40, std::numeric_limits<double>::min());
    // A frame of T (and P) before the composition x, DSID and the liquid after.
    const auto frame = [&](const RoutineEntry& r, const std::vector<double>& x, std::size_t& first) {
        CellFrame f;
        bool before = true;
        std::size_t reals = 0;
        for (char kind : r.inputs) {
            if (kind == 'C') f.Reals(x), first = reals, before = false, reals += x.size();
            else if (kind == 'i') f.Integer(1), ++reals;
            else f.Real(before ? (reals == 0 ? kT : kP) : 1000.0), ++reals;
        }
        f.Output();
        return f;
    };
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<double> whole, x;  // a composition, and it scaled below the normal range
        bool slopesInX;                // its slopes in x, where they lie within the doubles
    };
    const std::vector<double> k235 = {2.0, 3.0, 5.0};
    const auto scaled = [&](int exponent) {
        std::vector<double> x;
        for (double v : k235) x.push_back(std::ldexp(v, exponent));
        return x;
    };
    const Case cases[] = {
        {"pure C40 beside its liquid", {"C40"}, {1.0}, {kC40}, true},
        {"pure C40 at the smallest double", {"C40"}, {1.0}, {std::numeric_limits<double>::denorm_min()}, true},
        // normal, but MW 569 over it went past the largest double in the slope's terms
        {"pure C40 at 2.3e-307", {"C40"}, {1.0}, {2.3e-307}, true},
        {"A, B, C at 2^-1030", kNames, k235, scaled(-1030), true},
        {"A, B, C at 2^-1070", kNames, k235, scaled(-1070), false},
    };
    long long list = kListId + 40;
    for (const Case& c : cases) {
        ++list;
        for (auto& [stem, library] : libraries_)
            ASSERT_EQ(library->useComponents(list, Pointers(c.names).data(), Int(c.names.size())), 0);
        const double scale = std::accumulate(c.x.begin(), c.x.end(), 0.0) /
                             std::accumulate(c.whole.begin(), c.whole.end(), 0.0);
        for (const char* entry : kPhaseRoutines) {
            const RoutineEntry& r = *FindRoutine(entry);
            std::size_t first = 0;
            CellFrame at = frame(r, c.x, first), whole = frame(r, c.whole, first);
            ASSERT_EQ(at.Call(Routine(entry), 4), routines::kSuccess) << entry << " " << c.what;
            ASSERT_EQ(whole.Call(Routine(entry), 4), routines::kSuccess) << entry;
            EXPECT_NEAR(at.Out(0), whole.Out(0), 1e-14 * std::fabs(whole.Out(0))) << entry << " " << c.what;
            for (std::size_t j = 0; j < first; ++j)  // T and P
                EXPECT_NEAR(at.Derivative(0, j), whole.Derivative(0, j), 1e-14 * std::fabs(whole.Derivative(0, j)))
                    << entry << " " << c.what << " " << j;
            for (std::size_t i = 0; c.slopesInX && i < c.x.size(); ++i) {
                const double want = whole.Derivative(0, first + i) / scale;
                if (!std::isfinite(want)) continue;
                // within the rounding of the value, over the sum: a pure phase's 0 too
                const double rounding = 4.0 * kEpsilon * std::fabs(at.Out(0)) / scale / std::accumulate(c.whole.begin(), c.whole.end(), 0.0);
                EXPECT_NEAR(at.Derivative(0, first + i), want, 1e-12 * std::fabs(want) + rounding)
                    << entry << " " << c.what << " " << i;
            }
        }
    }
}

// The true species' vapour fraction and phases are the two-phase flash's.
TEST_F(Routines, TrueSpeciesAreTheFlashsPhases) {
    for (const double T : {0.0, 60.0, 150.0}) {
        CellFrame truth, flash;
        truth.Real(T).Real(2.0).Reals(kX).Output(3).Output(3).Output(3).Output().Output().Output();
        flash.Real(T).Real(2.0).Reals(kX).Output(3).Output(3).Output().Output().Output();
        ASSERT_EQ(truth.Call(Routine("TW55IF_gpitrvls")), routines::kSuccess);
        ASSERT_EQ(flash.Call(Routine("TW55IF_gpi2fe")), routines::kSuccess);
        for (std::size_t k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(truth.Out(k), flash.Out(k)) << T << " C, value " << k;
        EXPECT_DOUBLE_EQ(truth.Out(9), flash.Out(6)) << T << " C";
        EXPECT_NEAR(truth.Out(9), reference::VapourFraction(T, 2.0, kX, kABC), 1e-4) << T << " C";
    }
}

// ---- flashes ---------------------------------------------------------------------------

TEST_F(Routines, TwoPhaseFlashKeepsEveryComponentBalance) {
    CellFrame f;
    f.Real(30.0).Real(1.0).Reals(kX).Output(3).Output(3).Output().Output().Output();
    ASSERT_EQ(f.Call(Routine("TW55IF_gpi2fe")), routines::kSuccess);
    const cf::FlashState expected = cf::SplitAt(30.0, 1.0, cf::SplitFeed{kX, kABC});
    const double vf = f.Out(6);
    EXPECT_DOUBLE_EQ(vf, expected.VF);
    EXPECT_GT(vf, 0.0);
    EXPECT_LT(vf, 1.0);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(vf * f.Out(i) + (1 - vf) * f.Out(3 + i), kX[i], 1e-14) << i;
    EXPECT_DOUBLE_EQ(f.Out(7), expected.HV);
    EXPECT_DOUBLE_EQ(f.Out(8), expected.HL1);
}

// Two phases and the decanting three-phase forms take the smoothed split,
// any other RIGOR the general three-phase split.
TEST_F(Routines, InverseFlashesReturnTheStateOfTheForwardFlash) {
    const double T = 30.0, P = 1.0;
    for (const char* rigor : {"", "Rigorous", "decant"}) {
        const bool three = *rigor != '\0', decant = three && rigor[0] == 'd';
        const cf::FlashState tp = three && !decant ? cf::FlashTP(T, P, {kX, kABC}, true)
                                                   : cf::SplitAt(T, P, cf::SplitFeed{kX, kABC, 1.0, decant});
        const double H = cf::FlashEnthalpy(tp);
        const std::string prefix = three ? "TW55IF_gpi3" : "TW55IF_gpi2";
        const int arrays = three ? 3 : 2;
        // PH: T, VF first; PV: T first; TV: P first.
        struct Case { const char* spec; double a, b, expected; };
        for (const Case& c : {Case{"ph", P, H, T}, Case{"pv", P, tp.VF, T}, Case{"tv", T, tp.VF, P}}) {
            CellFrame f;
            f.Real(c.a).Real(c.b).Reals(kX);
            if (three) f.Text(rigor);
            f.Output();
            if (std::string(c.spec) == "ph") f.Output();
            for (int a = 0; a < arrays; ++a) f.Output(3);
            for (int s = 0; s < (three ? 4 : 2); ++s) f.Output();
            ASSERT_EQ(f.Call(Routine(prefix + c.spec)), routines::kSuccess) << prefix << c.spec;
            EXPECT_NEAR(f.Out(0), c.expected, 1e-9 * std::max(1.0, c.expected)) << prefix << c.spec << " " << rigor;
        }
    }
}

// A stream takes a fixed T beyond the temperature type's bounds and solves
// there; on a PH basis its flash is given the H of that state. Each PH form
// answers the state at that T: its compositions and phase enthalpies, not
// the bound's beside a T moved on past it by H over cp, which put Y(C12)
// 1e17 times the data's at -249 C and HV 1 % off its closed form.
TEST_F(Routines, PhFlashesBeyondTheTemperaturesBoundsAnswerTheStateAtItsT) {
    const std::vector<std::string> names = {"WATER", "C7", "C12"};
    ASSERT_EQ(Library("hqx").useComponents(kListId + 2, Pointers(names).data(), 3), 0);
    const std::vector<cf::Component> data = cf::ComponentsNamed(names);
    const std::vector<double> z = {0.3, 0.5, 0.2};
    const double P = 1e-3;
    const cf::SplitOptions keyed{data, 1.0, cf::kLiquid1Lock, cf::kLiquid2Lock};
    struct Form {
        const char* entry;
        const char* rigor;  // "" for the two-phase form, which takes none
        std::function<cf::FlashState(double)> at;
    };
    const Form forms[] = {
        {"TW55IF_gpi2ph", "", [&](double T) { return cf::SplitAt(T, P, cf::SplitFeed{z, data}); }},
        {"TW55IF_gpi3ph", "Rigorous", [&](double T) { return cf::FlashTP(T, P, {z, data}, true); }},
        {"TW55IF_gpi3ph", "decant", [&](double T) { return cf::SplitAt(T, P, cf::SplitFeed{z, data, 1.0, true}); }},
        {"TW55IF_gpi3phkc", "FULL", [&](double T) { return cf::SplitAt(T, P, z, keyed); }},
    };
    const auto expectNear = [](double found, double expected, const std::string& what) {
        EXPECT_NEAR(found, expected, 1e-9 * std::fabs(expected)) << what;
    };
    for (const Form& form : forms) {
        const bool three = *form.rigor != '\0';
        for (const double T : {-250.0, -247.5, -246.0, 5000.0, 5200.0}) {
            const std::string what = std::string(form.entry) + " " + form.rigor + " at " + std::to_string(T) + " C: ";
            const cf::FlashState s = form.at(T);
            CellFrame f;
            f.Real(P).Real(cf::FlashEnthalpy(s)).Reals(z);
            if (three) f.Text(form.rigor);
            if (std::string(form.entry).ends_with("kc")) f.Text("Density").Texts({"", "C"});
            f.Output().Output();
            for (int a = 0; a < (three ? 3 : 2); ++a) f.Output(3);
            for (int k = 0; k < (three ? 4 : 2); ++k) f.Output();
            ASSERT_EQ(f.Call(Routine(form.entry)), routines::kSuccess) << what;
            EXPECT_NEAR(f.Out(0), T, 1e-9 * std::max(1.0, std::fabs(T))) << what << "T";
            for (std::size_t i = 0; i < 3; ++i) {
                expectNear(f.Out(2 + i), s.y[i], what + "y " + names[i]);
                expectNear(f.Out(5 + i), s.x1[i], what + "x1 " + names[i]);
            }
            const std::size_t enthalpies = three ? 12 : 8;  // after the arrays and LF2
            expectNear(f.Out(enthalpies), s.HV, what + "HV");
            expectNear(f.Out(enthalpies + 1), s.HL1, what + "HL1");
        }
    }
}

// ---- kept answers ------------------------------------------------------------------------

// A flash call: its real scalars and texts in argument order, its
// composition, and whether it runs over another list of names.
struct FlashCall {
    const char* entry;
    std::vector<double> scalars;
    std::vector<double> z;
    std::vector<std::string> texts;
    bool otherList = false;
    bool distinct = true;  // its answer differs from the call's before it
};

// What a call left: IFAIL and every output cell, by its bits.
struct Answer {
    Int ifail;
    std::vector<std::uint64_t> bits;
    bool operator==(const Answer&) const = default;
};

Answer Ask(RoutineFn routine, const FlashCall& c) {
    const RoutineEntry& r = *FindRoutine(c.entry);
    CellFrame f;
    std::size_t scalar = 0, text = 0;
    for (char kind : r.inputs) {
        if (kind == 'r') f.Real(c.scalars.at(scalar++));
        if (kind == 'C') f.Reals(c.z);
        if (kind == 's') f.Text(c.texts.at(text++));
        if (kind == 'S') f.Texts({"", "C"});
    }
    for (char kind : r.outputs) f.Output(kind == 'C' || kind == 'R' ? 3 : -1);
    Answer a{f.Call(routine), {}};
    for (double v : f.Outs()) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        a.bits.push_back(bits);
    }
    return a;
}

// A flash answers a call with the arguments of an earlier one from what it
// kept: bit for bit what evaluating it gives, and a call that differs in any
// one input (a scalar by one step of its last bit, a composition, a text,
// the list of names) is evaluated, not answered with a neighbour's answer.
TEST_F(Routines, KeptFlashAnswersAreTheEvaluationsOwnToTheBit) {
    RoutineLibrary& hqx = Library("hqx");
    ASSERT_NE(hqx.keepAnswers, nullptr);
    ASSERT_NE(hqx.answersGivenAgain, nullptr);
    const std::vector<std::string> others = {"C1", "C2", "C3"};
    const std::vector<std::string> keyed = {"FULL", "Density"};
    const double vf = 0.4;
    const std::vector<FlashCall> calls = {
        {"TW55IF_gpi3pvkc", {2.0, vf}, kZ3, keyed},
        {"TW55IF_gpi3pvkc", {2.0, std::nextafter(vf, 1.0)}, kZ3, keyed, false, false},
        {"TW55IF_gpi3pvkc", {std::nextafter(2.0, 3.0), vf}, kZ3, keyed},
        {"TW55IF_gpi3pvkc", {2.0, vf}, {0.3, 0.31, 0.4}, keyed},
        {"TW55IF_gpi3pvkc", {2.0, vf}, kZ3, keyed, true},
        {"TW55IF_gpi3pvkc", {2.0, 1e-9}, kZ3, keyed},        // at the edges of the vapour fraction
        {"TW55IF_gpi3pvkc", {2.0, 1.0 - 1e-9}, kZ3, keyed},
        {"TW55IF_gpi3pvkc", {2.0, 0.0}, kZ3, keyed},         // no such state: fails, nothing kept
        {"TW55IF_gpi3pvkc", {2.0, 1.0}, kZ3, keyed, false, false},
        {"TW55IF_gpi3tvkc", {60.0, vf}, kZ3, keyed},
        {"TW55IF_gpi3pv", {2.0, vf}, kZ3, {"DECANT"}},
        {"TW55IF_gpi3pv", {2.0, vf}, kZ3, {"FULL"}},
        {"TW55IF_gpi2tv", {60.0, vf}, kX, {}},
        {"TW55IF_gpi2tv", {60.0, vf}, {0.2, 0.3, 0.0}, {}},  // a component absent
        {"TW55IF_gpi2pv", {2.0, vf}, kX, {}},
        {"TW55IF_gpi3fhkc", {1500.0, 2.0}, kZ3, keyed},      // all vapour
        {"TW55IF_gpi3fhkc", {-200.0, 2.0}, kZ3, keyed},      // all liquid
        {"TW55IF_gpitrvls", {60.0, 2.0}, kX, {}},
        {"TW55IF_gpitrvls", {60.0, 2.0}, kX, {}, true},
    };
    const auto askAll = [&] {
        std::vector<Answer> answers;
        for (const FlashCall& c : calls) {
            const std::vector<std::string>& names = c.otherList ? others : kNames;
            EXPECT_EQ(hqx.useComponents(c.otherList ? kListId + 1 : kListId, Pointers(names).data(), 3), 0);
            answers.push_back(Ask(Routine(c.entry), c));
        }
        return answers;
    };
    ASSERT_EQ(hqx.keepAnswers(0), 0);
    const std::vector<Answer> evaluated = askAll();
    ASSERT_EQ(hqx.keepAnswers(1), 0);
    const std::vector<Answer> first = askAll();
    EXPECT_EQ(hqx.answersGivenAgain(), 0) << "no call repeats another's arguments";
    const std::vector<Answer> again = askAll();
    long long succeeded = 0;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        EXPECT_EQ(first[k], evaluated[k]) << "call " << k << " " << calls[k].entry;
        EXPECT_EQ(again[k], evaluated[k]) << "call " << k << " " << calls[k].entry << ", asked again";
        if (k > 0 && calls[k].distinct) {
            EXPECT_NE(evaluated[k], evaluated[k - 1]) << "call " << k;
        }
        succeeded += evaluated[k].ifail == routines::kSuccess ? 1 : 0;
    }
    EXPECT_EQ(evaluated[7].ifail, routines::kNoSuchState);
    EXPECT_EQ(hqx.answersGivenAgain(), succeeded) << "each successful call asked again is answered from the store";
}

// ---- call types and controls -------------------------------------------------------------

TEST_F(Routines, PreAndPostCallsSucceedWithoutOutputsAndOtherCallTypesFail) {
    struct Case { Int callType; Int ifail; };
    const char* entry = "TW55IF_gpllpr";
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{3, routines::kBadCallType}, Case{-1, routines::kBadCallType}}) {
        CellFrame f = FrameFor(*FindRoutine(entry));
        EXPECT_EQ(f.Call(Routine(entry), c.callType), c.ifail) << c.callType;
        EXPECT_EQ(f.Out(0), CellFrame::kUnwritten) << c.callType;
    }
    RoutineLibrary& library = Library("DUVuviRev");
    EXPECT_EQ(library.callCount(entry, 1), 1);
    EXPECT_EQ(library.callCount(entry, 2), 1);
    EXPECT_EQ(library.callCount(entry, 3), 2);  // 3 and -1: the other call types
    EXPECT_EQ(library.callCount(entry, 0), 0);
    EXPECT_EQ(library.callCount(entry, -1), 4);
}

TEST_F(Routines, FailureSwitchFailsEveryCallUntilSwitchedOffOrReset) {
    const char* entry = "TW55IF_gpidlhx";
    RoutineLibrary& hqx = Library("hqx");
    ASSERT_EQ(hqx.failWith(entry, 7), 0);
    CellFrame f = FrameFor(*FindRoutine(entry));
    EXPECT_EQ(f.Call(Routine(entry), 4), 7);
    EXPECT_EQ(f.Out(0), CellFrame::kUnwritten);
    EXPECT_EQ(f.derivatives[0], CellFrame::kUnwritten);
    EXPECT_EQ(f.Call(Routine(entry), 1), 7);
    EXPECT_EQ(hqx.callCount(entry, -1), 2);
    ASSERT_EQ(hqx.failWith(entry, 0), 0);
    EXPECT_EQ(f.Call(Routine(entry)), routines::kSuccess);
    hqx.failWith(entry, 3);
    hqx.reset();
    EXPECT_EQ(f.Call(Routine(entry)), routines::kSuccess);
    EXPECT_EQ(hqx.callCount(entry, -1), 1);
}

TEST_F(Routines, ForcedOutputsReplaceEveryOutputValue) {
    const char* entry = "TW55IF_gpi2fe";
    for (double forced : {std::nan(""), 1e300, -HUGE_VAL}) {
        Library("hqx").forceOutputs(entry, 1, forced);
        CellFrame f = FrameFor(*FindRoutine(entry));
        ASSERT_EQ(f.Call(Routine(entry)), routines::kSuccess);
        for (double v : f.Outs()) {
            if (std::isnan(forced)) EXPECT_TRUE(std::isnan(v));
            else EXPECT_EQ(v, forced);
        }
    }
    Library("hqx").forceOutputs(entry, 0, 0.0);
    CellFrame f = FrameFor(*FindRoutine(entry));
    f.Call(Routine(entry));
    EXPECT_TRUE(std::isfinite(f.Out(0)));
}

TEST_F(Routines, OverwrittenInputsChangeOnlyTheChosenCell) {
    RoutineLibrary& duv = Library("DUVuviRev");
    const RoutineEntry& r = *FindRoutine("TW55IF_gpl3pfkc");
    ASSERT_EQ(duv.overwriteInput(r.entry.c_str(), 2, 1, 0.875), 0);  // X1 element 1
    CellFrame f = FrameFor(r);
    ASSERT_EQ(f.Call(Routine(r.entry)), routines::kSuccess);
    EXPECT_EQ(f.Cell(2)[0], 0.2 + 0.02);
    EXPECT_EQ(f.Cell(2)[1], 0.875);
    EXPECT_EQ(f.Cell(2)[2], 0.5 - 0.02);

    ASSERT_EQ(duv.overwriteInputText(r.entry.c_str(), 22, 2, "KEY2"), 0);  // KEYCOMPSA element 2
    CellFrame g = FrameFor(r);
    ASSERT_EQ(g.Call(Routine(r.entry)), routines::kSuccess);
    const char* fields = reinterpret_cast<const char*>(g.Cell(22));
    EXPECT_EQ(std::string(fields + 80, 40), "KEY2" + std::string(36, ' '));
    EXPECT_EQ(std::string(fields + 40, 40), "A" + std::string(39, ' '));

    ASSERT_EQ(duv.overwriteInput(r.entry.c_str(), 20, 0, 3.0), 0);  // the damping integer
    CellFrame h = FrameFor(r);
    ASSERT_EQ(h.Call(Routine(r.entry)), routines::kSuccess);
    Int damping = 0;
    std::memcpy(&damping, h.Cell(20), sizeof damping);
    EXPECT_EQ(damping, 3);
}

TEST_F(Routines, DelayedFaultsStartAfterTheGivenCalls) {
    const char* entry = "TW55IF_gpidvhx";
    RoutineLibrary& hqx = Library("hqx");
    hqx.failWith(entry, 9);
    hqx.delayFaults(entry, 2);
    CellFrame f = FrameFor(*FindRoutine(entry));
    EXPECT_EQ(f.Call(Routine(entry)), routines::kSuccess);
    EXPECT_EQ(f.Call(Routine(entry)), routines::kSuccess);
    EXPECT_EQ(f.Call(Routine(entry)), 9);
    EXPECT_EQ(f.Call(Routine(entry)), 9);
}

TEST_F(Routines, LastCallRecordAndHostCells) {
    const char* entry = "TW55IF_spphasef";
    RoutineLibrary& tessary = Library("Tessary");
    TW55CTL_CallRecord record{};
    EXPECT_EQ(tessary.lastCall(entry, &record), 0);
    ASSERT_EQ(tessary.writeHostCells(entry, 1, 42), 0);
    CellFrame f = FrameFor(*FindRoutine(entry));
    f.hostState = 5;
    f.hostIntegerValue = 6;
    ASSERT_EQ(f.Call(Routine(entry), 4), routines::kSuccess);
    ASSERT_EQ(tessary.lastCall(entry, &record), 1);
    EXPECT_EQ(record.callType, 4);
    EXPECT_EQ(record.ifailOnEntry, 1);
    EXPECT_EQ(record.ifail, 0);
    EXPECT_EQ(record.hostState, 5);
    EXPECT_EQ(record.hostInteger, 6);
    EXPECT_EQ(record.inputValues, 2);
    EXPECT_EQ(record.outputValues, 1);
    EXPECT_EQ(record.sameCells, 1);
    EXPECT_EQ(record.sameDims, 1);
    EXPECT_EQ(record.sameOffsets, 0);
    EXPECT_EQ(record.hasDerivativeStore, 1);
    EXPECT_EQ(f.hostState, 42);  // argument 8 is the caller's own cell
    ASSERT_EQ(f.Call(Routine(entry), 0), routines::kSuccess);
    tessary.lastCall(entry, &record);
    EXPECT_EQ(record.hostState, 42);
}

TEST_F(Routines, ControlsAnswerOnlyForTheirOwnLibrarysEntryPoints) {
    EXPECT_EQ(Library("hqx").failWith("TW55IF_spcopy1", 1), -1);
    EXPECT_EQ(Library("hqx").callCount("TW55IF_spcopy1", -1), -1);
    EXPECT_EQ(Library("hqx").failWith("gpidlhx", 1), -1);  // the entry point's full name only
    EXPECT_EQ(Library("tessary").failWith("TW55IF_spphasef", 0), 0);
    EXPECT_EQ(Library("hqx").lastCall("TW55IF_gpidlhx", nullptr), -2);
    EXPECT_EQ(Library("hqx").overwriteInputText("TW55IF_gpidlhx", 0, 0, nullptr), -2);
    EXPECT_EQ(Library("hqx").delayFaults("TW55IF_gpidlhx", -1), -2);
}

TEST_F(Routines, ArgumentsThatDoNotFitTheRoutineFail) {
    const RoutineEntry& h = *FindRoutine("TW55IF_gpidlhx");
    CellFrame miscounted = FrameFor(h);
    miscounted.SetInputValues(4);
    EXPECT_EQ(miscounted.Call(Routine(h.entry)), routines::kBadArguments);
    EXPECT_EQ(miscounted.Out(0), CellFrame::kUnwritten);

    CellFrame noStore = FrameFor(h);
    noStore.withDerivativeStore = false;
    EXPECT_EQ(noStore.Call(Routine(h.entry), 4), routines::kNoDerivativeStore);
    EXPECT_EQ(noStore.Out(0), CellFrame::kUnwritten);

    CellFrame k;  // K-values whose output has another size than the list
    k.Real(25).Real(1).Reals(kX).Reals(kX).Output(2);
    EXPECT_EQ(k.Call(Routine("TW55IF_gpid0kx")), routines::kComponentsMismatch);
    EXPECT_EQ(k.Out(0), CellFrame::kUnwritten);

    CellFrame empty;  // no components: the sums are empty
    empty.Real(25).Real(1).Reals({}).Output();
    EXPECT_EQ(empty.Call(Routine(h.entry)), routines::kComponentsMismatch) << "three components listed";
    for (auto& [stem, library] : libraries_) ASSERT_EQ(library->useComponents(kListId + 1, nullptr, 0), 0);
    EXPECT_EQ(empty.Call(Routine(h.entry)), routines::kSuccess);
    EXPECT_EQ(empty.Out(0), 0.0);
}

}  // namespace

// The PH forms' root search ends where bisection ends, at the sign change
// between adjacent doubles, in 10 to 20 evaluations of a smooth function
// where bisection takes 50 to 60, and in no more than twice
// bisection's of one the secant steps fit badly. A value that is not a number
// counts as above the root, as in bisection, and a function of one sign
// gets the nearer end.
TEST(RootOfRising, EndsWhereBisectionEndsInFewerEvaluations) {
    const auto bisect = [](double lo, double hi, const std::function<double(double)>& f, int& calls) {
        for (;;) {
            const double mid = 0.5 * (lo + hi);
            if (mid <= lo || mid >= hi) return 0.5 * (lo + hi);
            ++calls;
            (f(mid) < 0.0 ? lo : hi) = mid;
        }
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<double(double)> f;
        int mostCalls;  // 0: twice bisection's
    };
    const Case cases[] = {
        {"exponential", [](double T) { return std::exp((T - 300.0) / 500.0) - 1.3; }, 20},
        {"an enthalpy-like cubic", [](double T) { return 1e-3 * T + 1e-10 * T * T * T - 2.0; }, 20},
        {"logarithmic, its root near the lower end", [](double T) { return std::log(T + 247.0) - 3.0; }, 20},
        {"a step one part in 1e6 of the range wide", [](double T) { return std::atan(1e6 * (T - 1234.5)); }, 0},
        {"flat, then steep", [](double T) { return std::pow((T + 246.0) / 5246.0, 15) - 1e-6; }, 0},
        {"not a number above 1000", [nan](double T) { return T < 1000.0 ? T - 2000.0 : nan; }, 0},
        {"above 0 throughout", [](double T) { return T + 1e4; }, 0},
        {"below 0 throughout", [](double T) { return -1.0 - T * T; }, 0},
    };
    for (const Case& c : cases) {
        int bisections = 0, calls = 0;
        const double expected = bisect(-246.0, 5000.0, c.f, bisections);
        const double found = cf::RootOfRising(-246.0, 5000.0, [&](double T) { return ++calls, c.f(T); });
        EXPECT_NEAR(found, expected, 4 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(expected)))
            << c.what;
        EXPECT_LE(calls, c.mostCalls > 0 ? c.mostCalls : 2 * bisections) << c.what << ": bisection took " << bisections;
    }
}
