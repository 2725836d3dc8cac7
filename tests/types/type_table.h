// The type tables read back as data, with each row's own class and its
// base's class asked for their answers, so tests can walk every row.
#pragma once
#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <string>
#include <variant>
#include <vector>

#include "types/types.h"

namespace typetest {

struct Host {};
// A table cell: the host's own answer, a number or a text (null: the empty list).
using Cell = std::variant<Host, double, const char*>;
inline Cell MakeCell(Host) { return Host{}; }
inline Cell MakeCell(double x) { return x; }
inline Cell MakeCell(int x) { return static_cast<double>(x); }
inline Cell MakeCell(const char* x) { return x; }
inline Cell MakeCell(std::nullptr_t) { return static_cast<const char*>(nullptr); }
inline bool IsHost(const Cell& c) { return std::holds_alternative<Host>(c); }

// What one object answers through its (virtual) getters.
struct Answers {
    const KZ_Value *value, *lower, *upper, *valid, *quantity, *unit;
    const char* description;
    int col, row;
    int initCount;
};

inline Answers Ask(const KZ_VarParam& t) {
    return {t.KZ_DefaultVALUE(),
            t.KZ_DefaultLOWER(),
            t.KZ_DefaultUPPER(),
            t.KZ_DefaultVALID(),
            t.KZ_DefaultPHYSICALQUANTITY(),
            t.KZ_DefaultBASEUOMNAME(),
            t.KZ_DefaultDESCRIPTION(),
            t.KZ_PQCol(),
            t.KZ_PQRow(),
            t.InitializeCount()};
}

// One row: its cells, the letters it defines, and objects of its class
// (built with init true) and of its base (built with init false).
struct Row {
    std::string type, base;
    std::vector<Cell> cells;
    std::vector<std::string> defines;  // a letter or "_" per column
    std::function<std::unique_ptr<KZ_VarParam, void (*)(KZ_VarParam*)>(bool)> make;
    std::function<std::unique_ptr<KZ_VarParam, void (*)(KZ_VarParam*)>()> makeBase;
};

inline void Destroy(KZ_VarParam* p) { delete p; }

template <class T>
std::unique_ptr<KZ_VarParam, void (*)(KZ_VarParam*)> Make(bool init) {
    return {new T(init), &Destroy};
}

// Objects of T on many threads, released at once to ask(object) for the
// first time; each thread's answer.
template <class T, class Ask>
std::vector<const KZ_Value*> AskAtOnce(Ask ask, int count = 16) {
    std::vector<const KZ_Value*> seen(static_cast<std::size_t>(count), nullptr);
    std::latch start(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            const T object(false);
            start.arrive_and_wait();
            seen[static_cast<std::size_t>(i)] = ask(object);
        });
    for (auto& t : threads) t.join();
    return seen;
}

inline const std::vector<Row>& VariableRows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
#define HOST typetest::Host{}
#define KZ_VARIABLE_TYPE(TYPE, BASE, VALUE, LOWER, UPPER, UNIT, QUANTITY, COL, ROW, DV, DL, DU, DQ)             \
    out.push_back({#TYPE, #BASE,                                                                                \
                   {MakeCell(VALUE), MakeCell(LOWER), MakeCell(UPPER), MakeCell(UNIT), MakeCell(QUANTITY),      \
                    MakeCell(COL), MakeCell(ROW)},                                                              \
                   {#DV, #DL, #DU, #DQ},                                                                        \
                   [](bool init) { return Make<KZ_##TYPE>(init); },                                             \
                   [] { return Make<KZ_##BASE>(false); }});
#include "types/variable_types.inc"
#undef KZ_VARIABLE_TYPE
        return out;
    }();
    return rows;
}

inline const std::vector<Row>& ParameterRows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
#define KZ_PARAMETER_TYPE(TYPE, BASE, VALID, VALUE, LOWER, UPPER, DESCRIPTION, DS, DV, DL, DU, DD)                \
    out.push_back({#TYPE, #BASE,                                                                                  \
                   {MakeCell(VALID), MakeCell(VALUE), MakeCell(LOWER), MakeCell(UPPER), MakeCell(DESCRIPTION)},   \
                   {#DS, #DV, #DL, #DU, #DD},                                                                     \
                   [](bool init) { return Make<KZ_##TYPE>(init); },                                               \
                   [] { return Make<KZ_##BASE>(false); }});
#include "types/parameter_types.inc"
#undef KZ_PARAMETER_TYPE
#undef HOST
        return out;
    }();
    return rows;
}

}  // namespace typetest
