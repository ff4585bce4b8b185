#pragma once

#include "LenientJson.h"

#include <cereal/archives/json.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO::record_json {

// The JSON steps the records share (people, rooms, dictionary entries): optional members written only
// when present, and lenient reads that leave the archive usable after a missing or mistyped member.

/** Writes member `name` only when `value` is present. */
template <typename Value>
void writeIf(cereal::JSONOutputArchive& archive, const char* name, const std::optional<Value>& value) {
    if (value) {
        archive(cereal::make_nvp(name, *value));
    }
}

/** Writes `record` as the object member `name` through its `save`. */
template <typename Record>
void writeObject(cereal::JSONOutputArchive& archive, const char* name, const Record& record) {
    archive.setNextName(name);
    archive.startNode();
    record.save(archive);
    archive.finishNode();
}

template <typename Record>
void writeObjectIf(cereal::JSONOutputArchive& archive, const char* name,
                   const std::optional<Record>& record) {
    if (record) {
        writeObject(archive, name, *record);
    }
}

/** Writes `records` (any container of records, in its order) as the array member `name`, each object
 *  through its `save`. */
template <typename Records>
void writeObjects(cereal::JSONOutputArchive& archive, const char* name, const Records& records) {
    archive.setNextName(name);
    archive.startNode();
    archive.makeArray();
    for (const auto& record : records) {
        archive.startNode();
        record.save(archive);
        archive.finishNode();
    }
    archive.finishNode();
}

/** Writes the key text of `value` as member `name` when present and its key is not empty. */
template <typename Utility, typename Enum>
void writeKeyIf(cereal::JSONOutputArchive& archive, const char* name, const std::optional<Enum>& value) {
    if (value) {
        if (const std::string key = Utility::key(*value); !key.empty()) {
            archive(cereal::make_nvp(name, key));
        }
    }
}

/** Reads member `name` as a text array into `out`; false (out unchanged) when it is missing, not an
 *  array, or holds anything but texts. */
inline bool readTexts(cereal::JSONInputArchive& archive, const char* name, std::vector<std::string>& out) {
    std::size_t size = 0;
    if (!lenient::enter(archive, name, true, &size)) {
        return false;
    }
    std::vector<std::string> texts(size);
    bool whole = true;
    for (std::size_t i = 0; i < size && whole; ++i) {
        whole = lenient::read(archive, nullptr, texts[i]);
    }
    archive.finishNode();
    if (whole) {
        out = std::move(texts);
    }
    return whole;
}

/** Member `name` read into `out`, which becomes absent when the member is missing or unreadable. */
template <typename Value>
bool readOptional(cereal::JSONInputArchive& archive, const char* name, std::optional<Value>& out) {
    Value value{};
    if (lenient::read(archive, name, value)) {
        out = std::move(value);
        return true;
    }
    out.reset();
    return false;
}

inline bool readOptionalTexts(cereal::JSONInputArchive& archive, const char* name,
                              std::optional<std::vector<std::string>>& out) {
    std::vector<std::string> texts;
    if (readTexts(archive, name, texts)) {
        out = std::move(texts);
        return true;
    }
    out.reset();
    return false;
}

/** Enters the object member `name`, reads it with `record.load` and leaves it; false when the member
 *  is missing or not an object (the record is then untouched). */
template <typename Record>
bool readObject(cereal::JSONInputArchive& archive, const char* name, Record& record) {
    if (!lenient::enter(archive, name, false)) {
        return false;
    }
    record.load(archive);
    archive.finishNode();
    return true;
}

/** The object member `name` read into a present record, however little of it `load` found; absent when
 *  the member is missing or not an object. */
template <typename Record>
void readPresent(cereal::JSONInputArchive& archive, const char* name, std::optional<Record>& out) {
    if (!lenient::enter(archive, name, false)) {
        out.reset();
        return;
    }
    Record record;
    record.load(archive);
    archive.finishNode();
    out = std::move(record);
}

/** The object member `name` read with a `load` that says whether it found all it needs; none when the
 *  member is missing, not an object, or incomplete. */
template <typename Record>
std::optional<Record> readWhole(cereal::JSONInputArchive& archive, const char* name) {
    if (!lenient::enter(archive, name, false)) {
        return std::nullopt;
    }
    Record record;
    const bool whole = record.load(archive);
    archive.finishNode();
    return whole ? std::optional<Record>(std::move(record)) : std::nullopt;
}

}  // namespace VELTRANO::record_json
