/*
 * Joins a message and its optional key:value fields into one text and hands it to the process-wide
 * log. The field overloads differ only in how a value becomes text; both go through one template
 * that ends in the plain addILog(). Level filtering and escaping come later, in addLine(), so the
 * text is built even for a line that is then dropped.
 */
#include "vtinternallog.h"

#include <exception>
#include <string>

namespace VELTRANO {

namespace {

template <typename Fields, typename ValueText>
void addWithFields(const std::string& message, const Fields& fields, IVTInternalLog::FACILITY facility,
                   IVTInternalLog::LEVEL level, ValueText valueText) {
    try {
        // Building the text allocates and can throw, so it sits inside the try along with the
        // call.
        std::string text = message;
        for (const auto& [key, value] : fields) {
            text += ' ';
            text += key;
            text += ':';
            text += valueText(value);
        }
        addILog(text, facility, level);
    } catch (const std::exception&) {
        // Logging never fails towards its caller.
    }
}

}  // namespace

void addILog(const std::string& message, IVTInternalLog::FACILITY facility, IVTInternalLog::LEVEL level) {
    try {
        IVTInternalLog::getSingletonInstance()->addLine(facility, level, message);
    } catch (const std::exception&) {
        // Logging never fails towards its caller.
    }
}

void addILog(const std::string& message, const std::map<std::string, int32_t>& fields,
             IVTInternalLog::FACILITY facility, IVTInternalLog::LEVEL level) {
    addWithFields(message, fields, facility, level, [](int32_t value) { return std::to_string(value); });
}

void addILog(const std::string& message, const std::map<std::string, std::string>& fields,
             IVTInternalLog::FACILITY facility, IVTInternalLog::LEVEL level) {
    addWithFields(message, fields, facility, level, [](const std::string& value) { return value; });
}

}  // namespace VELTRANO

void vtinternallog_addLine(uint32_t facility, uint32_t level, const char* text) {
    if (text == nullptr) {
        return;
    }
    try {
        // A level beyond the int32_t range turns negative in the cast, 0xFFFFFFFF into -1, and
        // addLine() drops it.
        VELTRANO::addILog(std::string(text), static_cast<VELTRANO::IVTInternalLog::FACILITY>(facility),
                          static_cast<VELTRANO::IVTInternalLog::LEVEL>(level));
    } catch (const std::exception&) {
        // Logging never fails towards its caller.
    }
}
