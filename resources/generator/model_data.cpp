#include "resources/generator/model_data.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace resgen {

std::string ResourceName() {
    std::string name = kModelName;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
}  // namespace

std::string TimeText(const CivilTime& t) {
    static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // 1970-01-01 was a Thursday
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::int64_t days = DaysFromCivil(t.year, t.month, t.day);
    char text[32];
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %04d", kDays[((days % 7) + 7) % 7], kMonths[t.month - 1],
                  t.day, t.hour, t.minute, t.second, t.year);
    return text;
}

std::uint64_t FileTime(const CivilTime& t) {
    constexpr std::int64_t kDaysFrom1601To1970 = 134774;
    const std::int64_t days = DaysFromCivil(t.year, t.month, t.day) + kDaysFrom1601To1970;
    const std::int64_t seconds = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    return static_cast<std::uint64_t>(seconds) * 10000000u;
}

const std::vector<const char*>& IconScript() {
    static const std::vector<const char*> lines = {
        "sub main",
        "dim P0 as new DrwPath",
        "''<<P0",
        "call P0.Line(-0.4,0.2,0.5,0.2,0,1)",
        "call P0.Line(-0.4,-0.2,0.5,-0.2,0,1)",
        "call P0.Ellipse(-0.4,0,0.1,0.2,4,0,0,1)",
        "call P0.Ellipse(0.5,0,0.1,0.2,0,0,0,1)",
        "''>>",
        "end sub",
        "",
        "sub LabPos",
        "dim L1 as new DrwLabPos",
        "call L1.at(0,0)",
        "end sub",
        "",
        "sub [UniversalIN]",
        "dim P1 as new DrwPort",
        "call P1.at(-0.4,0)",
        "P1.direction = 0",
        "end sub",
        "",
        "sub [UniversalOUT]",
        "dim P1 as new DrwPort",
        "call P1.at(0.4,0)",
        "P1.IOtype = 1",
        "P1.direction = 0",
        "end sub",
    };
    return lines;
}

const std::vector<BlockPort>& BlockPorts() {
    static const std::vector<BlockPort> ports = {
        {"In_F", "MATERIALPORTRP", "Input, (Optional)", true},
        {"Out_P", "MATERIALPORTRP", "Output, (Optional)", false},
    };
    return ports;
}

const std::vector<PortMember>& PortMembers() {
#define PORT_MEMBER(cls, member, kind, type, sets, description) {#cls, #member, std::string_view(#kind) == "ARRAY"},
    static const std::vector<PortMember> rows = {
#include "ports/port_members.inc"
    };
#undef PORT_MEMBER
    return rows;
}

std::string PortMemberPath(const BlockPort& port, const char* member) {
    for (const PortMember& row : PortMembers()) {
        if (std::string_view(row.portClass) == port.portClass && std::string_view(row.member) == member)
            return std::string(port.name) + "." + member + (row.array ? "(*)" : "");
    }
    return {};
}

namespace {
// Member paths of the stream, its sensor element and its inlet, in the
// letter case of the model source.
const std::vector<std::string> kConfigure = {
    "ComponentList", "ValidPhases", "FlowBasis", "CompBasis", "TotFlowSpec", "PDriven", "Solvent", "FR",
    "FmR", "FvR", "FvlstdR", "T", "P", "vfR", "vfmR", "ZR(*)", "ZmR(*)", "ZvlstdR(*)", "FcR(*)", "FmcR(*)",
    "FvlstdcR(*)", "C(*)", "Cm(*)"};

const std::vector<std::string> kResults = {
    "F", "Fm", "Fv", "Fvlstd", "T", "P", "vf", "SSensor(1).lf", "SSensor(1).lf1", "SSensor(1).lf2",
    "SSensor(1).vf", "h", "SSensor(1).hl", "SSensor(1).hl1", "SSensor(1).hl2", "SSensor(1).hv", "Rho",
    "SSensor(1).Rhol", "SSensor(1).Rhol1", "SSensor(1).Rhol2", "SSensor(1).Rhov", "Rhom", "SSensor(1).Rhoml",
    "SSensor(1).Rhoml1", "SSensor(1).Rhoml2", "SSensor(1).Rhomv", "MW", "SSensor(1).MWl", "SSensor(1).MWl1",
    "SSensor(1).MWl2", "SSensor(1).MWv", "zn(*)", "SSensor(1).x(*)", "SSensor(1).x1(*)", "SSensor(1).x2(*)",
    "SSensor(1).y(*)", "zmn(*)", "zvlstdn(*)", "Fcn(*)", "Fmcn(*)", "Fvlstdcn(*)", "C(*)", "Cm(*)",
    "SSensor(1).pH", "SSensor(1).Tc", "SSensor(1).Pc", "SSensor(1).PVapor", "SSensor(1).TDew",
    "SSensor(1).Visc", "SSensor(1).ViscV", "SSensor(1).ViscL", "SSensor(1).ViscL1", "SSensor(1).ViscL2",
    "SSensor(1).Cp", "SSensor(1).CpV", "SSensor(1).CpL", "SSensor(1).CpL1", "SSensor(1).CpL2", "SSensor(1).k",
    "SSensor(1).kV", "SSensor(1).kL", "SSensor(1).kL1", "SSensor(1).kL2", "SSensor(1).S", "SSensor(1).SV",
    "SSensor(1).SL", "SSensor(1).SL1", "SSensor(1).SL2", "SSensor(1).SG", "SSensor(1).Wat", "SSensor(1).MOCNo",
    "SSensor(1).ROCNo", "SSensor(1).CetaneNo", "SSensor(1).CloudPt", "SSensor(1).FlashPt",
    "SSensor(1).FreezePt", "SSensor(1).ReidVP", "SSensor(1).Paraffin", "SSensor(1).Olefin",
    "SSensor(1).Naphthene", "SSensor(1).Aromatic", "SSensor(1).Sulfur", "SSensor(1).D86T",
    "SSensor(1).D1160T", "SSensor(1).FCum", "SSensor(1).FcCum(*)", "SSensor(1).FmCum", "SSensor(1).FmcCum(*)",
    "SSensor(1).FvCum"};

const std::vector<std::string> kManipulate = {
    "FR", "FmR", "FvR", "FvlstdR", "T", "P", "vfR", "ZR(*)", "ZmR(*)", "ZvlstdR(*)", "FcR(*)", "FmcR(*)",
    "FvlstdcR(*)", "C(*)", "Cm(*)"};

const std::vector<std::string> kPolymerInputs = {
    "Polymer_in_Stream", "Catalyst_in_Stream", "dpn", "sfrac(*)", "dpw", "dpz", "fscb", "flcb", "fragflow",
    "hthfrac", "cis_frac(*)", "transfra(*)", "vinylfra(*)", "tdbfrac(*)", "xdensity(*)", "lpfrac", "ldpn",
    "lefrac(*)", "lsfrac(*)", "ldpw", "Max_Sites", "spfrac(*)", "sdpn(*)", "ssfrac(*)", "sdpw(*)", "sdpz(*)",
    "sfscb(*)", "sflcb(*)", "lspfrac(*)", "lsdpn(*)", "lsefrac(*)", "lssfrac(*)", "lsdpw(*)", "aspfrac(*)",
    "asdpn(*)", "asefrac(*)", "assfrac(*)", "asdpw(*)", "dspfrac(*)", "dsdpn(*)", "dsefrac(*)", "dssfrac(*)",
    "dsdpw(*)", "satfrac(*)", "cpsfrac", "cvsfrac(*)", "cisfrac(*)", "cdsfrac", "p0flow(*)", "pt0flow(*)",
    "cionflow(*)"};

const std::vector<std::string> kPolymerResults = {
    "DerivedAttributes", "Rate_pol", "Rate_cat", "cpsflow", "cpsfrac", "cvsflow(*)", "cvsfrac(*)",
    "cisflow(*)", "cisfrac(*)", "cdsfrac", "cdsflow", "sfrac(*)", "sflow(*)", "dpn", "dpw", "dpz", "pdi", "mwn",
    "mww", "mwz", "zmom", "fmom", "smom", "tmom", "scb", "fscb", "lcb", "flcb", "fragflow", "hthfrac",
    "cis_frac(*)", "transfra(*)", "vinylfra(*)", "tdbfrac(*)", "xdensity(*)", "ldpn", "ldpw", "lpdi", "lmwn",
    "lmww", "lzmom", "lfmom", "lsmom", "lsflow(*)", "lsfrac(*)", "leflow(*)", "lefrac(*)", "lpfrac", "lmwseg",
    "atflow", "atfrac", "mwseg", "Max_Sites", "ssfrac(*)", "ssflow(*)", "sdpn(*)", "sdpw(*)", "spdi(*)",
    "sdpz(*)", "smwn(*)", "smww(*)", "smwz(*)", "szmom(*)", "sfmom(*)", "ssmom(*)", "stmom(*)", "sscb(*)",
    "sfscb(*)", "slcb(*)", "sflcb(*)", "satflow(*)", "satfrac(*)", "spfrac(*)", "smwseg(*)", "lsdpn(*)",
    "lsdpw(*)", "lspdi(*)", "lsmww(*)", "lsmwn(*)", "lszmom(*)", "lsfmom(*)", "lssmom(*)", "lssflow(*)",
    "lssfrac(*)", "lseflow(*)", "lsefrac(*)", "lspfrac(*)", "lsmwseg(*)", "asdpn(*)", "asdpw(*)", "aspdi(*)",
    "asmww(*)", "asmwn(*)", "aszmom(*)", "asfmom(*)", "assmom(*)", "assflow(*)", "assfrac(*)", "aseflow(*)",
    "asefrac(*)", "aspfrac(*)", "asmwseg(*)", "dsdpn(*)", "dsdpw(*)", "dspdi(*)", "dsmww(*)", "dsmwn(*)",
    "dszmom(*)", "dsfmom(*)", "dssmom(*)", "dssflow(*)", "dssfrac(*)", "dseflow(*)", "dsefrac(*)",
    "dspfrac(*)", "dsmwseg(*)", "mwsegs(*)"};

const std::vector<std::string> kAll = {"*"};
}  // namespace

std::vector<Sheet> Sheets() {
    // The distribution sheet shows the inlet's distribution array.
    static const std::vector<std::string> distribution = {PortMemberPath(BlockPorts()[0], "W")};
    if (distribution[0].empty()) return {};
    return {
        {true, true, "Input", "Configure", &kConfigure},
        {false, true, "Input", "Configure", &kConfigure},
        {true, true, "Result", "Results", &kResults},
        {true, false, "Input", "Manipulate", &kManipulate},
        {false, false, "Input", "Manipulate", &kManipulate},
        {true, false, "Input", "PolymerInputs", &kPolymerInputs},
        {false, false, "Input", "PolymerInputs", &kPolymerInputs},
        {true, false, "Result", "PolymerResults", &kPolymerResults},
        {true, false, "Input", "MWD_Tab", &distribution},
        {false, false, "Input", "MWD_Tab", &distribution},
        {true, false, "All", "AllVariables", &kAll},
        {false, true, "All", "AllParameters", &kAll},
    };
}

const VersionData& Version() {
    static const VersionData data = {
        {38, 0, 0, 380},
        {38, 0, 0, 0},
        0x3F,
        0,
        0x40004,  // 32-bit Windows on the NT platform
        2,        // dynamic library
        0,
        "080904b0",
        0x0809,
        1200,
        {
            {"Comments", "Polymer stream model library"},
            {"CompanyName", ""},
            {"FileDescription", kModelName},
            {"FileVersion", "38, 0, 0, 380"},
            {"InternalName", kModelName},
            {"LegalCopyright", "Copyright (C) the Orvalen developers"},
            {"LegalTrademarks", ""},
            {"OriginalFilename", std::string(kModelName) + ".dll"},
            {"PrivateBuild", ""},
            {"ProductName", kModelName},
            {"ProductVersion", "38, 0, 0, 0"},
            {"SpecialBuild", ""},
        },
    };
    return data;
}

}  // namespace resgen
