#include "ContentHash.h"

namespace VELTRANO {

const std::map<std::string, ContentHash::FileDigests>& ContentHash::table() {
    static const std::map<std::string, FileDigests> digests = {
// Angle brackets: the build's generated table, first on the include path, must win over the empty one
// beside this file, which a quoted include would always find first.
#include <content_hash_table.inc>
    };
    return digests;
}

}  // namespace VELTRANO
