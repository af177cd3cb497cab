// The module's registration and agent objects, CPS30Agent_IKroRegister and
// CPS30Agent_IKroAgent: interface objects with no state of their own.
#pragma once

#include "host/KroAgentInterfaces.h"
#include "objects/AgentObject.h"

class CPS30Agent_IKroRegister final : public CPS30AgentObject<IKroRegister, CPS30Agent_IKroRegister> {
public:
    using CPS30AgentObject::CPS30AgentObject;
    ~CPS30Agent_IKroRegister() = default;

    // Writes the format's entries into the host's registry (Registration.cpp).
    KroResult KRO_CALL Register(IKroRegistry* registry, void* context) noexcept override;
};

class CPS30Agent_IKroAgent final : public CPS30AgentObject<IKroAgent, CPS30Agent_IKroAgent> {
public:
    using CPS30AgentObject::CPS30AgentObject;
    ~CPS30Agent_IKroAgent() = default;

    // The agent keeps nothing.
    KroResult KRO_CALL IgnoreValue(std::intptr_t) noexcept override { return kKroOk; }
};
