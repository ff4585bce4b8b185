#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/** The community's search context: the query and the page shown. */
struct UserFilter {
    std::string query;
    std::int64_t page = 1;

    void clearContext() {
        query.clear();
        page = 1;
    }
};

}  // namespace VELTRANO
