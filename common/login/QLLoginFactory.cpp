#include "QLLoginFactory.h"

#include "QLLoginDummy.h"
#include "QLLoginHOMCS.h"

namespace qllogin {

namespace {

struct Modules {
    // Never destroyed: a detached exchange may still be running when the process ends.
    QLLoginHOMCS* member_id = new QLLoginHOMCS();    // NOLINT(cppcoreguidelines-owning-memory)
    QLLoginDummy* placeholder = new QLLoginDummy();  // NOLINT(cppcoreguidelines-owning-memory)
};

}  // namespace

IQLLoginModule* QLLoginFactory::GetLoginModule(LoginUserCountry country) {
    static const Modules modules;
    if (modules.member_id->SetCountry(country)) {
        return modules.member_id;
    }
    return modules.placeholder;
}

}  // namespace qllogin
