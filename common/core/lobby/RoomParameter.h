#pragma once

#include "RoomStatus.h"
#include "RoomVisibility.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cereal {
class JSONInputArchive;
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/** What a room's owner sets; every field may be absent, which is not the same as empty. */
struct RoomParameter {
    std::optional<std::string> name{};
    std::optional<std::string> description{};
    /** Known only for own rooms and page input. */
    std::optional<std::string> password{};
    /** Keys from the tag dictionary. */
    std::optional<std::vector<std::string>> presetTags{};
    /** Tags the owner typed; the pages see only the first, as "originalTag". */
    std::optional<std::vector<std::string>> customTags{};
    /** The largest number of members. */
    std::optional<std::int64_t> capacity{};
    /** How long the room stays open, in seconds. */
    std::optional<std::int64_t> onlineDuration{};
    std::optional<RoomVisibility> visibility{};
    std::optional<RoomStatus> status{};

    /** The byte limits `sanitize` cuts to. */
    static constexpr std::size_t kNameBytes = 127;
    static constexpr std::size_t kPasswordBytes = 127;
    static constexpr std::size_t kDescriptionBytes = 727;
    static constexpr std::size_t kCustomTagBytes = 24;

    /** False only for a present, empty name. */
    bool isValid() const { return !name || !name->empty(); }
    /** The first custom tag; none without custom tags. */
    std::optional<std::string> firstCustomTag() const;
    /** Copies every field present in `other` over this one. */
    void applyExistentParameter(const RoomParameter& other);
    /** Cuts over-long texts to their byte limits, never inside a UTF-8 character; preset tags stay. */
    void sanitize();

    /** The pages' form: each present field in member order, "originalTag" from the first custom tag. */
    void save(cereal::JSONOutputArchive& archive) const;
    /**
     * Reads page JSON that may mix the service's and the pages' names: "tags"/"presetTags",
     * "customTags"/"originalTag", "maxMemberCount"/"capacity" (the later name wins when readable). A
     * member that is missing or of another type never stops the reading.
     */
    void load(cereal::JSONInputArchive& archive);
};

}  // namespace VELTRANO
