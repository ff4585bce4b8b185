#pragma once

#include "QLWidgetBinder.h"

#include <cstdint>
#include <string>
#include <vector>

class QLApp;
class IQLAppAudioDriver;
namespace qlenv {
class IQLEnvCheckerModel;
}

/**
 * The one implementation of `QLWidgetBinder`, and the base of every widget kind. A plain widget serves
 * for ids that carry only a view state. It is owned by its panel, which assigns the fields after
 * construction; nobody else frees it. Main thread only.
 *
 * A widget does not announce its changes: the handler that changed it calls the engine's `notify_to_ui`.
 */
class QLWidget : public QLWidgetBinder {
public:
    QLWidget() = default;
    QLWidget(const QLWidget&) = default;
    QLWidget& operator=(const QLWidget&) = default;
    QLWidget(QLWidget&&) = default;
    QLWidget& operator=(QLWidget&&) = default;
    ~QLWidget() override = default;

    /** The engine that owns the panel; handlers reach the engine through it. */
    QLApp* app = nullptr;
    /** 1 up to the panel's highest id; 0 until the panel assigns it. */
    std::int32_t widget_id = 0;
    std::int32_t panel_id = 0;
    /** The group's view-state cell; a widget without one reads as hidden. */
    const QL_VIEW_STATE* view_state = nullptr;
    /** The audio driver owning a widget of the audio-driver panel; null elsewhere. */
    IQLAppAudioDriver* owner = nullptr;
    /** Non-zero only while an action with a transaction id runs. */
    std::int32_t transaction_id = 0;
    /** The member, tool or item an operation concerns; empty for plain widgets. */
    std::string entity_id;
    /** The environment checker owning a widget of its own panel; null elsewhere. */
    qlenv::IQLEnvCheckerModel* checker_owner = nullptr;

    QL_VIEW_STATE ViewState() const override;
    int Value() const override;
    bool Flag() const override;
    const std::string& String() const override;
    const std::vector<std::string>& List() const override;
    const std::vector<std::int32_t>& IntList() const override;
    int TransactionId() const override;
    int ValueWithEntityId(const std::string& entity) override;
    bool FlagWithEntityId(const std::string& entity) override;
    const std::string& StringWithEntityId(const std::string& entity) override;
    const std::vector<std::string>& ListWithEntityId(const std::string& entity) override;
    const std::vector<std::int32_t>& IntListWithEntityId(const std::string& entity) override;
    const std::string& EntityId() const override;
    void SetEntityId(const std::string& entity) override;
    void DoIt() override;
    void DoIt(bool flag) override;
    void DoIt(int value) override;
    void DoIt(int value, int transaction) override;
    void DoIt(const std::string& text) override;
    void DoItWithEntityId(const std::string& entity) override;
    void DoItWithEntityId(bool flag, const std::string& entity) override;
    void DoItWithEntityId(int value, const std::string& entity) override;
    void DoItWithEntityId(int value, int transaction, const std::string& entity) override;
    void DoItWithEntityId(const std::string& text, const std::string& entity) override;
    void ForceDoIt() override;
    void ForceDoIt(int value) override;
    void ForceDoIt(int value, int transaction) override;
    void ForceDoIt(const std::string& text) override;
    void GetRange(int& min, int& max) const override;
    int DefaultRangeValue() const override;

    using QLWidgetBinder::DoIt;
    using QLWidgetBinder::DoItWithEntityId;

protected:
    /** True when the view state lets an action run. */
    bool isActive() const { return ViewState() == QL_VIEW_STATE_SHOW; }

    static const std::string& emptyText();
    static const std::vector<std::string>& emptyTextList();
    static const std::vector<std::int32_t>& emptyIntList();
};
