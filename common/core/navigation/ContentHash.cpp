#include "ContentHash.h"

namespace VELTRANO {

// Rows {"<tool id>", {{"<relative path>", "<64 lower-case hex>"}, ...}}, one per tool. The page build puts
// the generated table's folder first on the include path; the angle brackets make that search order hold
// (a quoted include would find the checked-in empty default beside this file first).
const ContentHash::Table ContentHash::table = {
#include <content_hash_table.inc>
};

}  // namespace VELTRANO
