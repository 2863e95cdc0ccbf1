#pragma once
// BaseCommon: the root of every engine class. Any object can say which class it is
// (DynamicClass) and test whether it is of a class or a subclass (IsA). Objects live on the
// engine heap. BaseDataChunk is the root of the owned data records made by class ID and never
// shared through handles.

#include "Common/base/HeapObject.h"
#include "Common/object/Class.h"

class Archive;
class OutputStream;

class BaseCommon : public HeapObject
{
    VEK_DECLARE_ABSTRACT_CLASS(BaseCommon)

    virtual ~BaseCommon() = default;
    virtual const Class* DynamicClass() const = 0;
    virtual void Serialize(Archive& ar);
    // Whether the numbers read into the object that place it and carry it on (a pose, a scale, a
    // time, a motion) are finite and within any level's reach, and not 0 where the object divides
    // by them: anything else can only be damage, and placing, drawing and steering by it would
    // turn the object and all that meets it into numbers that are not numbers. The scene refuses
    // a level that gives one as it reads it. Classes that keep such numbers answer for them.
    virtual bool NumbersInReach() const { return true; }
    // One line: "Class: " and the class name.
    virtual void Dump(OutputStream& os);

    bool IsA(const Class* pClass) const { return DynamicClass()->IsA(pClass); }
};

class BaseDataChunk : public BaseCommon
{
    VEK_DECLARE_ABSTRACT_CLASS(BaseDataChunk)
};

// The creation guard of a family whose factory alone should construct its objects: the factory
// sets `creatable` just before it constructs; the base constructor calls this, which reports
// `message` when the guard was not set and closes it again. The object is completed either way.
void CheckCreationGuard(bool& creatable, const char* message);
