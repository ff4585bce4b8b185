#pragma once

/*
 * Every real-time module keeps its result codes in one X-macro table, TABLE(X) with entries
 * X(name, value, text). These macros turn such a table into the module's two lookups, so that a code's
 * name and message are written once, beside its value, and every module answers unknown codes alike.
 */

#define RTP_RESULT_LOOKUP_NAME_CASE(name, value, text) \
    case value:                                        \
        return #name;
#define RTP_RESULT_LOOKUP_TEXT_CASE(name, value, text) \
    case value:                                        \
        return text;

/** Defines `const char* function(code_type code)`: the entry's name, or `unknown`. */
#define RTP_RESULT_DEFINE_NAME_LOOKUP(TABLE, function, code_type, unknown) \
    const char* function(code_type code) {                                 \
        switch (code) {                                                    \
            TABLE(RTP_RESULT_LOOKUP_NAME_CASE)                             \
            default:                                                       \
                return unknown;                                            \
        }                                                                  \
    }

/** Defines `const char* function(code_type code)`: the entry's message, or `unknown`. */
#define RTP_RESULT_DEFINE_TEXT_LOOKUP(TABLE, function, code_type, unknown) \
    const char* function(code_type code) {                                 \
        switch (code) {                                                    \
            TABLE(RTP_RESULT_LOOKUP_TEXT_CASE)                             \
            default:                                                       \
                return unknown;                                            \
        }                                                                  \
    }
