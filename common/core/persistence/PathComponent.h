#pragma once

#include <string>

namespace VELTRANO {

/**
 * Why `name` cannot be used as one file or folder name inside a folder we own; empty when it can.
 * Ids from accounts and pages become such names, so anything that would climb out of the folder
 * ("..", a "/") or name the folder itself (".", empty) or cut the name (NUL) is refused.
 */
inline std::string pathComponentProblem(const std::string& name) {
    if (name.empty()) {
        return "empty";
    }
    if (name == "." || name == "..") {
        return "dot name";
    }
    if (name.find('/') != std::string::npos) {
        return "contains a slash";
    }
    if (name.find('\0') != std::string::npos) {
        return "contains NUL";
    }
    return std::string();
}

}  // namespace VELTRANO
