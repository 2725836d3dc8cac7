// Drives and trial solves of fresh objects of the run's model type, the
// host left as the run left it; and the roads that have a member the
// run's road lacks.
#include "host/modelhost/fix_advice_parts.h"

#include <memory>
#include <new>
#include <stdexcept>
#include "host/modelhost/advice.h"
#include "host/modelhost/feed_advice.h"
#include "host/ruvuvu/procedure.h"
#include "host/ruvuvu/record.h"

namespace driver::fixes {

// The host as a drive found it: what the drive logs beyond is dropped and
// the simulation's components (which each drive sets to its own) are put
// back when the guard ends, so that the roads driven leave the host as the
// run left it and its routine calls run over the run's components.
class HostKept {
public:
    HostKept()
        : m_declarations(host::declarationLog().size()), m_assignments(host::assignmentLog().size()),
          m_components(host::SimulationComponents()) {}
    ~HostKept() {
        auto& declarations = host::declarationLog();
        declarations.erase(declarations.begin() + static_cast<std::ptrdiff_t>(m_declarations), declarations.end());
        auto& assignments = host::assignmentLog();
        assignments.erase(assignments.begin() + static_cast<std::ptrdiff_t>(m_assignments), assignments.end());
        host::SetSimulationComponents(m_components);
    }
    HostKept(const HostKept&) = delete;
    HostKept& operator=(const HostKept&) = delete;

private:
    std::size_t m_declarations, m_assignments;
    std::vector<std::string> m_components;
};

struct ReleaseModel {
    void operator()(KZ_ModelType* model) const { model->Release(); }
};


// Drives a fresh object of the factory's type with `options`, the settings
// that name nothing left out, and reads it with `read`; nothing when the
// drive fails or does not settle, or memory runs out. The object and what
// the host logged of it are gone on return, the simulation's components
// the run's again.
template <class Read>
auto OnFreshObject(FactoryFunction factory, const DriveOptions& options, Read read)
    -> std::optional<decltype(read(std::declval<KZ_ModelType&>(), DriveReport{}, options))> {
    const HostKept kept;
    try {
        const std::unique_ptr<KZ_ModelType, ReleaseModel> model(factory());
        if (!model) return std::nullopt;
        DriveOptions other = options;
        other.leaveOutMissing = true;
        const DriveReport report = Drive(*model, other);
        if (!report.ok() || !report.settled) return std::nullopt;
        return read(*model, report, other);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {  // a container asked for more than it can ever hold
        return std::nullopt;
    }
}

}  // namespace driver::fixes

namespace driver {

using namespace fixes;

std::optional<Road> RoadOf(FactoryFunction factory, const DriveOptions& options) {
    return OnFreshObject(factory, options, [](KZ_ModelType& model, const DriveReport& report, const DriveOptions& other) {
        Road road = ReadRoad(model, report, other);
        road.leftOut = report.leftOut;
        road.freeWater = std::any_of(report.models.begin(), report.models.end(),
                                     [](const ModelRecord& r) { return ComputesFreeWater(*r.model); });
        if (!UserFixes(model, other).empty()) road.structure = SquarenessOf(report);
        return road;
    });
}

std::optional<bool> SolvesWith(FactoryFunction factory, const DriveOptions& options, const solver::SolveOptions& solve) {
    return OnFreshObject(factory, options, [&](KZ_ModelType&, const DriveReport& report, const DriveOptions&) {
        solver::SolveOptions trial = solve;
        trial.trialSolvesUpTo = 0;  // a trial's own advice is never asked for
        trial.onStep = nullptr;
        trial.roadFixes = nullptr;
        return solver::Solve(report, trial).ok();
    });
}

namespace {

// ", with --set VALIDPHASES=Vapor-Liquid-Liquid" for a setting of a member
// the run's road lacks: the option values whose roads have it, each road
// driven over a few components with the user's settings, within the
// drives' floor of variables read.
std::string RoadsHaving(KZ_ModelType& top, const UserSetting& setting, const DriveOptions& options,
                        const Redrive& redrive) {
    const ComponentProbe probe(options, {setting.path}, ObjectKeys(top));
    const std::string text = std::string(setting.Option()) + " " + setting.Text();
    std::size_t spent = 0;
    std::vector<std::string> offers;
    for (const char* option : kRoadOptions) {
        const std::optional<OptionValues> values = ValuesOf(top, option);
        if (!values) continue;
        std::vector<std::string> having;
        for (const std::string& v : values->valid) {
            if (SameText(v, values->current) || spent > kDrivesFloor) continue;
            const std::optional<Road> road = redrive(probe.Of(WithValue(top, options, option, v, true)));
            if (!road) continue;
            spent += road->variables;
            if (std::find(road->leftOut.begin(), road->leftOut.end(), text) == road->leftOut.end())
                having.push_back(ValueText(v));
        }
        if (!having.empty()) offers.push_back("--set " + std::string(option) + "=" + Joined(having, " or "));
    }
    return offers.empty() ? "" : "; " + setting.path + " is there with " + Joined(offers, " or ");
}

}  // namespace

std::vector<std::string> WithRoadsHavingThem(KZ_ModelType& top, const DriveReport& report,
                                             const DriveOptions& options, const Redrive& redrive) {
    std::vector<std::string> errors = report.errors;
    for (std::string& e : errors)
        for (const UserSetting& s : options.settings)
            if (e.rfind(std::string(s.Option()) + " " + s.Text() + ":", 0) == 0 && !ResolvePath(top, s.path).member) {
                e += OutOfFeedHint(top, options, s) + RoadsHaving(top, s, options, redrive);
                break;
            }
    return errors;
}

}  // namespace driver
