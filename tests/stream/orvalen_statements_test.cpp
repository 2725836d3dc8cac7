// Every statement of the stream's assignment body, by its number: each
// assignment the body makes carries the statement number of the row that
// names its target, attribute and kind of value, and a sweep of roads
// reaches every row from the index sets (158) to the sensor hand-over (456).
// The global defaults (1-157) are pinned where their numbering shifts.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/stream/stream_driver.h"

namespace {

using streamtest::DrivenStream;
using streamtest::Road;

// One statement: its target (an element index written as *), the attribute
// it assigns and the kind of value: r real, i integer, b logical, s text,
// x spec code, S set, ? not pinned.
struct Statement {
    // The key of the row. It must be unique: the lookup by number keeps the last row of a repeated
    // number, and one run would then count for both rows.
    int number;
    // At most one * is honoured, by Matches. A fixed index is written out, as in POLSCALES(ZMOM),
    // so that each scale is tied to its own number.
    const char* target;
    const char* attribute;
    // Case matters here: S is a set and s is text. The kind is that of the recorded value, not of
    // the variable it goes to, which is why fractions such as SFRAC(*) are pinned as i.
    char kind;
};

// The rows run without a gap from 158 to 456, 299 in all. A statement added to or taken from the
// body moves the number of each one after it, so the rows below it need renumbering. Many targets
// recur: FEEDINDEX is assigned by 175, 187 and 188, and rows 224 to 243 repeat T, P, VFR and VFMR
// five times with the same attribute. For those the number alone tells one statement from another,
// and each needs a road of its own or a shared one that runs it.
const Statement kStatements[] = {
    {158, "KZ_PVAP_SET1", "VALUE", 'S'}, {159, "KZ_PLIQ_SET1", "VALUE", 'S'}, {160, "KZ_PLIQW_SET1", "VALUE", 'S'},
    {161, "KZ_PFLASH2_SET1", "VALUE", 'S'}, {162, "KZ_PFLASH2W_SET1", "VALUE", 'S'},
    {163, "KZ_PFLASH3_SET1", "VALUE", 'S'}, {164, "KZ_SSENSOR_SET1", "VALUE", 'S'},
    {165, "KZ_RARRAY_SET1", "VALUE", 'S'}, {166, "VALIDPHASES", "VALUE", 's'}, {167, "FLOWBASIS", "VALUE", 's'},
    {168, "COMPBASIS", "VALUE", 's'}, {169, "TOTFLOWSPEC", "VALUE", 'b'}, {170, "FEEDSPEC", "VALUE", 's'},
    {171, "PDRIVEN", "VALUE", 'b'}, {172, "SOLVENT", "VALID", 'S'}, {173, "ASSAYBLEND", "VALUE", 'b'},
    {174, "FEEDCOMPS", "VALUE", 'S'}, {175, "FEEDINDEX", "VALUE", 'S'}, {176, "FEEDINDEX1", "VALUE", 'S'},
    {177, "VCOMPS", "VALUE", 'S'}, {178, "LCOMPS", "VALUE", 'S'}, {179, "L1COMPS", "VALUE", 'S'},
    {180, "L2COMPS", "VALUE", 'S'}, {181, "ASSAYNAMES", "VALUE", 'S'}, {182, "BLENDNAMES", "VALUE", 'S'},
    {183, "SENSORACTIVE", "VALUE", 's'}, {184, "FLASHBASIS", "VALUE", 's'}, {185, "IN_F.Z(*)", "VALUE", 'r'},
    {186, "OUT_P.Z(*)", "VALUE", 'r'}, {187, "FEEDINDEX", "VALUE", 'S'}, {188, "FEEDINDEX", "VALUE", 'S'},
    {189, "FEEDINDEX1", "VALUE", 'S'}, {190, "VCOMPS", "VALUE", 'S'}, {191, "LCOMPS", "VALUE", 'S'},
    {192, "L1COMPS", "VALUE", 'S'}, {193, "L2COMPS", "VALUE", 'S'}, {194, "VCOMPS", "VALUE", 'S'},
    {195, "LCOMPS", "VALUE", 'S'}, {196, "VCOMPS", "VALUE", 'S'}, {197, "L1COMPS", "VALUE", 'S'},
    {198, "L2COMPS", "VALUE", 'S'}, {199, "VCOMPS", "VALUE", 'S'}, {200, "L1COMPS", "VALUE", 'S'},
    {201, "L2COMPS", "VALUE", 'S'}, {202, "F", "RECORD", 'b'}, {203, "FM", "RECORD", 'b'}, {204, "ZR(*)", "VALUE", 'r'},
    {205, "ZMR(*)", "VALUE", 'r'}, {206, "ZVLSTDR(*)", "VALUE", 'r'}, {207, "ZN(*)", "VALUE", 'r'},
    {208, "ZMN(*)", "VALUE", 'r'}, {209, "ZVLSTDN(*)", "VALUE", 'r'}, {210, "T", "RECORD", 'b'},
    {211, "P", "RECORD", 'b'}, {212, "PLIQW(1).FLASHBASIS", "VALUE", 's'}, {213, "PFLASH2(1).FLASHBASIS", "VALUE", 's'},
    {214, "PFLASH2W(1).FLASHBASIS", "VALUE", 's'}, {215, "PFLASH3(1).FLASHBASIS", "VALUE", 's'},
    {216, "FR", "SPEC", 'x'}, {217, "FMR", "SPEC", 'x'}, {218, "FVR", "SPEC", 'x'}, {219, "FVLSTDR", "SPEC", 'x'},
    {220, "FR", "SPEC", 'x'}, {221, "FMR", "SPEC", 'x'}, {222, "FVR", "SPEC", 'x'}, {223, "FVLSTDR", "SPEC", 'x'},
    {224, "T", "SPEC", 'x'}, {225, "P", "SPEC", 'x'}, {226, "VFR", "SPEC", 'x'}, {227, "VFMR", "SPEC", 'x'},
    {228, "T", "SPEC", 'x'}, {229, "P", "SPEC", 'x'}, {230, "VFR", "SPEC", 'x'}, {231, "VFMR", "SPEC", 'x'},
    {232, "T", "SPEC", 'x'}, {233, "P", "SPEC", 'x'}, {234, "VFR", "SPEC", 'x'}, {235, "VFMR", "SPEC", 'x'},
    {236, "T", "SPEC", 'x'}, {237, "P", "SPEC", 'x'}, {238, "VFR", "SPEC", 'x'}, {239, "VFMR", "SPEC", 'x'},
    {240, "T", "SPEC", 'x'}, {241, "P", "SPEC", 'x'}, {242, "VFR", "SPEC", 'x'}, {243, "VFMR", "SPEC", 'x'},
    {244, "T", "SPEC", 'x'}, {245, "P", "SPEC", 'x'}, {246, "ZR(*)", "SPEC", 'x'}, {247, "ZMR(*)", "SPEC", 'x'},
    {248, "ZVLSTDR(*)", "SPEC", 'x'}, {249, "FCR(*)", "SPEC", 'x'}, {250, "FMCR(*)", "SPEC", 'x'},
    {251, "FVLSTDCR(*)", "SPEC", 'x'}, {252, "C(*)", "SPEC", 'x'}, {253, "CM(*)", "SPEC", 'x'},
    {254, "VLSTDC(*)", "SPEC", 'x'}, {255, "P", "SPEC", 'x'}, {256, "P", "SPEC", 'x'}, {257, "IN_F.P", "SPEC", 'x'},
    {258, "IN_F.P", "SPEC", 'x'}, {259, "SSENSOR(1).VALIDPHASES", "VALUE", 's'}, {260, "EPS", "VALUE", 'r'},
    {261, "POLYMER_IN_STREAM", "VALUE", 's'}, {262, "CATALYST_IN_STREAM", "VALUE", 's'},
    {263, "DERIVEDATTRIBUTES", "VALUE", 's'}, {264, "POLYMER", "VALUE", 'S'}, {265, "CATALYST", "VALUE", 'S'},
    {266, "SEGMENTS", "VALUE", 'S'}, {267, "ASEG", "VALUE", 's'}, {268, "NSITES", "VALUE", 'i'},
    {269, "SITES", "VALUE", 'S'}, {270, "POLYATTSEL", "VALUE", 'S'}, {271, "CATATTSEL", "VALUE", 'S'},
    {272, "ATTS", "VALUE", 'S'}, {273, "SEGATTS", "VALUE", 'S'}, {274, "SITEATTS", "VALUE", 'S'},
    {275, "SITESEGATTS", "VALUE", 'S'}, {276, "CATATTS", "VALUE", 'S'}, {277, "CATSITEATTS", "VALUE", 'S'},
    {278, "ALLATTS", "VALUE", 'S'}, {279, "POLSCALES(ZMOM)", "VALUE", 'r'}, {280, "POLSCALES(SFLOW)", "VALUE", 'r'},
    {281, "POLSCALES(SMOM)", "VALUE", 'r'}, {282, "POLSCALES(TMOM)", "VALUE", 'r'},
    {283, "POLSCALES(LCB)", "VALUE", 'r'}, {284, "POLSCALES(SCB)", "VALUE", 'r'},
    {285, "POLSCALES(FRAGFLOW)", "VALUE", 'r'}, {286, "POLSCALES(HTHFLOW)", "VALUE", 'r'},
    {287, "POLSCALES(LSFLOW)", "VALUE", 'r'}, {288, "POLSCALES(LEFLOW)", "VALUE", 'r'},
    {289, "POLSCALES(CIS-FLOW)", "VALUE", 'r'}, {290, "POLSCALES(TRANSFLO)", "VALUE", 'r'},
    {291, "POLSCALES(TDBFLOW)", "VALUE", 'r'}, {292, "POLSCALES(XFLOW)", "VALUE", 'r'},
    {293, "POLSCALES(LSMOM)", "VALUE", 'r'}, {294, "POLSCALES(SZMOM)", "VALUE", 'r'},
    {295, "POLSCALES(SSFLOW)", "VALUE", 'r'}, {296, "POLSCALES(SSMOM)", "VALUE", 'r'},
    {297, "POLSCALES(STMOM)", "VALUE", 'r'}, {298, "POLSCALES(SLCB)", "VALUE", 'r'},
    {299, "POLSCALES(SSCB)", "VALUE", 'r'}, {300, "POLSCALES(LSSFLOW)", "VALUE", 'r'},
    {301, "POLSCALES(LSEFLOW)", "VALUE", 'r'}, {302, "POLSCALES(LSSMOM)", "VALUE", 'r'},
    {303, "POLSCALES(SATFLOW)", "VALUE", 'r'}, {304, "POLSCALES(CPSFLOW)", "VALUE", 'r'},
    {305, "POLSCALES(CDSFLOW)", "VALUE", 'r'}, {306, "POLSCALES(CVSFLOW)", "VALUE", 'r'},
    {307, "POLSCALES(CISFLOW)", "VALUE", 'r'}, {308, "POLSCALES(LSTMOM)", "VALUE", 'r'},
    {309, "POLSCALES(ASSFLOW)", "VALUE", 'r'}, {310, "POLSCALES(ASEFLOW)", "VALUE", 'r'},
    {311, "POLSCALES(ASSMOM)", "VALUE", 'r'}, {312, "POLSCALES(ASTMOM)", "VALUE", 'r'},
    {313, "POLSCALES(DSSFLOW)", "VALUE", 'r'}, {314, "POLSCALES(DSEFLOW)", "VALUE", 'r'},
    {315, "POLSCALES(DSSMOM)", "VALUE", 'r'}, {316, "POLSCALES(DSTMOM)", "VALUE", 'r'},
    {317, "POLSCALES(P0FLOW)", "VALUE", 'r'}, {318, "POLSCALES(PT0FLOW)", "VALUE", 'r'},
    {319, "POLSCALES(CIONFLOW)", "VALUE", 'r'}, {320, "SFRAC(*)", "VALUE", 'i'}, {321, "MWN", "LOWER", 'i'},
    {322, "MWW", "LOWER", 'i'}, {323, "MWZ", "LOWER", 'i'}, {324, "LSFRAC(*)", "VALUE", 'i'},
    {325, "LEFRAC(*)", "VALUE", 'i'}, {326, "LMWN", "LOWER", 'i'}, {327, "LMWW", "LOWER", 'i'},
    {328, "LPFRAC", "VALUE", 'i'}, {329, "SATFRAC(*)", "VALUE", 'i'}, {330, "ATFRAC", "VALUE", 'i'},
    {331, "ASSFRAC(*)", "VALUE", 'i'}, {332, "ASEFRAC(*)", "VALUE", 'i'}, {333, "ASMWN(*)", "LOWER", 'i'},
    {334, "ASMWW(*)", "LOWER", 'i'}, {335, "ASPFRAC(*)", "VALUE", 'i'}, {336, "DSSFRAC(*)", "VALUE", 'i'},
    {337, "DSEFRAC(*)", "VALUE", 'i'}, {338, "DSMWN(*)", "LOWER", 'i'}, {339, "DSMWW(*)", "LOWER", 'i'},
    {340, "DSPFRAC(*)", "VALUE", 'i'}, {341, "LSSFRAC(*)", "VALUE", 'i'}, {342, "LSEFRAC(*)", "VALUE", 'i'},
    {343, "LSMWN(*)", "LOWER", 'i'}, {344, "LSMWW(*)", "LOWER", 'i'}, {345, "LSPFRAC(*)", "VALUE", 'i'},
    {346, "SSFRAC(*)", "VALUE", 'i'}, {347, "SMWN(*)", "LOWER", 'i'}, {348, "SMWW(*)", "LOWER", 'i'},
    {349, "SMWZ(*)", "LOWER", 'i'}, {350, "CPSFRAC", "VALUE", 'i'}, {351, "CDSFRAC", "VALUE", 'i'},
    {352, "CVSFRAC(*)", "VALUE", 'i'}, {353, "CISFRAC(*)", "VALUE", 'i'}, {354, "P0FLOW(*)", "VALUE", 'i'},
    {355, "PT0FLOW(*)", "VALUE", 'i'}, {356, "CIONFLOW(*)", "VALUE", 'i'}, {357, "MAX_SITES", "SPEC", 'x'},
    {358, "MAX_SITES", "VALUE", 'r'}, {359, "SPFRAC(*)", "VALUE", 'r'}, {360, "RSET", "VALUE", 'S'},
    {361, "RARRAY(*)", "VALUE", 'i'}, {362, "RSET", "VALUE", 'S'}, {363, "IN_F.SITES", "VALUE", 'S'},
    {364, "IN_F.CATATTS", "VALUE", 'S'}, {365, "IN_F.CATSITEATTS", "VALUE", 'S'}, {366, "OUT_P.SITES", "VALUE", 'S'},
    {367, "OUT_P.CATATTS", "VALUE", 'S'}, {368, "OUT_P.CATSITEATTS", "VALUE", 'S'}, {369, "CPSFRAC", "SPEC", 'x'},
    {370, "CDSFRAC", "SPEC", 'x'}, {371, "CVSFRAC(*)", "SPEC", 'x'}, {372, "CISFRAC(*)", "SPEC", 'x'},
    {373, "P0FLOW(*)", "SPEC", 'x'}, {374, "PT0FLOW(*)", "SPEC", 'x'}, {375, "CIONFLOW(*)", "SPEC", 'x'},
    {376, "IN_F.SEGMENTS", "VALUE", 'S'}, {377, "IN_F.RSET", "VALUE", 'S'}, {378, "IN_F.SITES", "VALUE", 'S'},
    {379, "IN_F.ATTS", "VALUE", 'S'}, {380, "IN_F.SEGATTS", "VALUE", 'S'}, {381, "IN_F.SITEATTS", "VALUE", 'S'},
    {382, "IN_F.SITESEGATTS", "VALUE", 'S'}, {383, "IN_F.CATATTS", "VALUE", 'S'},
    {384, "IN_F.CATSITEATTS", "VALUE", 'S'}, {385, "OUT_P.SEGMENTS", "VALUE", 'S'}, {386, "OUT_P.RSET", "VALUE", 'S'},
    {387, "OUT_P.SITES", "VALUE", 'S'}, {388, "OUT_P.ATTS", "VALUE", 'S'}, {389, "OUT_P.SEGATTS", "VALUE", 'S'},
    {390, "OUT_P.SITEATTS", "VALUE", 'S'}, {391, "OUT_P.SITESEGATTS", "VALUE", 'S'},
    {392, "OUT_P.CATATTS", "VALUE", 'S'}, {393, "OUT_P.CATSITEATTS", "VALUE", 'S'}, {394, "IN_F.W(*)", "VALUE", '?'},
    {395, "IN_F.W(*)", "SPEC", 'x'}, {396, "DPN", "SPEC", 'x'}, {397, "SFRAC(*)", "SPEC", 'x'},
    {398, "DPW", "SPEC", 'x'}, {399, "DPZ", "SPEC", 'x'}, {400, "FLCB", "SPEC", 'x'}, {401, "FSCB", "SPEC", 'x'},
    {402, "FRAGFLOW", "SPEC", 'x'}, {403, "HTHFRAC", "SPEC", 'x'}, {404, "CIS_FRAC(*)", "SPEC", 'x'},
    {405, "TRANSFRA(*)", "SPEC", 'x'}, {406, "TDBFRAC(*)", "SPEC", 'x'}, {407, "XDENSITY(*)", "SPEC", 'x'},
    {408, "LEFRAC(*)", "SPEC", 'x'}, {409, "LSFRAC(*)", "SPEC", 'x'}, {410, "LPFRAC", "SPEC", 'x'},
    {411, "LDPN", "SPEC", 'x'}, {412, "LDPW", "SPEC", 'x'}, {413, "SDPN(*)", "SPEC", 'x'},
    {414, "SSFRAC(*)", "SPEC", 'x'}, {415, "SPFRAC(*)", "SPEC", 'x'}, {416, "SDPW(*)", "SPEC", 'x'},
    {417, "SDPZ(*)", "SPEC", 'x'}, {418, "SFLCB(*)", "SPEC", 'x'}, {419, "SFSCB(*)", "SPEC", 'x'},
    {420, "SATFRAC(*)", "SPEC", 'x'}, {421, "LSSFRAC(*)", "SPEC", 'x'}, {422, "LSEFRAC(*)", "SPEC", 'x'},
    {423, "LSPFRAC(*)", "SPEC", 'x'}, {424, "LSDPN(*)", "SPEC", 'x'}, {425, "LSDPW(*)", "SPEC", 'x'},
    {426, "ASSFRAC(*)", "SPEC", 'x'}, {427, "ASEFRAC(*)", "SPEC", 'x'}, {428, "ASPFRAC(*)", "SPEC", 'x'},
    {429, "ASDPN(*)", "SPEC", 'x'}, {430, "ASDPW(*)", "SPEC", 'x'}, {431, "DSSFRAC(*)", "SPEC", 'x'},
    {432, "DSEFRAC(*)", "SPEC", 'x'}, {433, "DSPFRAC(*)", "SPEC", 'x'}, {434, "DSDPN(*)", "SPEC", 'x'},
    {435, "DSDPW(*)", "SPEC", 'x'}, {436, "CPSFRAC", "SPEC", 'x'}, {437, "CDSFRAC", "SPEC", 'x'},
    {438, "CVSFRAC(*)", "SPEC", 'x'}, {439, "CISFRAC(*)", "SPEC", 'x'}, {440, "P0FLOW(*)", "SPEC", 'x'},
    {441, "PT0FLOW(*)", "SPEC", 'x'}, {442, "CIONFLOW(*)", "SPEC", 'x'}, {443, "PVAP(1).POLYMERPROP", "VALUE", 's'},
    {444, "PVAP(1).SEGMENTS", "VALUE", 'S'}, {445, "PLIQ(1).POLYMERPROP", "VALUE", 's'},
    {446, "PLIQ(1).SEGMENTS", "VALUE", 'S'}, {447, "PLIQW(1).POLYMERPROP", "VALUE", 's'},
    {448, "PLIQW(1).SEGMENTS", "VALUE", 'S'}, {449, "PFLASH2(1).POLYMERPROP", "VALUE", 's'},
    {450, "PFLASH2(1).SEGMENTS", "VALUE", 'S'}, {451, "PFLASH2W(1).POLYMERPROP", "VALUE", 's'},
    {452, "PFLASH2W(1).SEGMENTS", "VALUE", 'S'}, {453, "PFLASH3(1).POLYMERPROP", "VALUE", 's'},
    {454, "PFLASH3(1).SEGMENTS", "VALUE", 'S'}, {455, "SSENSOR(1).POLYMER_IN_STREAM", "VALUE", 's'},
    {456, "SSENSOR(1).SEGMENTS", "VALUE", 'S'},
};

char KindOf(const TWValue& v) {
    switch (v.kind()) {
        case TWValue::Kind::Real: return 'r';
        case TWValue::Kind::Integer: return 'i';
        case TWValue::Kind::Logical: return 'b';
        case TWValue::Kind::String: return 's';
        case TWValue::Kind::Spec: return 'x';
        case TWValue::Kind::Set: return 'S';
        // The dash is the kind of no row, so a value of some other kind fails the comparison
        // instead of passing unnoticed. The row marked ? is the exception, as its kind is not
        // compared.
        default: return '-';
    }
}

// "ZR(*)" matches "ZR(A)"; anything else matches itself exactly.
bool Matches(const std::string& pattern, const std::string& target) {
    // Without a star the names must be equal, which keeps CIS-FLOW and CISFLOW, both of them scale
    // rows, apart.
    const std::size_t star = pattern.find('*');
    if (star == std::string::npos) return pattern == target;
    const std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
    // The strict size test makes the star stand for at least one character, and keeps the
    // subtraction on the next line from wrapping below zero. For "ZR(*)" the head is "ZR(" and the
    // tail ")", 4 characters together: "ZR(A)" has 5 and matches, "ZR()" has 4 and does not. The
    // star takes whatever lies between, commas included, so one star covers an element with
    // several indices. The head is anchored at the start, so "W(*)" would not match "IN_F.W(A)".
    return target.size() > head.size() + tail.size() && target.compare(0, head.size(), head) == 0 &&
           target.compare(target.size() - tail.size(), tail.size(), tail) == 0;
}

// These 34 names and the 7 catalyst ones below are together the indices of the 41 POLSCALES rows,
// 279 to 319. A name dropped from either list can leave its scale row without a road.
const std::vector<std::string> kAllPolymerAttributes = {
    "ZMOM",  "SFLOW", "SMOM",    "TMOM",    "LCB",     "SCB",     "FRAGFLOW", "HTHFLOW", "LSFLOW", "LEFLOW",
    "CIS-FLOW", "TRANSFLO", "TDBFLOW", "XFLOW", "LSMOM", "SZMOM", "SSFLOW", "SSMOM", "STMOM", "SLCB",
    "SSCB", "LSSFLOW", "LSEFLOW", "LSSMOM", "SATFLOW", "LSTMOM", "ASSFLOW", "ASEFLOW", "ASSMOM", "ASTMOM",
    "DSSFLOW", "DSEFLOW", "DSSMOM", "DSTMOM"};
const std::vector<std::string> kAllCatalystAttributes = {"CPSFLOW", "CDSFLOW", "CVSFLOW", "CISFLOW",
                                                         "P0FLOW",  "PT0FLOW", "CIONFLOW"};

// Both attribute lists are handed over in full whatever the sites are, so an empty site list
// changes the sites alone. The options only offer the choices; the stream is switched to polymer
// by the setting added below.
Road Polymer(const std::vector<std::string>& sites, std::vector<std::pair<std::string, std::string>> settings = {}) {
    Road road;
    road.listOptions = {{"Segments", {"S1", "S2"}}, {"SITES", sites}, {"POLY-ATT", kAllPolymerAttributes},
                        {"CATA-ATT", kAllCatalystAttributes}};
    // This setting must stay the last one: the catalyst road in Roads replaces the final entry to
    // turn the polymer off again.
    settings.push_back({"POLYMER_IN_STREAM", "Yes"});
    road.settings = settings;
    return road;
}

// Builds a road from settings and connected ports alone. The list options stay as a new Road has
// them, so roads made here carry no segments, sites or attributes of this file's choosing.
Road Set(std::vector<std::pair<std::string, std::string>> settings, std::vector<std::string> connect = {}) {
    Road road;
    road.settings = std::move(settings);
    road.connect = std::move(connect);
    return road;
}

// Roads that between them run every statement of the body.
std::vector<Road> Roads() {
    // The first road changes nothing, so the statements of the default options are run before any
    // setting is varied.
    std::vector<Road> roads = {Road{}};
    // Polymer is on for each of these because rows 443 to 454 hand POLYMERPROP and SEGMENTS to six
    // different sub-models, and a sub-model gets them on a road that both chooses it and has a
    // polymer. The default phases, which choose PFLASH2, are not in the list; the polymer roads
    // near the end leave VALIDPHASES alone and cover them.
    for (const char* phases : {"Vapor-Only", "Liquid-Only", "Liquid-FreeWater", "Vapor-Liquid-FreeWater",
                               "Vapor-Liquid-Liquid"})
        roads.push_back(Polymer({}, {{"VALIDPHASES", phases}}));
    // Rows 216 to 223 give FR, FMR, FVR and FVLSTDR a SPEC twice each. Three bases with and
    // without TOTFLOWSPEC make six roads; the unchanged road above and the one after this loop,
    // which turns TOTFLOWSPEC off alone, add the basis that is not named here.
    for (const char* flow : {"Mass", "Volume", "StdVol"}) {
        roads.push_back(Set({{"FLOWBASIS", flow}}));
        roads.push_back(Set({{"FLOWBASIS", flow}, {"TOTFLOWSPEC", "false"}}));
    }
    roads.push_back(Set({{"TOTFLOWSPEC", "false"}}));
    for (const char* spec : {"PV", "TP", "TV", "PVm", "TVm"}) roads.push_back(Set({{"FEEDSPEC", spec}}));
    // Seven of the eight bases that the modelhost test runs are set here. Mole-Flow is the one
    // left out.
    for (const char* basis : {"Mole-Frac", "Mass-Frac", "StdVol-Frac", "Mass-Flow", "StdVol-Flow", "Mole-Conc",
                              "Mass-Conc"})
        roads.push_back(Set({{"COMPBASIS", basis}}));
    roads.push_back(Set({{"ASSAYBLEND", "true"}, {"FEEDCOMPS", "A,B"}}));
    // This road and the next three keep IN_F connected and cross PDRIVEN with PASSTHROUGH=Cut:
    // driven, neither, both, Cut alone. Rows 255 to 258 hold four pressure specs, two on P and two
    // on IN_F.P.
    roads.push_back(Set({{"PDRIVEN", "true"}}, {"IN_F"}));
    roads.push_back(Set({}, {"IN_F"}));
    roads.push_back(Set({{"PDRIVEN", "true"}, {"PASSTHROUGH", "Cut"}}, {"IN_F"}));
    roads.push_back(Set({{"PASSTHROUGH", "Cut"}}, {"IN_F"}));
    // Sensor and polymer are switched on together because rows 455 and 456 pass the polymer
    // setting and the segments on to SSENSOR(1), which takes both at once.
    roads.push_back(Polymer({"2"}, {{"SENSORACTIVE", "Yes"}, {"::DISTRIBUTION", "On"}, {"::NPTSMWD", "5"}}));
    roads.push_back(Polymer({}));
    Road catalyst = Polymer({"2"}, {{"CATALYST_IN_STREAM", "Yes"}});
    // Polymer put POLYMER_IN_STREAM=Yes at the end of the settings, so overwriting the last entry
    // leaves CATALYST_IN_STREAM=Yes with the polymer off, while the site and attribute lists stay.
    // Rows 363 to 375 assign targets that come again between 378 and 442, so the table needs both
    // sets run, not just one of them.
    catalyst.settings.back() = {"POLYMER_IN_STREAM", "No"};
    roads.push_back(catalyst);
    return roads;
}

TEST(StreamStatements, EachAssignmentCarriesTheNumberOfItsStatement) {
    std::map<int, const Statement*> byNumber;
    // The map points into the table itself, which is static and constant, so the pointers stay
    // valid for the whole test.
    for (const Statement& s : kStatements) byNumber[s.number] = &s;
    std::set<int> reached;
    for (const Road& road : Roads()) {
        DrivenStream stream(road);
        // A road that does not settle ends the test here, so the check for unreached rows at the
        // bottom is not run on a partial sweep.
        ASSERT_TRUE(stream.report.settled);
        for (const host::AssignmentRecord& a : stream.OwnAssignments()) {
            // Numbers below 158 are the global defaults. They have no row in the table and would
            // fail the lookup; the test after this one pins a selection of them.
            if (a.statement < 158) continue;
            const auto row = byNumber.find(a.statement);
            // This has to be an assertion that stops the test, because the row is dereferenced
            // next. A number above 456 ends up here, which is how a statement added at the end of
            // the body shows itself.
            ASSERT_NE(row, byNumber.end()) << a.statement << " " << a.target;
            const Statement& s = *row->second;
            // The attribute is compared as well as the target, since one name can be assigned
            // several ways: T has its RECORD set by 210 and its SPEC by 224.
            EXPECT_TRUE(Matches(s.target, a.target) && a.attribute == s.attribute)
                << "statement " << a.statement << " assigned " << a.target << "." << a.attribute << ", not "
                << s.target << "." << s.attribute;
            if (s.kind != '?') {
                EXPECT_EQ(KindOf(a.value), s.kind) << "statement " << a.statement << " " << a.target;
            }
            // The number counts as reached even if the checks above failed, so a wrong row is not
            // reported a second time as one that no road runs.
            reached.insert(a.statement);
        }
    }
    // Coverage is asked of each row, the one marked ? included. A new row therefore needs a road
    // in Roads that runs its statement, and a road can be removed only if the others still reach
    // all of its rows.
    for (const Statement& s : kStatements) EXPECT_TRUE(reached.count(s.number)) << "no road runs statement " << s.number;
}

// The two globals given a spec as well shift the numbers after them.
TEST(StreamStatements, GlobalDefaultsRunOneToOneHundredFiftySeven) {
    // The unchanged road is enough here, since the defaults pinned below must all be found on it.
    DrivenStream stream(Road{});
    // GLOBALMAX_SITES and TAMB take two numbers each, one for VALUE and one for SPEC, and the row
    // right after each pair pins the shift. Without the two specs, GLOBALPDEREVERSE would be 62
    // instead of 63, and TDBFLOW_SCALE 120 instead of 122. EPS appears here as 47 and in the large
    // table as 260, two separate statements with one target.
    const Statement pinned[] = {{1, "KZ_TIMEUNIT", "VALUE", 's'},     {47, "EPS", "VALUE", 'r'},
                                {61, "GLOBALMAX_SITES", "VALUE", 'r'}, {62, "GLOBALMAX_SITES", "SPEC", 'x'},
                                {63, "GLOBALPDEREVERSE", "VALUE", 's'}, {64, "GLOBALPDRIVEN", "VALUE", 'b'},
                                {89, "MWW", "VALUE", 'r'},             {93, "NPTSMWD", "VALUE", 'i'},
                                {120, "TAMB", "VALUE", 'r'},           {121, "TAMB", "SPEC", 'x'},
                                {122, "TDBFLOW_SCALE", "VALUE", 'r'},  {157, "ZMOM_SCALE", "VALUE", 'r'}};
    const std::vector<host::AssignmentRecord> own = stream.OwnAssignments();
    for (const Statement& s : pinned) {
        bool found = false;
        // The loop goes on after a match, so if a statement was recorded more than once, the kind
        // of each record is checked. Targets are compared directly because no pinned name holds a
        // star.
        for (const host::AssignmentRecord& a : own)
            if (a.statement == s.number && a.target == s.target && a.attribute == s.attribute) {
                found = true;
                EXPECT_EQ(KindOf(a.value), s.kind) << s.number;
            }
        EXPECT_TRUE(found) << "statement " << s.number << " " << s.target << "." << s.attribute;
    }
    int highest = 0;
    for (const host::AssignmentRecord& a : own) highest = std::max(highest, a.statement);
    // This is only an upper limit. The default road need not reach 456, which belongs to a sensor,
    // so a lower maximum passes.
    EXPECT_LE(highest, 456);
}

}  // namespace
