// The own profile and the people records as the web service sends them: whatever the text, the readers
// keep what fits and throw nothing; the conversions and the pages' writers must then hold, and what the
// pages are given must be JSON again.
#include <Activity.h>
#include <JsonSerializer.h>
#include <ProfileV1.h>
#include <UserCatalogV1.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VELTRANO;

namespace {

struct Written {
    const UserProperty& property;
    void save(cereal::JSONOutputArchive& archive) const { property.save(archive); }
};

void mustBeJson(const std::string& written) {
    if (!written.empty() && !JsonSerializer::deserialize<ProfileParameter>(written)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const std::unique_ptr<ProfileV1> web = JsonSerializer::deserialize<ProfileV1>(text)) {
        const Profile profile = web->profileV2();
        const std::string written = JsonSerializer::serialize(Written{profile});
        if (written.empty()) {
            std::abort();  // the property always writes its ids and numbers
        }
        mustBeJson(written);
        (void)profile.isSufficient();
        if (profile.parameter.avatar) {
            (void)profile.parameter.avatar->logKey();
            mustBeJson(profile.parameter.avatar->jsonString());
        }
    }
    if (const std::unique_ptr<UserCatalogV1> list = JsonSerializer::deserialize<UserCatalogV1>(text)) {
        const std::unique_ptr<UserCatalog> catalog = list->userCatalogV2();
        if (catalog->users.size() != list->users.size()) {
            std::abort();
        }
        mustBeJson(catalog->jsonString());
    }
    if (const auto activities = readActivities(text)) {
        const auto history = groupSessions(*activities);
        if (history->records().size() > activities->size()) {
            std::abort();
        }
    }
    return 0;
}
