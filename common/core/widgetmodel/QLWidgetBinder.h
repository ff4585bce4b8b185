#pragma once

#include "QLViewState.h"

#include <cstdint>
#include <string>
#include <vector>

/**
 * The root interface of every widget: reads and actions, nothing else. Widget managers, broadcasters
 * and the core hold widgets through it. Main thread only, like every widget.
 *
 * The entity forms set the widget's entity id first and leave it set; whoever reads or acts next with an
 * entity sets its own. Actions return nothing: a widget that may not act ignores the request.
 */
class QLWidgetBinder {
public:
    virtual QL_VIEW_STATE ViewState() const = 0;
    virtual int Value() const = 0;
    virtual bool Flag() const = 0;
    virtual const std::string& String() const = 0;
    virtual const std::vector<std::string>& List() const = 0;
    virtual const std::vector<std::int32_t>& IntList() const = 0;
    virtual int TransactionId() const = 0;
    virtual int ValueWithEntityId(const std::string& entity) = 0;
    virtual bool FlagWithEntityId(const std::string& entity) = 0;
    virtual const std::string& StringWithEntityId(const std::string& entity) = 0;
    virtual const std::vector<std::string>& ListWithEntityId(const std::string& entity) = 0;
    virtual const std::vector<std::int32_t>& IntListWithEntityId(const std::string& entity) = 0;
    virtual const std::string& EntityId() const = 0;
    virtual void SetEntityId(const std::string& entity) = 0;
    virtual void DoIt() = 0;
    virtual void DoIt(bool flag) = 0;
    virtual void DoIt(int value) = 0;
    virtual void DoIt(int value, int transaction_id) = 0;
    virtual void DoIt(const std::string& text) = 0;
    virtual void DoItWithEntityId(const std::string& entity) = 0;
    virtual void DoItWithEntityId(bool flag, const std::string& entity) = 0;
    virtual void DoItWithEntityId(int value, const std::string& entity) = 0;
    virtual void DoItWithEntityId(int value, int transaction_id, const std::string& entity) = 0;
    virtual void DoItWithEntityId(const std::string& text, const std::string& entity) = 0;
    virtual void ForceDoIt() = 0;
    virtual void ForceDoIt(int value) = 0;
    virtual void ForceDoIt(int value, int transaction_id) = 0;
    virtual void ForceDoIt(const std::string& text) = 0;
    virtual void GetRange(int& min, int& max) const = 0;
    virtual int DefaultRangeValue() const = 0;
    virtual ~QLWidgetBinder() = default;

    // A string literal would otherwise pick the bool overload.
    void DoIt(const char* text) { DoIt(std::string(text)); }
    void DoItWithEntityId(const char* text, const std::string& entity) {
        DoItWithEntityId(std::string(text), entity);
    }

protected:
    QLWidgetBinder() = default;
    QLWidgetBinder(const QLWidgetBinder&) = default;
    QLWidgetBinder& operator=(const QLWidgetBinder&) = default;
    QLWidgetBinder(QLWidgetBinder&&) = default;
    QLWidgetBinder& operator=(QLWidgetBinder&&) = default;
};
