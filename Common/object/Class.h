#pragma once
// Class: the static descriptor of an engine class (X::StaticClass): class ID (0 = abstract), names,
// object size, base class and factory. Every creatable class registers its descriptor before
// main in a 64-bucket table keyed by the low six bits of its ID, so families can make objects
// from class IDs read from files.

#include "Common/base/Types.h"

class BaseCommon;

class Class
{
public:
    static constexpr int kBuckets = 64;

    // Links the descriptor into its bucket; a descriptor is registered once (a second time is
    // reported and refused).
    static void Register(const Class* pClass);
    // The registered descriptor with this ID, or null. ID 0 marks the abstract classes, several of
    // which register: none of them is found by ID.
    static const Class* Find(unsigned long dwClassID);
    // The registered descriptor with this class name, or null. Descriptions are for reading only:
    // several repeat the names of other classes.
    static const Class* FindByName(const char* pszName);
    // True when pClass is this descriptor or one of its bases.
    // Inline: the scene's queries ask it of every object they pass.
    bool IsA(const Class* pClass) const
    {
        for (const Class* c = this; c; c = c->m_pBase)
            if (c == pClass)
                return true;
        return false;
    }

    template <class X>
    static BaseCommon* Factory()
    {
        return X::CreateObject();
    }

    u32 m_dwID;
    const char* m_pszName;
    const char* m_pszDescription;
    u32 m_dwSize;
    const Class* m_pBase;
    const u32* m_pStaticTypeInfo;
    BaseCommon* (*m_pfnFactory)();
    mutable const Class* m_pNext;

    static const Class* sm_pClass[kBuckets];
};

// Registers a descriptor from a static initialiser.
struct ClassRegistrar
{
    explicit ClassRegistrar(const Class* pClass) { Class::Register(pClass); }
};

#define CLASSOF(X) (&X::StaticClass)

// In the class body of an abstract class: its descriptor.
#define VEK_DECLARE_ABSTRACT_CLASS(X) \
public:                               \
    static const Class StaticClass;

// In the class body of a class that can be made: its descriptor, DynamicClass() and the factory.
#define VEK_DECLARE_CLASS(X)                                               \
public:                                                                    \
    static const Class StaticClass;                                        \
    const Class* DynamicClass() const override { return &StaticClass; }    \
    static X* CreateObject();

// In the class's source file. Descriptors are constant data; registration runs before main.
#define VEK_DEFINE_ABSTRACT_CLASS(X, Base, description) \
    const Class X::StaticClass = {0, #X, description, sizeof(X), CLASSOF(Base), nullptr, nullptr, nullptr};

// An abstract class whose descriptor is registered, so that it can be found by name.
#define VEK_DEFINE_REGISTERED_ABSTRACT_CLASS(X, Base, description) \
    VEK_DEFINE_ABSTRACT_CLASS(X, Base, description)                 \
    static const ClassRegistrar s_Register##X(CLASSOF(X));

// A class that can be made whose registered name differs from its C++ name (the stored files and
// scripts know it by that name while the C++ name is taken by an abstract base).
#define VEK_DEFINE_NAMED_CLASS(X, Base, id, name, description)                                                 \
    const Class X::StaticClass = {id, name, description, sizeof(X), CLASSOF(Base), nullptr, &Class::Factory<X>, \
                                  nullptr};                                                                    \
    X* X::CreateObject()                                                                                       \
    {                                                                                                          \
        return new X;                                                                                          \
    }                                                                                                          \
    static const ClassRegistrar s_Register##X(CLASSOF(X));

#define VEK_DEFINE_CLASS(X, Base, id, description) VEK_DEFINE_NAMED_CLASS(X, Base, id, #X, description)
