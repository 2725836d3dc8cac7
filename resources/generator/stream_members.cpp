/*
 * Turns the model's member tables into the block's ports and the form sheets' member paths.
 * BuiltTables expands the .inc lists into rows of text, which BlockPorts and Sheets then search.
 * Sheets sends each listed path through SheetPath to ResolvePath, which walks it segment by
 * segment, moving at a dot from the stream's rows to those of the sensor or a port class.
 * Mismatches are not thrown but added to the caller's Problems list while the work goes on, so one
 * run can gather several; a caller must look at that list before using the result.
 */
#include "resources/generator/stream_members.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

namespace resgen {
namespace {

// Building a std::string from a null pointer is undefined, so a null description becomes an empty
// text.
std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

const ModelTables& BuiltTables() {
    static const ModelTables tables = [] {
        ModelTables t;
// The wrapper becomes part of the type text, so a global array is stored as
// KZ_Global<KZ_ARRAY_...>, the form the second test in IsArrayType looks for.
#define ORVALEN_GLOBAL(STATEMENT, NAME, TYPE, DESCRIPTION, DEFAULT, SPEC) \
    t.stream.push_back({#NAME, "KZ_Global<" #TYPE ">", Text(DESCRIPTION)});
#define ORVALEN_GLOBAL_NAMED(STATEMENT, FIELD, NAME, TYPE, DESCRIPTION, DEFAULT, SPEC) \
    ORVALEN_GLOBAL(STATEMENT, NAME, TYPE, DESCRIPTION, DEFAULT, SPEC)
// The one row form that sets a direction; the others leave it at 0, by which BlockPorts tells them
// from ports.
#define ORVALEN_PORT(NAME, TYPE, DESCRIPTION, DIRECTION) \
    t.stream.push_back({#NAME, #TYPE, Text(DESCRIPTION), DIRECTION});
#define ORVALEN_MEMBER(NAME, TYPE, DESCRIPTION) t.stream.push_back({#NAME, #TYPE, Text(DESCRIPTION)});
#define ORVALEN_ARRAY(NAME, TYPE, DESCRIPTION, ...) t.stream.push_back({#NAME, #TYPE, Text(DESCRIPTION)});
#define ORVALEN_INDEXED(SET, NAME, TYPE, DESCRIPTION) \
    t.stream.push_back({#SET, "KZ_INTEGERSET", {}});  \
    t.stream.push_back({#NAME, #TYPE, Text(DESCRIPTION)});
#include "stream/orvalen_members.inc"

#define SENSOR_MEMBER(NAME, TYPE, DESCRIPTION) t.sensor.push_back({#NAME, #TYPE, Text(DESCRIPTION)});
// The index set's name is put together as the sensor's SizeArrays does it: PVAP gives a row
// KZ_PVAP_SET1, then the array PVAP itself.
#define SENSOR_SUBMODELS(ARRAY, ELEMENT)                             \
    t.sensor.push_back({"KZ_" #ARRAY "_SET1", "KZ_INTEGERSET", {}}); \
    t.sensor.push_back({#ARRAY, "KZ_ARRAY_I<" #ELEMENT ">", {}});
#include "sensor/members.inc"

// Row order carries meaning here: MembersOf takes the rows before a class for those of its bases,
// so they must not be sorted or regrouped.
#define PORT_MEMBER(CLASS, MEMBER, KIND, TYPE, SETS, DESCRIPTION) \
    t.portClasses.push_back({#CLASS, {#MEMBER, #TYPE, Text(DESCRIPTION)}});
#include "ports/port_members.inc"
#undef PORT_MEMBER
        return t;
    }();
    return tables;
}

namespace {

// Names are matched as the host matches them, ignoring letter case.
bool SameName(std::string_view a, std::string_view b) {
    // The size test must come first, because std::equal is given no end for b and would read past
    // a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The model source spells these names in mixed case; the tables hold them in
// upper case, as they are declared.
constexpr const char* kPortSpellings[] = {"In_F", "Out_P"};

std::string Spelling(const std::string& name) {
    for (const char* spelling : kPortSpellings)
        if (SameName(spelling, name)) return spelling;
    // A port missing from kPortSpellings keeps its table spelling and no problem is noted, so a
    // new port needs an entry there to show in mixed case.
    return name;
}

// Names the host gives every model besides its declared members.
constexpr const char* kHostMembers[] = {"ComponentList"};

bool IsArrayType(const std::string& type) {
    return type.rfind("KZ_ARRAY_", 0) == 0 || type.find("<KZ_ARRAY_") != std::string::npos;
}

// "KZ_STRMSENSOR" of "KZ_ARRAY_I<KZ_STRMSENSOR>"; any other type as it is.
std::string ElementType(const std::string& type) {
    if (type.rfind("KZ_ARRAY_", 0) != 0) return type;
    const std::size_t open = type.find('<');
    // For KZ_ARRAY_I<KZ_STRMSENSOR> the brackets stand at 10 and 24, so the 13 characters from 11
    // are kept. Taking the last '>' keeps an element type that is itself a template whole.
    return type.substr(open + 1, type.rfind('>') - open - 1);
}

// The members of a model of `type` that the resources look into: the sensor,
// or a port class with the classes it derives from.
std::vector<Member> MembersOf(const ModelTables& tables, const std::string& type) {
    if (type == "KZ_STRMSENSOR") return tables.sensor;
    // Ends up one past the last row of the wanted class. With rows A, A, B, a request for KZ_A
    // gives the first two and one for KZ_B all three; an unknown type leaves it at 0, and
    // ResolvePath reports the empty list.
    std::size_t end = 0;
    for (std::size_t i = 0; i < tables.portClasses.size(); ++i)
        if ("KZ_" + tables.portClasses[i].first == type) end = i + 1;
    std::vector<Member> members;
    for (std::size_t i = 0; i < end; ++i) members.push_back(tables.portClasses[i].second);
    return members;
}

const Member* Find(const std::vector<Member>& members, std::string_view name) {
    for (const Member& m : members)
        if (SameName(m.name, name)) return &m;
    return nullptr;
}

}  // namespace

// For "SSensor(1).x" the first round looks up SSensor without its index, keeps "SSensor(1)." in
// the result and makes the element type's members the new scope. The second round finds x there
// and appends "(*)" if its type is an array. Letter case follows the path, not the table.
std::string ResolvePath(const ModelTables& tables, const std::string& path, Problems& problems) {
    if (path == "*") return path;
    auto problem = [&](const std::string& what) {
        problems.push_back("sheet path " + path + ": " + what);
        return std::string();
    };
    std::vector<Member> scope = tables.stream;
    std::string resolved;
    for (std::size_t start = 0;;) {
        const std::size_t dot = path.find('.', start);
        const std::string segment = path.substr(start, dot == std::string::npos ? dot : dot - start);
        const bool element = segment.find('(') != std::string::npos;  // "SSensor(1)": one element of an array
        const std::string name = segment.substr(0, segment.find('('));
        const Member* member = Find(scope, name);
        if (dot == std::string::npos) {
            if (member) return resolved + segment + (IsArrayType(member->type) ? "(*)" : "");
            // Reached only when the tables lack the name, so a declared member of the same name
            // wins and can get its "(*)".
            for (const char* host : kHostMembers)
                if (SameName(host, name)) return resolved + segment;
            return problem("the model has no member " + name);
        }
        if (!member) return problem("the model has no member " + name);
        // Both mismatches end the walk: an index on a plain member, and an array without one, as
        // in "SSensor.x", since only a single element has members to go on with.
        if (element != IsArrayType(member->type))
            return problem(name + (element ? " is no array" : " is an array: name one element"));
        // Taken before scope is replaced: member points into the old scope and dangles after the
        // next assignment.
        const std::string type = ElementType(member->type);
        scope = MembersOf(tables, type);
        if (scope.empty()) return problem(name + " is a " + type + ", whose members the resources do not know");
        resolved += segment + ".";
        start = dot + 1;
    }
}

// Ports come out in table order. One with an unexpected direction or type is noted and left out;
// if that leaves none, the closing check adds its own line as well.
std::vector<BlockPort> BlockPorts(const ModelTables& tables, Problems& problems) {
    constexpr int kInlet = 4, kOutlet = 8;
    std::vector<BlockPort> ports;
    for (const Member& m : tables.stream) {
        if (m.direction == 0) continue;
        if (m.direction != kInlet && m.direction != kOutlet)
            problems.push_back("port " + m.name + ": direction " + std::to_string(m.direction));
        else if (m.type.rfind("KZ_MATERIALPORT", 0) != 0)
            problems.push_back("port " + m.name + ": a " + m.type + " is no material port");
        else
            ports.push_back({Spelling(m.name), "MATERIAL", m.description, m.direction == kInlet});
    }
    if (ports.empty()) problems.push_back("the stream has no port");
    return ports;
}

namespace {
// The members each sheet shows: paths into the stream, its sensor element
// and its inlet, as the model source spells them. Whether a path ends in
// "(*)" is the model's to say.
const std::vector<const char*> kConfigure = {
    "ComponentList", "ValidPhases", "FlowBasis", "CompBasis", "TotFlowSpec", "PDriven", "Solvent", "FR",
    "FmR", "FvR", "FvlstdR", "T", "P", "vfR", "vfmR", "ZR", "ZmR", "ZvlstdR", "FcR", "FmcR",
    "FvlstdcR", "C", "Cm"};

// Paths through SSensor(1) end in the sensor's rows, bare names in the stream's. Those also listed
// in kUndeclared must be spelled alike in both places, letter case included, because SheetPath
// compares them exactly.
const std::vector<const char*> kResults = {
    "F", "Fm", "Fv", "Fvlstd", "T", "P", "vf", "SSensor(1).lf", "SSensor(1).lf1", "SSensor(1).lf2",
    "SSensor(1).vf", "h", "SSensor(1).hl", "SSensor(1).hl1", "SSensor(1).hl2", "SSensor(1).hv", "Rho",
    "SSensor(1).Rhol", "SSensor(1).Rhol1", "SSensor(1).Rhol2", "SSensor(1).Rhov", "Rhom", "SSensor(1).Rhoml",
    "SSensor(1).Rhoml1", "SSensor(1).Rhoml2", "SSensor(1).Rhomv", "MW", "SSensor(1).MWl", "SSensor(1).MWl1",
    "SSensor(1).MWl2", "SSensor(1).MWv", "zn", "SSensor(1).x", "SSensor(1).x1", "SSensor(1).x2",
    "SSensor(1).y", "zmn", "zvlstdn", "Fcn", "Fmcn", "Fvlstdcn", "C", "Cm",
    "SSensor(1).pH", "SSensor(1).Tc", "SSensor(1).Pc", "SSensor(1).PVapor", "SSensor(1).TDew",
    "SSensor(1).Visc", "SSensor(1).ViscV", "SSensor(1).ViscL", "SSensor(1).ViscL1", "SSensor(1).ViscL2",
    "SSensor(1).Cp", "SSensor(1).CpV", "SSensor(1).CpL", "SSensor(1).CpL1", "SSensor(1).CpL2", "SSensor(1).k",
    "SSensor(1).kV", "SSensor(1).kL", "SSensor(1).kL1", "SSensor(1).kL2", "SSensor(1).S", "SSensor(1).SV",
    "SSensor(1).SL", "SSensor(1).SL1", "SSensor(1).SL2", "SSensor(1).SG", "SSensor(1).Wat", "SSensor(1).MOCNo",
    "SSensor(1).ROCNo", "SSensor(1).CetaneNo", "SSensor(1).CloudPt", "SSensor(1).FlashPt",
    "SSensor(1).FreezePt", "SSensor(1).ReidVP", "SSensor(1).Paraffin", "SSensor(1).Olefin",
    "SSensor(1).Naphthene", "SSensor(1).Aromatic", "SSensor(1).Sulfur", "SSensor(1).D86T",
    "SSensor(1).D1160T", "SSensor(1).FCum", "SSensor(1).FcCum", "SSensor(1).FmCum", "SSensor(1).FmcCum",
    "SSensor(1).FvCum"};

const std::vector<const char*> kManipulate = {
    "FR", "FmR", "FvR", "FvlstdR", "T", "P", "vfR", "ZR", "ZmR", "ZvlstdR", "FcR", "FmcR",
    "FvlstdcR", "C", "Cm"};

const std::vector<const char*> kPolymerInputs = {
    "Polymer_in_Stream", "Catalyst_in_Stream", "dpn", "sfrac", "dpw", "dpz", "fscb", "flcb", "fragflow",
    "hthfrac", "cis_frac", "transfra", "vinylfra", "tdbfrac", "xdensity", "lpfrac", "ldpn",
    "lefrac", "lsfrac", "ldpw", "Max_Sites", "spfrac", "sdpn", "ssfrac", "sdpw", "sdpz",
    "sfscb", "sflcb", "lspfrac", "lsdpn", "lsefrac", "lssfrac", "lsdpw", "aspfrac",
    "asdpn", "asefrac", "assfrac", "asdpw", "dspfrac", "dsdpn", "dsefrac", "dssfrac",
    "dsdpw", "satfrac", "cpsfrac", "cvsfrac", "cisfrac", "cdsfrac", "p0flow", "pt0flow",
    "cionflow"};

const std::vector<const char*> kPolymerResults = {
    "DerivedAttributes", "Rate_pol", "Rate_cat", "cpsflow", "cpsfrac", "cvsflow", "cvsfrac",
    "cisflow", "cisfrac", "cdsfrac", "cdsflow", "sfrac", "sflow", "dpn", "dpw", "dpz", "pdi", "mwn",
    "mww", "mwz", "zmom", "fmom", "smom", "tmom", "scb", "fscb", "lcb", "flcb", "fragflow", "hthfrac",
    "cis_frac", "transfra", "vinylfra", "tdbfrac", "xdensity", "ldpn", "ldpw", "lpdi", "lmwn",
    "lmww", "lzmom", "lfmom", "lsmom", "lsflow", "lsfrac", "leflow", "lefrac", "lpfrac", "lmwseg",
    "atflow", "atfrac", "mwseg", "Max_Sites", "ssfrac", "ssflow", "sdpn", "sdpw", "spdi",
    "sdpz", "smwn", "smww", "smwz", "szmom", "sfmom", "ssmom", "stmom", "sscb",
    "sfscb", "slcb", "sflcb", "satflow", "satfrac", "spfrac", "smwseg", "lsdpn",
    "lsdpw", "lspdi", "lsmww", "lsmwn", "lszmom", "lsfmom", "lssmom", "lssflow",
    "lssfrac", "lseflow", "lsefrac", "lspfrac", "lsmwseg", "asdpn", "asdpw", "aspdi",
    "asmww", "asmwn", "aszmom", "asfmom", "assmom", "assflow", "assfrac", "aseflow",
    "asefrac", "aspfrac", "asmwseg", "dsdpn", "dsdpw", "dspdi", "dsmww", "dsmwn",
    "dszmom", "dsfmom", "dssmom", "dssflow", "dssfrac", "dseflow", "dsefrac",
    "dspfrac", "dsmwseg", "mwsegs"};

// Paths the Results sheet shows that no member of the sensor answers: the
// host shows such a row empty. They stand as spelled here, and a model that
// comes to declare one makes that a problem, so the path is then read from it.
constexpr std::string_view kUndeclared[] = {
    "SSensor(1).MOCNo",    "SSensor(1).ROCNo",  "SSensor(1).CloudPt",   "SSensor(1).FlashPt",  "SSensor(1).FreezePt",
    "SSensor(1).Paraffin", "SSensor(1).Olefin", "SSensor(1).Naphthene", "SSensor(1).Aromatic", "SSensor(1).Sulfur"};

std::string SheetPath(const ModelTables& tables, const char* path, Problems& problems) {
    // The list holds string_view elements so that this compares text; plain character pointers
    // would be compared by address.
    if (std::find(std::begin(kUndeclared), std::end(kUndeclared), path) == std::end(kUndeclared))
        return ResolvePath(tables, path, problems);
    // This lookup is expected to fail, so its complaint goes to a throwaway list; if that stays
    // empty, the path did resolve.
    Problems absent;
    ResolvePath(tables, path, absent);
    if (absent.empty())
        problems.push_back(std::string("sheet path ") + path + ": declared by the model, yet listed as undeclared");
    // Returned without "(*)", as there is no declared type to tell whether it is an array.
    return path;
}

// The inlet's distribution array.
const std::vector<const char*> kDistribution = {"In_F.W"};

const std::vector<const char*> kAll = {"*"};

// The paths are held by reference because Sheets uses the list's address as its key; a copy in
// each row would be resolved, and its problems told, once per row.
struct SheetRow {
    bool variables, isDefault;
    const char* view;
    const char* name;
    const std::vector<const char*>& paths;
};
}  // namespace

std::vector<Sheet> Sheets(const ModelTables& tables, Problems& problems) {
    // Row order fixes the sheet ids: Stylesheets counts from 1, so the first row becomes SHEET_1
    // and AllParameters, the twelfth, SHEET_12.
    const SheetRow rows[] = {
        {true, true, "Input", "Configure", kConfigure},
        {false, true, "Input", "Configure", kConfigure},
        {true, true, "Result", "Results", kResults},
        {true, false, "Input", "Manipulate", kManipulate},
        {false, false, "Input", "Manipulate", kManipulate},
        {true, false, "Input", "PolymerInputs", kPolymerInputs},
        {false, false, "Input", "PolymerInputs", kPolymerInputs},
        {true, false, "Result", "PolymerResults", kPolymerResults},
        {true, false, "Input", "MWD_Tab", kDistribution},
        {false, false, "Input", "MWD_Tab", kDistribution},
        {true, false, "All", "AllVariables", kAll},
        {false, true, "All", "AllParameters", kAll},
    };
    // A list shown on two sheets is resolved once, so each problem is told once.
    std::map<const std::vector<const char*>*, std::vector<std::string>> resolved;
    std::vector<Sheet> sheets;
    for (const SheetRow& row : rows) {
        // An entry already there is left alone and fresh is false, so the twelve rows resolve only
        // seven lists.
        auto [at, fresh] = resolved.try_emplace(&row.paths);
        if (fresh)
            for (const char* path : row.paths) at->second.push_back(SheetPath(tables, path, problems));
        // The paths are copied, not moved, because a later row may need them again, as the second
        // Configure row does.
        sheets.push_back({row.variables, row.isDefault, row.view, row.name, at->second});
    }
    return sheets;
}

}  // namespace resgen
