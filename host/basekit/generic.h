// The host's generic model, stream and port bases, and the two- and
// three-index array bases.
#pragma once
#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/model.h"

// A model that adds nothing of its own: it has no equations, and the constructor ignores both
// arguments. A derived class overrides the steps it needs, and the driver calls them through
// KZ_ModelType.
class KZ_GENERICMODEL : public KZ_ModelTypeEx2 {
public:
    KZ_GENERICMODEL(bool construct, KZ_Container* container);
    ~KZ_GENERICMODEL() override;
    void Construct() override {}
    void SetDims() override {}
    // The qualified name calls the KZ_ModelType version directly; a plain call would come back to
    // this override and recurse without end.
    int ExecuteAssignments(int a, int b) override { return KZ_ModelType::ExecuteAssignments(a, b); }
    int SetUpEquations() override { return 0; }
    // The cursors are passed by reference so that an override can advance them. The driver counts
    // pattern entries by how far p has moved, and this default leaves it in place, giving 0.
    int JacPattern(std::int64_t*& p, std::int64_t*& q, KZ_EquationType** r) override;
    bool ContainerDerivesFrom(const char* name) override;
    const char* KindName() const override { return "model"; }
};

class KZ_GENERICSTREAM : public KZ_GENERICMODEL {
public:
    using KZ_GENERICMODEL::KZ_GENERICMODEL;
    bool ContainerDerivesFrom(const char* name) override;
};

class KZ_GENERICPORT : public KZ_PortTypeEx {
public:
    KZ_GENERICPORT(bool construct, KZ_Container* container);
    ~KZ_GENERICPORT() override;
    void Construct() override {}
    void SetDims() override {}
    int ExecuteAssignments(int a, int b) override { return KZ_ModelType::ExecuteAssignments(a, b); }
    int SetUpEquations() override { return 0; }
    int JacPattern(std::int64_t*& p, std::int64_t*& q, KZ_EquationType** r) override;
    bool ContainerDerivesFrom(const char* name) override;
};

class KZ_BASE_SI : public KZ_Matrix {
public:
    // The sets go in the order of Find's arguments: string index first, integer second.
    void SetDim(KZ_Set& a, KZ_Set& b) { SizeOver({&a, &b}); }
    KZ_Type* Find(const char* a, int b) const;
};

class KZ_BASE_IS : public KZ_Matrix {
public:
    void SetDim(KZ_Set& a, KZ_Set& b) { SizeOver({&a, &b}); }
    KZ_Type* Find(int a, const char* b) const;
};

class KZ_BASE_SS : public KZ_Matrix {
public:
    void SetDim(KZ_Set& a, KZ_Set& b) { SizeOver({&a, &b}); }
    KZ_Type* Find(const char* a, const char* b) const;
};

class KZ_BASE_SIS : public KZ_Matrix {
public:
    // Three sets, again in the order in which Find takes its indices.
    void SetDim(KZ_Set& a, KZ_Set& b, KZ_Set& c) { SizeOver({&a, &b, &c}); }
    KZ_Type* Find(const char* a, int b, const char* c) const;
};
