#pragma once
// The SDK holder and its platform adapters.
#include <memory>
#include <string>

#include "framework/IComponent.h"

namespace gk {

class InterfaceBasePlat {
public:
    virtual ~InterfaceBasePlat() = default;
};

class SelfPlat : public InterfaceBasePlat {
public:
    std::string platName = "SelfPlat";
};

class IOSSDK {};

class ISDKComponent : public IComponent {};

class SDKComponent : public ISDKComponent {
public:
    std::shared_ptr<InterfaceBasePlat> sdkPlatform;  // nothing sets it

private:
    void InitBasePlatForm() {}
    void InitSdkPlatform() {}
};

}  // namespace gk
