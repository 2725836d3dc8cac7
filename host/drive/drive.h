// Driving a model object as a host does: rounds of assignments and sizing
// over the object and its sub-models until nothing changes, then the
// structure pass (SetUpEquations) and the pattern pass (JacPattern) on every
// model object, parent before sub-models.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/drive/settings.h"
#include "host/ruvuvu/model.h"

namespace driver {

struct DriveOptions {
    bool setComponents = false;
    std::vector<std::string> components;
    // Named options of the component list, e.g. SEGMENTS = {S1, S2}.
    std::vector<std::pair<std::string, std::vector<std::string>>> listOptions;
    std::vector<UserSetting> settings;
    // Ports a stream is connected to (`--connect IN_F`): their connection
    // flag is set, as an upstream or downstream block would.
    std::vector<std::string> connect;
    int maxRounds = 50;
    // A setting whose path names nothing is left out (DriveReport::leftOut)
    // instead of refused: a drive on another option's road, which lacks
    // members the user's own road has.
    bool leaveOutMissing = false;
};

// One model object the host drove (the top model, a port, an array element).
struct ModelRecord {
    KZ_ModelType* model = nullptr;
    int depth = 0;
    std::string path;  // "" for the top object, else e.g. "PVAP(1)", "IN_F"
    // The last group number the host had handed out when the model's
    // structure pass began: the base its groups count from.
    int groupBase = 0;
    int setUpResult = 0;
    int patternResult = 0;
    std::int64_t registeredNonZeros = 0;  // explicit AddNonZero calls + m_nonZeroCount
    std::int64_t patternEntries = 0;      // how far JacPattern moved the pattern cursor
};

struct DriveReport {
    int rounds = 0;
    bool settled = false;
    // When the rounds did not settle: what the last round changed (values,
    // attributes, array sizes), as "IN_F.T", "PFLASH2(1).X", "::EPS", or
    // "<top> component list".
    std::vector<std::string> restless;
    // Bad user input: a value a member cannot hold, a path that names nothing.
    std::vector<std::string> errors;
    // The settings left out for naming nothing, as given ("--set X=1").
    std::vector<std::string> leftOut;
    std::vector<ModelRecord> models;  // parent before sub-models
    bool ok() const { return errors.empty(); }
};

// "assignments and sizing did not settle after N rounds; the last round
// changed A, B and 3 more".
std::string NotSettled(const DriveReport& report);

// The first pass argument of ExecuteAssignments for a model `depth` levels
// below the top: lower the deeper it sits, so a containing model's values
// outrank a sub-model's own defaults.
int PassArgument(int depth);

// The model objects below `model` that the host drives: its ports and the
// model elements of its arrays, in declaration order.
std::vector<KZ_ModelType*> SubModels(const KZ_ModelType& model);
std::vector<ModelRecord> CollectModels(KZ_ModelType& top);

// All three phases. Stops after the assignment rounds when user input is bad.
DriveReport Drive(KZ_ModelType& top, const DriveOptions& options);

// The phases one by one.
void RunAssignments(KZ_ModelType& top, const DriveOptions& options, DriveReport& report);
void RunStructure(DriveReport& report);
void RunPattern(DriveReport& report);

}  // namespace driver
