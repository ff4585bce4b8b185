#pragma once

#include <cereal/cereal.hpp>

#include <cstdint>
#include <string>

/**
 * One chat line as members send it to each other: the sender's user id and nickname, the text, and
 * whether a member relayed it from a linked room into its own. Members of every version read this
 * record by name, so it stays outside the namespace and keeps its class version.
 */
struct Chat {
    std::string user_id;
    std::string nickname;
    std::string message;
    bool forwarding = false;

    template <class Archive>
    void save(Archive& archive, const std::uint32_t /*version*/) const {
        archive(cereal::make_nvp("user_id", user_id), cereal::make_nvp("nickname", nickname),
                cereal::make_nvp("message", message), cereal::make_nvp("forwarding", forwarding));
    }

    bool operator==(const Chat&) const = default;
};

CEREAL_CLASS_VERSION(Chat, 1)
