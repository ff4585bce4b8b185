#include "QLLoginDummy.h"

namespace qllogin {

std::string QLLoginDummy::GetLoginSystemName() {
    return "Dummy";
}

WebResources QLLoginDummy::GetWebResources() {
    return {"Dummy1", "Dummy2", "Dummy3", "Dummy4", "Dummy5", "Dummy6", "Dummy7"};
}

std::string QLLoginDummy::GetLoginUri() {
    return "Dummy uri";
}

bool QLLoginDummy::SetLoginUriBase(const std::string& /*base*/) {
    return false;
}

bool QLLoginDummy::LoginWithSessionObj(const std::string& /*accessToken*/,
                                       const std::string& /*refreshToken*/) {
    return false;
}

bool QLLoginDummy::LoginWithParam(const LoginParam& /*param*/) {
    return false;
}

bool QLLoginDummy::RefreshSessionObj(const std::string& /*accessToken*/,
                                     const std::string& /*refreshToken*/) {
    return false;
}

bool QLLoginDummy::Logout(const std::string& /*accessToken*/) {
    return false;
}

}  // namespace qllogin
