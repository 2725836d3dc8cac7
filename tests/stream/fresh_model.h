// A model object of type M from construction to release on a fresh
// flowsheet (globals and logs reset before and after), driven as the host
// drives it.
#pragma once
#include <string>
#include <vector>

#include "host/drive/drive.h"
#include "host/ruvuvu/record.h"

namespace streamtest {

template <class M>
class Fresh {
public:
    Fresh() {
        host::resetGlobals();
        host::clearLogs();
        m_model = new M(true, nullptr);
        m_model->AddRef();
    }
    ~Fresh() {
        m_model->Release();
        host::resetGlobals();
        host::clearLogs();
    }
    Fresh(const Fresh&) = delete;
    Fresh& operator=(const Fresh&) = delete;
    M* operator->() { return m_model; }
    M& model() { return *m_model; }

    driver::DriveReport Drive(driver::DriveOptions options) {
        options.setComponents = true;
        return driver::Drive(*m_model, options);
    }
    driver::DriveReport Drive(const std::vector<std::string>& components,
                              std::vector<driver::UserSetting> settings = {}) {
        driver::DriveOptions o;
        o.components = components;
        o.settings = std::move(settings);
        return Drive(o);
    }

private:
    M* m_model = nullptr;
};

}  // namespace streamtest
