// The equations and unknowns of a driven model as one system: residuals of
// every equation taken and the Jacobian's values on the sparsity pattern the
// model emitted.
//
// Unknowns: the real variables that occur in the equations taken and are
// left free by their spec (anything but FIXED), in declaration order of the
// model objects (array elements in element order), then any other free
// variable operand in order of appearance. The solve is a steady state: a
// time derivative ($X) is no unknown; it keeps its value, 0. A free member variable
// that occurs in no equation taken is not an unknown: it keeps its value and
// is listed apart.
//
// Equations: every explicit equation of every model object but the
// identities (driver::IsIdentity, which hold nothing), evaluated and
// differentiated (reverse mode over the decoded tree) by the host, and every
// procedure equation through its wrapper: `Residuals` gives the values of
// all of a call's output values at once, `Jacobian` one row per output value
// holding the output variable's coefficient and then one per input element
// bound to a solver variable, in binding order; that is the operand order of
// the call's procedure equations, which maps the row's entries to unknowns
// (entries of fixed variables are dropped).
//
// Variables are written through the host (KZ_VarParam::SetCurrentValue) so
// that the wrappers pack them at their next request; bounds are read as the
// wrappers read them (KZ_LOWERValue, KZ_UPPERValue).
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/drive/drive.h"
#include "host/drive/expression.h"
#include "host/ruvuvu/procedure.h"
#include "host/solver/kept.h"
#include "host/solver/sparse_lu.h"
#include "host/solver/structure.h"

namespace solver {

// A variable's value as a number; nothing for a text or set.
std::optional<double> NumericValue(const KZ_VarParam& v);

// Whether a variable is free: a real variable the user or the model did not
// fix (a time derivative is no unknown: the solve is a steady state).
bool IsFree(const KZ_VarParam& v);

// How the start reads a free variable in no equation: as open (its value a
// default no row or user gave), or as given, the start before that rule
// and its fallback (solve.cpp).
enum class Unequated { Open, AsGiven };

// The branch of each model's conditional block: 1 (condition holds) or 2.
using Branches = std::map<const KZ_ModelType*, int>;

// The branch of every model's conditional block at the current values (its
// condition not 0: the first); false with `error` when a condition cannot be
// evaluated.
bool ChooseBranches(const driver::DriveReport& report, Branches& out, std::string& error);

struct Unknown {
    KZ_VarParam* var;
    double lower, upper;
};

// The host's answer to a procedure asking whether a variable is being
// solved: only the unknowns are. A Jacobian by differences then leaves the
// columns of fixed inputs at 0 without calling the routine for them.
class UnknownsOnly : public KZ_IncrementalUpdate {
public:
    explicit UnknownsOnly(const std::unordered_map<const KZ_VarParam*, std::size_t>& columns) : m_columns(columns) {}
    bool IsVariableActive(const KZ_VarParam* var) override { return m_columns.count(var) != 0; }

private:
    const std::unordered_map<const KZ_VarParam*, std::size_t>& m_columns;
};

class NewtonSystem {
public:
    NewtonSystem();
    // Takes the procedures' update controller back.
    ~NewtonSystem();
    NewtonSystem(const NewtonSystem&) = delete;
    NewtonSystem& operator=(const NewtonSystem&) = delete;

    // Empty on success, else why the system cannot be set up.
    std::string Build(const driver::DriveReport& report, const Branches& branches);

    std::size_t Unknowns() const { return m_unknowns.size(); }
    std::size_t Equations() const { return m_labels.size(); }
    const std::string& RowLabel(std::size_t row) const { return m_labels[row]; }
    // The equation of a row by its name ("KZ_Eqn24", "Rig_x[1]"), and the
    // path of its model object ("" for the top).
    const std::string& RowEquation(std::size_t row) const { return m_sites[row].equation; }
    const std::string& RowModel(std::size_t row) const { return m_sites[row].model; }
    // Per Jacobian entry (in the order of Entries()): whether its row is an
    // explicit equation affine in the entry's unknown, which it holds only
    // added, subtracted, negated, or multiplied or divided by terms free of
    // it, and multiplied or divided by a term holding another unknown
    // (0.05 RHOM / MW - 0.05 RHO in RHOM; not in RHO, whose slope is
    // constant, nor in MW).
    std::vector<bool> ScaledEntries() const;
    // Whether `row` is an explicit equation affine in unknown `column` (as
    // ScaledEntries reads its terms): its residual a line in that unknown.
    bool AffineIn(std::size_t row, std::size_t column) const;
    // An explicit row alone at the current values, no other row and no
    // routine evaluated: its residual and its derivative in unknown
    // `column` (0 where it does not hold it), as Residuals and Jacobian
    // give them. False with `error` for a procedure's row or where the
    // row cannot be evaluated.
    bool RowAlone(std::size_t row, std::size_t column, double& residual, double& slope, std::string& error) const;
    // True for a row a procedure call's wrapper evaluates.
    bool IsProcedureRow(std::size_t row) const { return m_procedureRow[row] != 0; }
    std::string UnknownName(std::size_t i) const { return m_unknowns[i].var->FullName(); }
    const Unknown& UnknownAt(std::size_t i) const { return m_unknowns[i]; }
    // Unknown `i` takes the bounds `lower` and `upper` in the solve (its
    // variable's stay as they are).
    void SetBounds(std::size_t i, double lower, double upper) { m_unknowns[i].lower = lower, m_unknowns[i].upper = upper; }
    const std::vector<std::string>& Unused() const { return m_unused; }
    // Real variables the equations hold at fixed values, in order of appearance.
    const std::vector<const KZ_VarParam*>& FixedOperands() const { return m_fixed; }
    // The fixed real variables equation `row` holds, in token order.
    std::vector<const KZ_VarParam*> FixedIn(std::size_t row) const;

    // Rows: the unknowns each equation holds.
    const Pattern& Structure() const { return m_pattern; }
    // The Jacobian's entries, column compressed (square systems only).
    const CompressedColumns& Entries() const { return m_entries; }

    std::vector<double> Values() const;
    // Moves the model: the unknowns take the values `x`.
    void Set(const std::vector<double>& x);
    // What `measure()` gives, the unknowns then put back where they stood:
    // a measure that writes them (a search over a temperature) moves the
    // model no further.
    template <class Measure>
    auto Kept(Measure measure) {
        const std::vector<double> here = Values();
        if constexpr (std::is_void_v<decltype(measure())>) {
            measure();
            Set(here);
        } else {
            auto answer = measure();
            Set(here);
            return answer;
        }
    }
    // What `evaluate()` gives with the unknowns at `x`, the model left where
    // it stands: a trial point, not a move.
    template <class Evaluate>
    auto At(const std::vector<double>& x, Evaluate evaluate) {
        return Kept([&] {
            Set(x);
            return evaluate();
        });
    }

    // While one lives, the solver's passes (Residuals with every call made,
    // and Jacobian) are kept by the values of the unknowns they were made
    // at, bit for bit, and given again there without a call to the model,
    // within `budget`. The runs of the ladder and the tries of a run
    // take the same steps up to where their rule or their patience first
    // differs, and the step, its merit and its checks evaluate a point
    // again: of the passes a failing two-liquid state of 50 components at
    // 2132 C made from the defaults, four in five were made at a point
    // evaluated before. Every pass answers as it would
    // have had none been kept (KeptPasses says how).
    class Remembering {
    public:
        explicit Remembering(const NewtonSystem& system, KeptBudget budget = kKeptPasses);
        ~Remembering();
        Remembering(const Remembering&) = delete;
        Remembering& operator=(const Remembering&) = delete;

    private:
        const NewtonSystem& m_system;
        bool m_began;  // false within another, whose passes it keeps
    };
    // Each kind of pass (residuals, Jacobian) up to so many, the least
    // recently used dropped first (KeptByKey): thousands of a small
    // system's, some thirty of a 39-component three-phase stream's. Once
    // kept up to 256 MB, the passes of a failing state grew with the
    // iterations run (C49 and water given H: 117 MB at 2000); past a few
    // megabytes the faults of fresh pages cost more than the passes the
    // larger budget gives again (docs/performance.md).
    static constexpr KeptBudget kKeptPasses{4096, std::size_t{2} << 20};

    // Every call is made where `everyCall` (the solver's passes); a probe of
    // what each call depends on passes false and lets unmoved calls skip.
    bool Residuals(std::vector<double>& r, std::string& error, bool everyCall = true) const;
    // From here on Residuals gives each row's value less its share of
    // `shift` (one per row; empty: none, the system as it is): a system
    // whose answer the shift moves, the Jacobian the same. The ladder's last
    // runs solve by stages so (ConvergeInStages).
    void ShiftResiduals(std::vector<double> shift) { m_shift = std::move(shift); }
    // The Jacobian's values in the order of Entries(); false with `error`
    // naming the equation and unknown of a derivative that is not finite.
    bool Jacobian(std::vector<double>& values, std::string& error) const;
    // Residuals and Jacobian with the reports' rows as they are (kept ones
    // while a Remembering lives, else made by the model): the start's view,
    // which settles a report at what its routine gives as any routine's
    // output, since its guesses read values a report may hold.
    bool AllResiduals(std::vector<double>& r, std::string& error, bool everyCall = true) const;
    bool AllDerivatives(std::vector<double>& values, std::string& error) const;
    // Per row, the size of its terms at the current values (driver::TermSize);
    // 0 for a procedure's row, whose terms the wrapper alone sees.
    std::vector<double> TermSizes() const;
    // TermSizes with a procedure's row sized too, given the residuals `r`:
    // the larger of its output variable's value and the routine's result
    // (the output less its residual). A K-value of 1e-12 whose routine
    // gives 1.4e-15 meets the tolerance but not its own scale.
    std::vector<double> OwnScales(const std::vector<double>& r) const;
    // A procedure's row: its output variable; null for an explicit row.
    const KZ_VarParam* OutputOf(std::size_t row) const;

    // Reports: a routine's output that no other row reads (a K-value the
    // model only prints). No explicit row holds it, and every other
    // routine's row given it moves by 0 at the values where they are found.
    // Nothing the rest of the system solves depends on a report, and a
    // report can be far off the others' scale (liquid 2's K-value of a
    // heavy component is K e^(3 (r - 1)), 1e49 for C50 at 350 C, beyond the
    // K-value's upper bound 1e30): its row is kept out of the solve.
    // Residuals gives 0 for it and Jacobian its output's coefficient
    // alone, so Newton's steps leave it where it stands, and SettleReports
    // evaluates it at the answer. A report that a row comes to move by
    // (Jacobian) is one no more.
    void FindReports();
    bool IsReportRow(std::size_t row) const { return m_reportColumn[row] >= 0; }
    // A report and what its routine gives at the current values.
    struct ReportAnswer {
        std::size_t column, row;
        double gives;
    };
    // Each report set to what its routine gives at the current values, bounds
    // aside (Bounds' SettleReports holds it to them), and listed in `answers`;
    // false with `error` where the routines cannot be evaluated.
    bool AnswerReports(std::vector<ReportAnswer>& answers, std::string& error);
    // The first row whose derivatives are all 0, or Equations().
    std::size_t ZeroRow(const std::vector<double>& values) const;
    // A procedure request failed for want of its routine library (the
    // routine directory, its files): the installation, not the model.
    bool ConfigurationFailed() const { return m_configurationFailed; }

private:
    struct ExplicitRow {
        std::size_t row;
        driver::ExprNode tree;
        std::unordered_map<const KZ_VarParam*, int> local;  // unknown operand -> local column
        std::vector<std::size_t> columns;                    // local column -> unknown
        std::vector<std::size_t> slots;                      // local column -> entry
    };
    // One procedure call: its wrapper writes `outputs` residuals and as many
    // Jacobian rows of `rowLength` entries.
    struct ProcedureBlock {
        KZ_ProcedureType* proc;
        std::string label;
        std::size_t outputs, rowLength;
        std::vector<long> rows;                  // per output value: the system's row, or -1
        std::vector<std::vector<long>> columns;  // per output value, per entry: the unknown, or -1
        std::vector<std::vector<long>> slots;    // the same, the entry in the Jacobian, or -1
        std::vector<const KZ_VarParam*> writes, reads;  // its output variables, the variables it reads
    };
    struct Taken {
        const driver::ModelRecord* record;
        const KZ_EquationType* eq;
    };

    // The explicit row of system row `row`, or null for a procedure's.
    const ExplicitRow* ExplicitAt(std::size_t row) const;
    void CollectUnknowns(const driver::DriveReport& report, const std::vector<Taken>& taken);
    std::string AddExplicit(const Taken& t);
    std::string AddProcedure(const Taken& t);
    void AddRow(const Taken& t, std::string label, bool procedure);
    void Compress();
    void OrderBlocks();
    // Why a procedure request failed: the routine library or routine, and
    // an input that is not a finite number.
    std::string CallFailure(const ProcedureBlock& b, const char* request, std::int32_t status, std::int32_t position,
                            std::size_t expected) const;
    long Column(const KZ_VarParam* var) const;
    bool MakeResiduals(std::vector<double>& r, std::string& error, bool everyCall) const;
    bool MakeDerivatives(std::vector<double>& values, std::string& error) const;
    void Write(const std::vector<double>& x) const;  // the unknowns take `x` (Set)

    std::vector<Unknown> m_unknowns;
    std::unordered_map<const KZ_VarParam*, std::size_t> m_column;
    UnknownsOnly m_activity{m_column};  // every procedure's update controller while the system lives
    std::vector<std::string> m_unused;
    std::vector<const KZ_VarParam*> m_fixed;
    std::vector<std::string> m_labels;
    struct Site {
        std::string model, equation;
    };
    std::vector<Site> m_sites;  // per row, beside its label
    std::vector<const KZ_EquationType*> m_rowEquation;  // per row
    std::vector<char> m_procedureRow;  // per row: 1 for a procedure equation
    std::vector<ExplicitRow> m_explicit;
    std::vector<ProcedureBlock> m_blocks;
    std::unordered_map<const KZ_ProcedureType*, std::size_t> m_blockOf;
    Pattern m_pattern;
    CompressedColumns m_entries;
    std::vector<std::size_t> m_entryColumn;  // per entry: its column
    // Per row: the report it is the row of (FindReports), or -1; per
    // column: the row of the report it is, or -1.
    mutable std::vector<long> m_reportColumn, m_reportRow;
    mutable bool m_configurationFailed = false;
    struct KeptPasses;
    mutable std::unique_ptr<KeptPasses> m_kept;  // while a Remembering lives
    std::vector<double> m_shift;                  // ShiftResiduals
};

}  // namespace solver
