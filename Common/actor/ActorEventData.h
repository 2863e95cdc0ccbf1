#pragma once
// The data events (class 304, category 5): each carries one typed value (an AEData item) from a
// transition to the actor and to the next evaluations: the velocity at the joining anchor event,
// the speed of the target state, the opponent a fight component chose, and so on. Components
// push them on the evaluation's chain, the built action takes clones, and the bridge start hands
// the chain to the actor.

#include "Common/actor/ActorEvent.h"
#include "Common/actor/Tuple.h"
#include "Common/object/BaseObject.h"

// One typed value of a data event.
class AEData
{
public:
    // Item types (GetDataID).
    enum : u32
    {
        DATA_NULL = 0,
        DATA_FLOAT = 2,
        DATA_TUPLE_VECTOR3 = 5,
        DATA_HANDLE = 10,
        DATA_NONE = 0xFFFFFFFF, // the stored type of no item
    };

    virtual ~AEData() = default;
    virtual AEData* Clone() const = 0;
    virtual u32 GetDataID() const = 0;
    virtual const char* GetDescription() const = 0;
    virtual void Serialize(Archive& ar) {}
    virtual void UpdateLinkTransform(Matrix3* pLink, bool bToWorld) {}

    // A new item of types 2, 5 and 10 with its creation value. Every other type is reported
    // (type 0, the types declared but never made, and invalid types, each with its own text) and
    // gives null.
    static AEData* CreateAEData(u32 dwType);
};

class AEDataFloat : public AEData
{
public:
    AEData* Clone() const override { return new AEDataFloat(*this); }
    u32 GetDataID() const override { return DATA_FLOAT; }
    const char* GetDescription() const override { return "DataFloat"; }
    void Serialize(Archive& ar) override;

    f32 m_fValue = 0.0f;
};

class AEDataTupleVector3 : public AEData
{
public:
    AEData* Clone() const override { return new AEDataTupleVector3(*this); }
    u32 GetDataID() const override { return DATA_TUPLE_VECTOR3; }
    const char* GetDescription() const override { return "DataTupleVector3"; }
    void Serialize(Archive& ar) override { m_Value.Serialize(ar); }
    void UpdateLinkTransform(Matrix3* pLink, bool bToWorld) override { m_Value.SetTransform(pLink, bToWorld); }

    TupleVector3 m_Value;
};

class AEDataHandle : public AEData
{
public:
    // The clone refers to the object too.
    AEData* Clone() const override { return new AEDataHandle(*this); }
    u32 GetDataID() const override { return DATA_HANDLE; }
    const char* GetDescription() const override { return "DataHandle"; }
    // The object's handle; a destroyed object is let go of and written as the null handle.
    void Serialize(Archive& ar) override { m_hObject.Serialize(ar); }

    Handle<BaseObject> m_hObject;
};

class ActorEventData : public ActorEvent
{
public:
    // The data kinds (m_dwDataID).
    enum : u32
    {
        DATA_ID_NULL = 0,
        DATA_ID_CAE_VELOCITY = 1, // the velocity at the joining anchor event: every action has one
        DATA_ID_HANDED_VELOCITY = 4, // the velocity a blend hands on
        DATA_ID_SLIDE = 5,           // the slide blend's slide vector
        DATA_ID_RESIDUAL_VELOCITY = 8,
        DATA_ID_TARGET_SPEED = 9, // the target state's speed: every action has one
        DATA_ID_NOMINATED = 11,   // the opponent or participant chosen
        DATA_ID_COUNT = 12,
    };

    ActorEventData() = default;
    // The item goes with the event.
    ~ActorEventData() override { delete m_pAEData; }

    // A new data event of the same kind with a clone of the item; its tag is 0.
    ActorEvent* Clone() const override;
    u32 GetClass() const override { return ActorEventClassID::kData; }
    u32 GetCategory() const override { return CATEGORY_DATA; }
    const char* GetDescription() const override { return "Data Block"; }
    // The kind, then the item's type (0xFFFFFFFF for none) and record. Reading an item type that
    // makes nothing is reported and fails the archive.
    void Serialize(Archive& ar) override;
    void UpdateLinkTransform(Matrix3* pLink, bool bToWorld) override;

    // Takes the kind and makes its item afresh (kinds 2 and 10 have none: their item types are
    // declared but never made).
    void Init(u32 dwDataID);
    // This event or the first after it of the kind; null when none.
    ActorEventData* FindFirstData(u32 dwDataID);
    // The same search, from the event after this one.
    ActorEventData* FindNextData(u32 dwDataID);
    // Unlinks this event from the chain that starts at head (unchanged when it is not in it);
    // its own successor link is cleared.
    void RemoveData(ActorEventData*& pHead);
    // The next data event of the chain; null at its end.
    ActorEventData* NextData() const { return static_cast<ActorEventData*>(NextOf(CATEGORY_DATA)); }

    // ActorEvent::SerializePtr for a chain of data events (an event of another family fails it).
    static void SerializePtr(ActorEventData*& pHead, Archive& ar);

    u32 m_dwDataID = DATA_ID_NULL;
    AEData* m_pAEData = nullptr; // owned
};

// The item of the first data event of the kind in the chain; null for a null chain or none.
AEData* GetAEData(ActorEventData* pChain, u32 dwDataID);
