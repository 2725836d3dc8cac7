#include "stream/orvalen.h"

#include "frame/exports.h"
#include "stream/scripts.h"

namespace {

// The table's own counts, checked when it compiles.
struct MemberCounts {
    int globals = 0, members = 0, arrays = 0;
};
constexpr MemberCounts CountMembers() {
    MemberCounts c;
#define ORVALEN_GLOBAL(...) ++c.globals, ++c.members;
#define ORVALEN_GLOBAL_NAMED(...) ++c.globals, ++c.members;
#define ORVALEN_PORT(...) ++c.members;
#define ORVALEN_MEMBER(...) ++c.members;
#define ORVALEN_ARRAY(...) ++c.members, ++c.arrays;
#define ORVALEN_INDEXED(...) c.members += 2, ++c.arrays;
#include "stream/orvalen_members.inc"
    return c;
}
static_assert(CountMembers().globals == 155, "the stream links 155 globals");
static_assert(CountMembers().members == 422, "the stream declares 422 members");
static_assert(CountMembers().arrays == 136, "the stream sizes 136 arrays");

// Global default statements ascend: a row moved out of place shows here.
constexpr bool GlobalStatementsAscend() {
    int last = 0;
    bool ascending = true;
#define ORVALEN_GLOBAL(STATEMENT, NAME, TYPE, DESCRIPTION, DEFAULT, SPEC) \
    ascending = ascending && STATEMENT > last;                            \
    last = STATEMENT + ((SPEC) != 0 ? 1 : 0);
#define ORVALEN_GLOBAL_NAMED(STATEMENT, FIELD, NAME, TYPE, DESCRIPTION, DEFAULT, SPEC) \
    ORVALEN_GLOBAL(STATEMENT, NAME, TYPE, DESCRIPTION, DEFAULT, SPEC)
#include "stream/orvalen_members.inc"
    return ascending && last == 157;
}
static_assert(GlobalStatementsAscend(), "global default statements run 1 to 157 in row order");

// The sensor's links that do not find a stream member of their own name:
// NUL-ended names in pairs (the sensor's link, the stream's member), ended by
// an empty name.
constexpr char kSensorLinks[] = "TSTREAM\0T\0Z\0ZN\0";

}  // namespace

void KZ_ORVALEN::Construct() {
    KZ_GENERICSTREAM::Construct();
    const frame::Declarer declare{Owner()};
    VisitMembers([&](auto& member, const char* name, const char* description = nullptr, int direction = 0) {
        declare(member, name, description, direction);
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, decltype(SSENSOR)>)
            if (&member == &SSENSOR) SSENSOR.ExternalsMap(kSensorLinks);
    });
}

void KZ_ORVALEN::SizeArrays() {
#define ORVALEN_ARRAY(NAME, TYPE, DESCRIPTION, ...) NAME.SetDim(__VA_ARGS__);
#define ORVALEN_INDEXED(SET, NAME, TYPE, DESCRIPTION) NAME.SetDim(SET);
#include "stream/orvalen_members.inc"
}

const unsigned short* KZ_ORVALEN::Script(const unsigned short* name, int index) {
    return stream::BuildScriptTable(name, index);
}

KZ_MODEL_EXPORTS(, KZ_ORVALEN);

bool KZ_ORVALEN::Connected(KZ_GENERICPORT& port) { return (*port.CONNECTED()).v().Logical(); }
