#include "ContentHash.h"

namespace VELTRANO {

const std::map<std::string, ContentHash::FileDigests>& ContentHash::table() {
    static const std::map<std::string, FileDigests> digests = {
#include "content_hash_table.inc"
    };
    return digests;
}

}  // namespace VELTRANO
