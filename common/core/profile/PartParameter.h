#pragma once

#include <optional>
#include <string>

namespace cereal {
class JSONInputArchive;
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/** The played part of a profile; "custom" as part means the custom part names it. */
struct PartParameter {
    struct Key {
        static constexpr const char* part = "part";
        static constexpr const char* customPart = "customPart";
    };
    std::optional<std::string> part;
    std::optional<std::string> customPart;

    /** "part", "customPart", each when present. */
    void save(cereal::JSONOutputArchive& archive) const;
    /** A missing or mistyped member makes its field absent. */
    void load(cereal::JSONInputArchive& archive);
    std::string jsonString() const;
};

}  // namespace VELTRANO
