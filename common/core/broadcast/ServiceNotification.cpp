/*
 * Turns a notification into JSON text and then into Base64 for transport. `encodedMessage` calls
 * `jsonText`, which wraps the record in `Writer` so that the JSON helper ends up in `serialize`.
 * Optional members without a value leave no key at all.
 */
#include "ServiceNotification.h"

#include <Base64Codec.h>
#include <JsonSerializer.h>

#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <type_traits>

namespace VELTRANO {

namespace {

void writeValue(cereal::JSONOutputArchive& archive, const char* name, const ServiceValue& value) {
    std::visit(
        [&](const auto& held) {
            // The test is made at compile time, so no archive call is generated for the empty
            // alternative; a notification without a value simply has no such key.
            if constexpr (!std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
                archive(cereal::make_nvp(name, held));
            }
        },
        value);
}

void writeBound(cereal::JSONOutputArchive& archive, const char* name,
                const std::optional<ServiceValueBound>& bound) {
    if (bound) {
        std::visit([&](const auto& held) { archive(cereal::make_nvp(name, held)); }, *bound);
    }
}

// Lets the JSON helper call `serialize` as the record's `save`.
struct Writer {
    // Only a reference is held, so a `Writer` must not outlive its notification; `jsonText` uses
    // it as a temporary within one call.
    const ServiceNotification& notification;
    void save(cereal::JSONOutputArchive& archive) const { notification.serialize(archive); }
};

}  // namespace

void ServiceNotification::serialize(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("serviceId", serviceId), cereal::make_nvp("widgetId", widgetId),
            cereal::make_nvp("entityId", entityId), cereal::make_nvp("transactionId", transactionId));
    // The name has to be set before the node is opened, as it applies to the next node started.
    archive.setNextName("error");
    archive.startNode();
    archive(cereal::make_nvp("code", error.code), cereal::make_nvp("message", error.message));
    // Closing the node returns to the root object; without it the members below would land inside
    // "error".
    archive.finishNode();
    if (state) {
        archive(cereal::make_nvp(Key::state, *state));
    }
    // A range with both bounds empty still writes its node, with nothing inside.
    if (range) {
        archive.setNextName(Key::range);
        archive.startNode();
        writeBound(archive, ServiceValueRange::lowerBoundKeyName, range->lowerBound);
        writeBound(archive, ServiceValueRange::upperBoundKeyName, range->upperBound);
        archive.finishNode();
    }
    if (options) {
        // An empty list of choices is still written, unlike absent options.
        std::visit([&](const auto& list) { archive(cereal::make_nvp(Key::options, list)); }, *options);
    }
    if (defaultValue) {
        writeValue(archive, Key::defaultValue, *defaultValue);
    }
    writeValue(archive, Key::value, value);
}

std::string ServiceNotification::jsonText() const {
    return JsonSerializer::serialize(Writer{*this});
}

std::string ServiceNotification::encodedMessage() const {
    try {
        const std::string text = jsonText();
        // Empty text is passed on as an empty message, which `BridgeBroadcaster::post` takes as
        // nothing to send.
        return text.empty() ? std::string() : Base64Codec::encode(text);
    } catch (...) {
        return std::string();
    }
}

}  // namespace VELTRANO
