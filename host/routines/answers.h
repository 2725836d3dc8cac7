// The answers a routine library keeps of its costliest routines: the
// flashes, each finding its state by a root search with a full phase split at
// every step. The host gives them inputs it gave before, and often: a
// residual pass that makes every call (a local model being solved), the
// difference steps of a Jacobian at a point the solver comes back to, a run
// made again from the same start step by step. A call whose decoded
// arguments are bit for bit those of a kept one is answered with the kept
// outputs, which are what the evaluation gives, to the last bit: an
// evaluator reads nothing but its decoded arguments and the component list
// (evaluators.h). Only successful answers are kept.
//
// One store per library, like the rest of its state: not thread-safe, one
// caller drives a library at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/routines/arguments.h"

namespace routines {

// Everything an evaluation reads: the routine, the component list it ran
// over, the layout of its inputs and outputs, and every input value by its
// bits (so -0.0 and 0.0, or two NaNs, are told apart), integer and text.
struct AnswerKey {
    int routine = -1;
    long long components = 0;  // Decoded::componentList
    std::vector<std::size_t> layout;  // input counts, then output counts
    std::vector<std::uint64_t> bits;
    std::vector<Int> integers;
    std::vector<std::string> texts;

    static AnswerKey Of(int routine, const Decoded& d);
    bool operator==(const AnswerKey&) const = default;
    std::size_t Bytes() const;
};

struct AnswerKeyHash {
    std::size_t operator()(const AnswerKey& k) const;
};

// Kept answers, the oldest dropped first once they hold more than `budget`
// bytes.
class AnswerStore {
public:
    explicit AnswerStore(std::size_t budget) : budget_(budget) {}

    // The outputs kept under key, or null.
    const std::vector<double>* Find(const AnswerKey& key) const;
    void Keep(AnswerKey key, const std::vector<double>& outputs);
    void Clear();
    std::size_t Size() const { return order_.size(); }

private:
    std::unordered_map<AnswerKey, std::vector<double>, AnswerKeyHash> answers_;
    std::deque<const AnswerKey*> order_;  // into answers_' nodes, oldest first
    std::size_t budget_;
    std::size_t bytes_ = 0;
};

// The library's store and its switch (TW55CTL_KeepAnswers); calls answered
// from it since the last reset (TW55CTL_AnswersGivenAgain).
AnswerStore& Answers();
bool KeepingAnswers();
void SetKeepingAnswers(bool keep);
long long& AnswersGivenAgain();

// An evaluator whose answers are kept declares kKeepsAnswers.
template <class Eval>
concept KeepsAnswers = Eval::kKeepsAnswers;

// The values of a call: from the store when its arguments are a kept
// answer's, else evaluated (and kept when the evaluation succeeds).
template <class Eval>
Int EvaluateValues(int index, const Decoded& d, std::vector<double>& values) {
    Outputs<double> outputs(d, values);
    if constexpr (!KeepsAnswers<Eval>) {
        return Eval::Run(Inputs<double>(d, d.values), outputs);
    } else {
        if (!KeepingAnswers()) return Eval::Run(Inputs<double>(d, d.values), outputs);
        AnswerKey key = AnswerKey::Of(index, d);
        if (const std::vector<double>* kept = Answers().Find(key)) {
            values = *kept;
            ++AnswersGivenAgain();
            return kSuccess;
        }
        const Int status = Eval::Run(Inputs<double>(d, d.values), outputs);
        if (status == kSuccess) Answers().Keep(std::move(key), values);
        return status;
    }
}

}  // namespace routines
