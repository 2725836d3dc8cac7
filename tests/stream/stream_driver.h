// The Orvalen stream driven in-process as the host drives it, one stream per
// configuration of its options: the road's component list and its options,
// user values and connected ports.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/drive/drive.h"
#include "host/ruvuvu/record.h"
#include "stream/orvalen.h"
#include "tests/props/props_driver.h"

namespace streamtest {

// One configuration: what modelhost takes as --components, --list-option,
// --set, --connect and --fix.
struct Road {
    std::vector<std::string> components = {"A", "B", "C"};
    std::vector<std::pair<std::string, std::vector<std::string>>> listOptions;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> connect;
    std::vector<std::pair<std::string, std::string>> fixes;
};

// A fresh flowsheet (globals and logs) and a stream driven over one road;
// the stream is released before the next flowsheet starts.
class DrivenStream {
public:
    explicit DrivenStream(const Road& road) {
        host::resetGlobals();
        host::clearLogs();
        m_stream = new KZ_ORVALEN(true, nullptr);
        m_stream->AddRef();
        driver::DriveOptions options;
        options.setComponents = true;
        options.components = road.components;
        options.listOptions = road.listOptions;
        for (const auto& [path, value] : road.settings) options.settings.push_back({path, value});
        for (const auto& [path, value] : road.fixes) options.settings.push_back({path, value, true});
        options.connect = road.connect;
        report = driver::Drive(*m_stream, options);
    }
    ~DrivenStream() {
        m_stream->Release();
        host::resetGlobals();
    }
    DrivenStream(const DrivenStream&) = delete;
    DrivenStream& operator=(const DrivenStream&) = delete;

    KZ_ORVALEN* operator->() { return m_stream; }
    KZ_ORVALEN& operator*() { return *m_stream; }

    // The assignments the stream's own body made (not its sub-models' own):
    // those carrying the top model's pass argument.
    std::vector<host::AssignmentRecord> OwnAssignments() const {
        std::vector<host::AssignmentRecord> own;
        for (const host::AssignmentRecord& a : host::assignmentLog())
            if (a.passA == static_cast<unsigned>(driver::PassArgument(0))) own.push_back(a);
        return own;
    }

    driver::DriveReport report;

private:
    KZ_ORVALEN* m_stream = nullptr;
};

// Globals are flowsheet-wide: each test starts and ends with none.
using StreamTest = propstest::PropsTest;

}  // namespace streamtest
