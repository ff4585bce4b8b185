#pragma once

#include <cereal/archives/json.hpp>

#include <string>
#include <vector>

namespace VELTRANO {

/** A room the user entered and the password used there; the password is empty when none was given. */
struct RoomEntry {
    std::string roomId;
    std::string roomName;
    std::string password;

    bool isValid() const { return !roomId.empty(); }
    bool operator==(const RoomEntry& other) const = default;

    /** "roomId", "roomName", "password", always as texts. */
    void save(cereal::JSONOutputArchive& archive) const {
        archive(cereal::make_nvp("roomId", roomId), cereal::make_nvp("roomName", roomName),
                cereal::make_nvp("password", password));
    }
};

/** The rooms entered, oldest first. */
struct RoomEntryHistory {
    std::vector<RoomEntry> entries;

    /** {"entries": [entry, ...]}. */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
