/*
 * Forwards widget reads and actions to the service behind the widget's panel. Typed reads go
 * through readValue and VariantValue, then pick the one variant type they expect and fall back to
 * a neutral value for anything else. Actions all end in act, which wraps the argument as a
 * ServiceValue. Exceptions thrown by a service's value, viewState or act call are caught here and
 * do not reach the page. Texts and lists are returned by reference, so the last one read is kept
 * in a static map per type.
 */
#include "CoreWidget.h"

#include <CoreContextDataSource.h>
#include <Identifier.h>
#include <Service.h>

#include <map>

namespace VELTRANO {

namespace {

using Address = std::pair<int32_t, int32_t>;

// The value of a read, when the service answers one without error.
std::optional<ServiceValue> readValue(const CoreWidget& widget) {
    // An error object with code 0 counts as success, so its value is still used.
    const ServiceValueResult result = widget.VariantValue();
    if (result.error && result.error->code != 0) {
        return std::nullopt;
    }
    return result.value;
}

}  // namespace

// These need static lifetime because the reads return references, which must outlive the call.
const std::string CoreWidget::emptyString;
const std::vector<std::string> CoreWidget::emptyList;
const std::vector<int32_t> CoreWidget::emptyIntList;

CoreWidget::CoreWidget(const std::shared_ptr<CoreContextDataSource>& data_source)
    : m_data_source(data_source) {}

std::shared_ptr<Service> CoreWidget::getService(int32_t panel) const {
    // The locked pointer keeps the context alive during the lookup; the returned service is then
    // held by the caller's own shared pointer.
    const auto data_source = m_data_source.lock();
    if (!data_source) {
        return nullptr;
    }
    return data_source->getService(Identifier::Service::ofServicePanel(panel));
}

ServiceValueResult CoreWidget::VariantValue() const {
    const auto service = getService(panel_id);
    if (!service) {
        // The message is set on a copy, which leaves the shared ServiceError::internal as it was.
        ServiceError error = ServiceError::internal;
        error.message = "479FA61D-5C7C-4BC3-9DDA-0177CB3793A2";
        return ServiceValueResult{std::nullopt, error};
    }
    try {
        return service->value(widget_id, entity_id);
    } catch (...) {
        return ServiceValueResult{std::nullopt, ServiceError::badService};
    }
}

QL_VIEW_STATE CoreWidget::ViewState() const {
    // Worked out first because three paths need it: no service, no state in the answer, and an
    // exception. Without a cell the widget is shown.
    const QL_VIEW_STATE fallback = view_state != nullptr ? *view_state : QL_VIEW_STATE_SHOW;
    const auto service = getService(panel_id);
    if (!service) {
        return fallback;
    }
    try {
        const std::optional<uint32_t> state = service->viewState(widget_id, entity_id);
        return state ? static_cast<QL_VIEW_STATE>(*state) : fallback;
    } catch (...) {
        return fallback;
    }
}

// Accepts a bool as 1 or 0 and an integer cut to 32 bits, so 4294967301 reads as 5. Texts and
// lists read as 0.
int CoreWidget::Value() const {
    const auto value = readValue(*this);
    if (!value) {
        return 0;
    }
    if (const bool* flag = std::get_if<bool>(&*value)) {
        return *flag ? 1 : 0;
    }
    if (const int64_t* number = std::get_if<int64_t>(&*value)) {
        // The low 32 bits, as the engine's widgets are 32-bit.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(*number)));
    }
    return 0;
}

// Stricter than Value: only a stored bool can be true, and an integer 1 reads as false.
bool CoreWidget::Flag() const {
    const auto value = readValue(*this);
    if (!value) {
        return false;
    }
    const bool* flag = std::get_if<bool>(&*value);
    return flag != nullptr && *flag;
}

namespace {

// Keeps the last list or text read for a widget, so that the reference handed out stays valid until the
// widget's next read of the same kind.
template <typename T>
std::map<Address, T>& store() {
    // Each type T has its own map, so reading a list does not disturb a text kept for the same
    // address. Entries are not removed here and are shared by all widgets with that panel and
    // widget id.
    static std::map<Address, T> values;
    return values;
}

template <typename T>
const T* keep(const Address& address, T value) {
    // Map nodes do not move when others are added, so references to other addresses stay valid. A
    // second read of the same address overwrites the object in place.
    T& stored = store<T>()[address];
    stored = std::move(value);
    return &stored;
}

}  // namespace

const std::string& CoreWidget::String() const {
    std::optional<ServiceValue> value = readValue(*this);
    std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    // The entity is not part of the key: two widgets that differ only in entity_id share one kept
    // text. A failed read returns the empty constant and leaves the kept text alone.
    const std::string* result =
        text != nullptr ? keep(Address{panel_id, widget_id}, std::move(*text)) : &emptyString;
    return *result;
}

const std::vector<std::string>& CoreWidget::List() const {
    std::optional<ServiceValue> value = readValue(*this);
    auto* list = value ? std::get_if<std::vector<std::string>>(&*value) : nullptr;
    const std::vector<std::string>* result =
        list != nullptr ? keep(Address{panel_id, widget_id}, std::move(*list)) : &emptyList;
    return *result;
}

// The service delivers 64-bit integers, so the list is converted element by element, keeping the
// low 32 bits as Value does, and the converted copy is what is kept.
const std::vector<std::int32_t>& CoreWidget::IntList() const {
    const std::optional<ServiceValue> value = readValue(*this);
    const auto* list = value ? std::get_if<std::vector<int64_t>>(&*value) : nullptr;
    if (list == nullptr) {
        return emptyIntList;
    }
    std::vector<int32_t> converted;
    converted.reserve(list->size());
    for (const int64_t number : *list) {
        converted.push_back(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(number))));
    }
    return *keep(Address{panel_id, widget_id}, std::move(converted));
}

void CoreWidget::DoIt() {
    // Sends an empty entity, not the widget's entity_id, which the reads pass.
    DoItWithEntityId(std::string());
}

void CoreWidget::DoIt(bool flag) {
    DoItWithEntityId(flag, std::string());
}

void CoreWidget::DoIt(int value) {
    DoItWithEntityId(value, std::string());
}

// The single text is the value here, whereas in DoItWithEntityId with one text it is the entity.
void CoreWidget::DoIt(const std::string& text) {
    DoItWithEntityId(text, std::string());
}

namespace {

// Without a service nothing happens, and neither a refusal nor an exception is reported to the
// caller.
void act(const CoreWidget& widget, const std::string& entity, const ServiceValue& value) {
    const auto service = widget.getService(widget.panel_id);
    if (!service) {
        return;
    }
    try {
        // The answer is the service's business: pages learn the outcome from its notifications.
        (void)service->act(widget.widget_id, entity, value);
    } catch (...) {
    }
}

}  // namespace

void CoreWidget::DoItWithEntityId(const std::string& entity) {
    act(*this, entity, ServiceValue{});
}

void CoreWidget::DoItWithEntityId(bool flag, const std::string& entity) {
    act(*this, entity, ServiceValue{flag});
}

void CoreWidget::DoItWithEntityId(int value, const std::string& entity) {
    // Widened to 64 bits because that is the integer type the service's values carry, as the reads
    // above expect.
    act(*this, entity, ServiceValue{static_cast<int64_t>(value)});
}

// The second number is not passed on, so the service sees the same call as from the overload with
// one number.
void CoreWidget::DoItWithEntityId(int value, int /*second*/, const std::string& entity) {
    act(*this, entity, ServiceValue{static_cast<int64_t>(value)});
}

void CoreWidget::DoItWithEntityId(const std::string& text, const std::string& entity) {
    act(*this, entity, ServiceValue{text});
}

}  // namespace VELTRANO
