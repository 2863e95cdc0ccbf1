#pragma once
// A motion component for the tests and the benchmark (registered under a test class ID): it
// journals every chain operation it is asked for with what the context held at that moment, and
// answers as scripted: its Evaluate runs m_evaluate (the rest of the chain when none is set), its
// rejection passes answer m_bPreReject and m_bPostReject. Placed after (or around) the component
// under test it shows what the chain did: the index and cache mask it saw, the segment, the
// markers it was handed back.

#include <functional>
#include <vector>

#include "Common/actor/Component.h"
#include "Common/actor/Evaluator.h"

namespace actorfixture
{
// One operation a probe was asked for.
struct ProbeSight
{
    int m_iProbe;     // the probe's m_iProbe
    char m_cOp;       // 'P' pre-reject, 'E' evaluate, 'O' post-reject, 'B' build
    int m_iNext;      // the context's m_iNextComponent
    u32 m_dwCalc;     // its cache mask
    int m_iLevel;     // the nesting level
    int m_iCAE;       // the segment's current anchor event
};

class ProbeComponent : public Component
{
public:
    static constexpr u32 kClassID = 9901;
    static inline const Class StaticClass = {kClassID, "ProbeComponent", "probe of the tests", sizeof(Component),
                                             CLASSOF(Component), nullptr, &Class::Factory<ProbeComponent>, nullptr};
    static inline const ClassRegistrar s_Register{&StaticClass};
    const Class* DynamicClass() const override { return &StaticClass; }
    static ProbeComponent* CreateObject() { return new ProbeComponent; }

    ProbeComponent() = default;
    Component* Clone() const override { return new ProbeComponent(*this); }
    // A probe that does fn to the context, then hands on to the rest of the chain.
    static ProbeComponent* Doing(std::function<void(ComponentListContext&)> fn)
    {
        auto* p = new ProbeComponent;
        p->m_evaluate = [fn](ComponentListContext& clc) {
            fn(clc);
            return NextComponent(clc);
        };
        return p;
    }

    EvalResult Evaluate(ComponentListContext& clc) const override
    {
        Note('E', clc);
        ++m_nEvaluations;
        return m_evaluate ? m_evaluate(clc) : NextComponent(clc);
    }
    bool PreReject(ComponentListContext& clc) const override
    {
        Note('P', clc);
        return m_bPreReject;
    }
    bool PostReject(ComponentListContext& clc) const override
    {
        Note('O', clc);
        return m_bPostReject;
    }
    void Build(ComponentListContext& clc, ActorEventAction& action) const override
    {
        Note('B', clc);
        if (m_build)
            m_build(clc, action);
    }

    // The operations of the probes sharing the journal, in order; probe m_iProbe.
    std::vector<ProbeSight>* m_pJournal = nullptr;
    int m_iProbe = 0;
    std::function<EvalResult(ComponentListContext&)> m_evaluate;
    std::function<void(ComponentListContext&, ActorEventAction&)> m_build;
    bool m_bPreReject = false;
    bool m_bPostReject = false;
    mutable int m_nEvaluations = 0;

private:
    ProbeComponent(const ProbeComponent&) = default;

    void Note(char cOp, const ComponentListContext& clc) const
    {
        if (m_pJournal)
            m_pJournal->push_back({m_iProbe, cOp, clc.m_iNextComponent, clc.m_dwCalcFlags,
                                   clc.m_pTC ? clc.m_pTC->m_iNestLevel : -1, clc.m_iCAE});
    }
};
} // namespace actorfixture
