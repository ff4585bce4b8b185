// Room settings as a page sends them: the reader never throws; after `sanitize` every text is within its
// byte limit and was cut only at a character start; the pages' form of the result reads back to the same
// settings (custom tags reduced to the first, which is all the pages see).
#include <JsonSerializer.h>
#include <RoomParameter.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VELTRANO;

namespace {

void requireCut(const std::optional<std::string>& before, const std::optional<std::string>& after,
                size_t limit) {
    if (before.has_value() != after.has_value()) {
        std::abort();
    }
    if (!after) {
        return;
    }
    const bool prefix = before->compare(0, after->size(), *after) == 0;
    const bool at_start = after->size() == before->size() ||
                          (static_cast<unsigned char>((*before)[after->size()]) & 0xC0) != 0x80;
    if (after->size() > limit || !prefix || !(at_start || after->empty())) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<RoomParameter> read = JsonSerializer::deserialize<RoomParameter>(text);
    if (!read) {
        return 0;
    }
    RoomParameter cut = *read;
    cut.sanitize();
    requireCut(read->name, cut.name, RoomParameter::kNameBytes);
    requireCut(read->password, cut.password, RoomParameter::kPasswordBytes);
    requireCut(read->description, cut.description, RoomParameter::kDescriptionBytes);
    if (read->customTags.has_value() != cut.customTags.has_value() || read->presetTags != cut.presetTags) {
        std::abort();
    }
    if (cut.customTags) {
        if (cut.customTags->size() != read->customTags->size()) {
            std::abort();
        }
        for (size_t i = 0; i < cut.customTags->size(); ++i) {
            requireCut((*read->customTags)[i], (*cut.customTags)[i], RoomParameter::kCustomTagBytes);
        }
        if (!cut.customTags->empty()) {
            cut.customTags->resize(1);
        } else {
            cut.customTags.reset();  // an empty list has no first tag to write
        }
    }
    const std::string written = JsonSerializer::serialize(cut);
    const std::unique_ptr<RoomParameter> again =
        JsonSerializer::deserialize<RoomParameter>(written.empty() ? std::string("{}") : written);
    if (!again || again->name != cut.name || again->description != cut.description ||
        again->password != cut.password || again->presetTags != cut.presetTags ||
        again->customTags != cut.customTags || again->capacity != cut.capacity ||
        again->onlineDuration != cut.onlineDuration || again->visibility != cut.visibility ||
        again->status != cut.status) {
        std::abort();
    }
    return 0;
}
