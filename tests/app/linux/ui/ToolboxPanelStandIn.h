#pragma once

// The toolbox panel (24) as the core keeps it, over the model tests' engine: widget 1 counts catalog
// reloads, 2 holds the catalog text, 3 to 7 hold a value per tool id. A write that changes a value is
// reported to the engine's observers with the tool id as the widget's entity while the report runs,
// as the core does; every action is recorded.

#include "ModelTestEngine.h"

#include <QLWidget.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace toolbox_test {

constexpr int kToolboxPanel = 24;

class ToolboxWidget final : public QLWidget {
public:
    ToolboxWidget(int id, model_test::ModelTestEngine** engine, std::vector<std::string>* actions)
        : m_id(id), m_engine(engine), m_actions(actions) {}

    QL_VIEW_STATE ViewState() const override { return QL_VIEW_STATE_SHOW; }
    const std::string& String() const override { return text; }
    int ValueWithEntityId(const std::string& entity) override {
        const auto found = numbers.find(entity);
        return found != numbers.end() ? found->second : 0;
    }
    const std::string& StringWithEntityId(const std::string& entity) override {
        const auto found = texts.find(entity);
        return found != texts.end() ? found->second : m_empty;
    }
    const std::string& EntityId() const override { return m_entity; }
    void SetEntityId(const std::string& entity) override { m_entity = entity; }

    void DoIt() override {
        m_actions->push_back(std::to_string(m_id) + " emit");
        ++reloads;
    }
    void DoItWithEntityId(int value, const std::string& entity) override {
        m_actions->push_back(std::to_string(m_id) + " " + entity + "=" + std::to_string(value));
        const bool changed = numbers.count(entity) == 0 || numbers[entity] != value;
        numbers[entity] = value;
        if (changed) {
            report(entity);
        }
    }
    void DoItWithEntityId(const std::string& value, const std::string& entity) override {
        m_actions->push_back(std::to_string(m_id) + " " + entity + "=" + value);
        texts[entity] = value;
        report(entity);
    }
    using QLWidget::DoIt;
    using QLWidget::DoItWithEntityId;

    /** The core changes the value itself (another window, a reload) and reports it. */
    void change(const std::string& entity, int value) {
        numbers[entity] = value;
        report(entity);
    }
    void report(const std::string& entity) {
        m_entity = entity;
        (*m_engine)->notify(m_id, kToolboxPanel);
        m_entity = "stale";
    }

    std::string text;
    std::map<std::string, int> numbers;
    std::map<std::string, std::string> texts;
    int reloads = 0;

private:
    int m_id;
    model_test::ModelTestEngine** m_engine;
    std::vector<std::string>* m_actions;
    std::string m_entity;
    std::string m_empty;
};

/** Widgets 1 to 7 of the panel, entered into the engine. */
struct ToolboxPanel {
    explicit ToolboxPanel(model_test::ModelTestEngine** engine) {
        for (int id = 1; id <= 7; ++id) {
            widgets.emplace(id, std::make_unique<ToolboxWidget>(id, engine, &actions));
            (*engine)->widgets[{kToolboxPanel, id}] = widgets.at(id).get();
        }
    }
    ToolboxWidget& operator[](int id) { return *widgets.at(id); }
    /** The catalog's text changes and is reported. */
    void publishCatalog(const std::string& text) {
        widgets.at(2)->text = text;
        widgets.at(2)->report("");
    }

    std::map<int, std::unique_ptr<ToolboxWidget>> widgets;
    std::vector<std::string> actions;
};

}  // namespace toolbox_test
