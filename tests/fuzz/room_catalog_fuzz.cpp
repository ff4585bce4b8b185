// The web service's room list as it arrives: whatever the text, the reader keeps what fits and throws
// nothing; the conversion, the display order, a filter run and the pages' writer must then hold on the
// rooms read. The written catalog must be JSON again, with one entry per room.
#include <JsonSerializer.h>
#include <RoomCatalogV1.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VELTRANO;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<RoomCatalogV1> cloud = JsonSerializer::deserialize<RoomCatalogV1>(text);
    if (!cloud) {
        return 0;
    }
    std::unique_ptr<RoomCatalog> catalog = cloud->roomCatalogV2();
    if (catalog->properties.size() != cloud->rooms.size()) {
        std::abort();
    }
    catalog->sort();
    RoomFilter filter;
    filter.enabled = true;
    filter.countries = {Country::JP};
    filter.locks = {LockStatus::unlocked};
    filter.query = "a";
    const Dictionary tags("tags");
    const std::unique_ptr<RoomCatalog> shown =
        catalog->filteredCatalog(filter, Language::english, tags, true);
    if (shown->properties.size() > catalog->properties.size()) {
        std::abort();
    }
    const std::string written = JsonSerializer::serialize(*catalog);
    if (written.empty() || !JsonSerializer::deserialize<RoomCatalogV1>(written)) {
        std::abort();
    }
    return 0;
}
