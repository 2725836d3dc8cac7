// A seeded random sweep of the stream's option space through `modelhost
// check`: each configuration (options drawn from the valid lists the driven
// stream declares, now and then a text outside them; component lists with
// and without WATER; the polymer list options; the sensor's property list;
// user values and attributes; a connected inlet) is driven, checked and
// released, and must show no difference, settle, and return every host
// allocation. A failure prints its seed and the command line that replays
// it. ORVALEN_SWEEP_COUNT and ORVALEN_SWEEP_SEED override the bounded run's
// size and first seed (scripts/sweep N).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/drive/drive.h"
#include "host/modelhost/cli.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/dynamic_library.h"
#include "host/ruvuvu/model.h"
#include "tests/sensor/property_names.h"

namespace {

// An option of the stream and its valid list.
struct Option {
    std::string name;
    std::vector<std::string> valid;
};

// The text-valued members of the stream driven on its default road that
// carry a valid list.
std::vector<Option> StreamOptions() {
    std::string error;
    void* library = host::OpenLibrary(ORVALEN_LIBRARY_PATH, error);
    if (!library) return {};
    auto factory = reinterpret_cast<KZ_ModelType* (*)()>(host::LibrarySymbol(library, "Factory"));
    std::vector<Option> options;
    if (KZ_ModelType* stream = factory ? factory() : nullptr) {
        driver::DriveOptions d;
        d.setComponents = true;
        d.components = {"A", "B", "C"};
        driver::DriveReport report;
        driver::RunAssignments(*stream, d, report);
        for (KZ_Containable* m : stream->Members()) {
            const auto* v = dynamic_cast<const KZ_VarParam*>(m);
            if (!v || m->DeclKind() != KZ_Containable::Kind::Ordinary || v->fv().kind() != TWValue::Kind::String)
                continue;
            Option option{m->Name(), {}};
            for (KZ_StringSetIter it(v->attr(KZ_Attr::VALID)); it.Next();) option.valid.push_back(it.v());
            if (!option.valid.empty()) options.push_back(option);
        }
        stream->Release();
    }
    host::resetGlobals();
    host::CloseLibrary(library);
    return options;
}

class Draw {
public:
    explicit Draw(std::uint64_t seed) : m_rng(seed) {}
    bool Chance(double p) { return std::bernoulli_distribution(p)(m_rng); }
    std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_rng); }
    // Each of `items` with probability p, in order, joined by commas.
    template <class Items>
    std::string Subset(const Items& items, double p) {
        std::string s;
        for (const auto& item : items)
            if (Chance(p)) s += (s.empty() ? "" : ",") + std::string(item);
        return s;
    }

private:
    std::mt19937_64 m_rng;
};

std::vector<std::string> Configuration(std::uint64_t seed, const std::vector<Option>& options) {
    Draw draw(seed);
    std::vector<std::string> args;
    const auto set = [&](const std::string& path, const std::string& value) {
        args.insert(args.end(), {"--set", path + "=" + value});
    };
    const auto list = [&](const std::string& name, const std::string& members) {
        args.insert(args.end(), {"--list-option", name + "=" + members});
    };
    const char* const components[] = {"WATER", "A", "B", "C", "POL", "CAT", "S1", "S2"};
    args.insert(args.end(), {"--components", draw.Subset(components, 0.6)});
    bool sensor = false;
    for (const Option& o : options) {
        if (!draw.Chance(0.3)) continue;
        const std::string value = draw.Chance(0.1) ? "NoSuchChoice" : o.valid[draw.Below(o.valid.size())];
        set(o.name, value);
        sensor = sensor || (o.name == "SENSORACTIVE" && value == "Yes");
    }
    if (sensor) set("SSENSOR(1).PROPERTYLIST", draw.Subset(sensortest::kPropertyNames, 0.5));
    if (draw.Chance(0.3)) list("Segments", draw.Subset(std::vector<const char*>{"S1", "S2"}, 0.7));
    if (draw.Chance(0.3)) list("Polymer", "POL");
    if (draw.Chance(0.2)) list("Catalyst", "CAT");
    if (draw.Chance(0.3)) list("SITES", std::to_string(1 + draw.Below(3)));
    if (draw.Chance(0.3))
        list("POLY-ATT", draw.Subset(std::vector<const char*>{"ZMOM", "SFLOW", "SZMOM", "SSFLOW", "LSSFLOW", "LSEFLOW",
                                                              "SATFLOW", "LZMOM", "MWN"},
                                     0.5));
    if (draw.Chance(0.2))
        list("CATA-ATT", draw.Subset(std::vector<const char*>{"CPSFLOW", "CVSFLOW", "P0FLOW", "CDSFLOW"}, 0.5));
    if (draw.Chance(0.2)) set("::ORVALENATTS", draw.Chance(0.5) ? "Yes" : "No");
    const char* const reals[] = {"T", "P", "F", "VF"};
    for (const char* r : reals) {
        if (draw.Chance(0.15)) set(r, std::to_string(0.5 + static_cast<double>(draw.Below(100))));
        if (draw.Chance(0.1)) set(std::string(r) + ".SPEC", draw.Chance(0.5) ? "FIXED" : "FREE");
        if (draw.Chance(0.05)) set(std::string(r) + ".UPPER", "1000");
    }
    if (draw.Chance(0.3)) args.insert(args.end(), {"--connect", "IN_F"});
    return args;
}

// The arguments as a shell command line.
std::string CommandLine(const std::vector<std::string>& args) {
    std::string s = "modelhost check ORVALEN";
    for (const std::string& a : args) {
        if (a.find_first_of(" (),/{}") == std::string::npos && !a.empty()) s += " " + a;
        else s += " '" + a + "'";
    }
    return s;
}

std::uint64_t FromEnvironment(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : otherwise;
}

TEST(OptionSweep, EveryConfigurationChecksCleanAndReleasesItsAllocations) {
    const std::vector<Option> options = StreamOptions();
    ASSERT_GT(options.size(), 10u) << "the stream declares too few options with valid lists";
    const std::uint64_t count = FromEnvironment("ORVALEN_SWEEP_COUNT", 200);
    const std::uint64_t first = FromEnvironment("ORVALEN_SWEEP_SEED", 17000);
    int failures = 0;
    for (std::uint64_t seed = first; seed < first + count && failures < 10; ++seed) {
        const std::vector<std::string> config = Configuration(seed, options);
        std::vector<std::string> args{"check", "ORVALEN", "--library", ORVALEN_LIBRARY_PATH};
        args.insert(args.end(), config.begin(), config.end());
        std::ostringstream out, err;
        const int status = driver::RunCli(args, out, err);
        // Whatever a configuration leaves out, the record names the element.
        const bool named = out.str().find("an element the model did not name") == std::string::npos;
        if (status == 0 && named) continue;
        ++failures;
        ADD_FAILURE() << "seed " << seed << ": exit status " << status << (named ? "" : ", a record names nothing")
                      << "; replay with\n  " << CommandLine(config) << "\n" << out.str() << err.str();
    }
}

}  // namespace
