/*
 * Gives every widget kind its default behaviour: reads return zero or empty, and actions do
 * nothing. Derived widgets override the basic calls, and the variants taking an entity id, a flag
 * or a transaction id funnel into those, so one override serves several entry points. The entity
 * id is stored on the widget and stays set after the call.
 */
#include "QLWidget.h"

QL_VIEW_STATE QLWidget::ViewState() const {
    // A widget without a cell counts as hidden.
    return view_state != nullptr ? *view_state : QL_VIEW_STATE_HIDE;
}

int QLWidget::Value() const {
    return 0;
}

bool QLWidget::Flag() const {
    // Negative values also read as true.
    return Value() != 0;
}

const std::string& QLWidget::String() const {
    return emptyText();
}

const std::vector<std::string>& QLWidget::List() const {
    return emptyTextList();
}

const std::vector<std::int32_t>& QLWidget::IntList() const {
    return emptyIntList();
}

int QLWidget::TransactionId() const {
    return transaction_id;
}

int QLWidget::ValueWithEntityId(const std::string& entity) {
    // The entity is set first so that an overridden read can already depend on it.
    SetEntityId(entity);
    return Value();
}

bool QLWidget::FlagWithEntityId(const std::string& entity) {
    SetEntityId(entity);
    return Flag();
}

const std::string& QLWidget::StringWithEntityId(const std::string& entity) {
    SetEntityId(entity);
    return String();
}

const std::vector<std::string>& QLWidget::ListWithEntityId(const std::string& entity) {
    SetEntityId(entity);
    return List();
}

const std::vector<std::int32_t>& QLWidget::IntListWithEntityId(const std::string& entity) {
    SetEntityId(entity);
    return IntList();
}

const std::string& QLWidget::EntityId() const {
    return entity_id;
}

void QLWidget::SetEntityId(const std::string& entity) {
    entity_id = entity;
}

void QLWidget::DoIt() {}

void QLWidget::DoIt(bool flag) {
    // Overriding the integer form is therefore enough to handle flags as well.
    DoIt(flag ? 1 : 0);
}

void QLWidget::DoIt(int) {}

void QLWidget::DoIt(int value, int transaction) {
    // Observers told of a change during the call read the transaction id of the request behind it.
    transaction_id = transaction;
    DoIt(value);
    // Back to 0, so later changes are not tied to this request.
    transaction_id = 0;
}

void QLWidget::DoIt(const std::string&) {}

void QLWidget::DoItWithEntityId(const std::string& entity) {
    SetEntityId(entity);
    DoIt();
}

void QLWidget::DoItWithEntityId(bool flag, const std::string& entity) {
    SetEntityId(entity);
    DoIt(flag);
}

void QLWidget::DoItWithEntityId(int value, const std::string& entity) {
    SetEntityId(entity);
    DoIt(value);
}

void QLWidget::DoItWithEntityId(int value, int transaction, const std::string& entity) {
    SetEntityId(entity);
    DoIt(value, transaction);
}

void QLWidget::DoItWithEntityId(const std::string& text, const std::string& entity) {
    SetEntityId(entity);
    DoIt(text);
}

void QLWidget::ForceDoIt() {}

void QLWidget::ForceDoIt(int) {}

void QLWidget::ForceDoIt(int value, int transaction) {
    // Same bracket as in `DoIt(int, int)`: the id is visible only while the forced call runs.
    transaction_id = transaction;
    ForceDoIt(value);
    transaction_id = 0;
}

void QLWidget::ForceDoIt(const std::string&) {}

void QLWidget::GetRange(int& min, int& max) const {
    min = 0;
    max = 0;
}

int QLWidget::DefaultRangeValue() const {
    int min = 0;
    int max = 0;
    // Reaches the derived range, so a range of 5 to 10 gives a default of 5.
    GetRange(min, max);
    return min;
}

const std::string& QLWidget::emptyText() {
    // Static, because callers receive a reference that must outlive this call.
    static const std::string empty;
    return empty;
}

const std::vector<std::string>& QLWidget::emptyTextList() {
    static const std::vector<std::string> empty;
    return empty;
}

const std::vector<std::int32_t>& QLWidget::emptyIntList() {
    static const std::vector<std::int32_t> empty;
    return empty;
}
