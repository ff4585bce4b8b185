/*
 * Pairs a numeric code with a message and names one constant for each known outcome, from 0 to 14.
 * A default-made error equals `none`.
 */
#pragma once

#include <cstdint>
#include <string>

/** The outcome of a service operation as the tool pages see it: code 0 is success. */
class ServiceError final {
public:
    /* This number is written into the notification's JSON, so changing a constant's code changes
       what the pages receive. */
    int32_t code = 0;
    std::string message;

    /* The constants are only declared here because the class is still incomplete inside its own
       body; their definitions follow it. */
    static const ServiceError none;
    static const ServiceError unimplemented;
    static const ServiceError badParsing;
    static const ServiceError unknownServiceId;
    static const ServiceError unknownWidgetId;
    static const ServiceError unknownEntityId;
    static const ServiceError invalidOperation;
    static const ServiceError noAuthority;
    static const ServiceError valueTypeMismatch;
    static const ServiceError hasNoValue;
    static const ServiceError hasNoAppendix;
    static const ServiceError hasNoAction;
    static const ServiceError actionFailure;
    static const ServiceError badService;
    static const ServiceError internal;

    /* Compares message as well as code: code 6 with the text "busy" is not equal to
       `invalidOperation`. To test the kind alone, compare `code`. */
    bool operator==(const ServiceError&) const = default;
};

/* `inline` lets several source files include these definitions while sharing one object for each
   constant. */
inline const ServiceError ServiceError::none{0, {}};
inline const ServiceError ServiceError::unimplemented{1, {}};
inline const ServiceError ServiceError::badParsing{2, {}};
inline const ServiceError ServiceError::unknownServiceId{3, {}};
inline const ServiceError ServiceError::unknownWidgetId{4, {}};
inline const ServiceError ServiceError::unknownEntityId{5, {}};
inline const ServiceError ServiceError::invalidOperation{6, {}};
inline const ServiceError ServiceError::noAuthority{7, {}};
inline const ServiceError ServiceError::valueTypeMismatch{8, {}};
inline const ServiceError ServiceError::hasNoValue{9, {}};
inline const ServiceError ServiceError::hasNoAppendix{10, {}};
inline const ServiceError ServiceError::hasNoAction{11, {}};
inline const ServiceError ServiceError::actionFailure{12, {}};
inline const ServiceError ServiceError::badService{13, {}};
inline const ServiceError ServiceError::internal{14, {}};
