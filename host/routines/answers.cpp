/*
 * Builds a key from a decoded call and holds the library's one store of outputs under such keys. A
 * caller looks a key up first and, on a miss, evaluates and hands the key over with the outputs.
 * The map owns keys and outputs, while a queue of pointers into it remembers insertion order for
 * dropping the oldest. A lookup does not refresh an entry's age.
 */
#include "host/routines/answers.h"

#include <cstring>
#include <utility>

namespace routines {

namespace {
// A 44-component flash keeps about 1.5 kB; a solve that fails after several
// runs makes a few thousand distinct calls of it.
constexpr std::size_t kAnswerBudget = std::size_t(64) << 20;

AnswerStore g_answers(kAnswerBudget);
bool g_keeping = true;
long long g_givenAgain = 0;

std::uint64_t BitsOf(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

void Mix(std::size_t& h, std::uint64_t v) { h = (h ^ v) * 0x100000001b3ull + (h >> 29); }
}  // namespace

AnswerKey AnswerKey::Of(int routine, const Decoded& d) {
    AnswerKey k;
    k.routine = routine;
    k.components = d.componentList;
    k.layout.reserve(d.in.size() + d.out.size());
    for (const ValueSpan& s : d.in) k.layout.push_back(s.count);
    for (const ValueSpan& s : d.out) k.layout.push_back(s.count);
    k.bits.reserve(d.values.size());
    for (double v : d.values) k.bits.push_back(BitsOf(v));
    k.integers = d.integers;
    // Copied into owned strings, since the decoded texts are only views and the key outlives the
    // call.
    k.texts.assign(d.texts.begin(), d.texts.end());
    return k;
}

// Counts sizes, not capacities, so an entry subtracts on removal exactly what it added.
std::size_t AnswerKey::Bytes() const {
    std::size_t bytes = sizeof *this + layout.size() * sizeof(std::size_t) + bits.size() * sizeof(std::uint64_t) +
                        integers.size() * sizeof(Int);
    for (const std::string& t : texts) bytes += sizeof t + t.size();
    return bytes;
}

std::size_t AnswerKeyHash::operator()(const AnswerKey& k) const {
    std::size_t h = 0xcbf29ce484222325ull;
    Mix(h, std::uint64_t(k.routine));
    Mix(h, std::uint64_t(k.components));
    for (std::size_t n : k.layout) Mix(h, n);
    for (std::uint64_t b : k.bits) Mix(h, b);
    for (Int i : k.integers) Mix(h, std::uint64_t(i));
    for (const std::string& t : k.texts) Mix(h, std::hash<std::string>{}(t));
    return h;
}

const std::vector<double>* AnswerStore::Find(const AnswerKey& key) const {
    const auto found = answers_.find(key);
    return found == answers_.end() ? nullptr : &found->second;
}

void AnswerStore::Keep(AnswerKey key, const std::vector<double>& outputs) {
    // Measured before the key is moved from.
    const std::size_t bytes = key.Bytes() + outputs.size() * sizeof(double);
    const auto [at, added] = answers_.try_emplace(std::move(key), outputs);
    if (!added) return;
    // Map nodes stay put on a rehash, so this pointer holds until the entry is erased.
    order_.push_back(&at->first);
    bytes_ += bytes;
    // The newest entry stays even when it alone exceeds the budget.
    while (bytes_ > budget_ && order_.size() > 1) {
        const auto oldest = answers_.find(*order_.front());
        bytes_ -= oldest->first.Bytes() + oldest->second.size() * sizeof(double);
        order_.pop_front();
        answers_.erase(oldest);
    }
}

void AnswerStore::Clear() {
    answers_.clear();
    order_.clear();
    bytes_ = 0;
}

AnswerStore& Answers() { return g_answers; }
bool KeepingAnswers() { return g_keeping; }
// Switching off also empties the store, but leaves the count of answers given again.
void SetKeepingAnswers(bool keep) {
    g_keeping = keep;
    if (!keep) g_answers.Clear();
}
long long& AnswersGivenAgain() { return g_givenAgain; }

}  // namespace routines
