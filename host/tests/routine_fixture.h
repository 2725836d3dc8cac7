// Test helpers for the stand-in routine libraries: loading a library from the
// routine directory with its test controls, and an argument cell buffer built
// by hand the way the procedure wrappers lay it out.
#pragma once
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/routines/control.h"
#include "host/routines/libraries.h"
#include "host/routines/routine_abi.h"

namespace routine_test {

using routines::Int;
using routines::RoutineFn;

// A routine library opened by absolute path, with its controls resolved.
class RoutineLibrary {
public:
    explicit RoutineLibrary(std::string_view stem)
        : path_(std::string(ORVALEN_ROUTINE_DIR) + "/" + std::string(stem) + std::string(routines::kLibrarySuffix)),
          handle_(dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) return;
        reset = Resolve<decltype(reset)>("TW55CTL_Reset");
        failWith = Resolve<decltype(failWith)>("TW55CTL_FailWith");
        forceOutputs = Resolve<decltype(forceOutputs)>("TW55CTL_ForceOutputs");
        overwriteInput = Resolve<decltype(overwriteInput)>("TW55CTL_OverwriteInput");
        overwriteInputText = Resolve<decltype(overwriteInputText)>("TW55CTL_OverwriteInputText");
        writeHostCells = Resolve<decltype(writeHostCells)>("TW55CTL_WriteHostCells");
        delayFaults = Resolve<decltype(delayFaults)>("TW55CTL_DelayFaults");
        callCount = Resolve<decltype(callCount)>("TW55CTL_CallCount");
        lastCall = Resolve<decltype(lastCall)>("TW55CTL_LastCall");
        useComponents = Resolve<decltype(useComponents)>("TW55CTL_UseComponents");
        beginPass = Resolve<decltype(beginPass)>("TW55CTL_BeginPass");
        keepAnswers = Resolve<decltype(keepAnswers)>("TW55CTL_KeepAnswers");
        answersGivenAgain = Resolve<decltype(answersGivenAgain)>("TW55CTL_AnswersGivenAgain");
    }
    ~RoutineLibrary() {
        if (handle_) dlclose(handle_);
    }
    RoutineLibrary(const RoutineLibrary&) = delete;
    RoutineLibrary& operator=(const RoutineLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    const std::string& Path() const { return path_; }
    RoutineFn Entry(const char* name) const { return Resolve<RoutineFn>(name); }

    decltype(&TW55CTL_Reset) reset = nullptr;
    decltype(&TW55CTL_FailWith) failWith = nullptr;
    decltype(&TW55CTL_ForceOutputs) forceOutputs = nullptr;
    decltype(&TW55CTL_OverwriteInput) overwriteInput = nullptr;
    decltype(&TW55CTL_OverwriteInputText) overwriteInputText = nullptr;
    decltype(&TW55CTL_WriteHostCells) writeHostCells = nullptr;
    decltype(&TW55CTL_DelayFaults) delayFaults = nullptr;
    decltype(&TW55CTL_CallCount) callCount = nullptr;
    decltype(&TW55CTL_LastCall) lastCall = nullptr;
    decltype(&TW55CTL_UseComponents) useComponents = nullptr;
    decltype(&TW55CTL_BeginPass) beginPass = nullptr;
    decltype(&TW55CTL_KeepAnswers) keepAnswers = nullptr;
    decltype(&TW55CTL_AnswersGivenAgain) answersGivenAgain = nullptr;

private:
    template <class F>
    F Resolve(const char* name) const {
        return handle_ ? reinterpret_cast<F>(dlsym(handle_, name)) : nullptr;
    }
    std::string path_;
    void* handle_;
};

// Sets an environment variable (the routine directory) for one scope and
// puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// An argument cell buffer with its offset table and dimension store: the
// arguments back to back from cell 0 (a real or integer one cell, a string a
// 40-byte field of five cells, an array its elements), offsets counted from
// 1, array sizes in argument order, inputs first. Add inputs, then outputs.
class CellFrame {
public:
    CellFrame& Real(double v) { return Reals({v}, false); }
    CellFrame& Reals(const std::vector<double>& v, bool array = true) {
        Begin(array ? Int(v.size()) : -1);
        cells_.insert(cells_.end(), v.begin(), v.end());
        inValues_ += Int(v.size());
        return *this;
    }
    CellFrame& Integer(Int v) {
        Begin(-1);
        cells_.push_back(0.0);
        std::memcpy(&cells_.back(), &v, sizeof v);
        ++inValues_;
        return *this;
    }
    CellFrame& Text(std::string_view t) { return Texts({std::string(t)}, false); }
    CellFrame& Texts(const std::vector<std::string>& texts, bool array = true) {
        Begin(array ? Int(texts.size()) : -1);
        for (const std::string& t : texts) {
            const std::size_t first = cells_.size();
            cells_.resize(first + 5);
            char* field = reinterpret_cast<char*>(&cells_[first]);
            std::memset(field, ' ', 40);
            std::memcpy(field, t.data(), std::min<std::size_t>(t.size(), 40));
        }
        inValues_ += Int(texts.size());
        return *this;
    }
    // A scalar output (size -1) or an output array of `size` values.
    CellFrame& Output(Int size = -1) {
        if (inputs_ < 0) inputs_ = Int(offsets_.size()), firstOutDim_ = dims_.size();
        Begin(size);
        cells_.insert(cells_.end(), size < 0 ? 1 : std::size_t(size), kUnwritten);
        outValues_ += size < 0 ? 1 : size;
        return *this;
    }

    // Calls the routine as a wrapper does; returns what it left in IFAIL.
    Int Call(RoutineFn routine, Int callType = 0) {
        if (inputs_ < 0) inputs_ = Int(offsets_.size()), firstOutDim_ = dims_.size();
        if (dims_.empty() || dims_.back() != kUnwrittenSize) dims_.push_back(kUnwrittenSize);
        derivatives.assign(std::size_t(inValues_ * outValues_), kUnwritten);
        Int ifail = 1, hostInteger = hostIntegerValue, type = callType;
        routine(cells_.data(), dims_.data(), cells_.data(), dims_.data() + firstOutDim_, offsets_.data(),
                offsets_.data() + inputs_, &ifail, &hostState, &hostReals, &hostInteger,
                withDerivativeStore ? derivatives.data() : nullptr, &outValues_, &inValues_, &type);
        return ifail;
    }

    // Output value k, counted over all outputs.
    double Out(std::size_t k) const { return cells_[std::size_t(offsets_[inputs_] - 1) + k]; }
    std::vector<double> Outs() const {
        const auto first = cells_.begin() + (offsets_[inputs_] - 1);
        return {first, first + outValues_};
    }
    // d output k / d input value j as the routine left it.
    double Derivative(std::size_t k, std::size_t j) const { return derivatives[k * std::size_t(inValues_) + j]; }
    // The first cell of argument a.
    double* Cell(std::size_t a) { return &cells_[std::size_t(offsets_[a] - 1)]; }
    Int InputValues() const { return inValues_; }
    Int OutputValues() const { return outValues_; }
    // Misstates the input value count, as a broken caller would.
    void SetInputValues(Int n) { inValues_ = n; }

    static constexpr double kUnwritten = -12345.678;
    static constexpr Int kUnwrittenSize = -999;
    std::vector<double> derivatives;
    bool withDerivativeStore = true;
    Int hostState = 0;
    double hostReals = 0.0;
    Int hostIntegerValue = 0;

private:
    // Starts an argument at the next free cell; size >= 0 for an array.
    void Begin(Int size) {
        offsets_.push_back(Int(cells_.size()) + 1);
        if (size >= 0) dims_.push_back(size);
    }
    std::vector<double> cells_;
    std::vector<Int> offsets_;
    std::vector<Int> dims_;
    std::size_t firstOutDim_ = 0;
    Int inputs_ = -1;
    Int inValues_ = 0;
    Int outValues_ = 0;
};

}  // namespace routine_test
