#include "ContentHash.h"

namespace VELTRANO {

// Rows {"<tool id>", {{"<relative path>", "<64 lower-case hex>"}, ...}}, one per tool. The build puts the
// generated table's folder before this one, so the checked-in empty default is used only without pages.
const ContentHash::Table ContentHash::table = {
#include "content_hash_table.inc"
};

}  // namespace VELTRANO
