#pragma once

#include <QLWidget.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VELTRANO {

class CoreContextDataSource;
class Service;
struct ServiceValueResult;

/**
 * A widget of a service panel (15 to 28): every read and action goes to the panel's service, looked up
 * anew each time through the core context (held weakly). A missing service or an error reads as 0, false,
 * an empty text or an empty list, and actions are then ignored; the view state falls back to the widget's
 * cell. Unlike the engine's widgets, actions do not depend on the view state. Main thread.
 */
class CoreWidget final : public QLWidget {
public:
    explicit CoreWidget(const std::shared_ptr<CoreContextDataSource>& data_source);
    ~CoreWidget() override = default;
    CoreWidget(const CoreWidget&) = default;
    CoreWidget& operator=(const CoreWidget&) = default;
    CoreWidget(CoreWidget&&) = default;
    CoreWidget& operator=(CoreWidget&&) = default;

    /** Returned by failed reads. */
    static const std::string emptyString;
    static const std::vector<std::string> emptyList;
    static const std::vector<int32_t> emptyIntList;

    /** The service of `panel` (15 to 28); empty when the context is gone or holds no such service. */
    std::shared_ptr<Service> getService(int32_t panel) const;

    /** The service's answer unchanged; without a service, no value and error 14 with a fixed message. */
    ServiceValueResult VariantValue() const;

    QL_VIEW_STATE ViewState() const override;
    int Value() const override;
    bool Flag() const override;
    /** The text stays valid until the next `String` read of a widget with the same address. */
    const std::string& String() const override;
    const std::vector<std::string>& List() const override;
    const std::vector<std::int32_t>& IntList() const override;

    void DoIt() override;
    void DoIt(bool flag) override;
    void DoIt(int value) override;
    void DoIt(const std::string& text) override;
    void DoItWithEntityId(const std::string& entity) override;
    void DoItWithEntityId(bool flag, const std::string& entity) override;
    void DoItWithEntityId(int value, const std::string& entity) override;
    void DoItWithEntityId(int value, int second, const std::string& entity) override;
    void DoItWithEntityId(const std::string& text, const std::string& entity) override;

    using QLWidget::DoIt;
    using QLWidget::DoItWithEntityId;

private:
    std::weak_ptr<CoreContextDataSource> m_data_source;
};

}  // namespace VELTRANO
