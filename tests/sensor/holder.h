// A small containing model for the stream sensor, standing in for the
// stream: it holds the variables the sensor's links name (F, FV, H, MWC, P,
// and T and ZN, which its sensor array maps TSTREAM and Z onto) and one
// sensor in an array over its own index set. Tests fix its variables as an
// upstream block would.
#pragma once
#include <string>
#include <vector>

#include "frame/skeleton.h"
#include "host/drive/drive.h"
#include "host/ruvuvu/record.h"
#include "sensor/sensor.h"

namespace sensortest {

class KZ_SENSORHOLDER : public KZ_Generated<KZ_SENSORHOLDER, KZ_GENERICMODEL> {
public:
    KZ_SENSORHOLDER(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model SENSORHOLDER\tV12"; }
    template <class V>
    void VisitMembers(V&& v) {
        v(F, "F", "Total mole flow");
        v(FV, "FV", "Total volume flow");
        v(H, "H", "Molar enthalpy");
        v(MWC, "MWC", "Component molar weight");
        v(P, "P", "Pressure");
        v(T, "T", "Temperature");
        v(ZN, "ZN", "Mole fraction");
        v(KZ_SSENSOR_SET1, "KZ_SSENSOR_SET1");
        v(SSENSOR, "SSENSOR");
        SSENSOR.ExternalsMap("TSTREAM\0T\0Z\0ZN\0");
    }
    void SizeArrays() {
        MWC.SetDim(ComponentList());
        ZN.SetDim(ComponentList());
        SSENSOR.SetDim(KZ_SSENSOR_SET1);
    }
    void Assignments(frame::Assign& a) { a.IndexSet(1, *this, KZ_SSENSOR_SET1, KZ_IntSetValue(1, 1), 0); }

    KZ_FLOW_MOL_REV F{true};
    KZ_FLOW_VOL_REV FV{true};
    KZ_ENTH_MOL H{true};
    KZ_ARRAY_S<KZ_MOLWEIGHT> MWC;
    KZ_PRESSURE P{true};
    KZ_TEMPERATURE T{true};
    KZ_ARRAY_S<KZ_MOLEFRACTION> ZN;
    KZ_INTEGERSET KZ_SSENSOR_SET1;
    KZ_ARRAY_I<KZ_STRMSENSOR> SSENSOR;
};

// A holder with its sensor from construction to release, driven as the host
// drives a model; every flowsheet starts with fresh globals.
class Held {
public:
    Held() {
        host::resetGlobals();
        host::clearLogs();
        m_holder = new KZ_SENSORHOLDER(true, nullptr);
        m_holder->AddRef();
    }
    ~Held() {
        m_holder->Release();
        host::resetGlobals();
        host::clearLogs();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // Settings name the sensor's members as "SSENSOR(1).X".
    driver::DriveReport Drive(const std::vector<std::string>& components, std::vector<driver::UserSetting> settings) {
        driver::DriveOptions o;
        o.setComponents = true;
        o.components = components;
        o.settings = std::move(settings);
        return driver::Drive(*m_holder, o);
    }
    KZ_SENSORHOLDER& holder() { return *m_holder; }
    KZ_STRMSENSOR* sensor() { return m_holder->SSENSOR(1); }

private:
    KZ_SENSORHOLDER* m_holder = nullptr;
};

}  // namespace sensortest
