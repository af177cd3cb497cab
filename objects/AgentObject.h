// CPS30AgentObject: what the module's three interface objects share. Each
// begins with its operation table, the host's class object and its own
// reference count. While an object lives, the class object holds
// (reference count + 1) references from it: one per reference to the object
// and one for the object's existence.
//
// Objects live in blocks of the class object's memory service, constructed in
// place by ConstructInterfaceObject; the last Release runs the object's
// destructor (its teardown) and gives the block back.
#pragma once

#include <new>

#include "host/KroInterfaces.h"
#include "objects/AllocateObject.h"
#include "objects/InstanceCount.h"

// The one implementation of QueryInterface and AddRef behind all three classes.
// Every interface of the class, the caller's own included, is reached through
// the host's class object.
KroResult AgentQueryInterface(IKroClassObject* classObject, const KroGuid& iid, void** out) noexcept;
KroCount AgentAddRef(IKroClassObject* classObject, KroCount& referenceCount) noexcept;

template <class Interface, class Derived>
class CPS30AgentObject : public Interface {
public:
    using InterfaceType = Interface;

    explicit CPS30AgentObject(IKroClassObject* classObject) noexcept : classObject_(classObject) {}
    CPS30AgentObject(const CPS30AgentObject&) = delete;
    CPS30AgentObject& operator=(const CPS30AgentObject&) = delete;

    // An interface of the object's own (Derived::AnswerOwnInterface) is
    // answered first; every other one as the class object answers it.
    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) noexcept final {
        if (static_cast<Derived*>(this)->AnswerOwnInterface(iid, out)) {
            return kKroOk;
        }
        return AgentQueryInterface(classObject_, iid, out);
    }
    KroCount KRO_CALL AddRef() noexcept final { return AgentAddRef(classObject_, referenceCount_); }
    KroCount KRO_CALL Release() noexcept final {
        IKroClassObject* const classObject = classObject_;
        const KroCount count = --referenceCount_;
        if (count == 0) {
            Destroy(static_cast<Derived*>(this), classObject);
        }
        classObject->Release();  // this reference's
        return count;
    }

protected:
    ~CPS30AgentObject() = default;
    IKroClassObject* ClassObject() const { return classObject_; }
    // None of its own: a class that has one hides this.
    bool AnswerOwnInterface(const KroGuid&, void**) noexcept { return false; }

private:
    static void Destroy(Derived* object, IKroClassObject* classObject) noexcept {
        IKroMemory* const memory = classObject->GetMemory();
        object->~Derived();  // the class's teardown
        memory->Free(object);
        --instanceCount;
        classObject->Release();  // the existence reference
    }

    IKroClassObject* classObject_;
    KroCount referenceCount_ = 1;
};

// Allocates Object from the class object's memory, takes the two references
// the invariant asks for, counts it and constructs it in place from the class
// object and arguments.
template <class Object, class... Arguments>
KroResult ConstructInterfaceObject(IKroClassObject* classObject, void** out, const Arguments&... arguments) {
    void* const block = AllocateObject(sizeof(Object), classObject->GetMemory());
    if (block == nullptr) {
        *out = nullptr;
        return kKroErr_OutOfMemory;
    }
    classObject->AddRef();
    classObject->AddRef();
    ++instanceCount;
    Object* const object = ::new (block) Object(classObject, arguments...);
    *out = static_cast<typename Object::InterfaceType*>(object);
    return kKroOk;
}

// The creation callback of the class table for an Object made from the class object alone.
template <class Object>
KroResult KRO_CALL CreateInterfaceObject(IKroClassObject* classObject, void** out) {
    return ConstructInterfaceObject<Object>(classObject, out);
}
