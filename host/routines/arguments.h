// The arguments of one routine call, decoded from the cell buffer, as the
// evaluators see them: inputs by argument index (counted from 0), values by
// scalar type S (double, or Dual for derivatives).
#pragma once
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "host/routines/closed_forms.h"
#include "host/routines/routine_abi.h"

namespace routines {

// The values of one argument: `count` consecutive value slots from `first`.
struct ValueSpan {
    std::size_t first = 0;
    std::size_t count = 0;
};

// What decoding a call yields. Every input value (scalar, array element,
// integer, string) has one slot, in argument and element order, which is the
// order of the derivative store's columns. Integers and texts are kept per
// argument: the evaluators read them only from scalar arguments.
struct Decoded {
    std::vector<ValueSpan> in;
    std::vector<double> values;          // reals; an integer as its value; a string 0
    std::vector<char> isReal;            // 1 for a real value, the only ones with derivatives
    std::vector<Int> integers;           // by argument: an integer argument's value, 0 elsewhere
    std::vector<std::string_view> texts;  // by argument: a string argument's (first) value, trailing blanks dropped
    std::vector<ValueSpan> out;
    std::size_t outputValues = 0;
    closed::Data components;  // the data of the components the component arrays run over
    long long componentList = 0;  // which list that is (ComponentList::number)
};

template <class S>
class Inputs {
public:
    Inputs(const Decoded& d, std::span<const S> values) : d_(d), values_(values) {}

    std::size_t count() const { return d_.in.size(); }
    std::size_t size(int arg) const { return d_.in[arg].count; }
    const S& operator[](int arg) const { return values_[d_.in[arg].first]; }
    std::span<const S> array(int arg) const { return values_.subspan(d_.in[arg].first, d_.in[arg].count); }
    Int integer(int arg) const { return d_.integers[arg]; }
    std::string_view text(int arg) const { return d_.texts[arg]; }
    closed::Data components() const { return d_.components; }

private:
    const Decoded& d_;
    std::span<const S> values_;
};

template <class S>
class Outputs {
public:
    Outputs(const Decoded& d, std::span<S> values) : d_(d), values_(values) {}

    std::size_t count() const { return d_.out.size(); }
    std::size_t size(int arg) const { return d_.out[arg].count; }
    S& operator[](int arg) { return values_[d_.out[arg].first]; }
    std::span<S> array(int arg) { return values_.subspan(d_.out[arg].first, d_.out[arg].count); }

private:
    const Decoded& d_;
    std::span<S> values_;
};

}  // namespace routines
