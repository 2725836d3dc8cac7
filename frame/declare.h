// Declaring a class's members to the host, one call per member in order.
#pragma once
#include <type_traits>

#include "host/basekit/generic.h"
#include "host/ruvuvu/containers.h"

namespace frame {

// Visitor handed to a class's VisitMembers by Construct.
struct Declarer {
    KZ_Container* owner;

    // direction: 0 for every member but a model's ports (inlet 4, outlet 8).
    template <class M>
    void operator()(M& member, const char* name, const char* description = nullptr, int direction = 0) const {
        if constexpr (std::is_base_of_v<KZ_GlobalBase, M>) {
            member.KZ_GlobalBase::AddProperty(owner, name, description, direction, false);
        } else if constexpr (std::is_base_of_v<KZ_ExternalBase, M>) {
            member.KZ_ExternalBase::AddProperty(owner, name, description, direction, false);
        } else {
            KZ_Type* declared = member.KZ_Type::AddProperty(owner, name, description, direction, false);
            if constexpr (std::is_base_of_v<KZ_GENERICPORT, M>) {
                if (declared) declared->HostPortType(1);
            }
        }
    }
};

}  // namespace frame
