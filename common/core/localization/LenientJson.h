#pragma once

#include <cereal/archives/json.hpp>

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

namespace VELTRANO::lenient {

// Reading of remote JSON that never fails as a whole: every step says whether it found what it looked
// for and leaves the archive where a caller can go on reading. cereal throws on a missing or mistyped
// member (rapidjson's checks turned into exceptions) before it moves its position, so a failed step
// changes nothing.

/** Reads member `name` (or, with a null name, the array element at the current position) into `out`;
 *  `out` keeps its value when the member is missing or of another type. */
template <typename Value>
bool read(cereal::JSONInputArchive& archive, const char* name, Value& out) {
    Value value{};
    try {
        if (name != nullptr) {
            archive(cereal::make_nvp(name, value));
        } else {
            archive(value);
        }
    } catch (const std::exception&) {
        return false;
    }
    out = std::move(value);
    return true;
}

/**
 * Enters member `name` (or the current array element, with a null name) when it is an object
 * (`want_array` false) or an array (true, its length in `size`). A caller that entered leaves with
 * `archive.finishNode()`, wherever it stopped inside.
 */
inline bool enter(cereal::JSONInputArchive& archive, const char* name, bool want_array,
                  std::size_t* size = nullptr) {
    try {
        if (name != nullptr) {
            archive.setNextName(name);
        }
        archive.startNode();
    } catch (const std::exception&) {
        return false;
    }
    // A non-empty object names its current member; only an array has a size. Asking for the size of
    // an object throws, so it is asked only when no name told the kinds apart.
    bool is_array = false;
    cereal::size_type length = 0;
    if (archive.getNodeName() == nullptr) {
        try {
            archive.loadSize(length);
            is_array = true;
        } catch (const std::exception&) {
        }
    }
    if (is_array != want_array) {
        archive.finishNode();
        return false;
    }
    if (size != nullptr) {
        *size = static_cast<std::size_t>(length);
    }
    return true;
}

/** Steps over the array element at the current position when it is a text, number, bool or null (an
 *  element `enter` could not open). */
inline void skipScalar(cereal::JSONInputArchive& archive) {
    std::string text;
    double number = 0;
    bool flag = false;
    std::nullptr_t null = nullptr;
    if (read(archive, nullptr, text) || read(archive, nullptr, number) || read(archive, nullptr, flag)) {
        return;
    }
    read(archive, nullptr, null);
}

/** Enters the value at the current position when it is an object or array; false for a scalar, which
 *  stays where it is. */
inline bool enterCurrent(cereal::JSONInputArchive& archive) {
    try {
        archive.startNode();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

/** Steps over the value at the current position of an object or array, whatever it holds. */
inline void skip(cereal::JSONInputArchive& archive) {
    if (enterCurrent(archive)) {
        archive.finishNode();
    } else {
        skipScalar(archive);
    }
}

/**
 * Reads the array member `name` whose elements are objects, each element through `load(archive, item)`
 * while the archive is inside it; an element that is no object stays a default item in its place. False
 * (`out` unchanged) when the member is missing or not an array.
 */
template <typename Item, typename Load>
bool readObjects(cereal::JSONInputArchive& archive, const char* name, std::vector<Item>& out, Load load) {
    std::size_t size = 0;
    if (!enter(archive, name, true, &size)) {
        return false;
    }
    std::vector<Item> items(size);
    for (Item& item : items) {
        if (enterCurrent(archive)) {
            // Inside a value that is an object or an array; only an array has a size.
            bool is_array = false;
            if (archive.getNodeName() == nullptr) {
                try {
                    cereal::size_type length = 0;
                    archive.loadSize(length);
                    is_array = true;
                } catch (const std::exception&) {
                }
            }
            if (!is_array) {
                load(archive, item);
            }
            archive.finishNode();
        } else {
            skipScalar(archive);
        }
    }
    archive.finishNode();
    out = std::move(items);
    return true;
}

}  // namespace VELTRANO::lenient
