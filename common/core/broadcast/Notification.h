#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace VELTRANO {

/**
 * One notification of the process-wide bus: a typed key, a subject text (a user id for
 * `userCacheUpdated`, empty otherwise), an unused weak object reference and named payloads. A plain value:
 * copying it copies the payloads.
 */
class Notification final {
public:
    /** Keys of the notifications; the values are fixed across the application. */
    enum class Key : int32_t {
        countryCode = 0,
        loginState = 1,
        loginProcessingState = 2,
        sessionState = 3,
        sessionRefreshRequest = 4,  // the access token was refused: the account starts a refresh
        loginResult = 5,            // a login or a token refresh completed
        webApiInitialized = 6,
        profileUploaded = 7,
        profileUpdated = 8,
        partUploaded = 9,
        twitterLinked = 10,
        twitterUnlinked = 11,
        profileValidation = 12,
        partValidation = 13,
        userCacheUpdated = 15,
        promotionRegistered = 19,
        activitySignalAccepted = 20,
        logEnabled = 22,
        mainOutLimiter = 23,
        inputLimiter = 24,
        consoleRemoved = 25,
        studioExited = 26,
        serviceReserved = 27,
        roomEvent = 29,
    };

    /** Named payloads. */
    using Appendix = std::map<std::string, std::any>;

    /** The one payload name every poster uses. */
    static constexpr const char* appendiceGeneralKey = "appendice";
    /** The new and the old state of a changed value. */
    static constexpr const char* appendiceNewValueKey = "newValue";
    static constexpr const char* appendiceOldValueKey = "oldValue";

    explicit Notification(Key key, std::string subject = std::string(), std::weak_ptr<void> object = {},
                          Appendix appendix = Appendix())
        : m_key(key),
          m_subject(std::move(subject)),
          m_object(std::move(object)),
          m_appendix(std::move(appendix)) {}

    Key key() const { return m_key; }
    const std::string& subject() const { return m_subject; }
    const std::weak_ptr<void>& object() const { return m_object; }
    const Appendix& appendix() const { return m_appendix; }

    /** Sets the payload under `name`, replacing an earlier one. */
    void setPayload(const std::string& name, std::any value) { m_appendix[name] = std::move(value); }

    /** The payload under `name` when it holds a `T`; null when the name is missing or the type differs. */
    template <typename T>
    const T* payload(const std::string& name = appendiceGeneralKey) const {
        const auto found = m_appendix.find(name);
        return found == m_appendix.end() ? nullptr : std::any_cast<T>(&found->second);
    }

private:
    Key m_key;
    std::string m_subject;
    std::weak_ptr<void> m_object;
    Appendix m_appendix;
};

}  // namespace VELTRANO
