// A fixture holding the built model library as the host loads it, and a
// model of one of its types created and driven through its assignment rounds.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "host/ruvuvu/alloc.h"
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/dynamic_library.h"
#include "host/ruvuvu/model.h"

class LoadedLibrary : public ::testing::Test {
protected:
    using FactoryFn = KZ_ModelType* (*)();

    void SetUp() override {
        std::string error;
        m_library = host::OpenLibrary(ORVALEN_LIBRARY_PATH, error);
        ASSERT_NE(m_library, nullptr) << error;
    }
    void TearDown() override {
        host::injectAllocFailure(0, 0);
        host::resetGlobals();
    }

    void* Symbol(const std::string& name) const { return host::LibrarySymbol(m_library, name.c_str()); }
    FactoryFn Factory(const std::string& prefix) const {
        return reinterpret_cast<FactoryFn>(Symbol(prefix + "Factory"));
    }

    // A new model over the components WATER and A, its assignments and sizing
    // run for three rounds; null when the type or memory is missing.
    KZ_ModelType* Driven(const std::string& prefix) const {
        FactoryFn factory = Factory(prefix);
        KZ_ModelType* model = factory ? factory() : nullptr;
        if (!model) return nullptr;
        KZ_SetValue components;
        components.Add("WATER");
        components.Add("A");
        model->ComponentList().AssignAttr(KZ_Attr::VALUE, components, kRankUser, nullptr);
        for (int round = 0; round < 3; ++round) {
            model->ExecuteAssignments(1000, 1);
            model->SetDims();
        }
        return model;
    }

    void* m_library = nullptr;
};
