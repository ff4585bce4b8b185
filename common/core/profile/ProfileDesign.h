#pragma once

namespace VELTRANO::Design {

/** Fixed texts of the profile editor. */
struct Profile {
    /**
     * A profile address at the social network: an optional run of lower-case letters, colons, slashes and
     * dots, the network's domain (its dot escaped, so only a dot matches), a slash and at least one more
     * character that is no line terminator. Compiled with the ECMAScript grammar, case-sensitive.
     */
    static constexpr const char* facebookUriPattern = "^[a-z:/.]*facebook\\.com/.+";
    /** The part key that means a part the user named. */
    static constexpr const char* customPartKey = "custom";
};

}  // namespace VELTRANO::Design
