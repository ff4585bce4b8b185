/*
 * Writes a user's nested property first, then its two flags, to a JSON archive.
 */
#include "User.h"

#include <RecordJson.h>

namespace VELTRANO {

void User::save(cereal::JSONOutputArchive& archive) const {
    record_json::writeObject(archive, "property", property);
    archive(cereal::make_nvp("isLoading", isLoading), cereal::make_nvp("exists", exists));
}

}  // namespace VELTRANO
