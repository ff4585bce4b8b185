#include "ContentValidator.h"

namespace VELTRANO {

bool ContentValidator::validateContents(const std::string& /*content_directory*/,
                                        const std::string& /*requested_path*/,
                                        const std::string& /*tool_id*/) {
    // The digest lists ship with the tool pages; until a tool has one, nothing proves a page unchanged.
    return false;
}

}  // namespace VELTRANO
