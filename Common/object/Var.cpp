#include "Common/object/Var.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/LogStream.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"

VEK_DEFINE_ABSTRACT_CLASS(Var, BaseCommon, nullptr)

namespace
{
// The kind that reads a stored value class ID: several IDs are read as one kind.
u32 KindOfClassID(u32 classID)
{
    switch (classID)
    {
    case 11016:
    case 11017:
        return VarClassID::kArray;
    case 11013:
    case 11014:
    case 11015:
    case 11022:
        return VarClassID::kInt;
    case 11018:
        return VarClassID::kFloat;
    case 11021:
    case 11024:
        return VarClassID::kFlags;
    default:
        return classID;
    }
}
}

Var* Var::Create(u32 classID)
{
    // Every kind registers its class; kinds of higher layers (resources) are found the same way.
    const Class* pClass = Class::Find(KindOfClassID(classID));
    if (!pClass || !pClass->m_pfnFactory || !pClass->IsA(CLASSOF(Var)))
        return nullptr;
    return static_cast<Var*>(pClass->m_pfnFactory());
}

namespace
{
// How many held values this thread is reading or writing inside one another.
thread_local int t_nDepth = 0;
}

void Var::SerializeOwned(Archive& ar, Var*& pVar)
{
    u32 id = pVar ? pVar->DynamicClass()->m_dwID : 0;
    ar.Serialize(id);
    if (ar.IsLoading())
    {
        delete pVar;
        pVar = nullptr;
        if (id == 0 || ar.IsFailed())
            return;
        if (t_nDepth >= kMaxNesting)
        {
            ErrorDialog("Values nested too deeply in Var::SerializeOwned", __FILE__, __LINE__);
            ar.Fail();
            return;
        }
        pVar = Create(id);
        if (!pVar)
        {
            // Nothing records the size of a stored value, so the rest could only be read out of step.
            ErrorDialog("Invalid ClassID in Var::SerializeOwned", __FILE__, __LINE__);
            ar.Fail();
            return;
        }
    }
    if (!pVar)
        return;
    ++t_nDepth;
    pVar->Serialize(ar);
    --t_nDepth;
}

void Var::Evaluate(Handle<ControlledObject> self, Handle<ControlledObject> other, Var* source)
{
    // A message source is run; its answer stands in for it.
    VarMessage* msg = source ? source->As<VarMessage>() : nullptr;
    Var* answer = msg ? msg->Run(self, other) : nullptr;
    if (msg)
        source = answer;
    if (source)
        Assign(*source, self, other);
    delete answer;
}

const char* Var::ClassText() const
{
    const Class* pClass = DynamicClass();
    return pClass->m_pszDescription ? pClass->m_pszDescription : pClass->m_pszName;
}

namespace
{
// The object a message holds (for a delivered message its sender), when it is a controlled object.
Handle<ControlledObject> ObjectOf(const VarMessage& msg)
{
    Handle<ControlledObject> object;
    object = msg.m_Object.m_hBT;
    return object;
}
}

void Var::EvaluateParam(Handle<ControlledObject> owner, const VarMessage& msg)
{
    Evaluate(owner, ObjectOf(msg), msg.m_pParam);
}

void Var::EvaluateParamIdx(Handle<ControlledObject> owner, const VarMessage& msg, int index)
{
    const VarArray* args = msg.m_pParam ? msg.m_pParam->As<VarArray>() : nullptr;
    if (Var* element = args ? args->Element(index) : nullptr)
        Evaluate(owner, ObjectOf(msg), element);
}

OutputStream& Var::LogClass(OutputStream& os) const
{
    return os << ClassText() << ' ';
}
